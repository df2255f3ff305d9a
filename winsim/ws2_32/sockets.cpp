// Socket calls: creation, connection, transfer and options, with Winsock's
// results and error codes over BSD sockets.
#include "socket_table.h"

#include "bsd_sockets.h"

#include <mstcpip.h>

#include <climits>
#include <cstring>

using namespace winsim;
using namespace winsim::ws2;

namespace {

// The error for "nothing now": a blocking call that ran into its time-out
// reports WSAETIMEDOUT, a non-blocking one WSAEWOULDBLOCK.
int wouldBlockError(const SocketState& state) {
    std::lock_guard<std::mutex> guard(waitLock());
    return state.nonBlocking ? WSAEWOULDBLOCK : WSAETIMEDOUT;
}

// Accepts only an AF_INET name at least as long as sockaddr_in, copied rather than cast from the
// caller's bytes; the address and port stay in network byte order.
bool readIpv4(const sockaddr* name, int length, uint32_t& address, uint16_t& port) {
    if (name == nullptr || length < static_cast<int>(sizeof(sockaddr_in)))
        return false;
    sockaddr_in in;
    std::memcpy(&in, name, sizeof in);
    if (in.sin_family != AF_INET)
        return false;
    address = in.sin_addr.s_addr;
    port = in.sin_port;
    return true;
}

// Writes exactly sizeof(sockaddr_in) bytes and sets *length to that size, for example 16 when the
// caller passed 32.
int writeIpv4(uint32_t address, uint16_t port, sockaddr* name, int* length) {
    if (name == nullptr || length == nullptr || *length < static_cast<int>(sizeof(sockaddr_in)))
        return failWith(WSAEFAULT);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = port;
    in.sin_addr.s_addr = address;
    std::memcpy(name, &in, sizeof in);
    *length = sizeof in;
    return 0;
}

// Lets the given network events be recorded again after a call that consumes them.
void afterIo(SocketState& state, LONG reenabled) {
    std::lock_guard<std::mutex> guard(waitLock());
    reenable(state, reenabled);
}

} // namespace

extern "C" SOCKET WSAAPI socket(int af, int type, int protocol) {
    if (!started())
        return INVALID_SOCKET;
    if (af != AF_INET) {
        failWith(WSAEAFNOSUPPORT);
        return INVALID_SOCKET;
    }
    bsd::Kind kind;
    // Protocol 0 picks the type's default. A known type with another protocol gives
    // WSAEPROTONOSUPPORT and any other type gives WSAESOCKTNOSUPPORT: SOCK_STREAM with IPPROTO_UDP
    // gets the first, SOCK_RAW the second.
    if (type == SOCK_STREAM && (protocol == 0 || protocol == IPPROTO_TCP)) {
        kind = bsd::Kind::Stream;
    } else if (type == SOCK_DGRAM && (protocol == 0 || protocol == IPPROTO_UDP)) {
        kind = bsd::Kind::Datagram;
    } else {
        failWith(type == SOCK_STREAM || type == SOCK_DGRAM ? WSAEPROTONOSUPPORT : WSAESOCKTNOSUPPORT);
        return INVALID_SOCKET;
    }
    int error = 0;
    const int fd = bsd::openSocket(kind, error);
    if (fd < 0) {
        failWith(error);
        return INVALID_SOCKET;
    }
    // The new socket starts blocking and unconnected.
    return insertSocket(fd, kind == bsd::Kind::Stream);
}

extern "C" int WSAAPI closesocket(SOCKET s) {
    // The socket is removed first, so calls from other threads fail with WSAENOTSOCK from now on;
    // an unknown handle returns with the error the lookup set.
    auto state = removeSocket(s);
    if (!state)
        return SOCKET_ERROR;
    endSelection(state);
    int fd;
    {
        std::lock_guard<std::mutex> guard(waitLock());
        fd = state->fd;
        // Cleared under the wait lock, so event pollers see the socket closed before its
        // descriptor is released.
        state->fd = -1;
    }
    bsd::closeSocket(fd);
    return 0;
}

extern "C" int WSAAPI shutdown(SOCKET s, int how) {
    auto state = findSocket(s);
    if (!state)
        return SOCKET_ERROR;
    if (how != SD_RECEIVE && how != SD_SEND && how != SD_BOTH)
        return failWith(WSAEINVAL);
    int error = 0;
    if (bsd::shutdownSocket(state->fd, how, error) != 0)
        return failWith(error);
    // SD_SEND and SD_BOTH mark the send side shut, which send uses to report WSAESHUTDOWN instead
    // of a reset.
    if (how != SD_RECEIVE) {
        std::lock_guard<std::mutex> guard(waitLock());
        state->sendShut = true;
    }
    return 0;
}

extern "C" int WSAAPI bind(SOCKET s, const sockaddr* name, int namelen) {
    auto state = findSocket(s);
    if (!state)
        return SOCKET_ERROR;
    uint32_t address = 0;
    uint16_t port = 0;
    // A null or short name is a fault, while a full-length name of another family is an
    // unsupported family.
    if (!readIpv4(name, namelen, address, port))
        return failWith(name == nullptr || namelen < static_cast<int>(sizeof(sockaddr_in)) ? WSAEFAULT
                                                                                           : WSAEAFNOSUPPORT);
    int error = 0;
    return bsd::bindIpv4(state->fd, address, port, error) == 0 ? 0 : failWith(error);
}

extern "C" int WSAAPI listen(SOCKET s, int backlog) {
    auto state = findSocket(s);
    if (!state)
        return SOCKET_ERROR;
    if (!state->stream)
        return failWith(WSAEOPNOTSUPP);
    int error = 0;
    if (bsd::listenOn(state->fd, backlog, error) != 0)
        return failWith(error);
    // The socket is marked listening only after the system accepted the call; accept and event
    // recording rely on this flag.
    std::lock_guard<std::mutex> guard(waitLock());
    state->listening = true;
    return 0;
}

extern "C" SOCKET WSAAPI accept(SOCKET s, sockaddr* addr, int* addrlen) {
    auto state = findSocket(s);
    if (!state)
        return INVALID_SOCKET;
    {
        std::lock_guard<std::mutex> guard(waitLock());
        if (!state->listening) {
            failWith(WSAEINVAL);
            return INVALID_SOCKET;
        }
    }
    uint32_t address = 0;
    uint16_t port = 0;
    int error = 0;
    const int fd = bsd::acceptFrom(state->fd, address, port, error);
    // FD_ACCEPT is re-enabled whether or not a connection was taken.
    afterIo(*state, FD_ACCEPT);
    if (fd < 0) {
        // Nothing waiting is mapped by mode: WSAEWOULDBLOCK for a non-blocking socket,
        // WSAETIMEDOUT for a blocking one that hit its time-out.
        failWith(error == WSAEWOULDBLOCK ? wouldBlockError(*state) : error);
        return INVALID_SOCKET;
    }
    // The address is written before the socket is entered, so a bad buffer closes the new
    // descriptor, leaves no handle behind and keeps WSAEFAULT as the last error.
    if (addr != nullptr && writeIpv4(address, port, addr, addrlen) != 0) {
        bsd::closeSocket(fd);
        return INVALID_SOCKET;
    }
    const SOCKET accepted = insertSocket(fd, true);
    auto acceptedState = findSocket(accepted);
    std::lock_guard<std::mutex> guard(waitLock());
    // The accepted socket is connected from the start, so recv, select and event recording treat
    // it that way.
    acceptedState->connected = true;
    return accepted;
}

extern "C" int WSAAPI connect(SOCKET s, const sockaddr* name, int namelen) {
    auto state = findSocket(s);
    if (!state)
        return SOCKET_ERROR;
    uint32_t address = 0;
    uint16_t port = 0;
    if (!readIpv4(name, namelen, address, port))
        return failWith(name == nullptr || namelen < static_cast<int>(sizeof(sockaddr_in)) ? WSAEFAULT
                                                                                           : WSAEAFNOSUPPORT);
    {
        std::lock_guard<std::mutex> guard(waitLock());
        // Settling first means an earlier non-blocking attempt that has since finished is not
        // reported as WSAEALREADY.
        settleConnect(*state);
        if (state->connectPending)
            return failWith(WSAEALREADY);
        // Only stream sockets are refused here, so a connected datagram socket may connect again.
        if (state->connected && state->stream)
            return failWith(WSAEISCONN);
        // A fresh attempt forgets the last failure, so SO_ERROR and select's exceptions report
        // only this attempt.
        state->connectError = 0;
    }
    int error = 0;
    const int result = bsd::connectIpv4(state->fd, address, port, error);
    // Only stream connects that completed or are in progress are noted for tests; datagram
    // connects are not.
    if (state->stream && (result == 0 || error == WSAEWOULDBLOCK))
        noteConnect(state->options, address, port);
    std::lock_guard<std::mutex> guard(waitLock());
    if (result == 0) {
        state->connected = true;
        // Completed at once: the connect event is due as well.
        state->connectPending = state->nonBlocking && state->stream;
        reenable(*state, FD_CONNECT | FD_WRITE);
        // A non-blocking stream connect that completed at once still reports WSAEWOULDBLOCK; the
        // pending flag lets settleConnect record FD_CONNECT once the socket polls writable.
        if (state->connectPending)
            return failWith(WSAEWOULDBLOCK);
        return 0;
    }
    // A non-blocking connect in progress is settled later by select, SO_ERROR, event recording or
    // the next connect.
    if (error == WSAEWOULDBLOCK && state->nonBlocking) {
        state->connectPending = true;
        reenable(*state, FD_CONNECT | FD_WRITE);
        return failWith(WSAEWOULDBLOCK);
    }
    // A blocking connect that ran into the send time-out.
    return failWith(error == WSAEWOULDBLOCK ? static_cast<int>(WSAETIMEDOUT) : error);
}

extern "C" int WSAAPI getsockname(SOCKET s, sockaddr* name, int* namelen) {
    auto state = findSocket(s);
    if (!state)
        return SOCKET_ERROR;
    uint32_t address = 0;
    uint16_t port = 0;
    int error = 0;
    if (bsd::localAddress(state->fd, address, port, error) != 0)
        return failWith(error);
    return writeIpv4(address, port, name, namelen);
}

extern "C" int WSAAPI send(SOCKET s, const char* buf, int len, int flags) {
    auto state = findSocket(s);
    if (!state)
        return SOCKET_ERROR;
    // No send flags are supported, and a null buffer is accepted only with length 0.
    if (flags != 0)
        return failWith(WSAEOPNOTSUPP);
    if (len < 0 || (buf == nullptr && len > 0))
        return failWith(WSAEFAULT);
    int error = 0;
    // The error for nothing sent now is chosen from the socket's mode before the call.
    const long sent = bsd::sendBytes(state->fd, buf, static_cast<size_t>(len), false, wouldBlockError(*state), error);
    if (sent < 0) {
        std::lock_guard<std::mutex> guard(waitLock());
        // Only a would-block failure re-enables FD_WRITE, so the event can be recorded again once
        // the socket is writable.
        if (error == WSAEWOULDBLOCK)
            reenable(*state, FD_WRITE);
        // A reset after this side shut its sending is reported as WSAESHUTDOWN.
        if (error == WSAECONNRESET && state->sendShut)
            error = WSAESHUTDOWN;
        return failWith(error);
    }
    return static_cast<int>(sent);
}

extern "C" int WSAAPI recv(SOCKET s, char* buf, int len, int flags) {
    auto state = findSocket(s);
    if (!state)
        return SOCKET_ERROR;
    // MSG_PEEK is the only flag allowed; peeking leaves the data queued.
    if ((flags & ~MSG_PEEK) != 0)
        return failWith(WSAEOPNOTSUPP);
    if (len < 0 || (buf == nullptr && len > 0))
        return failWith(WSAEFAULT);
    int error = 0;
    const long received = bsd::receiveBytes(state->fd, buf, static_cast<size_t>(len), (flags & MSG_PEEK) != 0,
                                            wouldBlockError(*state), error);
    // FD_READ is re-enabled after every call, successful or not, so data still waiting records it
    // again.
    afterIo(*state, FD_READ);
    return received < 0 ? failWith(error) : static_cast<int>(received);
}

extern "C" int WSAAPI sendto(SOCKET s, const char* buf, int len, int flags, const sockaddr* to, int tolen) {
    auto state = findSocket(s);
    if (!state)
        return SOCKET_ERROR;
    // On a stream socket, or without a destination, the call becomes a plain send and any address
    // is ignored.
    if (state->stream || to == nullptr)
        return send(s, buf, len, flags);
    if (flags != 0)
        return failWith(WSAEOPNOTSUPP);
    if (len < 0 || (buf == nullptr && len > 0))
        return failWith(WSAEFAULT);
    uint32_t address = 0;
    uint16_t port = 0;
    // Here to is not null, so only the length decides between a fault and a wrong family.
    if (!readIpv4(to, tolen, address, port))
        return failWith(tolen < static_cast<int>(sizeof(sockaddr_in)) ? WSAEFAULT : WSAEAFNOSUPPORT);
    int error = 0;
    const long sent =
        bsd::sendDatagram(state->fd, buf, static_cast<size_t>(len), address, port, wouldBlockError(*state), error);
    if (sent < 0) {
        // Only a datagram that would block re-enables FD_WRITE; 0 re-enables nothing.
        afterIo(*state, error == WSAEWOULDBLOCK ? FD_WRITE : 0);
        return failWith(error);
    }
    return static_cast<int>(sent);
}

extern "C" int WSAAPI recvfrom(SOCKET s, char* buf, int len, int flags, sockaddr* from, int* fromlen) {
    auto state = findSocket(s);
    if (!state)
        return SOCKET_ERROR;
    // Stream sockets ignore from and fromlen.
    if (state->stream)
        return recv(s, buf, len, flags);
    if (flags != 0)
        return failWith(WSAEOPNOTSUPP);
    if (len < 0 || (buf == nullptr && len > 0))
        return failWith(WSAEFAULT);
    // The address buffer is checked before receiving, so a bad one fails without consuming a
    // datagram.
    if (from != nullptr && (fromlen == nullptr || *fromlen < static_cast<int>(sizeof(sockaddr_in))))
        return failWith(WSAEFAULT);
    uint32_t address = 0;
    uint16_t port = 0;
    int error = 0;
    const long received =
        bsd::receiveDatagram(state->fd, buf, static_cast<size_t>(len), address, port, wouldBlockError(*state), error);
    afterIo(*state, FD_READ);
    if (received < 0)
        return failWith(error);
    // This write cannot fail, because the buffer length was already checked.
    if (from != nullptr)
        writeIpv4(address, port, from, fromlen);
    return static_cast<int>(received);
}

namespace {

// Maps a Winsock level and name to the system option. Time-outs, SO_ERROR and SO_TYPE are handled
// by the callers, and anything else gives WSAENOPROTOOPT.
bool optionOf(int level, int optname, bsd::Option& option) {
    if (level == SOL_SOCKET) {
        switch (optname) {
        case SO_KEEPALIVE:
            option = bsd::Option::KeepAlive;
            return true;
        case SO_REUSEADDR:
            option = bsd::Option::ReuseAddress;
            return true;
        case SO_BROADCAST:
            option = bsd::Option::Broadcast;
            return true;
        case SO_SNDBUF:
            option = bsd::Option::SendBuffer;
            return true;
        case SO_RCVBUF:
            option = bsd::Option::ReceiveBuffer;
            return true;
        default:
            return false;
        }
    }
    if (level == IPPROTO_TCP && optname == TCP_NODELAY) {
        option = bsd::Option::NoDelay;
        return true;
    }
    return false;
}

// The test side's record of an option set through setsockopt.
void recordOption(testing::SocketOptionsSet& set, bsd::Option option, DWORD value) {
    // Keeps the caller's DWORD as given, not the clamped value passed to the system.
    switch (option) {
    case bsd::Option::NoDelay:
        set.noDelay = value;
        break;
    case bsd::Option::SendBuffer:
        set.sendBuffer = value;
        break;
    case bsd::Option::ReceiveBuffer:
        set.receiveBuffer = value;
        break;
    case bsd::Option::KeepAlive:
        set.keepAlive = value;
        break;
    default:
        break; // address reuse and broadcast are no transport's choice worth checking
    }
}

} // namespace

extern "C" int WSAAPI setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
    auto state = findSocket(s);
    if (!state)
        return SOCKET_ERROR;
    if (optval == nullptr || optlen < static_cast<int>(sizeof(DWORD)))
        return failWith(WSAEFAULT);
    DWORD value = 0;
    // Every option is read as a 4-byte DWORD, which also covers BOOL options.
    std::memcpy(&value, optval, sizeof value);
    int error = 0;
    if (level == SOL_SOCKET && (optname == SO_RCVTIMEO || optname == SO_SNDTIMEO)) {
        // Winsock takes milliseconds as a DWORD; 0 means no time-out.
        if (bsd::setTimeout(state->fd, optname == SO_RCVTIMEO, value, error) != 0)
            return failWith(error);
        // The time-out is recorded for tests and kept in the socket state only after the system
        // took it; getsockopt reads it back from the state.
        noteOption(state->options, [&](testing::SocketOptionsSet& set) {
            (optname == SO_RCVTIMEO ? set.receiveTimeoutMs : set.sendTimeoutMs) = value;
        });
        std::lock_guard<std::mutex> guard(waitLock());
        (optname == SO_RCVTIMEO ? state->receiveTimeoutMs : state->sendTimeoutMs) = value;
        return 0;
    }
    bsd::Option option;
    if (!optionOf(level, optname, option))
        return failWith(WSAENOPROTOOPT);
    // TCP_NODELAY on a datagram socket is reported as an unknown option.
    if (option == bsd::Option::NoDelay && !state->stream)
        return failWith(WSAENOPROTOOPT);
    // Values above INT_MAX are clamped: 0x80000000 is passed as 2147483647.
    const int native = value > static_cast<DWORD>(INT_MAX) ? INT_MAX : static_cast<int>(value);
    if (bsd::setOption(state->fd, option, native, error) != 0)
        return failWith(error);
    // Only options the system accepted are recorded.
    noteOption(state->options, [&](testing::SocketOptionsSet& set) { recordOption(set, option, value); });
    return 0;
}

extern "C" int WSAAPI getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) {
    auto state = findSocket(s);
    if (!state)
        return SOCKET_ERROR;
    if (optval == nullptr || optlen == nullptr || *optlen < static_cast<int>(sizeof(DWORD)))
        return failWith(WSAEFAULT);
    DWORD value = 0;
    if (level == SOL_SOCKET && (optname == SO_RCVTIMEO || optname == SO_SNDTIMEO)) {
        std::lock_guard<std::mutex> guard(waitLock());
        value = optname == SO_RCVTIMEO ? state->receiveTimeoutMs : state->sendTimeoutMs;
    } else if (level == SOL_SOCKET && optname == SO_ERROR) {
        std::lock_guard<std::mutex> guard(waitLock());
        // SO_ERROR prefers a failed connect's error, which stays until the next connect; otherwise
        // the system's pending error is taken.
        settleConnect(*state);
        value = static_cast<DWORD>(state->connectError != 0 ? state->connectError : bsd::takePendingError(state->fd));
    } else if (level == SOL_SOCKET && optname == SO_TYPE) {
        value = state->stream ? SOCK_STREAM : SOCK_DGRAM;
    } else {
        bsd::Option option;
        if (!optionOf(level, optname, option))
            return failWith(WSAENOPROTOOPT);
        int native = 0, error = 0;
        if (bsd::getOption(state->fd, option, native, error) != 0)
            return failWith(error);
        // Boolean options come back as 0 or 1 whatever nonzero value the system gives, so 8
        // becomes 1; buffer sizes pass through unchanged.
        value = option == bsd::Option::NoDelay || option == bsd::Option::KeepAlive ||
                        option == bsd::Option::ReuseAddress || option == bsd::Option::Broadcast
                    ? (native != 0 ? 1u : 0u)
                    : static_cast<DWORD>(native);
    }
    // Exactly 4 bytes are written and *optlen becomes 4, even when the caller offered more.
    std::memcpy(optval, &value, sizeof value);
    *optlen = sizeof value;
    return 0;
}

extern "C" int WSAAPI ioctlsocket(SOCKET s, LONG cmd, u_long* argp) {
    auto state = findSocket(s);
    if (!state)
        return SOCKET_ERROR;
    if (argp == nullptr)
        return failWith(WSAEFAULT);
    if (static_cast<uint32_t>(cmd) == FIONBIO) {
        // The state changes only after the system switched the descriptor's mode.
        std::lock_guard<std::mutex> guard(waitLock());
        // A socket under WSAEventSelect stays non-blocking until the selection ends.
        if (*argp == 0 && state->mask != 0)
            return failWith(WSAEINVAL);
        if (!bsd::setNonBlocking(state->fd, *argp != 0))
            return failWith(WSAENOTSOCK);
        state->nonBlocking = *argp != 0;
        return 0;
    }
    if (static_cast<uint32_t>(cmd) == FIONREAD) {
        // Gives the bytes waiting to be read; a negative count is reported as WSAENOTSOCK.
        const long waiting = bsd::bytesWaiting(state->fd);
        if (waiting < 0)
            return failWith(WSAENOTSOCK);
        *argp = static_cast<u_long>(waiting);
        return 0;
    }
    // Every other command is rejected.
    return failWith(WSAEINVAL);
}

extern "C" int WSAAPI WSAIoctl(SOCKET s, DWORD dwIoControlCode, LPVOID lpvInBuffer, DWORD cbInBuffer, LPVOID, DWORD,
                               LPDWORD lpcbBytesReturned, LPWSAOVERLAPPED lpOverlapped,
                               LPWSAOVERLAPPED_COMPLETION_ROUTINE lpCompletionRoutine) {
    auto state = findSocket(s);
    if (!state)
        return SOCKET_ERROR;
    if (lpOverlapped != nullptr || lpCompletionRoutine != nullptr)
        return failWith(WSAEOPNOTSUPP); // overlapped socket I/O is not part of winsim
    // Only SIO_KEEPALIVE_VALS on stream sockets is supported, and the output buffer arguments are
    // ignored.
    if (dwIoControlCode != SIO_KEEPALIVE_VALS)
        return failWith(WSAEOPNOTSUPP);
    if (!state->stream)
        return failWith(WSAEOPNOTSUPP);
    if (lpvInBuffer == nullptr || cbInBuffer < sizeof(tcp_keepalive))
        return failWith(WSAEFAULT);
    tcp_keepalive values;
    std::memcpy(&values, lpvInBuffer, sizeof values);
    int error = 0;
    // Keepalive is switched on or off first; when it is off, the idle and interval settings are
    // left as they were.
    if (bsd::setOption(state->fd, bsd::Option::KeepAlive, values.onoff != 0 ? 1 : 0, error) != 0)
        return failWith(error);
    if (values.onoff != 0) {
        // The system counts in whole seconds and needs at least one; Winsock
        // sends ten probes before it gives up.
        auto seconds = [](ULONG ms) { return static_cast<int>(ms < 1500 ? 1 : (ms + 500) / 1000); };
        // Milliseconds become whole seconds, rounded half up with a floor of 1: 0 and 1499 give 1,
        // 2500 gives 3, and 7200000 gives 7200.
        if (bsd::setOption(state->fd, bsd::Option::KeepAliveIdleSeconds, seconds(values.keepalivetime), error) != 0 ||
            bsd::setOption(state->fd, bsd::Option::KeepAliveIntervalSeconds, seconds(values.keepaliveinterval),
                           error) != 0 ||
            bsd::setOption(state->fd, bsd::Option::KeepAliveProbes, 10, error) != 0)
            return failWith(error);
    }
    // The record keeps the caller's millisecond values, not the rounded seconds.
    noteOption(state->options, [&](testing::SocketOptionsSet& set) {
        set.keepAliveValues =
            testing::SocketOptionsSet::KeepAliveValues{values.onoff, values.keepalivetime, values.keepaliveinterval};
    });
    // Nothing is written to the output buffer, so the byte count is 0.
    if (lpcbBytesReturned != nullptr)
        *lpcbBytesReturned = 0;
    return 0;
}
