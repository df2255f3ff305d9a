// The record a Win32Printer set operation hands to the spooler.
#pragma once

#include "../InterfacePtr.h"
#include "IWin32APIException.h"
#include "Win32APIFailure.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

// No buffer is refused the way the spooler documents it, ERROR_INVALID_PARAMETER
// from the wrapper named, without the call: not every spooler survives a null
// record.
template <class Interface>
LPBYTE recordToSet(StackTraceManager& frame, const InterfacePtr<Interface>& info, const char* wrapperFrame,
                   UINT32 apiId) {
    if (info.get() == nullptr)
        throwWin32APIFailure(frame, wrapperFrame, __LINE__, apiId, ResultType_bool, 0, ERROR_INVALID_PARAMETER);
    return info->getBuffer(frame);
}

} // namespace win32api
} // namespace KeloVantrix
} // namespace com
