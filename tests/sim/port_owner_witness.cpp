/*
 * Runs one poll thread that accepts every connection on port 9100, greets each with a status
 * block, counts the bytes read and closes a connection once its host has ended its side. The
 * counters are atomics read from the test thread, while open_ is touched only by the server
 * thread. A byte written to the wake pipe ends the loop, so the destructor can join before it
 * closes any descriptor.
 */
#include "port_owner_witness.h"

#include "printersim/wire_formats.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

PortOwnerWitness::PortOwnerWitness(const std::string& address) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(9100);
    // inet_pton returns 1 only for a valid IPv4 text address.
    if (inet_pton(AF_INET, address.c_str(), &at.sin_addr) != 1)
        throw std::invalid_argument("not an IPv4 address: " + address);
    // Nonblocking, so acceptWaiting can call accept4 in a loop until it fails once no connection
    // is waiting.
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int reuse = 1;
    if (listener_ < 0 || ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0 ||
        ::bind(listener_, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 || ::listen(listener_, 64) != 0 ||
        ::pipe2(wake_, O_CLOEXEC) != 0) {
        // Reached when the socket, bind, listen or pipe2 step fails; the listener is closed if it
        // was created.
        if (listener_ >= 0)
            ::close(listener_);
        throw std::runtime_error("cannot listen on " + address + ":9100");
    }
    thread_ = std::thread([this] { run(); });
}

PortOwnerWitness::~PortOwnerWitness() {
    const char stop = 1;
    (void)!::write(wake_[1], &stop, 1);
    thread_.join();
    for (int fd : open_)
        ::close(fd);
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

bool PortOwnerWitness::drain(int fd) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            bytesReceived_ += static_cast<std::uint64_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // True means the socket is empty but still open (EAGAIN); a zero read (the host's end) or
        // any other error gives false, so the caller closes it.
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

void PortOwnerWitness::acceptWaiting() {
    static const printersim::Bytes greeting = printersim::dataPortStatusBlock(printersim::Status{});
    for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        open_.push_back(fd);
        ++connections_;
        openNow_ = static_cast<unsigned>(open_.size());
        // Updated after each accept, so two hosts that connect between two polls are both counted
        // together.
        if (open_.size() > mostAtOnce_)
            mostAtOnce_ = static_cast<unsigned>(open_.size());
        (void)!::send(fd, greeting.data(), greeting.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
}

void PortOwnerWitness::run() {
    std::vector<pollfd> fds;
    for (;;) {
        fds.assign({{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}});
        for (int fd : open_)
            fds.push_back({fd, POLLIN, 0});
        // No timeout; a failed poll is simply retried.
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents != 0)
            return;
        // New hosts are counted before the ended ones go: a host's close
        // waits until this side has closed too, so a host that connects
        // after another one's close never finds that one still here.
        if (fds[1].revents != 0)
            acceptWaiting();
        // Connections that drain reports as ended are closed and removed in one pass.
        open_.erase(std::remove_if(open_.begin(), open_.end(),
                                   [this](int fd) {
                                       if (drain(fd))
                                           return false;
                                       ::close(fd);
                                       return true;
                                   }),
                    open_.end());
        openNow_ = static_cast<unsigned>(open_.size());
    }
}
