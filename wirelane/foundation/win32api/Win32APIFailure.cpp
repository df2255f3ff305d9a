/*
 * Pushes a frame named after the failing wrapper onto the caller's trace, then throws a
 * Win32APIException that carries that trace and the call's result.
 */
#include "Win32APIFailure.h"

#include "Win32APIException.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

void throwWin32APIFailure(StackTraceManager& caller, const char* wrapperFrame, INT32 line, UINT32 apiId,
                          UINT32 resultType, UINT32 resultValue, UINT32 lastError) {
    StackTraceManager frame(caller, wrapperFrame, line);
    throw Win32APIException(frame.getTrace(), apiId, resultType, resultValue, lastError);
}

} // namespace win32api
} // namespace KeloVantrix
} // namespace com
