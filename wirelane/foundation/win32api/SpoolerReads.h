// The spooler's size-then-read pairs. Another program may add a queue or grow
// a value between the two calls, so a read that finds its buffer too small
// is made again with the size it then asked for, a bounded number of times.
#pragma once

#include "../InterfacePtr.h"
#include "../StackTraceManager.h"
#include "Win32APIException.h"

#include <windows.h>

namespace com {
namespace KeloVantrix {
namespace win32api {

// Reads in all, the first included; the last failure then goes to the caller.
constexpr int kSpoolerReadAttempts = 4;

// `read(buffer, size, needed)` reads into a new Buffer of `size` bytes
// through a throwing wrapper, storing the size the spooler asks for in
// `needed`. A failure with `tooSmall` that asks for more is tried again.
template <class Buffer, class Interface, class Read>
InterfacePtr<Interface> readGrowing(StackTraceManager& frame, DWORD size, DWORD tooSmall, Read read) {
    for (int attempt = 1;; ++attempt) {
        InterfacePtr<Interface> buffer(new (frame) Buffer(frame, size));
        DWORD needed = 0;
        try {
            read(buffer, size, needed);
            return buffer;
        } catch (const Win32APIException& failure) {
            if (failure.getLastError() != tooSmall || needed <= size || attempt == kSpoolerReadAttempts)
                throw;
            size = needed;
        }
    }
}

} // namespace win32api
} // namespace KeloVantrix
} // namespace com
