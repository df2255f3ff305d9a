// What a transport is to the port core: its port type, its open and its
// operations. Each transport describes itself once, in its own folder; the
// core finds the description by port name or by port type.
#pragma once

#include "port_handle.h"

#include "../status/parsed_status.h"

struct Transport {
    int32_t portType; // a PortType
    // Stores the transport's context in the handle and returns the handle, or
    // returns null. Every transport takes the same arguments; lockFailureCode
    // is for a transport that locks the device it finds itself.
    PortHandle* (*open)(LPCWSTR portName, LPCWSTR settings, PortHandle* handle, DWORD timeoutMs,
                        DWORD* lockFailureCode);
    // Each operation returns 1 for success and 0 for failure.
    int (*close)(PortHandle* handle);
    int (*read)(PortHandle* handle, void* buffer, uint32_t bytesWanted, uint32_t* bytesRead);
    int (*write)(PortHandle* handle, const void* bytes, uint32_t count, uint32_t* bytesWritten);
    int (*getParsedStatus)(PortHandle* handle, ParsedStatus* status);
    int (*getOnlineStatus)(PortHandle* handle, uint32_t* online);
    int (*beginCheckedBlock)(PortHandle* handle, ParsedStatus* status);
    int (*endCheckedBlock)(PortHandle* handle, ParsedStatus* status);
    int (*resetDevice)(PortHandle* handle); // null where the transport has no reset
};
