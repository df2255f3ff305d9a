// Wrappers of the device file calls the USB printer-class device object makes.
#pragma once

#include <windows.h>

#include "../StackTraceManager.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

// Read and write access, no sharing, open existing, overlapped I/O.
HANDLE Win32API_CreateFile(StackTraceManager& caller, LPCWSTR path);
// With an OVERLAPPED a transfer still pending returns normally.
BOOL Win32API_WriteFile(StackTraceManager& caller, HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written,
                        LPOVERLAPPED overlapped);
BOOL Win32API_ReadFile(StackTraceManager& caller, HANDLE file, LPVOID buffer, DWORD size, LPDWORD read,
                       LPOVERLAPPED overlapped);

} // namespace win32api
} // namespace KeloVantrix
} // namespace com
