// Wrappers of the print spooler's calls.
#pragma once

#include <windows.h>
#include <winspool.h>

#include "../StackTraceManager.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

BOOL Win32API_OpenPrinter(StackTraceManager& caller, LPWSTR printerName, LPHANDLE printer,
                          LPPRINTER_DEFAULTSW defaults);
BOOL Win32API_GetPrinter(StackTraceManager& caller, HANDLE printer, DWORD level, LPBYTE buffer, DWORD size,
                         LPDWORD needed);
// The bytes the information level needs: a call without a buffer that must
// fail with ERROR_INSUFFICIENT_BUFFER.
DWORD Win32API_GetPrinterInfoSize(StackTraceManager& caller, HANDLE printer, DWORD level);

// Documents and pages. StartDocPrinter returns the job id.
DWORD Win32API_StartDocPrinter(StackTraceManager& caller, HANDLE printer, DWORD level, LPBYTE docInfo);
BOOL Win32API_StartPagePrinter(StackTraceManager& caller, HANDLE printer);
BOOL Win32API_EndPagePrinter(StackTraceManager& caller, HANDLE printer);
BOOL Win32API_EndDocPrinter(StackTraceManager& caller, HANDLE printer);
BOOL Win32API_WritePrinter(StackTraceManager& caller, HANDLE printer, LPVOID bytes, DWORD count, LPDWORD written);

// Printer data: the status is the error the exception carries. The size
// query counts ERROR_MORE_DATA as its answer and returns the bytes needed.
DWORD Win32API_GetPrinterDataEx(StackTraceManager& caller, HANDLE printer, LPCWSTR keyName, LPCWSTR valueName,
                                LPDWORD type, LPBYTE data, DWORD size, LPDWORD needed);
DWORD Win32API_GetPrinterDataExSize(StackTraceManager& caller, HANDLE printer, LPCWSTR keyName, LPCWSTR valueName,
                                    LPDWORD type);

BOOL Win32API_DeletePrinter(StackTraceManager& caller, HANDLE printer);
BOOL Win32API_SetPrinter(StackTraceManager& caller, HANDLE printer, DWORD level, LPBYTE info, DWORD command);

BOOL Win32API_GetJob(StackTraceManager& caller, HANDLE printer, DWORD jobId, DWORD level, LPBYTE buffer, DWORD size,
                     LPDWORD needed);
// The bytes the job's information level needs, as Win32API_GetPrinterInfoSize.
DWORD Win32API_GetJobInfoSize(StackTraceManager& caller, HANDLE printer, DWORD jobId, DWORD level);
BOOL Win32API_SetJob(StackTraceManager& caller, HANDLE printer, DWORD jobId, DWORD level, LPBYTE info, DWORD command);

// Every failure throws, the size query's too (its caller tells it apart).
BOOL Win32API_EnumPrinters(StackTraceManager& caller, DWORD flags, LPWSTR name, DWORD level, LPBYTE buffer, DWORD size,
                           LPDWORD needed, LPDWORD returned);

} // namespace win32api
} // namespace KeloVantrix
} // namespace com
