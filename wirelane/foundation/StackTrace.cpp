/*
 * Copying a stack trace takes the full depth but only the stored frames, at most storedFrameLimit
 * of them; the entries beyond are left as they were.
 */
#include "StackTrace.h"

namespace com {
namespace KeloVantrix {

StackTrace::StackTrace() : functionNames(), lineNumbers(), depth(0) {}

// The arrays are value-initialised to null and zero before the assignment fills the stored part.
StackTrace::StackTrace(const StackTrace& other) : functionNames(), lineNumbers(), depth(0) { *this = other; }

StackTrace& StackTrace::operator=(const StackTrace& other) {
    if (this == &other)
        return *this;
    depth = other.depth;
    const UINT32 stored = other.storedFrameCount();
    for (UINT32 i = 0; i < stored; ++i) {
        functionNames[i] = other.functionNames[i];
        lineNumbers[i] = other.lineNumbers[i];
    }
    return *this;
}

StackTrace::~StackTrace() {}

// For example, a depth of 60 stores 50 frames, and a depth of 3 stores 3.
UINT32 StackTrace::storedFrameCount() const { return depth < storedFrameLimit ? depth : storedFrameLimit; }

} // namespace KeloVantrix
} // namespace com
