// The record behind a port handle, and the transports it can be served by.
#pragma once

#include "port_names.h"

#include <windows.h>

#include <cstdint>

// The type of a closed handle's record that had to stay listed: no transport.
constexpr int32_t kClosedPortType = -1;

struct PortHandle {
    HANDLE portLock;         // the port lock, owned by the opening thread; null when none (the
                             // vendor-USB transport keeps its own)
    int32_t portType;        // a PortType
    void* transportContext;  // the transport's own record
    int32_t noPreamble;      // 1: never send the write preamble
    int32_t preambleSent;    // 1 once the whole preamble went out
    uint8_t* preamble;       // C heap, built on the first write
    uint32_t preambleLength; // 0 until built
    uint32_t preambleOffset; // preamble bytes already written
    // Bytes the caller's writes sent (preamble included) since the last
    // begin: what the printer may still be printing when a checked block polls.
    uint64_t bytesSinceBegin;
};
