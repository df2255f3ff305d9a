// The data connection: connect with a time-out, the socket options, the
// status-mode decision and, in in-band mode, the printer's first words.
#include "tcp_context.h"

#include "../../port/unique_socket.h"
#include "../common/device_timeout.h"

#include <mstcpip.h>

namespace {

// Splits milliseconds for select: 2500 gives 2 s and 500000 µs.
timeval waitOf(uint32_t milliseconds) {
    timeval wait{};
    wait.tv_sec = static_cast<decltype(wait.tv_sec)>(milliseconds / 1000);
    wait.tv_usec = static_cast<decltype(wait.tv_usec)>((milliseconds % 1000) * 1000);
    return wait;
}

// FIONBIO takes 1 for non-blocking and 0 for blocking.
bool setBlocking(SOCKET socket, bool blocking) {
    u_long nonBlocking = blocking ? 0 : 1;
    return ioctlsocket(socket, FIONBIO, &nonBlocking) == 0;
}

// This is true only when data is waiting within the time; a time-out or a select error gives
// false.
bool waitReadable(SOCKET socket, uint32_t milliseconds) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket, &set);
    timeval wait = waitOf(milliseconds);
    return select(0, &set, nullptr, nullptr, &wait) == 1;
}

// A non-blocking connect's outcome within `milliseconds`. A refusal is an
// answer: Winsock reports a failed connect among the exceptions, and the
// wait ends then with the connect's own error.
bool waitConnected(SOCKET socket, uint32_t milliseconds) {
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(socket, &writable);
    FD_SET(socket, &failed);
    timeval wait = waitOf(milliseconds);
    const int ready = select(0, nullptr, &writable, &failed, &wait);
    // A time-out (0) or a select error means the connect did not complete in time.
    if (ready == SOCKET_ERROR || ready == 0)
        return false;
    if (FD_ISSET(socket, &failed)) {
        int error = 0;
        int length = sizeof error;
        // When SO_ERROR cannot be read or reads 0, a refusal is set, so the caller still sees a
        // failed connect's error.
        if (getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0 || error == 0)
            error = WSAECONNREFUSED;
        WSASetLastError(error);
        return false;
    }
    return FD_ISSET(socket, &writable) != 0;
}

bool setOptions(SOCKET socket, const TcpContext& context) {
    // By default keepNagle is 0, so TCP_NODELAY is set.
    if (!context.keepNagle) {
        const BOOL noDelay = TRUE;
        if (setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay) != 0)
            return false;
    }
    if (context.zeroSendBuffer) {
        const int size = 0;
        if (setsockopt(socket, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&size), sizeof size) != 0)
            return false;
    }
    // These time-outs bound every later blocking send and recv, including the one whose
    // WSAETIMEDOUT tcpRead treats as idle.
    const DWORD timeout = deviceTimeoutMs(context.timeoutMs);
    if (setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout) != 0 ||
        setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout) != 0)
        return false;
    if (context.keepAlive) {
        tcp_keepalive values{};
        values.onoff = 1;
        // The first keep-alive probe is sent after 0 ms of idleness, and unanswered probes repeat
        // every 1000 ms.
        values.keepalivetime = 0;
        values.keepaliveinterval = 1000;
        DWORD returned = 0;
        if (WSAIoctl(socket, SIO_KEEPALIVE_VALS, &values, sizeof values, nullptr, 0, &returned, nullptr, nullptr) != 0)
            return false;
    }
    return true;
}

} // namespace

int tcpConnect(TcpContext* context) {
    UniqueSocket socket(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    // The socket is made non-blocking so connect returns at once and waitConnected bounds it by
    // timeoutMs.
    if (!socket.valid() || !setBlocking(socket.get(), false))
        return 0;
    if (connect(socket.get(), reinterpret_cast<const sockaddr*>(&context->printerAddress),
                sizeof context->printerAddress) != 0) {
        if (WSAGetLastError() != WSAEWOULDBLOCK || !waitConnected(socket.get(), context->timeoutMs))
            return 0;
    }
    // The socket goes back to blocking so later sends and receives are governed by the option
    // time-outs.
    if (!setBlocking(socket.get(), true) || !setOptions(socket.get(), *context))
        return 0;
    // The probe runs only while the mode is undecided; afterwards statusPort is 9101, so
    // reconnects skip it.
    if (context->statusPort == 0)
        tcpProbeStatusMode(context);
    // In-band, a printer that is there speaks first: no data, no connection.
    if (context->statusPort == kInBandStatusPort && !waitReadable(socket.get(), context->timeoutMs))
        return 0;
    // On every earlier return, UniqueSocket closes the socket and keeps the last error.
    context->dataSocket = socket.release();
    return 1;
}

// An existing socket counts as connected without any check that it still works.
int tcpEnsureConnected(TcpContext* context) { return context->dataSocket != INVALID_SOCKET ? 1 : tcpConnect(context); }

void tcpCloseIdleDataConnection(TcpContext* context) {
    if (context->dataSocket == INVALID_SOCKET)
        return;
    // The error is saved so that closing does not overwrite the error of the call that failed.
    const int error = WSAGetLastError();
    closesocket(context->dataSocket);
    WSASetLastError(error);
    context->dataSocket = INVALID_SOCKET;
}

void tcpCloseDataConnection(TcpContext* context) {
    if (context->dataSocket == INVALID_SOCKET)
        return;
    // The checked-block code compares this counter with blockBreaks to tell whether the connection
    // broke inside a block.
    ++context->connectionsBroken;
    tcpCloseIdleDataConnection(context);
}

int tcpSendOnce(TcpContext* context, const uint8_t* bytes, uint32_t count) {
    const int sent = send(context->dataSocket, reinterpret_cast<const char*>(bytes), static_cast<int>(count), 0);
    // A short count is returned as it is; only SOCKET_ERROR closes the connection, and that close
    // counts as broken.
    if (sent == SOCKET_ERROR) {
        tcpCloseDataConnection(context);
        return -1;
    }
    return sent;
}
