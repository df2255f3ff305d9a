/*
 * Checks a printer on the network directly with Windows Sockets: a UDP probe datagram and its
 * reply, a plain TCP connect, and a one-byte status request over a TCP connection. withSocket
 * starts Windows Sockets, parses the numeric IPv4 address and opens a socket, then hands them to a
 * lambda for the check. overConnection adds a non-blocking connect with a time limit for the TCP
 * checks. A failed step returns a NetCheck that names the call and its WSAGetLastError value, with
 * ran left false. Once the exchange itself has run, ran is true and answered gives the outcome;
 * destructors close the socket and the session on every return.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "net_check.h"

#include <cstring>

namespace {

// UDP port the probe goes to; probePrinter passes it to withSocket as the destination port.
constexpr uint16_t kProbePort = 22222;
// Bytes in the probe request; buildRequest fills exactly this many, and probePrinter treats any
// other sendto count as a failure.
constexpr int kRequestLength = 28;
// Size of the receive buffer for the probe's reply; modelOf reads only within the length that
// recvfrom reports.
constexpr int kReplyLimit = 512;
// Where the reply names the printer's model.
constexpr int kModelOffset = 36;
// Most characters modelOf takes, from offset 36 up to but not including offset 46.
constexpr int kModelLength = 10;

// Pairs WSAStartup with WSACleanup; cleanup runs only when startup succeeded, and copying is
// deleted so one session is never cleaned up twice.
class WinsockSession {
  public:
    WinsockSession() { started_ = WSAStartup(MAKEWORD(2, 2), &data_) == 0; }
    ~WinsockSession() {
        if (started_)
            WSACleanup();
    }
    WinsockSession(const WinsockSession&) = delete;
    WinsockSession& operator=(const WinsockSession&) = delete;
    bool started() const { return started_; }

  private:
    WSADATA data_{};
    bool started_ = false;
};

// Owns one IPv4 socket and closes it on destruction; a failed ::socket leaves INVALID_SOCKET,
// which valid() reports and the destructor skips.
class Socket {
  public:
    Socket(int type, int protocol) : socket_(::socket(AF_INET, type, protocol)) {}
    ~Socket() {
        if (socket_ != INVALID_SOCKET)
            closesocket(socket_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    SOCKET get() const { return socket_; }
    bool valid() const { return socket_ != INVALID_SOCKET; }

  private:
    SOCKET socket_;
};

// Zero-fills all 28 bytes first, so every byte not written below (offsets 9 to 15, 23 and 24)
// stays zero.
void buildRequest(char (&request)[kRequestLength]) {
    std::memset(request, 0, sizeof request);
    std::memcpy(request, "KLO_BCAST", 9);
    std::memcpy(request + 16, "RQ1.0.0", 7);
    request[25] = 0x1C; // the request's length, 28
    request[26] = 0x64;
    request[27] = 0x31;
}

// The model name: printable characters up to the first zero.
std::string modelOf(const char* reply, int length) {
    std::string model;
    // Stops at the first zero byte, at kModelLength characters or at the reply's end: a 40-byte
    // reply yields at most the 4 bytes at offsets 36 to 39, and a reply of 36 bytes or fewer gives
    // an empty name. Bytes outside 0x20 to 0x7E become '?'.
    for (int i = kModelOffset; i < kModelOffset + kModelLength && i < length && reply[i] != 0; ++i)
        model += (reply[i] >= 0x20 && reply[i] < 0x7F) ? reply[i] : '?';
    return model;
}

// Splits milliseconds into select's seconds and microseconds: 2500 gives tv_sec 2 and tv_usec
// 500000, and 0 gives a zero timeval, so select only polls.
timeval waitOf(uint32_t timeoutMs) {
    timeval wait{};
    wait.tv_sec = static_cast<decltype(wait.tv_sec)>(timeoutMs / 1000);
    wait.tv_usec = static_cast<decltype(wait.tv_usec)>((timeoutMs % 1000) * 1000);
    return wait;
}

// Resets `to` first so unused fields are zero; returns false when the text is not a numeric IPv4
// address, which inet_pton reports with any result other than 1.
bool addressOf(const std::string& address, uint16_t port, sockaddr_in& to) {
    to = sockaddr_in{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    return inet_pton(AF_INET, address.c_str(), &to.sin_addr) == 1;
}

// Must be called straight after the failed call, before any other socket call changes
// WSAGetLastError; ran stays false.
NetCheck failed(const char* call) {
    NetCheck check;
    check.call = call;
    check.lastError = static_cast<DWORD>(WSAGetLastError());
    return check;
}

// Starts Windows Sockets, makes a socket of `type` for `address`:`port` and
// hands both to `then`.
template <typename Then>
NetCheck withSocket(const std::string& address, uint16_t port, int type, int protocol, Then then) {
    // Declared before the socket so it is destroyed after it: the socket is closed before
    // WSACleanup runs.
    WinsockSession winsock;
    if (!winsock.started())
        return failed("WSAStartup");
    sockaddr_in printer;
    // A bad address is no socket error, so lastError stays 0 and only call names inet_pton.
    if (!addressOf(address, port, printer)) {
        NetCheck check;
        check.call = "inet_pton";
        return check;
    }
    Socket socket(type, protocol);
    if (!socket.valid())
        return failed("socket");
    // The lambda's NetCheck is returned as it is; the socket and then the session are torn down
    // after it returns.
    return then(socket, printer);
}

// 1 when `socket` has something to read within `timeoutMs`, 0 when not,
// SOCKET_ERROR when the wait failed.
int waitReadable(const Socket& socket, uint32_t timeoutMs) {
    // Windows Sockets ignores select's first argument; with one socket in the set, the result is
    // 1, 0 on time-out, or SOCKET_ERROR.
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket.get(), &readable);
    timeval wait = waitOf(timeoutMs);
    return select(0, &readable, nullptr, nullptr, &wait);
}

} // namespace

// Sends one probe datagram and waits for one reply; ran means the probe was sent and the wait
// ended, and answered means a datagram came back.
NetCheck probePrinter(const std::string& address, uint32_t timeoutMs) {
    return withSocket(
        address, kProbePort, SOCK_DGRAM, IPPROTO_UDP, [timeoutMs](const Socket& socket, const sockaddr_in& printer) {
            char request[kRequestLength];
            buildRequest(request);
            // A short send counts as a failure just like SOCKET_ERROR, since the count is compared
            // against the full 28.
            if (sendto(socket.get(), request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&printer),
                       sizeof printer) != kRequestLength)
                return failed("sendto");
            const int ready = waitReadable(socket, timeoutMs);
            if (ready == SOCKET_ERROR)
                return failed("select");
            NetCheck check;
            check.ran = true;
            // Time-out: ran is true but answered is false, and there is no model.
            if (ready != 1)
                return check;
            char reply[kReplyLimit];
            sockaddr_in from{};
            int fromLength = sizeof from;
            // The first datagram to arrive is taken; `from` receives its sender, but the result
            // does not use it.
            const int length =
                recvfrom(socket.get(), reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            // A failed recvfrom leaves answered false while ran stays true.
            if (length >= 0) {
                check.answered = true;
                check.length = length;
                check.model = modelOf(reply, length);
            }
            return check;
        });
}

namespace {

// Connects without blocking and waits up to `timeoutMs`; `check.answered`
// says whether the connection was taken.
NetCheck connectWithin(const Socket& socket, const sockaddr_in& printer, uint32_t timeoutMs) {
    // Non-blocking makes connect return at once, so the select below bounds the wait by timeoutMs.
    u_long nonBlocking = 1;
    if (ioctlsocket(socket.get(), FIONBIO, &nonBlocking) != 0)
        return failed("ioctlsocket");
    NetCheck check;
    // An immediate success counts as taken, with no wait.
    if (connect(socket.get(), reinterpret_cast<const sockaddr*>(&printer), sizeof printer) == 0) {
        check.ran = check.answered = true;
        return check;
    }
    const int connectError = WSAGetLastError();
    if (connectError != WSAEWOULDBLOCK) {
        // Refused at once, or no route: the answer is no.
        check.ran = true;
        // call and lastError are kept even though ran is true, so a refusal can be told apart from
        // a time-out, where both stay empty.
        check.call = "connect";
        check.lastError = static_cast<DWORD>(connectError);
        return check;
    }
    fd_set writable, failures;
    FD_ZERO(&writable);
    FD_SET(socket.get(), &writable);
    FD_ZERO(&failures);
    FD_SET(socket.get(), &failures);
    timeval wait = waitOf(timeoutMs);
    // Windows Sockets signals a finished connect through the write set and a failed one through
    // the except set; a time-out returns 0 with both sets clear.
    const int ready = select(0, nullptr, &writable, &failures, &wait);
    if (ready == SOCKET_ERROR)
        return failed("select");
    check.ran = true;
    // The connection counts as taken only when the socket is writable and not failed; a time-out
    // or a failed connect gives ran true and answered false, with no call named.
    check.answered = ready > 0 && FD_ISSET(socket.get(), &writable) && !FD_ISSET(socket.get(), &failures);
    return check;
}

} // namespace

// Connects to `address`:`port` within `timeoutMs` and, once connected,
// hands the socket to `then`, which completes the check.
template <typename Then>
NetCheck overConnection(const std::string& address, uint16_t port, uint32_t timeoutMs, Then then) {
    // Captures then and timeoutMs by reference, which holds because withSocket runs the lambda
    // before this call returns.
    return withSocket(address, port, SOCK_STREAM, IPPROTO_TCP, [&](const Socket& socket, const sockaddr_in& printer) {
        const NetCheck check = connectWithin(socket, printer, timeoutMs);
        // then runs only on a taken connection; otherwise connectWithin's result, a failure or a
        // no, goes out unchanged.
        return check.answered ? then(socket, check) : check;
    });
}

NetCheck tcpConnects(const std::string& address, uint16_t port, uint32_t timeoutMs) {
    // Nothing is sent; the connection closes when withSocket's socket is destroyed.
    return overConnection(address, port, timeoutMs, [](const Socket&, const NetCheck& check) { return check; });
}

NetCheck askStatusPort(const std::string& address, uint16_t port, uint32_t timeoutMs) {
    return overConnection(address, port, timeoutMs, [timeoutMs](const Socket& socket, NetCheck check) {
        // The taken connection no longer counts; from here answered means the status byte got a
        // reply.
        check.answered = false;
        const char request = '3';
        if (send(socket.get(), &request, 1, 0) != 1)
            return failed("send");
        // timeoutMs applies again here, so the whole check can take up to twice timeoutMs plus
        // setup.
        const int ready = waitReadable(socket, timeoutMs);
        if (ready == SOCKET_ERROR)
            return failed("select");
        if (ready != 1)
            return check;
        char reply[64];
        const int length = recv(socket.get(), reply, sizeof reply, 0);
        // recv returning 0 or SOCKET_ERROR gives answered false and length 0; up to 64 bytes are
        // read, and their content is not kept.
        check.answered = length > 0;
        check.length = length > 0 ? length : 0;
        return check;
    });
}
