#include "StackTraceManager.h"

namespace com {
namespace KeloVantrix {

StackTraceManager::StackTraceManager(StackTrace* rootTrace, bool ownsRootTrace)
    : trace(rootTrace), ownsTrace(ownsRootTrace), duplicateFrame(true) {}

StackTraceManager::StackTraceManager(StackTraceManager& caller, const char* frameName, INT32 lineNumber)
    : trace(caller.trace), ownsTrace(false), duplicateFrame(false) {
    StackTrace& t = *trace;
    // A second frame for the same function at the same line (the function and
    // a call expression on one line) would only repeat the top frame.
    if (t.depth >= 1 && t.depth <= StackTrace::storedFrameLimit && t.functionNames[t.depth - 1] == frameName &&
        t.lineNumbers[t.depth - 1] == lineNumber) {
        duplicateFrame = true;
        return;
    }
    if (t.depth < StackTrace::storedFrameLimit) {
        t.functionNames[t.depth] = frameName;
        t.lineNumbers[t.depth] = lineNumber;
    }
    ++t.depth;
}

StackTraceManager::~StackTraceManager() {
    if (!duplicateFrame)
        --trace->depth;
    if (ownsTrace)
        delete trace;
}

} // namespace KeloVantrix
} // namespace com
