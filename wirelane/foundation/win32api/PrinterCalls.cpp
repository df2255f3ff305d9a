/*
 * Each wrapper calls one print spooler function and turns its failure into an exception through
 * throwWin32APIFailure, naming its own frame, line and API id. Three failure rules are used. Calls
 * that return FALSE leave the cause as the last error and go through checkedBool.
 * GetPrinterDataExW returns its status, which is passed as both the result and the error. The size
 * queries call with no buffer and succeed only on the error that carries the needed size.
 * StartDocPrinter differs from all three and fails on a job id of 0.
 */
#include "PrinterCalls.h"

#include "IWin32APIException.h"
#include "Win32APIFailure.h"
#include "Win32APIFunction.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

BOOL Win32API_OpenPrinter(StackTraceManager& caller, LPWSTR printerName, LPHANDLE printer,
                          LPPRINTER_DEFAULTSW defaults) {
    // On success the handle is written through printer, and the returned value is then non-zero.
    const BOOL result = OpenPrinterW(printerName, printer, defaults);
    if (!result)
        throwWin32APIFailure(caller, "com::KeloVantrix::win32api::Win32API_OpenPrinter", __LINE__, API_OpenPrinter,
                             ResultType_bool, 0, GetLastError());
    return result;
}

BOOL Win32API_GetPrinter(StackTraceManager& caller, HANDLE printer, DWORD level, LPBYTE buffer, DWORD size,
                         LPDWORD needed) {
    // A buffer that is too small fails here like any other error, so callers size it first with
    // Win32API_GetPrinterInfoSize.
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
    // The return value is ignored and only the last error decides. Example: the spooler sets
    // needed to 2048 and the error to ERROR_INSUFFICIENT_BUFFER, so 2048 is returned; a call that
    // leaves ERROR_SUCCESS throws with that value as its error.
    GetPrinterW(printer, level, nullptr, 0, &needed);
    const DWORD error = GetLastError();
    if (error != ERROR_INSUFFICIENT_BUFFER)
        throwWin32APIFailure(caller, "com::KeloVantrix::win32api::Win32API_GetPrinterInfoSize", __LINE__,
                             API_GetPrinterInfoSize, ResultType_bool, 0, error);
    return needed;
}

namespace {

// The spooler's bool calls fail with FALSE and leave the error as the last error.
BOOL checkedBool(StackTraceManager& caller, BOOL result, const char* wrapperFrame, INT32 line, UINT32 apiId) {
    if (!result)
        throwWin32APIFailure(caller, wrapperFrame, line, apiId, ResultType_bool, 0, GetLastError());
    return result;
}

} // namespace

DWORD Win32API_StartDocPrinter(StackTraceManager& caller, HANDLE printer, DWORD level, LPBYTE docInfo) {
    const DWORD job = StartDocPrinterW(printer, level, docInfo);
    // StartDocPrinterW returns no BOOL: a job id of 0 is the failure, and any other value is the
    // job.
    if (job == 0)
        throwWin32APIFailure(caller, "com::KeloVantrix::win32api::Win32API_StartDocPrinter", __LINE__,
                             API_StartDocPrinter, ResultType_UINT32, 0, GetLastError());
    return job;
}

BOOL Win32API_StartPagePrinter(StackTraceManager& caller, HANDLE printer) {
    return checkedBool(caller, StartPagePrinter(printer), "com::KeloVantrix::win32api::Win32API_StartPagePrinter",
                       __LINE__, API_StartPagePrinter);
}

BOOL Win32API_EndPagePrinter(StackTraceManager& caller, HANDLE printer) {
    return checkedBool(caller, EndPagePrinter(printer), "com::KeloVantrix::win32api::Win32API_EndPagePrinter", __LINE__,
                       API_EndPagePrinter);
}

BOOL Win32API_EndDocPrinter(StackTraceManager& caller, HANDLE printer) {
    return checkedBool(caller, EndDocPrinter(printer), "com::KeloVantrix::win32api::Win32API_EndDocPrinter", __LINE__,
                       API_EndDocPrinter);
}

BOOL Win32API_WritePrinter(StackTraceManager& caller, HANDLE printer, LPVOID bytes, DWORD count, LPDWORD written) {
    return checkedBool(caller, WritePrinter(printer, bytes, count, written),
                       "com::KeloVantrix::win32api::Win32API_WritePrinter", __LINE__, API_WritePrinter);
}

DWORD Win32API_GetPrinterDataEx(StackTraceManager& caller, HANDLE printer, LPCWSTR keyName, LPCWSTR valueName,
                                LPDWORD type, LPBYTE data, DWORD size, LPDWORD needed) {
    const DWORD status = GetPrinterDataExW(printer, keyName, valueName, type, data, size, needed);
    if (status != ERROR_SUCCESS)
        throwWin32APIFailure(caller, "com::KeloVantrix::win32api::Win32API_GetPrinterDataEx", __LINE__,
                             API_GetPrinterDataEx, ResultType_INT32, status, status);
    return status;
}

DWORD Win32API_GetPrinterDataExSize(StackTraceManager& caller, HANDLE printer, LPCWSTR keyName, LPCWSTR valueName,
                                    LPDWORD type) {
    DWORD needed = 0;
    const DWORD status = GetPrinterDataExW(printer, keyName, valueName, type, nullptr, 0, &needed);
    // ERROR_MORE_DATA means the value exists and needed holds its size; on ERROR_SUCCESS, needed
    // is returned as the call left it, starting from 0.
    if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA)
        throwWin32APIFailure(caller, "com::KeloVantrix::win32api::Win32API_GetPrinterDataExSize", __LINE__,
                             API_GetPrinterDataExSize, ResultType_INT32, status, status);
    return needed;
}

BOOL Win32API_DeletePrinter(StackTraceManager& caller, HANDLE printer) {
    return checkedBool(caller, DeletePrinter(printer), "com::KeloVantrix::win32api::Win32API_DeletePrinter", __LINE__,
                       API_DeletePrinter);
}

BOOL Win32API_SetPrinter(StackTraceManager& caller, HANDLE printer, DWORD level, LPBYTE info, DWORD command) {
    return checkedBool(caller, SetPrinterW(printer, level, info, command),
                       "com::KeloVantrix::win32api::Win32API_SetPrinter", __LINE__, API_SetPrinter);
}

BOOL Win32API_GetJob(StackTraceManager& caller, HANDLE printer, DWORD jobId, DWORD level, LPBYTE buffer, DWORD size,
                     LPDWORD needed) {
    // As with GetPrinter, a buffer that is too small throws; Win32API_GetJobInfoSize gives the
    // size first.
    return checkedBool(caller, GetJobW(printer, jobId, level, buffer, size, needed),
                       "com::KeloVantrix::win32api::Win32API_GetJob", __LINE__, API_GetJob);
}

DWORD Win32API_GetJobInfoSize(StackTraceManager& caller, HANDLE printer, DWORD jobId, DWORD level) {
    DWORD needed = 0;
    // Cleared first, as for the printer information size.
    SetLastError(ERROR_SUCCESS);
    // As in the printer size query, only the last error decides and the BOOL is ignored.
    GetJobW(printer, jobId, level, nullptr, 0, &needed);
    const DWORD error = GetLastError();
    if (error != ERROR_INSUFFICIENT_BUFFER)
        throwWin32APIFailure(caller, "com::KeloVantrix::win32api::Win32API_GetJobInfoSize", __LINE__,
                             API_GetJobInfoSize, ResultType_bool, 0, error);
    return needed;
}

BOOL Win32API_SetJob(StackTraceManager& caller, HANDLE printer, DWORD jobId, DWORD level, LPBYTE info, DWORD command) {
    return checkedBool(caller, SetJobW(printer, jobId, level, info, command),
                       "com::KeloVantrix::win32api::Win32API_SetJob", __LINE__, API_SetJob);
}

BOOL Win32API_EnumPrinters(StackTraceManager& caller, DWORD flags, LPWSTR name, DWORD level, LPBYTE buffer, DWORD size,
                           LPDWORD needed, LPDWORD returned) {
    return checkedBool(caller, EnumPrintersW(flags, name, level, buffer, size, needed, returned),
                       "com::KeloVantrix::win32api::Win32API_EnumPrinters", __LINE__, API_EnumPrinters);
}

} // namespace win32api
} // namespace KeloVantrix
} // namespace com
