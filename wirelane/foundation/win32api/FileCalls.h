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
// A driver request; with an OVERLAPPED a request still pending returns normally.
BOOL Win32API_DeviceIOControl(StackTraceManager& caller, HANDLE device, DWORD code, LPVOID input, DWORD inputSize,
                              LPVOID output, DWORD outputSize, LPDWORD returned, LPOVERLAPPED overlapped);
// The result of an overlapped transfer or request; a failed or unfinished one throws.
BOOL Win32API_GetOverlappedResult(StackTraceManager& caller, HANDLE file, LPOVERLAPPED overlapped, LPDWORD transferred,
                                  BOOL wait);

} // namespace win32api
} // namespace KeloVantrix
} // namespace com
