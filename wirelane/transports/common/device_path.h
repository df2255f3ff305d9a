// The device path of a port name: "\\.\" and the name, without the transport's
// prefix when the name begins with it exactly (case as written).
#pragma once

#include <windows.h>

#include <cstddef>
#include <initializer_list>

// False when the path and its terminating zero do not fit `capacity`.
inline bool buildDevicePath(LPCWSTR portName, LPCWSTR strippedPrefix, WCHAR* path, std::size_t capacity) {
    std::size_t prefix = 0;
    while (strippedPrefix[prefix] != 0 && portName[prefix] == strippedPrefix[prefix])
        ++prefix;
    LPCWSTR device = strippedPrefix[prefix] == 0 ? portName + prefix : portName;
    static const WCHAR kDeviceNamespace[] = TEXT("\\\\.\\");
    std::size_t length = 0;
    for (LPCWSTR part : {kDeviceNamespace, device})
        for (; *part != 0; ++part) {
            if (length + 1 >= capacity)
                return false;
            path[length++] = *part;
        }
    path[length] = 0;
    return true;
}
