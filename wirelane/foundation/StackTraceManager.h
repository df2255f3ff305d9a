// One scope on a call path: a root over a fresh trace, or a frame opened on
// the caller's trace for as long as the manager lives.
#pragma once

#include "StackTrace.h"

namespace com {
namespace KeloVantrix {

class StackTraceManager {
  public:
    // Root over an empty trace: opens no frame. With ownsTrace the manager
    // deletes the (heap) trace when it ends.
    StackTraceManager(StackTrace* trace, bool ownsTrace);
    // Opens the frame (name, line) on the caller's trace. A frame equal to the
    // caller's top frame (same name pointer, same line) is not opened again.
    StackTraceManager(StackTraceManager& caller, const char* frameName, INT32 lineNumber);
    virtual ~StackTraceManager();

    StackTraceManager(const StackTraceManager&) = delete;
    StackTraceManager& operator=(const StackTraceManager&) = delete;

    StackTrace& getTrace() const { return *trace; }

  private:
    StackTrace* trace;
    bool ownsTrace;
    bool duplicateFrame;
};

} // namespace KeloVantrix
} // namespace com
