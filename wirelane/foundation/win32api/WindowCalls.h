// Wrappers of the window calls the power watcher makes.
#pragma once

#include <windows.h>

#include "../StackTraceManager.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

// A class that exists already counts as registered (the result is then 0).
ATOM Win32API_RegisterClass(StackTraceManager& caller, const WNDCLASSW* windowClass);
BOOL Win32API_UnregisterClass(StackTraceManager& caller, LPCWSTR className, HINSTANCE instance);
// The power watcher's window: the class, an empty title, the overlapped-window
// style at the default place and size, no parent, menu or creation data.
HWND Win32API_CreateWindowEx(StackTraceManager& caller, LPCWSTR className, HINSTANCE instance);
// Stores value in the window's user data; the previous value.
LONG_PTR Win32API_SetWindowLongPtr(StackTraceManager& caller, HWND window, LONG_PTR value);
// Any window of the thread, every message. False for the quit message.
bool Win32API_GetMessage(StackTraceManager& caller, LPMSG message);

} // namespace win32api
} // namespace KeloVantrix
} // namespace com
