// WritePort throughput to a loopback sink on port 9100, side by side with a
// raw socket send loop: with the transport's own socket options (TCP_NODELAY
// and a zero send buffer), and with the system's defaults.
//
//   build/native/bench/write_throughput_bench
//
// Compare WritePort/default with RawSend/sameOptions (the transport's cost),
// and the two raw loops with each other (what the options cost).
#include <wirelane.h>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

constexpr const char* kSinkAddress = "127.0.9.1";
// With kCallSize at 64 KiB, one iteration of 64 MiB is 1024 WritePort calls or send-loop steps.
constexpr size_t kTotal = 64u << 20;    // per iteration
constexpr size_t kCallSize = 64u << 10; // bytes per WritePort call / send loop step
// The raw loop splits each 64 KiB step into 16 sends of 4096 bytes.
constexpr size_t kPiece = 4096;         // what the transport sends at once

sockaddr_in sinkAddress() {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(9100);
    ::inet_pton(AF_INET, kSinkAddress, &sa.sin_addr);
    return sa;
}

// Accepts connections one after another and reads everything away.
class Sink {
  public:
    Sink() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        const sockaddr_in sa = sinkAddress();
        if (::bind(listener_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 || ::listen(listener_, 4) != 0)
            throw std::runtime_error("cannot listen on 127.0.9.1:9100");
        // Connections are served one after another. A second connect waits in the listen backlog
        // until the current sender closes, which each benchmark does when it ends.
        thread_ = std::thread([this] {
            std::vector<char> buffer(1 << 20);
            for (;;) {
                const int fd = ::accept(listener_, nullptr, nullptr);
                // The destructor sets stop_ before shutting the listener down. So the accept that
                // fails or returns after that ends the thread.
                if (fd < 0 || stop_)
                    break;
                // Reads into a 1 MiB buffer until the sender closes or recv fails; the data is
                // discarded.
                while (::recv(fd, buffer.data(), buffer.size(), 0) > 0) {
                }
                ::close(fd);
            }
        });
    }
    ~Sink() {
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }

  private:
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A function-local static, so the listener starts on the first call from whichever benchmark runs
// first and stays until exit. Each benchmark calls it before connecting.
Sink& sink() {
    static Sink instance;
    return instance;
}

const std::vector<char>& payload() {
    // Runs once: bytes cycle through A to Z, so index 25 is 'Z' and index 26 is 'A' again.
    static std::vector<char> bytes = [] {
        std::vector<char> b(kCallSize);
        for (size_t i = 0; i < b.size(); ++i)
            b[i] = static_cast<char>('A' + i % 26);
        return b;
    }();
    return bytes;
}

void writePort(benchmark::State& state, const char16_t* settings) {
    sink();
    WirelanePort port = OpenPortW(u"TCP:127.0.9.1", settings, 5000);
    if (port == nullptr) {
        state.SkipWithError("open failed");
        return;
    }
    const auto& bytes = payload();
    for (auto _ : state) {
        // sent grows by the count WritePort reports. A short write just loops again with the whole
        // payload until at least kTotal bytes are reported.
        for (size_t sent = 0; sent < kTotal;) {
            uint32_t written = 0;
            if (WritePort(port, bytes.data(), static_cast<uint32_t>(bytes.size()), &written) != 1) {
                state.SkipWithError("write failed");
                ClosePort(port);
                return;
            }
            sent += written;
        }
    }
    // Bytes processed is iterations times 64 MiB: 10 iterations count as 640 MiB, and the reported
    // rate is derived from that.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
    ClosePort(port);
}

void rawSend(benchmark::State& state, bool sameOptions) {
    sink();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in sa = sinkAddress();
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        state.SkipWithError("connect failed");
        ::close(fd);
        return;
    }
    if (sameOptions) {
        // What the transport sets by default, as winsim sets it.
        const int one = 1, zero = 0;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &zero, sizeof zero);
        // Five-second receive and send timeouts. Keepalive probes start after 1 second idle and
        // repeat every second.
        timeval timeout{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &one, sizeof one);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &one, sizeof one);
    }
    const auto& bytes = payload();
    for (auto _ : state) {
        for (size_t sent = 0; sent < kTotal; sent += bytes.size()) {
            for (size_t at = 0; at < bytes.size();) {
                // MSG_NOSIGNAL turns a closed peer into a failed send instead of SIGPIPE. std::min
                // keeps the last send within the step.
                const ssize_t n = ::send(fd, bytes.data() + at, std::min(kPiece, bytes.size() - at), MSG_NOSIGNAL);
                if (n <= 0) {
                    state.SkipWithError("send failed");
                    ::close(fd);
                    return;
                }
                // A partial send advances at by n, so the rest of the step is sent next.
                at += static_cast<size_t>(n);
            }
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
    ::close(fd);
}

} // namespace

// Real time is measured because the work waits on the socket and the sink thread, which CPU time
// of this thread would not count.
BENCHMARK_CAPTURE(writePort, default, u"9101")->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK_CAPTURE(rawSend, sameOptions, true)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK_CAPTURE(writePort, systemDefaults, u"9101 n z")->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK_CAPTURE(rawSend, systemDefaults, false)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// BENCHMARK_MAIN provides main, which reads the benchmark flags and runs the four registrations.
BENCHMARK_MAIN();
