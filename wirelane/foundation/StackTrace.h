// The call path of one thread, kept by hand: frames are opened and closed by
// StackTraceManager, and exceptions copy the trace when they are thrown.
#pragma once

#include <windows.h>

namespace com {
namespace KeloVantrix {

class StackTrace {
  public:
    static const UINT32 storedFrameLimit = 50;

    StackTrace();
    StackTrace(const StackTrace& other);
    StackTrace& operator=(const StackTrace& other);
    virtual ~StackTrace();

    // Frame 0 is the outermost. Entries at or above depth are not meaningful.
    // The names are static constants; only their pointers are kept.
    const char* functionNames[storedFrameLimit];
    INT32 lineNumbers[storedFrameLimit];
    // Every open frame is counted, also those beyond the stored ones.
    UINT32 depth;

    UINT32 storedFrameCount() const;
};

} // namespace KeloVantrix
} // namespace com
