// Threads and processes against the port core: eight threads cycling through
// their own ports and one port they share, a second process racing for a
// port, and processes killed while they hold a port or the handle list's lock.
// Who owned a port is judged by what the devices and the printer saw.
#include "port/ascii_case.h"
#include "port_owner_witness.h"
#include "sim_support.h"

#include "../printersim/child_process.h"

#include "printersim/winsim_serial_link.h"

#include <winsim/testing.h>
#include <wirelane.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using printersim::test::ChildProcess;

const WirelaneChar* w(const std::u16string& text) { return reinterpret_cast<const WirelaneChar*>(text.c_str()); }
std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

const std::u16string kSerialSettings = u"9600,n,8,1,n";
constexpr int kThreads = 8;

// Port locks are machine-wide: the process id keeps this run's ports apart
// from another run's.
std::string comName(const std::string& tag) { return "COM44-" + tag + "-" + std::to_string(getpid()); }

std::u16string lockNameOf(const std::string& portName) {
    std::string upper = portName;
    std::transform(upper.begin(), upper.end(), upper.begin(), asciiUpper<char>);
    return wide("Global\\KeloVantrix.Wirelane.dll." + upper);
}

bool holdsHandle(const winsim::testing::NamedMutexState& state, pid_t pid) {
    return std::find(state.holders.begin(), state.holders.end(), static_cast<unsigned long>(pid)) !=
           state.holders.end();
}

// A serial printer on a COM device of its own.
struct SerialPrinter {
    explicit SerialPrinter(const std::string& name) : model(config()), link(model, wide(name)), name(name) {}
    static printersim::ModelConfig config() {
        printersim::ModelConfig config;
        config.lineTime = std::chrono::microseconds(50);
        return config;
    }
    // Lines printed that begin with `prefix`.
    size_t linesStartingWith(const std::string& prefix) const {
        size_t count = 0;
        for (const std::string& line : printedLines(model))
            count += line.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        return count;
    }
    printersim::PrinterModel model;
    printersim::WinsimSerialLink link;
    std::string name;
};

// Writes all of `text`: the first call on a handle may take only the
// preamble, and a write may take part of the bytes.
bool writeWhole(WirelanePort port, const std::string& text) {
    size_t done = 0;
    for (int call = 0; call < 16 && done < text.size(); ++call) {
        uint32_t written = 0;
        if (WritePort(port, text.data() + done, static_cast<uint32_t>(text.size() - done), &written) != 1)
            return false;
        done += written;
    }
    return done == text.size();
}

// What one thread saw, told by the thread and checked by the test.
struct ThreadTally {
    unsigned ownCycles = 0;
    unsigned sharedOpened = 0;
    unsigned sharedBusy = 0; // failed with 183
    std::vector<std::string> faults;
};

class ThreadsAndProcesses : public testing::Test {
  protected:
    void SetUp() override { handlesBefore_ = winsim::testing::openHandleCount(); }
    void TearDown() override {
        // Every port's device and lock handle was closed again.
        EXPECT_EQ(winsim::testing::openHandleCount(), handlesBefore_);
    }

  private:
    size_t handlesBefore_ = 0;
};

unsigned cyclesPerThread() {
    const char* text = std::getenv("WIRELANE_RACE_CYCLES");
    const unsigned cycles = text != nullptr ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : 0;
    return cycles > 0 ? cycles : 1000;
}

// Each thread runs open/status/write/close on its own port, then tries the
// shared port: with a time-out of 0 on every other cycle (the open fails at
// once while another thread has it), else with a time-out long enough to
// wait for it. Every open either succeeds or fails with 183, and the shared
// device never saw a second owner: it refused no open, and it was opened
// exactly as often as the threads say they got it.
TEST_F(ThreadsAndProcesses, EightThreadsOnTheirOwnPortsAndOneSharedPort) {
    const unsigned cycles = cyclesPerThread();
    std::vector<std::unique_ptr<SerialPrinter>> own;
    for (int t = 0; t < kThreads; ++t)
        own.push_back(std::make_unique<SerialPrinter>(comName("own" + std::to_string(t))));
    SerialPrinter shared(comName("shared"));
    const std::u16string sharedName = wide(shared.name);

    std::vector<ThreadTally> tallies(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ThreadTally& tally = tallies[t];
            const std::u16string ownName = wide(own[t]->name);
            auto fault = [&](const std::string& what, unsigned cycle) {
                if (tally.faults.size() < 5)
                    tally.faults.push_back("thread " + std::to_string(t) + " cycle " + std::to_string(cycle) + ": " +
                                           what);
            };
            for (unsigned i = 0; i < cycles; ++i) {
                WirelanePort port = OpenPortW(w(ownName), w(kSerialSettings), 2000);
                if (port == nullptr) {
                    fault("own port open failed with " + std::to_string(GetLastError()), i);
                } else {
                    ParsedStatusV2 status{};
                    if (GetParsedStatusEx(port, &status, 2) != 1 || status.offline != 0)
                        fault("own port status failed or off line", i);
                    if (!writeWhole(port, "own " + std::to_string(i) + "\n"))
                        fault("own port write failed", i);
                    if (ClosePort(port) != 1)
                        fault("own port close failed", i);
                    ++tally.ownCycles;
                }

                const uint32_t timeoutMs = i % 2 == 0 ? 0 : 5000;
                SetLastError(0);
                port = OpenPortW(w(sharedName), w(kSerialSettings), timeoutMs);
                if (port == nullptr) {
                    const DWORD error = GetLastError();
                    if (error == ERROR_ALREADY_EXISTS)
                        ++tally.sharedBusy;
                    else
                        fault("shared port open failed with " + std::to_string(error), i);
                    continue;
                }
                ++tally.sharedOpened;
                if (timeoutMs != 0) {
                    // With a time-out of 0 the printer has 1 ms to answer a
                    // status request: that is left to the time-out tests.
                    ParsedStatusV2 status{};
                    if (GetParsedStatusEx(port, &status, 2) != 1 || status.offline != 0)
                        fault("shared port status failed or off line", i);
                }
                if (!writeWhole(port, "shared " + std::to_string(t) + " " + std::to_string(i) + "\n"))
                    fault("shared port write failed", i);
                if (ClosePort(port) != 1)
                    fault("shared port close failed", i);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    unsigned sharedOpened = 0, sharedBusy = 0;
    for (int t = 0; t < kThreads; ++t) {
        const ThreadTally& tally = tallies[t];
        for (const std::string& fault : tally.faults)
            ADD_FAILURE() << fault;
        EXPECT_EQ(tally.ownCycles, cycles) << "thread " << t;
        EXPECT_EQ(tally.sharedOpened + tally.sharedBusy, cycles) << "thread " << t;
        sharedOpened += tally.sharedOpened;
        sharedBusy += tally.sharedBusy;
        // Its own device: one open per cycle, none refused, every line printed.
        EXPECT_EQ(own[t]->link.line().openCount(), cycles) << "thread " << t;
        EXPECT_EQ(own[t]->link.line().refusedOpenCount(), 0u) << "thread " << t;
        EXPECT_TRUE(eventually([&] { return own[t]->linesStartingWith("own ") == cycles; }, 30000ms))
            << "thread " << t << " printed " << own[t]->linesStartingWith("own ");
    }
    // Each thread waited for the port on half of its cycles, so it got it at
    // least that often.
    EXPECT_GE(sharedOpened, kThreads * cycles / 2);
    EXPECT_EQ(shared.link.line().refusedOpenCount(), 0u) << "a second owner reached the shared device";
    EXPECT_EQ(shared.link.line().openCount(), sharedOpened);
    EXPECT_TRUE(eventually([&] { return shared.linesStartingWith("shared ") == sharedOpened; }, 30000ms))
        << "printed " << shared.linesStartingWith("shared ") << " of " << sharedOpened;
    const winsim::testing::NamedMutexState lock = winsim::testing::namedMutexState(lockNameOf(shared.name));
    EXPECT_EQ(lock.ownerThread, 0u) << "the shared port's lock is still owned";
    std::printf("shared port: %u opens got it, %u failed with 183 (of %u)\n", sharedOpened, sharedBusy,
                kThreads * cycles);
}

// A second process opens, writes to and closes the same network port as this
// one, at the same time. The printer takes every connection at once, so two
// owners would show there as two connections open together.
TEST_F(ThreadsAndProcesses, SecondProcessRacesForTheSamePort) {
    const std::string address = nextLoopbackAddress("127.0.44");
    PortOwnerWitness printer(address);
    const std::string name = "TCP:" + address;
    const unsigned cycles = cyclesPerThread();
    const uint32_t timeoutMs = 3000;
    ChildProcess child({PORT_RACE_HELPER, "race", name, "9100", std::to_string(cycles), std::to_string(timeoutMs)});
    ASSERT_TRUE(child.waitForOutput("ready", 30s)) << child.output();
    child.writeInput("go\n");

    unsigned opened = 0, busy = 0;
    for (unsigned i = 0; i < cycles; ++i) {
        SetLastError(0);
        WirelanePort port = OpenPortW(w(wide(name)), w(u"9100"), timeoutMs);
        if (port == nullptr) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "cycle " << i;
            ++busy;
            continue;
        }
        ++opened;
        ParsedStatusV2 status{};
        EXPECT_EQ(GetParsedStatusEx(port, &status, 2), 1) << "cycle " << i;
        EXPECT_TRUE(writeWhole(port, "from the first process\n")) << "cycle " << i;
        EXPECT_EQ(ClosePort(port), 1) << "cycle " << i;
    }
    const std::optional<std::string> report = child.waitForOutput("opened", 120s);
    ASSERT_TRUE(report) << child.output();
    EXPECT_EQ(child.waitExit(30s), 0);
    unsigned childOpened = 0, childBusy = 0, childOther = 0;
    ASSERT_EQ(std::sscanf(report->c_str() + report->find("opened"), "opened %u busy %u other %u", &childOpened,
                          &childBusy, &childOther),
              3)
        << *report;
    EXPECT_EQ(childOther, 0u) << child.output();
    EXPECT_EQ(childOpened + childBusy, cycles);

    EXPECT_EQ(printer.mostAtOnce(), 1u) << "two hosts held the port at once";
    EXPECT_TRUE(eventually([&] { return printer.openNow() == 0; }));
    EXPECT_EQ(printer.connections(), opened + childOpened);
    std::printf("first process got the port %u times (%u busy), the second %u times (%u busy)\n", opened, busy,
                childOpened, childBusy);
}

// Port locks are machine-wide, and WINSIM_MACHINE names the machine: a
// holder on another simulated machine holds nothing here, one on this machine
// keeps the port.
TEST_F(ThreadsAndProcesses, APortHeldOnAnotherMachineIsFreeHere) {
    const std::string name = comName("machines");
    auto device = winsim::testing::addSerialDevice(wide(name), nullptr);
    const char* ownMachine = std::getenv("WINSIM_MACHINE");
    const std::string restore = ownMachine != nullptr ? ownMachine : "";
    const std::string otherMachine = "elsewhere-" + std::to_string(getpid());
    setenv("WINSIM_MACHINE", otherMachine.c_str(), 1);
    ChildProcess elsewhere({PORT_RACE_HELPER, "hold-port", name});
    if (ownMachine != nullptr)
        setenv("WINSIM_MACHINE", restore.c_str(), 1);
    else
        unsetenv("WINSIM_MACHINE");
    ASSERT_TRUE(elsewhere.waitForOutput("holding", 30s)) << elsewhere.output();

    WirelanePort here = OpenPortW(w(wide(name)), w(kSerialSettings), 0);
    ASSERT_NE(here, nullptr) << "the other machine's holder took this machine's lock";
    EXPECT_EQ(ClosePort(here), 1);

    ChildProcess sameMachine({PORT_RACE_HELPER, "hold-port", name});
    ASSERT_TRUE(sameMachine.waitForOutput("holding", 30s)) << sameMachine.output();
    SetLastError(0);
    EXPECT_EQ(OpenPortW(w(wide(name)), w(kSerialSettings), 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    ::kill(sameMachine.pid(), SIGKILL);
    ::kill(elsewhere.pid(), SIGKILL);
    EXPECT_TRUE(sameMachine.waitExit(30s));
    EXPECT_TRUE(elsewhere.waitExit(30s));
}

// A process is killed while it holds a port. A survivor already waiting for
// the port finds the lock abandoned: that open fails with 183, the next one
// succeeds. With nobody waiting, the lock goes with the killed process's last
// handle, and the next open succeeds at once.
TEST_F(ThreadsAndProcesses, ProcessKilledWhileHoldingAPort) {
    const std::string name = comName("killed");
    auto device = winsim::testing::addSerialDevice(wide(name), nullptr);
    const std::u16string lockName = lockNameOf(name);

    {
        ChildProcess holder({PORT_RACE_HELPER, "hold-port", name});
        ASSERT_TRUE(holder.waitForOutput("holding", 30s)) << holder.output();
        winsim::testing::NamedMutexState state = winsim::testing::namedMutexState(lockName);
        ASSERT_TRUE(holdsHandle(state, holder.pid()));
        ASSERT_NE(state.ownerThread, 0u);

        // Waits without a time limit: only the holder's end can let it go.
        WirelanePort waited = nullptr;
        DWORD waitedError = 0;
        std::thread survivor([&] {
            SetLastError(0);
            waited = OpenPortW(w(wide(name)), w(kSerialSettings), INFINITE);
            waitedError = GetLastError();
        });
        ASSERT_TRUE(eventually([&] { return holdsHandle(winsim::testing::namedMutexState(lockName), getpid()); }));
        ::kill(holder.pid(), SIGKILL);
        survivor.join();
        EXPECT_EQ(waited, nullptr);
        EXPECT_EQ(waitedError, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
        EXPECT_FALSE(device->isOpen());
        // The failed open gave the lock back: the next one gets it at once.
        WirelanePort next = OpenPortW(w(wide(name)), w(kSerialSettings), 0);
        ASSERT_NE(next, nullptr) << describePortLock(wide(name));
        EXPECT_TRUE(device->isOpen());
        EXPECT_EQ(ClosePort(next), 1);
    }
    {
        ChildProcess holder({PORT_RACE_HELPER, "hold-port", name});
        ASSERT_TRUE(holder.waitForOutput("holding", 30s)) << holder.output();
        ::kill(holder.pid(), SIGKILL);
        ASSERT_TRUE(holder.waitExit(30s));
        WirelanePort next = OpenPortW(w(wide(name)), w(kSerialSettings), 0);
        ASSERT_NE(next, nullptr) << describePortLock(wide(name));
        EXPECT_EQ(ClosePort(next), 1);
    }
    EXPECT_EQ(device->openCount(), 2u);
    EXPECT_EQ(device->refusedOpenCount(), 0u);
    winsim::testing::removeSerialDevice(wide(name));
}

// A process of the session is killed while it holds the handle list's lock
// (in the middle of a list operation). The survivor's next call, here one
// already waiting for the lock, fails; the call after it works, and the port
// closes normally.
TEST_F(ThreadsAndProcesses, ProcessKilledWhileHoldingTheHandleListLock) {
    SerialPrinter printer(comName("list"));
    WirelanePort port = OpenPortW(w(wide(printer.name)), w(kSerialSettings), 2000);
    ASSERT_NE(port, nullptr);
    uint32_t online = 0;
    ASSERT_EQ(GetOnlineStatus(port, &online), 1);

    ChildProcess holder({PORT_RACE_HELPER, "hold-list-lock"});
    ASSERT_TRUE(holder.waitForOutput("holding", 30s)) << holder.output();
    const size_t bytesBefore = printer.model.bytesReceived();
    int firstResult = -1;
    std::thread survivor([&] {
        uint32_t flag = 7;
        firstResult = GetOnlineStatus(port, &flag);
    });
    ::kill(holder.pid(), SIGKILL);
    survivor.join();
    EXPECT_EQ(firstResult, 0);
    EXPECT_EQ(printer.model.bytesReceived(), bytesBefore) << "the failed call reached the printer";

    online = 0;
    EXPECT_EQ(GetOnlineStatus(port, &online), 1);
    EXPECT_EQ(online, 1u);
    EXPECT_TRUE(writeWhole(port, "after the lock came back\n"));
    EXPECT_EQ(ClosePort(port), 1);
    EXPECT_TRUE(printedEventually(printer.model, "after the lock came back"));
    EXPECT_EQ(ClosePort(port), 0);
}

} // namespace

// The handle list's lock is shared by every process of the session: this
// program and its helpers get a session of their own, so a lock they abandon
// on purpose disturbs no other program of the user.
int main(int argc, char** argv) {
    if (std::getenv("WINSIM_SESSION") == nullptr) {
        const std::string session = "thread-process-tests-" + std::to_string(getpid());
        setenv("WINSIM_SESSION", session.c_str(), 1);
        execv("/proc/self/exe", argv);
        std::perror("execv");
        return 1;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
