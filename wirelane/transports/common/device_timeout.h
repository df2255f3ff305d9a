// A handle's time-out as a device or socket time-out. The system reads 0
// there as "no time-out at all"; a handle's 0 means "do not wait", so it is
// given as the shortest bound the system takes instead.
#pragma once

#include <windows.h>

constexpr DWORD kShortestDeviceTimeoutMs = 1;

inline DWORD deviceTimeoutMs(DWORD handleTimeoutMs) {
    return handleTimeoutMs == 0 ? kShortestDeviceTimeoutMs : handleTimeoutMs;
}
