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

} // namespace win32api
} // namespace KeloVantrix
} // namespace com
