/*
 * Connects over TCP to an IPv4 "host:port" address and runs a receiving thread that queues each
 * recv result as one packet under mutex_. The thread sets the manual-reset event signal_ on each
 * arrival and when the connection ends. A consumer waits on signal(), then calls front() and
 * popFront(). front() resets the event only when the queue is empty and the peer is still open, so
 * after a close the event stays set. The destructor shuts the socket down so the blocked recv
 * returns, and joins the thread before closing the event.
 */
#include "printer_link.h"

#include <ws2tcpip.h>

#include <stdexcept>

namespace usb_printer_class_host {

namespace {

struct Winsock {
    Winsock() {
        WSADATA data;
        started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~Winsock() {
        if (started)
            WSACleanup();
    }
    bool started;
};

} // namespace

PrinterLink::PrinterLink(const std::string& address) {
    // The function-local static starts Winsock once, on the first construction, and cleans it up
    // at process exit.
    static Winsock winsock;
    const size_t colon = address.rfind(':');
    if (!winsock.started || colon == std::string::npos)
        throw std::runtime_error("bad printer address " + address);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    // std::stoi throws std::invalid_argument on a non-numeric port, which callers catch as a
    // std::exception.
    peer.sin_port = htons(static_cast<u_short>(std::stoi(address.substr(colon + 1))));
    if (inet_pton(AF_INET, address.substr(0, colon).c_str(), &peer.sin_addr) != 1)
        throw std::runtime_error("bad printer address " + address);
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket_ == INVALID_SOCKET ||
        connect(socket_, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == SOCKET_ERROR) {
        const int error = WSAGetLastError();
        if (socket_ != INVALID_SOCKET)
            closesocket(socket_);
        throw std::runtime_error("cannot connect to " + address + ": " + std::to_string(error));
    }
    signal_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The thread starts last, once socket_ and signal_ are valid, because receive uses both.
    receiver_ = std::thread([this] { receive(); });
}

PrinterLink::~PrinterLink() {
    // Shutting down makes the receiver's blocked recv return, so the join below can finish.
    shutdown(socket_, SD_BOTH);
    closesocket(socket_);
    receiver_.join();
    CloseHandle(signal_);
}

bool PrinterLink::send(const unsigned char* data, size_t size) {
    while (size > 0) {
        // A send may take fewer bytes than asked, so the loop advances by what was accepted.
        const int sent = ::send(socket_, reinterpret_cast<const char*>(data), static_cast<int>(size), 0);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

void PrinterLink::receive() {
    char buffer[4096];
    for (;;) {
        const int got = recv(socket_, buffer, sizeof buffer, 0);
        // The lock is taken only after recv returns, so the mutex is never held while blocking.
        std::lock_guard<std::mutex> lock(mutex_);
        if (got <= 0) {
            closed_ = true;
            SetEvent(signal_);
            return;
        }
        packets_.emplace_back(buffer, buffer + got);
        SetEvent(signal_);
    }
}

bool PrinterLink::closed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

Packet PrinterLink::front() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (packets_.empty()) {
        // Not resetting after a close keeps every waiter waking, so it can see closed().
        if (!closed_)
            ResetEvent(signal_);
        return {};
    }
    // Returns a copy and leaves the packet queued until popFront, so a packet stays available
    // until the consumer has handed it over.
    return packets_.front();
}

void PrinterLink::popFront() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!packets_.empty())
        packets_.pop_front();
}

} // namespace usb_printer_class_host
