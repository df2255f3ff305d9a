// Client helpers for the link tests (sockets and terminals); every read has a
// time-out.
#pragma once

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "model_support.h"
#include "printersim/unique_fd.h"

namespace printersim::test {

// Accepts only numeric IPv4 text; a host name such as "printer" fails inet_pton and throws
// invalid_argument.
inline sockaddr_in loopback(const std::string& address, std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1)
        throw std::invalid_argument(address);
    return sa;
}

inline UniqueFd connectTcp(const std::string& address, std::uint16_t port) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in sa = loopback(address, port);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0)
        throwErrno("connect");
    return fd;
}

inline void sendAll(int fd, const Bytes& b) {
    std::size_t at = 0;
    while (at < b.size()) {
        // send may write only part of the buffer, so the loop resumes at the offset; MSG_NOSIGNAL
        // makes a closed peer return an error instead of raising SIGPIPE.
        const ssize_t n = ::send(fd, b.data() + at, b.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
            throwErrno("send");
        at += static_cast<std::size_t>(n);
    }
}

// Reads until `n` bytes came, the peer closed, or `timeout` passed.
inline Bytes readBytes(int fd, std::size_t n, std::chrono::milliseconds timeout = 5s) {
    Bytes got;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (got.size() < n) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        // Each poll waits only for the time left, so the whole call stays within the timeout; a
        // short result means time ran out, the peer closed or a read failed.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            break;
        std::uint8_t buf[512];
        // Reading at most the bytes still wanted leaves later data in the socket for the next
        // call.
        const ssize_t r = ::read(fd, buf, std::min(sizeof buf, n - got.size()));
        if (r <= 0)
            break;
        got.insert(got.end(), buf, buf + r);
    }
    return got;
}

// True when the peer closes the connection within `timeout` (data still in
// flight is read and thrown away).
inline bool closedByPeer(int fd, std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
        std::uint8_t buf[512];
        const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
        // A zero-byte read is an orderly close and ECONNRESET an abortive one; both count as
        // closed.
        if (r == 0 || (r < 0 && errno == ECONNRESET))
            return true;
        if (r < 0)
            return false;
    }
}

// Sends one datagram and waits for one answer.
inline Bytes udpExchange(const std::string& address, std::uint16_t port, const Bytes& request,
                         std::chrono::milliseconds timeout = 5s) {
    UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const sockaddr_in sa = loopback(address, port);
    ::sendto(fd.get(), request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    pollfd p{fd.get(), POLLIN, 0};
    // No answer within the timeout gives an empty result, which tests expecting silence rely on.
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0)
        return {};
    std::uint8_t buf[1024];
    // A datagram longer than 1024 bytes is cut to the buffer size.
    const ssize_t n = ::recv(fd.get(), buf, sizeof buf, 0);
    return n > 0 ? Bytes(buf, buf + n) : Bytes{};
}

} // namespace printersim::test
