// The cost of going through the exported API: GetOnlineStatus on an open
// serial handle with flow control "n", side by side with a direct call of
// the transport's own serialGetOnlineStatus on the same handle, with no and
// with 1000 other handles open. The measured handle is opened last, so the
// handle list is walked to its end.
//
//   build/native/bench/serial_call_overhead_bench
//
// Compare Exported/N with Direct/N (the registry's cost at N other handles),
// and Exported/1000 with Exported/0 (how it grows with the number of handles).
#include <wirelane.h>

#include "port/handle_list.h"
#include "port/port_handle.h"
#include "transports/serial/serial_operations.h"

#include <winsim/testing.h>

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::u16string comName(int number) {
    std::u16string name = u"COM";
    for (char c : std::to_string(number))
        name += static_cast<char16_t>(c);
    return name;
}

// Serial devices with nothing attached, the ports opened on them, and the
// measured port opened last.
class OpenSerialPorts {
  public:
    explicit OpenSerialPorts(int others) {
        for (int i = 0; i <= others; ++i) {
            const std::u16string name = comName(3000 + i);
            winsim::testing::addSerialDevice(name, nullptr);
            names_.push_back(name);
            WirelanePort port = OpenPortW(name.c_str(), u"9600,n,8,1,n", 100);
            if (port == nullptr)
                throw std::runtime_error("cannot open a benchmark port");
            ports_.push_back(port);
        }
    }
    ~OpenSerialPorts() {
        for (WirelanePort port : ports_)
            ClosePort(port);
        for (const auto& name : names_)
            winsim::testing::removeSerialDevice(name);
    }
    WirelanePort measured() const { return ports_.back(); }

  private:
    std::vector<std::u16string> names_;
    std::vector<WirelanePort> ports_;
};

void Exported(benchmark::State& state) {
    OpenSerialPorts ports(static_cast<int>(state.range(0)));
    WirelanePort port = ports.measured();
    uint32_t online = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetOnlineStatus(port, &online));
        benchmark::DoNotOptimize(online);
    }
}

void Direct(benchmark::State& state) {
    OpenSerialPorts ports(static_cast<int>(state.range(0)));
    auto* handle = static_cast<PortHandle*>(ports.measured());
    uint32_t online = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(serialGetOnlineStatus(handle, &online));
        benchmark::DoNotOptimize(online);
    }
}

BENCHMARK(Exported)->Arg(0)->Arg(1000);
BENCHMARK(Direct)->Arg(0)->Arg(1000);

} // namespace

int main(int argc, char** argv) {
    // Linked from the static libraries, so no loader calls the library's
    // entry point: the handle list's lock is made here.
    if (!createHandleListLock())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    closeHandleListLock();
    return 0;
}
