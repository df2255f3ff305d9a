/*
 * Each wrapper calls one device-file function. On failure it throws through throwWin32APIFailure
 * with its own frame name, line, API id, how to read the result, and the error, so callers get the
 * BOOL or handle only when the call did not fail. The transfer calls share transferFailed, which
 * lets an overlapped transfer that is still running return FALSE normally; the caller must then
 * finish that transfer with Win32API_GetOverlappedResult.
 */
#include "FileCalls.h"

#include "IWin32APIException.h"
#include "Win32APIFailure.h"
#include "Win32APIFunction.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

namespace {

// A transfer that failed for another reason than that it is still running.
bool transferFailed(BOOL result, LPOVERLAPPED overlapped, DWORD error) {
    // Example: FALSE with an OVERLAPPED and ERROR_IO_PENDING is not a failure; the same error
    // without an OVERLAPPED is a failure, as is any other error.
    return !result && !(overlapped != nullptr && error == ERROR_IO_PENDING);
}

} // namespace

HANDLE Win32API_CreateFile(StackTraceManager& caller, LPCWSTR path) {
    const HANDLE file =
        CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    // The recorded value 0xFFFFFFFF is INVALID_HANDLE_VALUE read as 32 bits.
    if (file == INVALID_HANDLE_VALUE)
        throwWin32APIFailure(caller, "com::KeloVantrix::win32api::Win32API_CreateFile", __LINE__, API_CreateFile,
                             ResultType_HANDLE, 0xFFFFFFFFu, GetLastError());
    return file;
}

BOOL Win32API_WriteFile(StackTraceManager& caller, HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written,
                        LPOVERLAPPED overlapped) {
    const BOOL result = WriteFile(file, buffer, size, written, overlapped);
    // The last error is read right after the call, and only when the call returned FALSE, before
    // anything else can overwrite it.
    const DWORD error = result ? ERROR_SUCCESS : GetLastError();
    if (transferFailed(result, overlapped, error))
        throwWin32APIFailure(caller, "com::KeloVantrix::win32api::Win32API_WriteFile", __LINE__, API_WriteFile,
                             ResultType_bool, 0, error);
    return result;
}

BOOL Win32API_ReadFile(StackTraceManager& caller, HANDLE file, LPVOID buffer, DWORD size, LPDWORD read,
                       LPOVERLAPPED overlapped) {
    const BOOL result = ReadFile(file, buffer, size, read, overlapped);
    const DWORD error = result ? ERROR_SUCCESS : GetLastError();
    if (transferFailed(result, overlapped, error))
        throwWin32APIFailure(caller, "com::KeloVantrix::win32api::Win32API_ReadFile", __LINE__, API_ReadFile,
                             ResultType_bool, 0, error);
    return result;
}

BOOL Win32API_DeviceIOControl(StackTraceManager& caller, HANDLE device, DWORD code, LPVOID input, DWORD inputSize,
                              LPVOID output, DWORD outputSize, LPDWORD returned, LPOVERLAPPED overlapped) {
    const BOOL result = DeviceIoControl(device, code, input, inputSize, output, outputSize, returned, overlapped);
    const DWORD error = result ? ERROR_SUCCESS : GetLastError();
    if (transferFailed(result, overlapped, error))
        throwWin32APIFailure(caller, "com::KeloVantrix::win32api::Win32API_DeviceIOControl", __LINE__,
                             API_DirectIOControl, ResultType_bool, 0, error);
    return result;
}

BOOL Win32API_GetOverlappedResult(StackTraceManager& caller, HANDLE file, LPOVERLAPPED overlapped, LPDWORD transferred,
                                  BOOL wait) {
    const BOOL result = GetOverlappedResult(file, overlapped, transferred, wait);
    if (!result)
        throwWin32APIFailure(caller, "com::KeloVantrix::win32api::Win32API_GetOverlappedResult", __LINE__,
                             API_GetOverlappedResult, ResultType_bool, 0, GetLastError());
    return result;
}

} // namespace win32api
} // namespace KeloVantrix
} // namespace com
