// The test panel of the network (ws2_32): the sockets of this process and
// what was set on them.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace winsim::testing {

// Sockets open in this process.
std::size_t openSocketCount();

// What a program set on one of its stream sockets through setsockopt and
// WSAIoctl(SIO_KEEPALIVE_VALS), as it passed the values (winsim's rounding
// for the system comes after). Only calls that succeeded count; an option
// never set stays empty, and a later call replaces an earlier one.
struct SocketOptionsSet {
    struct KeepAliveValues {
        ULONG onoff = 0;
        ULONG keepAliveTimeMs = 0;
        ULONG keepAliveIntervalMs = 0;
    };
    std::optional<DWORD> noDelay;          // TCP_NODELAY
    std::optional<DWORD> sendBuffer;       // SO_SNDBUF
    std::optional<DWORD> receiveBuffer;    // SO_RCVBUF
    std::optional<DWORD> keepAlive;        // SO_KEEPALIVE
    std::optional<DWORD> receiveTimeoutMs; // SO_RCVTIMEO
    std::optional<DWORD> sendTimeoutMs;    // SO_SNDTIMEO
    std::optional<KeepAliveValues> keepAliveValues;
};

// The stream sockets of this process that connected, or began to connect, to
// the IPv4 address (dotted text) and port, oldest first, whether they are
// still open or not, each with what was set on it over its whole life.
std::vector<SocketOptionsSet> socketOptionsTo(const std::string& address, std::uint16_t port);

// Forgets the socket options seen so far (the record socketOptionsTo reads
// grows with every connection made), and nothing else.
void forgetSocketOptions();

} // namespace winsim::testing
