// P2: WritePort throughput, 64 MiB to a loopback sink on port 9100, beside a
// raw send loop with the socket options the transport sets (as winsim sets
// them): TCP_NODELAY, no send buffer, time-outs and keep-alive.
#include "measure.h"
#include "report_context.h"

#include <wirelane.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace report {
namespace {

constexpr const char* kSinkAddress = "127.0.9.1";
// 64 MiB is 1024 calls of kCallSize; kTotal must stay a multiple of kCallSize for rawSendTotal,
// which counts whole buffers.
constexpr size_t kTotal = 64u << 20;    // per trial
constexpr size_t kCallSize = 64u << 10; // bytes per WritePort call / send loop step
constexpr size_t kPiece = 4096;         // what the transport sends at once

sockaddr_in sinkAddress() {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(9100);
    ::inet_pton(AF_INET, kSinkAddress, &sa.sin_addr);
    return sa;
}

// Reads everything away from every connection, each on a thread of its own:
// both senders stay connected while their trials alternate.
class Sink {
  public:
    // SO_REUSEADDR lets a rerun bind while earlier connections linger in TIME_WAIT; a failed bind
    // or listen throws before any thread starts.
    Sink() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        const sockaddr_in sa = sinkAddress();
        if (::bind(listener_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 || ::listen(listener_, 4) != 0)
            throw std::runtime_error("cannot listen on 127.0.9.1:9100");
        // Each accepted connection gets its own reader that drains 1 MiB at a time until recv
        // returns 0 or an error, that is, until the sender closes.
        thread_ = std::thread([this] {
            for (;;) {
                const int fd = ::accept(listener_, nullptr, nullptr);
                // The destructor's shutdown makes accept fail, ending the loop; stop_ also drops a
                // connection accepted after stop_ was set.
                if (fd < 0 || stop_)
                    break;
                readers_.emplace_back([fd] {
                    std::vector<char> buffer(1 << 20);
                    while (::recv(fd, buffer.data(), buffer.size(), 0) > 0) {
                    }
                    ::close(fd);
                });
            }
        });
    }
    // The senders have closed their connections by now.
    ~Sink() {
        // stop_ is set before the shutdown, and the accepting thread is joined before readers_ is
        // walked, since that thread is the only one that adds to it.
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        for (std::thread& reader : readers_)
            reader.join();
        ::close(listener_);
    }

  private:
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<std::thread> readers_; // touched by the accepting thread only until it is joined
};

// Each call hands over the whole 64 KiB buffer and counts what WritePort reports written; any
// return other than 1 ends the trial as failed.
bool writePortTotal(WirelanePort port, const std::vector<char>& bytes) {
    for (size_t sent = 0; sent < kTotal;) {
        uint32_t written = 0;
        if (WritePort(port, bytes.data(), static_cast<uint32_t>(bytes.size()), &written) != 1)
            return false;
        sent += written;
    }
    return true;
}

// Each 64 KiB step goes out in 4 KiB pieces, resuming after a partial send; MSG_NOSIGNAL makes a
// closed peer an error return instead of SIGPIPE.
bool rawSendTotal(int fd, const std::vector<char>& bytes) {
    for (size_t sent = 0; sent < kTotal; sent += bytes.size()) {
        for (size_t at = 0; at < bytes.size();) {
            const ssize_t n = ::send(fd, bytes.data() + at, std::min(kPiece, bytes.size() - at), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            at += static_cast<size_t>(n);
        }
    }
    return true;
}

// Returns -1 when the connect fails, including when socket() itself failed; the options are set
// after connecting and their results are not checked.
int rawSocketWithTheTransportsOptions() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in sa = sinkAddress();
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    const int one = 1, zero = 0;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &zero, sizeof zero);
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &one, sizeof one);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &one, sizeof one);
    return fd;
}

} // namespace

void reportWriteThroughput(const Options& options, Table& table) {
    Sink sink;
    std::vector<char> bytes(kCallSize);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>('A' + i % 26);
    WirelanePort port = OpenPortW(u"TCP:127.0.9.1", u"9101", 5000);
    const int fd = rawSocketWithTheTransportsOptions();
    bool ok = port != nullptr && fd >= 0;
    const int trials = options.quick ? 1 : 5;
    std::vector<double> portMs, rawMs;
    // Trials alternate the two senders on their open connections, so machine drift falls on both;
    // a failed trial ends the loop, and ok stays false once cleared.
    for (int t = 0; ok && t < trials; ++t) {
        portMs.push_back(medianMs([&] { ok = writePortTotal(port, bytes) && ok; }, 1));
        rawMs.push_back(medianMs([&] { ok = rawSendTotal(fd, bytes) && ok; }, 1));
    }
    if (port != nullptr)
        ClosePort(port);
    if (fd >= 0)
        ::close(fd);
    if (!ok) {
        // Names the first failure in order: the open, then the raw connect, then a write.
        const std::string why = port == nullptr ? "the open failed"
                                : fd < 0        ? "the raw connect failed"
                                                : "a write failed";
        table.add({"P2", "WritePort 64 MiB, loopback", "failed", "", "", ">= 0.9x", false, why});
        return;
    }
    // MiB/s is 64 over the median seconds: a 400 ms median gives 160 MiB/s, and the row passes
    // when the port reaches 0.9 of the raw figure.
    const double mibPerSecondPort = 64.0 / (median(portMs) / 1000);
    const double mibPerSecondRaw = 64.0 / (median(rawMs) / 1000);
    const double ratio = mibPerSecondPort / mibPerSecondRaw;
    table.add({"P2", "WritePort 64 MiB, loopback (TCP)", formatNumber(mibPerSecondPort, 0) + " MiB/s",
               "raw send loop " + formatNumber(mibPerSecondRaw, 0) + " MiB/s", formatNumber(ratio, 2) + "x", ">= 0.9x",
               ratio >= 0.9,
               "both send 4 KiB at a time with no send buffer; WritePort adds the handle lookup and winsim's send per "
               "piece"});
}

} // namespace report
