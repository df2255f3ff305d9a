// The BSD socket calls behind winsim's Winsock, in plain types so that the
// Winsock side never meets the C library's socket headers. Failures return
// -1 and give the Winsock error code in `wsaError`.
#pragma once

#include <cstddef>
#include <cstdint>

namespace winsim::bsd {

enum class Kind { Stream, Datagram };

int openSocket(Kind kind, int& wsaError);
void closeSocket(int fd);
bool setNonBlocking(int fd, bool on);

// Addresses and ports in network byte order.
int connectIpv4(int fd, uint32_t address, uint16_t port, int& wsaError);
int bindIpv4(int fd, uint32_t address, uint16_t port, int& wsaError);
int listenOn(int fd, int backlog, int& wsaError);
int acceptFrom(int fd, uint32_t& address, uint16_t& port, int& wsaError);
int localAddress(int fd, uint32_t& address, uint16_t& port, int& wsaError);
int shutdownSocket(int fd, int how, int& wsaError);

// `wouldBlock` is the error for "no data / no room now": WSAEWOULDBLOCK on a
// non-blocking socket, WSAETIMEDOUT when a blocking call ran out of time.
long sendBytes(int fd, const void* bytes, size_t count, bool peek, int wouldBlock, int& wsaError);
long receiveBytes(int fd, void* buffer, size_t count, bool peek, int wouldBlock, int& wsaError);
long sendDatagram(int fd, const void* bytes, size_t count, uint32_t address, uint16_t port, int wouldBlock,
                  int& wsaError);
long receiveDatagram(int fd, void* buffer, size_t count, uint32_t& address, uint16_t& port, int wouldBlock,
                     int& wsaError);

enum class Option {
    NoDelay,
    KeepAlive,
    ReuseAddress,
    Broadcast,
    SendBuffer,
    ReceiveBuffer,
    KeepAliveIdleSeconds,
    KeepAliveIntervalSeconds,
    KeepAliveProbes,
};
int setOption(int fd, Option option, int value, int& wsaError);
int getOption(int fd, Option option, int& value, int& wsaError);
// Time-outs of blocking receives and sends, in milliseconds (0: none).
int setTimeout(int fd, bool receive, uint32_t milliseconds, int& wsaError);
// The pending error of the socket (and clears it), as a Winsock code.
int takePendingError(int fd);
// Bytes waiting to be received; -1 on failure.
long bytesWaiting(int fd);

struct Readiness {
    bool readable = false; // data, end of stream, or a connection to accept
    bool writable = false;
    bool peerClosed = false; // the peer shut down its sending side
    bool failed = false;     // an error is pending (a refused connect, a reset)
};
struct PollEntry {
    int fd; // -1: skipped
    bool wantRead;
    bool wantWrite;
    Readiness ready;
};
// Waits up to `milliseconds` (-1: no limit) for any entry; returns the number
// of entries with something to report, or -1.
int pollSockets(PollEntry* entries, size_t count, int milliseconds);

// 1 for a dotted-decimal IPv4 text (network order into `address`), else 0.
int parseDottedIpv4(const char* text, uint32_t& address);
// The lenient classic parse ("127.1" and the like); false when unreadable.
bool parseClassicIpv4(const char* text, uint32_t& address);

} // namespace winsim::bsd
