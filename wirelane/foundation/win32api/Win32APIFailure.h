// How a wrapper reports a failed call: a frame named after the wrapper on the
// caller's trace, and a Win32APIException thrown by value.
#pragma once

#include "../StackTraceManager.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

[[noreturn]] void throwWin32APIFailure(StackTraceManager& caller, const char* wrapperFrame, INT32 line, UINT32 apiId,
                                       UINT32 resultType, UINT32 resultValue, UINT32 lastError);

// A handle or pointer as the 32-bit result value the exception keeps.
template <class Pointer> UINT32 resultValueOf(Pointer value) {
    return static_cast<UINT32>(reinterpret_cast<UINT_PTR>(value));
}

} // namespace win32api
} // namespace KeloVantrix
} // namespace com
