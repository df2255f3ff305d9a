// Wrappers of the registry and configuration-manager calls the USB
// printer-class device object makes.
#pragma once

#include <windows.h>

// After windows.h, whose types it uses.
#include <cfgmgr32.h>

#include "../StackTraceManager.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

// Anything but ERROR_SUCCESS throws, ERROR_MORE_DATA included; the status is
// the exception's last error.
void Win32API_RegQueryValueEx(StackTraceManager& caller, HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type,
                              LPBYTE data, LPDWORD size);

// Anything but CR_SUCCESS throws, with the CONFIGRET as the result.
void Win32API_CM_Locate_DevNode(StackTraceManager& caller, PDEVINST node, DEVINSTID_W deviceId, ULONG flags);
void Win32API_CM_Get_Parent(StackTraceManager& caller, PDEVINST parent, DEVINST node, ULONG flags);
void Win32API_CM_Open_DevNode_Key(StackTraceManager& caller, DEVINST node, REGSAM access, ULONG hardwareProfile,
                                  REGDISPOSITION disposition, PHKEY key, ULONG flags);

} // namespace win32api
} // namespace KeloVantrix
} // namespace com
