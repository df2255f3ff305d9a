/*
 * Wraps the POSIX socket calls for IPv4 only and turns their failures into Winsock codes. Each
 * failing call goes through fail or failIo, which store the translated errno in wsaError and
 * return -1. The I/O and accept calls retry when a signal interrupts them. Sockets, accepted ones
 * included, are created close-on-exec. Addresses and ports pass unchanged between the caller and
 * the sockaddr_in, and setOption and getOption share one table of option levels and names.
 */
#include "bsd_sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace winsim::bsd {
namespace {

// Winsock codes, as winsock2.h defines them (this side cannot include it).
constexpr int kWouldBlock = 10035, kAlready = 10037, kNotSocket = 10038;

// Any errno without a case here falls back to the same code as EINVAL.
int wsaFromErrno(int error) {
    switch (error) {
    case EINTR:
        return 10004;
    case EBADF:
    case ENOTSOCK:
        return kNotSocket;
    case EACCES:
    case EPERM:
        return 10013;
    case EFAULT:
        return 10014;
    case EINVAL:
        return 10022;
    case EMFILE:
    case ENFILE:
        return 10024;
    case EAGAIN:
    case EINPROGRESS: // a non-blocking connect under way
        return kWouldBlock;
    case EALREADY:
        return kAlready;
    case EDESTADDRREQ:
        return 10039;
    case EMSGSIZE:
        return 10040;
    case EPROTOTYPE:
        return 10041;
    case ENOPROTOOPT:
        return 10042;
    case EPROTONOSUPPORT:
        return 10043;
    case ESOCKTNOSUPPORT:
        return 10044;
    case EOPNOTSUPP:
        return 10045;
    case EPFNOSUPPORT:
        return 10046;
    case EAFNOSUPPORT:
        return 10047;
    case EADDRINUSE:
        return 10048;
    case EADDRNOTAVAIL:
        return 10049;
    case ENETDOWN:
        return 10050;
    case ENETUNREACH:
        return 10051;
    case ENETRESET:
        return 10052;
    case ECONNABORTED:
        return 10053;
    case ECONNRESET:
    case EPIPE:
        return 10054;
    case ENOBUFS:
    case ENOMEM:
        return 10055;
    case EISCONN:
        return 10056;
    case ENOTCONN:
        return 10057;
    case ESHUTDOWN:
        return 10058;
    case ETIMEDOUT:
        return 10060;
    case ECONNREFUSED:
        return 10061;
    case EHOSTUNREACH:
    case EHOSTDOWN:
        return 10065;
    default:
        return 10022;
    }
}

int fail(int& wsaError) {
    wsaError = wsaFromErrno(errno);
    return -1;
}

long failIo(int& wsaError, int wouldBlock) {
    // EAGAIN and EWOULDBLOCK are both tested because they may differ. The caller picks the code
    // they mean, so a blocking receive whose SO_RCVTIMEO ran out, which also fails with EAGAIN,
    // can report a time-out.
    wsaError = (errno == EAGAIN || errno == EWOULDBLOCK) ? wouldBlock : wsaFromErrno(errno);
    return -1;
}

sockaddr_in ipv4(uint32_t address, uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    // No byte swapping happens here: callers pass network order, so port 80 must arrive as
    // htons(80).
    sa.sin_port = port;
    sa.sin_addr.s_addr = address;
    return sa;
}

// Returns false only for a value outside the enum, which setOption and getOption then reject
// without touching the socket. The three keep-alive timings are per-socket TCP options.
bool optionPlace(Option option, int& level, int& name) {
    switch (option) {
    case Option::NoDelay:
        level = IPPROTO_TCP;
        name = TCP_NODELAY;
        return true;
    case Option::KeepAlive:
        level = SOL_SOCKET;
        name = SO_KEEPALIVE;
        return true;
    case Option::ReuseAddress:
        level = SOL_SOCKET;
        name = SO_REUSEADDR;
        return true;
    case Option::Broadcast:
        level = SOL_SOCKET;
        name = SO_BROADCAST;
        return true;
    case Option::SendBuffer:
        level = SOL_SOCKET;
        name = SO_SNDBUF;
        return true;
    case Option::ReceiveBuffer:
        level = SOL_SOCKET;
        name = SO_RCVBUF;
        return true;
    case Option::KeepAliveIdleSeconds:
        level = IPPROTO_TCP;
        name = TCP_KEEPIDLE;
        return true;
    case Option::KeepAliveIntervalSeconds:
        level = IPPROTO_TCP;
        name = TCP_KEEPINTVL;
        return true;
    case Option::KeepAliveProbes:
        level = IPPROTO_TCP;
        name = TCP_KEEPCNT;
        return true;
    }
    return false;
}

} // namespace

int openSocket(Kind kind, int& wsaError) {
    const int type = kind == Kind::Stream ? SOCK_STREAM : SOCK_DGRAM;
    // Protocol 0 lets the system pick TCP for streams and UDP for datagrams.
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    return fd < 0 ? fail(wsaError) : fd;
}

void closeSocket(int fd) { ::close(fd); }

bool setNonBlocking(int fd, bool on) {
    // The current flags are read first so that only O_NONBLOCK changes and the other flags are
    // kept.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        return false;
    return ::fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) == 0;
}

int connectIpv4(int fd, uint32_t address, uint16_t port, int& wsaError) {
    const sockaddr_in sa = ipv4(address, port);
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0)
            return 0;
        // On a non-blocking socket, connect fails with EINPROGRESS, which wsaFromErrno turns into
        // the would-block code; takePendingError can read the outcome afterwards.
        if (errno == EINTR)
            continue;
        return fail(wsaError);
    }
}

int bindIpv4(int fd, uint32_t address, uint16_t port, int& wsaError) {
    const sockaddr_in sa = ipv4(address, port);
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0 ? 0 : fail(wsaError);
}

int listenOn(int fd, int backlog, int& wsaError) { return ::listen(fd, backlog) == 0 ? 0 : fail(wsaError); }

int acceptFrom(int fd, uint32_t& address, uint16_t& port, int& wsaError) {
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    for (;;) {
        const int accepted = ::accept4(fd, reinterpret_cast<sockaddr*>(&sa), &length, SOCK_CLOEXEC);
        // Address and port are written only on success. For a non-blocking listener with nothing
        // pending, the would-block code is fixed at kWouldBlock rather than chosen by the caller.
        if (accepted >= 0) {
            address = sa.sin_addr.s_addr;
            port = sa.sin_port;
            return accepted;
        }
        if (errno == EINTR)
            continue;
        return static_cast<int>(failIo(wsaError, kWouldBlock));
    }
}

int localAddress(int fd, uint32_t& address, uint16_t& port, int& wsaError) {
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    // After binding to port 0, this gives the port the system chose.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length) != 0)
        return fail(wsaError);
    address = sa.sin_addr.s_addr;
    port = sa.sin_port;
    return 0;
}

int shutdownSocket(int fd, int how, int& wsaError) { return ::shutdown(fd, how) == 0 ? 0 : fail(wsaError); }

long sendBytes(int fd, const void* bytes, size_t count, bool, int wouldBlock, int& wsaError) {
    for (;;) {
        // MSG_NOSIGNAL makes a send on a closed connection fail with EPIPE, mapped like
        // ECONNRESET, instead of raising SIGPIPE. A short send returns the count actually taken.
        const ssize_t sent = ::send(fd, bytes, count, MSG_NOSIGNAL);
        if (sent >= 0)
            return sent;
        if (errno != EINTR)
            return failIo(wsaError, wouldBlock);
    }
}

long receiveBytes(int fd, void* buffer, size_t count, bool peek, int wouldBlock, int& wsaError) {
    for (;;) {
        // A zero result on a stream means the peer closed its sending side; MSG_PEEK leaves the
        // bytes queued for the next receive.
        const ssize_t received = ::recv(fd, buffer, count, peek ? MSG_PEEK : 0);
        if (received >= 0)
            return received;
        if (errno != EINTR)
            return failIo(wsaError, wouldBlock);
    }
}

long sendDatagram(int fd, const void* bytes, size_t count, uint32_t address, uint16_t port, int wouldBlock,
                  int& wsaError) {
    const sockaddr_in sa = ipv4(address, port);
    for (;;) {
        const ssize_t sent =
            ::sendto(fd, bytes, count, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
        if (sent >= 0)
            return sent;
        if (errno != EINTR)
            return failIo(wsaError, wouldBlock);
    }
}

long receiveDatagram(int fd, void* buffer, size_t count, uint32_t& address, uint16_t& port, int wouldBlock,
                     int& wsaError) {
    for (;;) {
        // Reset on each pass so a retried call starts with a full-size, zeroed address buffer.
        sockaddr_in sa{};
        socklen_t length = sizeof sa;
        // MSG_TRUNC tells the datagram's real size, so a cut one can be reported.
        const ssize_t received = ::recvfrom(fd, buffer, count, MSG_TRUNC, reinterpret_cast<sockaddr*>(&sa), &length);
        if (received >= 0) {
            address = sa.sin_addr.s_addr;
            port = sa.sin_port;
            // A 1500-byte datagram read into a 512-byte buffer returns 1500 here: the first 512
            // bytes are kept, the rest is lost, the sender is still filled in, and the call fails.
            if (static_cast<size_t>(received) > count) {
                wsaError = 10040; // WSAEMSGSIZE: the buffer holds the first part
                return -1;
            }
            return received;
        }
        if (errno != EINTR)
            return failIo(wsaError, wouldBlock);
    }
}

int setOption(int fd, Option option, int value, int& wsaError) {
    int level = 0, name = 0;
    if (!optionPlace(option, level, name)) {
        wsaError = 10042;
        return -1;
    }
    // Every option's value is passed as an int, buffer sizes and keep-alive timings included.
    return ::setsockopt(fd, level, name, &value, sizeof value) == 0 ? 0 : fail(wsaError);
}

int getOption(int fd, Option option, int& value, int& wsaError) {
    int level = 0, name = 0;
    if (!optionPlace(option, level, name)) {
        wsaError = 10042;
        return -1;
    }
    socklen_t length = sizeof value;
    return ::getsockopt(fd, level, name, &value, &length) == 0 ? 0 : fail(wsaError);
}

int setTimeout(int fd, bool receive, uint32_t milliseconds, int& wsaError) {
    timeval tv{};
    // 2500 ms becomes 2 seconds and 500000 microseconds; 0 gives a zero timeval, which the system
    // treats as no time-out.
    tv.tv_sec = static_cast<time_t>(milliseconds / 1000);
    tv.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
    return ::setsockopt(fd, SOL_SOCKET, receive ? SO_RCVTIMEO : SO_SNDTIMEO, &tv, sizeof tv) == 0 ? 0 : fail(wsaError);
}

int takePendingError(int fd) {
    int error = 0;
    socklen_t length = sizeof error;
    // SO_ERROR reads and clears the error, so a second call returns 0; if getsockopt itself fails,
    // its errno is translated instead.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return wsaFromErrno(errno);
    return error == 0 ? 0 : wsaFromErrno(error);
}

long bytesWaiting(int fd) {
    int count = 0;
    // FIONREAD reports into an int; a failure gives -1 without any Winsock code.
    return ::ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

int pollSockets(PollEntry* entries, size_t count, int milliseconds) {
    std::vector<pollfd> fds(count);
    for (size_t i = 0; i < count; ++i) {
        fds[i].fd = entries[i].fd;
        // POLLRDHUP is asked for with reads so that a peer's half-close wakes the wait even when
        // no data arrives.
        fds[i].events =
            static_cast<short>((entries[i].wantRead ? (POLLIN | POLLRDHUP) : 0) | (entries[i].wantWrite ? POLLOUT : 0));
        // Every entry's readiness is cleared first, so on a time-out (0) or a failure (-1) all
        // flags stay false.
        entries[i].ready = Readiness{};
    }
    int result;
    do {
        result = ::poll(fds.data(), fds.size(), milliseconds);
    } while (result < 0 && errno == EINTR);
    if (result <= 0)
        return result;
    int reported = 0;
    for (size_t i = 0; i < count; ++i) {
        const short r = fds[i].revents;
        Readiness& ready = entries[i].ready;
        // A hang-up counts as readable, so a waiting reader wakes and then sees the end of the
        // stream from recv.
        ready.readable = (r & (POLLIN | POLLHUP | POLLRDHUP)) != 0;
        ready.writable = (r & POLLOUT) != 0;
        ready.peerClosed = (r & (POLLRDHUP | POLLHUP)) != 0;
        ready.failed = (r & POLLERR) != 0;
        // Counts the entries with any returned event, which matches poll's own count.
        if (r != 0)
            ++reported;
    }
    return reported;
}

int parseDottedIpv4(const char* text, uint32_t& address) {
    in_addr a{};
    // inet_pton takes only four decimal parts, so "127.1" is refused here; address is left
    // unchanged on failure.
    if (::inet_pton(AF_INET, text, &a) != 1)
        return 0;
    address = a.s_addr;
    return 1;
}

bool parseClassicIpv4(const char* text, uint32_t& address) {
    in_addr a{};
    // inet_aton also takes fewer parts and hex or octal numbers, so "127.1" gives 127.0.0.1.
    if (::inet_aton(text, &a) == 0)
        return false;
    address = a.s_addr;
    return true;
}

} // namespace winsim::bsd
