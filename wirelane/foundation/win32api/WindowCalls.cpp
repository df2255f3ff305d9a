/*
 * Thin wrappers of window calls. Each one turns its call's own failure signal into
 * throwWin32APIFailure, passing the wrapper's name, the API id, the result type and the last
 * error, and otherwise passes the result back.
 */
#include "WindowCalls.h"

#include "IWin32APIException.h"
#include "Win32APIFailure.h"
#include "Win32APIFunction.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

ATOM Win32API_RegisterClass(StackTraceManager& caller, const WNDCLASSW* windowClass) {
    const ATOM atom = RegisterClassW(windowClass);
    // RegisterClassW signals failure with atom 0; an already registered class is accepted, so the
    // caller then gets 0 and must not treat that as an error.
    if (atom == 0) {
        const DWORD error = GetLastError();
        if (error != ERROR_CLASS_ALREADY_EXISTS)
            throwWin32APIFailure(caller, "com::KeloVantrix::win32api::Win32API_RegisterClass", __LINE__,
                                 API_RegisterClass, ResultType_ATOM, 0, error);
    }
    return atom;
}

BOOL Win32API_UnregisterClass(StackTraceManager& caller, LPCWSTR className, HINSTANCE instance) {
    const BOOL result = UnregisterClassW(className, instance);
    if (!result)
        throwWin32APIFailure(caller, "com::KeloVantrix::win32api::Win32API_UnregisterClass", __LINE__,
                             API_UnregisterClass, ResultType_bool, 0, GetLastError());
    return result;
}

HWND Win32API_CreateWindowEx(StackTraceManager& caller, LPCWSTR className, HINSTANCE instance) {
    const HWND window = CreateWindowExW(0, className, TEXT(""), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    if (window == nullptr)
        throwWin32APIFailure(caller, "com::KeloVantrix::win32api::Win32API_CreateWindowEx", __LINE__,
                             API_CreateWindowEx, ResultType_HWND, 0, GetLastError());
    return window;
}

LONG_PTR Win32API_SetWindowLongPtr(StackTraceManager& caller, HWND window, LONG_PTR value) {
    // A previous value of 0 is no failure: only a last error tells.
    SetLastError(ERROR_SUCCESS);
    const LONG_PTR previous = SetWindowLongPtrW(window, GWLP_USERDATA, value);
    if (previous == 0) {
        const DWORD error = GetLastError();
        // Because the last error was cleared beforehand, a value other than ERROR_SUCCESS here can
        // only come from this call.
        if (error != ERROR_SUCCESS)
            throwWin32APIFailure(caller, "com::KeloVantrix::win32api::Win32API_SetWindowLongPtr", __LINE__,
                                 API_SetWindowLongPtr, ResultType_LONG_PTR, 0, error);
    }
    return previous;
}

bool Win32API_GetMessage(StackTraceManager& caller, LPMSG message) {
    const BOOL result = GetMessageW(message, nullptr, 0, 0);
    // GetMessageW returns -1 on error, 0 for the quit message and non-zero for any other message;
    // the -1 is recorded as 0xFFFFFFFF in the unsigned result type.
    if (result == -1)
        throwWin32APIFailure(caller, "com::KeloVantrix::win32api::Win32API_GetMessage", __LINE__, API_GetMessage,
                             ResultType_UINT32, 0xFFFFFFFFu, GetLastError());
    return result != 0;
}

} // namespace win32api
} // namespace KeloVantrix
} // namespace com
