/*
 * Wraps one registry query and three configuration-manager device-node calls so that any failure
 * becomes an exception thrown through throwWin32APIFailure, carrying the caller's trace, the
 * wrapper's qualified name, the source line and an API identifier. RegQueryValueExW returns its
 * error instead of setting the thread's, so its LSTATUS serves as both result and last error. The
 * device-node wrappers share checkConfigResult, which keeps the CONFIGRET as the result. On
 * success nothing is returned; outputs arrive through the pointer arguments.
 */
#include "RegistryCalls.h"

#include "IWin32APIException.h"
#include "Win32APIFailure.h"
#include "Win32APIFunction.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

namespace {

void checkConfigResult(StackTraceManager& caller, const char* frame, INT32 line, UINT32 apiId, CONFIGRET result) {
    // The configuration manager reports through its result; the last error is
    // whatever the thread had.
    if (result != CR_SUCCESS)
        throwWin32APIFailure(caller, frame, line, apiId, ResultType_UINT32, result, GetLastError());
}

} // namespace

void Win32API_RegQueryValueEx(StackTraceManager& caller, HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type,
                              LPBYTE data, LPDWORD size) {
    const LSTATUS status = RegQueryValueExW(key, valueName, reserved, type, data, size);
    if (status != ERROR_SUCCESS)
        throwWin32APIFailure(caller, "com::KeloVantrix::win32api::Win32API_RegQueryValueEx", __LINE__,
                             API_RegQueryValueEx, ResultType_INT32, static_cast<UINT32>(status),
                             static_cast<UINT32>(status));
}

void Win32API_CM_Locate_DevNode(StackTraceManager& caller, PDEVINST node, DEVINSTID_W deviceId, ULONG flags) {
    // __LINE__ here records this wrapper's line, not the helper's, so each failure points at the
    // wrapper that made the call.
    checkConfigResult(caller, "com::KeloVantrix::win32api::Win32API_CM_Locate_DevNode", __LINE__, API_CM_Locate_DevNode,
                      CM_Locate_DevNodeW(node, deviceId, flags));
}

void Win32API_CM_Get_Parent(StackTraceManager& caller, PDEVINST parent, DEVINST node, ULONG flags) {
    checkConfigResult(caller, "com::KeloVantrix::win32api::Win32API_CM_Get_Parent", __LINE__, API_CM_Get_Parent,
                      CM_Get_Parent(parent, node, flags));
}

void Win32API_CM_Open_DevNode_Key(StackTraceManager& caller, DEVINST node, REGSAM access, ULONG hardwareProfile,
                                  REGDISPOSITION disposition, PHKEY key, ULONG flags) {
    checkConfigResult(caller, "com::KeloVantrix::win32api::Win32API_CM_Open_DevNode_Key", __LINE__,
                      API_CM_Open_DevNode_Key,
                      CM_Open_DevNode_Key(node, access, hardwareProfile, disposition, key, flags));
}

} // namespace win32api
} // namespace KeloVantrix
} // namespace com
