// Winsock extensions of the TCP/IP provider for the Linux build: keep-alive
// values per socket.
#pragma once

#include <winsock2.h>

struct tcp_keepalive {
    ULONG onoff;             // non-zero: keep-alive on
    ULONG keepalivetime;     // idle time before the first probe, ms
    ULONG keepaliveinterval; // time between probes, ms
};

#define SIO_KEEPALIVE_VALS 0x98000004u
