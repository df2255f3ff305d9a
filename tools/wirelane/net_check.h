// Asking a network address directly, beside the library: the printers'
// probe datagram (UDP 22222) and a plain TCP connect.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

struct NetCheck {
    bool ran = false; // false: a socket call failed (`call`, `lastError`)
    const char* call = "";
    DWORD lastError = 0;
    bool answered = false; // probe: a reply came; connect: the connection was taken
    int length = 0;        // probe: the reply's length
    std::string model;     // probe: the model the reply names
};

// Sends the probe to UDP 22222 of `address` (numeric IPv4) and waits up to
// `timeoutMs` for the reply.
NetCheck probePrinter(const std::string& address, uint32_t timeoutMs);

// Connects to `address`:`port` without blocking and waits up to `timeoutMs`;
// the connection is closed again at once.
NetCheck tcpConnects(const std::string& address, uint16_t port, uint32_t timeoutMs);

// Asks the status service at `address`:`port` once (the byte '3') and waits
// up to `timeoutMs` for the connect and again for the reply; `length` is the
// reply's length.
NetCheck askStatusPort(const std::string& address, uint16_t port, uint32_t timeoutMs);
