/*
 * Plumbing for tests against a simulated network printer. SetUp picks a fresh loopback address and
 * records the handle and socket counts. startPrinter builds a PrinterModel and a NetServer over it
 * at that address. Ports opened through the fixture are closed at teardown, and then the counts
 * must match again, so a leaked socket or event object fails the test. ProbeListener answers UDP
 * datagrams on port 22222 from its own thread, in place of the printer's probe service.
 */
#include "network_printer.h"

#include <winsim/testing.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

ProbeListener::ProbeListener(const std::string& address, Bytes reply) : reply_(std::move(reply)) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(22222);
    ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    const int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0)
        throw std::runtime_error("cannot bind the probe port on " + address);
    // The 20 ms poll timeout lets the loop notice stop_ soon after it is set, so the destructor's
    // join returns.
    thread_ = std::thread([this] {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            uint8_t buffer[1024];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n < 0)
                continue;
            {
                std::lock_guard<std::mutex> guard(mutex_);
                // last_ is read by lastRequest on the test thread, hence the mutex. requests_
                // rises only after the copy, so a caller that sees the count go up finds last_
                // already filled.
                last_.assign(buffer, buffer + n);
            }
            ++requests_;
            // An empty reply makes the listener count requests without answering them.
            if (!reply_.empty())
                ::sendto(fd_, reply_.data(), reply_.size(), 0, reinterpret_cast<const sockaddr*>(&from), length);
        }
    });
}

ProbeListener::~ProbeListener() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
}

Bytes ProbeListener::lastRequest() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return last_;
}

void NetworkPrinterTest::SetUp() {
    address_ = nextLoopbackAddress("127.0.6");
    handlesBefore_ = winsim::testing::openHandleCount();
    socketsBefore_ = winsim::testing::openSocketCount();
}

void NetworkPrinterTest::TearDown() {
    // Ports close before the server, and the server goes before the model it was built over; only
    // then are the counts compared.
    ports_.closeAll();
    server_.reset();
    model_.reset();
    // Every socket and event object of the transport is gone again.
    EXPECT_EQ(winsim::testing::openSocketCount(), socketsBefore_);
    EXPECT_EQ(winsim::testing::openHandleCount(), handlesBefore_);
}

void NetworkPrinterTest::startPrinter(printersim::StatusMode mode, bool ownProbe) {
    // The old server is dropped before its model is replaced, because the NetServer is constructed
    // over *model_.
    server_.reset();
    model_.reset();
    model_ = std::make_unique<printersim::PrinterModel>();
    printersim::NetConfig config;
    config.address = address_;
    config.mode = mode;
    // Clearing probePort leaves the probe port to a ProbeListener, as the header describes.
    if (!ownProbe)
        config.probePort = 0;
    server_ = std::make_unique<printersim::NetServer>(*model_, config);
}

void NetworkPrinterTest::stopPrinter() { server_.reset(); }

std::u16string NetworkPrinterTest::portName() const {
    // The name is "TCP:" followed by the address, with each char widened to char16_t.
    std::u16string name = u"TCP:";
    for (char c : address_)
        name += static_cast<char16_t>(c);
    return name;
}

WirelanePort NetworkPrinterTest::open(const std::u16string& settings, uint32_t timeoutMs) {
    return ports_.open(portName(), settings, timeoutMs);
}

void NetworkPrinterTest::close(WirelanePort port) { ports_.close(port); }

std::vector<std::string> NetworkPrinterTest::printedLines() const { return ::printedLines(*model_); }

bool NetworkPrinterTest::printed(const std::string& line) const { return printedEventually(*model_, line); }
