#include "PrinterCalls.h"

#include "IWin32APIException.h"
#include "Win32APIFailure.h"
#include "Win32APIFunction.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

BOOL Win32API_OpenPrinter(StackTraceManager& caller, LPWSTR printerName, LPHANDLE printer,
                          LPPRINTER_DEFAULTSW defaults) {
    const BOOL result = OpenPrinterW(printerName, printer, defaults);
    if (!result)
        throwWin32APIFailure(caller, "com::KeloVantrix::win32api::Win32API_OpenPrinter", __LINE__, API_OpenPrinter,
                             ResultType_bool, 0, GetLastError());
    return result;
}

BOOL Win32API_GetPrinter(StackTraceManager& caller, HANDLE printer, DWORD level, LPBYTE buffer, DWORD size,
                         LPDWORD needed) {
    const BOOL result = GetPrinterW(printer, level, buffer, size, needed);
    if (!result)
        throwWin32APIFailure(caller, "com::KeloVantrix::win32api::Win32API_GetPrinter", __LINE__, API_GetPrinter,
                             ResultType_bool, 0, GetLastError());
    return result;
}

DWORD Win32API_GetPrinterInfoSize(StackTraceManager& caller, HANDLE printer, DWORD level) {
    DWORD needed = 0;
    // Cleared first, so a stale ERROR_INSUFFICIENT_BUFFER cannot pass for the answer.
    SetLastError(ERROR_SUCCESS);
    GetPrinterW(printer, level, nullptr, 0, &needed);
    const DWORD error = GetLastError();
    if (error != ERROR_INSUFFICIENT_BUFFER)
        throwWin32APIFailure(caller, "com::KeloVantrix::win32api::Win32API_GetPrinterInfoSize", __LINE__,
                             API_GetPrinterInfoSize, ResultType_bool, 0, error);
    return needed;
}

} // namespace win32api
} // namespace KeloVantrix
} // namespace com
