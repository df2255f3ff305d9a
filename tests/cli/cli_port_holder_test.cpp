// The holder of a port named by the record beside its lock: by every "port in
// use" failure, and as stale once the holder died holding the port.
#include "cli_fixture.h"

#include "port/port_holder.h"

#include <windows.h>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

std::u16string wideOf(const std::string& text) { return std::u16string(text.begin(), text.end()); }

} // namespace

TEST_F(CliTest, APortInUseFailureNamesTheHolder) {
    startPrinter();
    WirelanePort held = OpenPortW(wideOf(port()).c_str(), u"9100", 2000);
    ASSERT_NE(held, nullptr);
    const CliRun busy = runCli({"status", port(), "--timeout", "100", "--json"});
    EXPECT_EQ(busy.exitCode, 4) << busy.out << busy.err;
    const JsonValue json = jsonOf(busy);
    EXPECT_EQ(json["holder"]["pid"].number, getpid()) << busy.out;
    EXPECT_EQ(json["holder"]["program"].text, "cli_tests") << busy.out;
    EXPECT_EQ(json["holder"]["since"].text.size(), 19u) << busy.out; // YYYY-MM-DD hh:mm:ss
    EXPECT_FALSE(json["holder"]["stale"].boolean);
    EXPECT_EQ(ClosePort(held), 1);

    // Closed: the record names nobody, and the next holder is named afresh.
    PortHolder holder;
    const std::string address = port().substr(4);
    EXPECT_FALSE(readPortHolder(wideOf(address).c_str(), holder));
    EXPECT_EQ(holder.processId, 0u);
}

TEST_F(CliTest, AHolderThatDiedHoldingThePortIsStale) {
    startPrinter();
    const std::string address = port().substr(4);
    // A program that waits for the port keeps its lock and record open, as a
    // POS application retrying its open does.
    HANDLE waiter = CreateMutexW(nullptr, FALSE, wideOf("Global\\KeloVantrix.Wirelane.dll." + address).c_str());
    ASSERT_NE(waiter, nullptr);
    PortHolderRecord record;
    ASSERT_TRUE(record.open(wideOf(address).c_str(), true));

    CliProcess holder({"watch", port(), "--interval", "50"}, "");
    ASSERT_TRUE(holder.waitForOutput("status: ", 30s));
    PortHolder named;
    ASSERT_TRUE(record.read(named));
    EXPECT_EQ(named.processId, static_cast<DWORD>(holder.pid()));
    EXPECT_FALSE(named.stale);
    const pid_t holderPid = holder.pid();
    holder.killNow();
    holder.wait(30s);

    const CliRun stale = runCli({"doctor", port(), "--timeout", "300", "--json"});
    EXPECT_EQ(stale.exitCode, 4) << stale.out << stale.err;
    const JsonValue json = jsonOf(stale);
    const JsonValue& lock = json["steps"].items.back();
    EXPECT_EQ(lock["step"].text, "lock");
    EXPECT_EQ(lock["holder"]["pid"].number, holderPid) << stale.out;
    EXPECT_EQ(lock["holder"]["program"].text, "wirelane") << stale.out;
    EXPECT_TRUE(lock["holder"]["stale"].boolean) << stale.out;
    EXPECT_NE(lock["text"].text.find("stale"), std::string::npos) << stale.out;
    EXPECT_NE(json["error"]["hint"].text.find("the next open finds the port free"), std::string::npos) << stale.out;

    // As the hint says: the abandoned lock failed one open, the next one takes it.
    const CliRun free = runCli({"doctor", port(), "--timeout", "1000", "--json"});
    EXPECT_EQ(free.exitCode, 0) << free.out << free.err;
    CloseHandle(waiter);
}
