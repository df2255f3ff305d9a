// wirelane list: the ports the command's machine has, seeded the way Windows
// lists them (SERIALCOMM, PARALLEL PORTS, USB printer-class interfaces, print
// queues, the port-library key), and who holds each.
#include "cli_fixture.h"

#include "port/port_holder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace {

// Each test gets a registry file written fresh and three environment variables that the command's
// simulated machine reads when it starts; TearDown takes them all away again so that later tests
// in the same process do not list these ports.
class CliListTest : public testing::Test {
  protected:
    void SetUp() override {
        registry_ = testing::TempDir() + "wirelane_cli_list.reg";
        std::ofstream file(registry_);
        // SERIALCOMM gives COM1 and COM9, and COM9's device path is a USB one with SERIAL01 in it,
        // so the list also shows USBVEN:SERIAL01 locking COM9; PARALLEL PORTS gives LPT1, and the
        // last key names one port library under the prefix TRACE.
        file << "[HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM]\n"
             << "\"\\\\Device\\\\Serial0\"=\"COM1\"\n"
             << "\"\\\\??\\\\USB#VID_2F6B&PID_0002#SERIAL01#{86e0d1e0-8089-11d0-9ce4-08003e301f73}\"=\"COM9\"\n"
             << "[HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\PARALLEL PORTS]\n"
             << "\"\\\\Device\\\\Parallel0\"=\"\\\\DosDevices\\\\LPT1\"\n"
             << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KeloVantrix\\Wirelane]\n"
             << "\"TRACE\"=\"/opt/trace/libtrace.so\"\n";
        // Closed before the command runs, so the whole file is on disk when the command reads it.
        file.close();
        setenv("WINSIM_REGISTRY", registry_.c_str(), 1);
        // USB device number 2 shows in the listing as USB002; the test never connects to the
        // socket path.
        setenv("WINSIM_USB_DEVICES", "2=/nonexistent/usb002.sock", 1);
        // Entries are name=port, separated by ';'. Only Counter Receipt sits on a USB port, so
        // usbQueues expects exactly one entry.
        setenv("WINSIM_PRINT_QUEUES", "Counter Receipt=USB002;Office=LPT1", 1);
    }
    void TearDown() override {
        unsetenv("WINSIM_REGISTRY");
        unsetenv("WINSIM_USB_DEVICES");
        unsetenv("WINSIM_PRINT_QUEUES");
        std::remove(registry_.c_str());
    }

    std::string registry_;
};

// Finds a row by its "port" field with a linear scan, and returns nullptr when no row matches, so
// callers assert the result before they dereference it.
const JsonValue* findPort(const JsonValue& ports, const std::string& name) {
    for (const JsonValue& port : ports.items)
        if (port["port"].text == name)
            return &port;
    return nullptr;
}

} // namespace

TEST_F(CliListTest, ListsThePortsQueuesAndLibrariesAndWhoHoldsEachPort) {
    // This test names itself the holder of COM1, as an open of COM1 does.
    PortHolderRecord com1;
    // The name is lower case, yet the listing reports COM1 as held, so the command matches the
    // record whatever the case.
    ASSERT_TRUE(com1.open(u"com1", true));
    com1.claim();

    // A child process runs the command; it sees this process's record, so the holder pid it
    // reports is this test's getpid().
    const CliRun listed = runCli({"list", "--json"});
    ASSERT_EQ(listed.exitCode, 0) << listed.out << listed.err;
    const JsonValue json = jsonOf(listed);
    const JsonValue& ports = json["ports"];
    const struct {
        const char* port;
        const char* kind;
        const char* locks;
        bool held;
    } expected[] = {
        {"COM1", "serial", "COM1", true},
        {"COM9", "serial", "COM9", false},
        {"LPT1", "parallel", "LPT1", false},
        {"USB002", "usbPrinterClass", "USB002", false},
        {"USBVEN:SERIAL01", "usbVendor", "COM9", false},
    };
    // The count is exact: any row beyond the five expected ones fails here, even when all five are
    // found.
    EXPECT_EQ(ports.items.size(), std::size(expected)) << listed.out;
    for (const auto& row : expected) {
        const JsonValue* port = findPort(ports, row.port);
        ASSERT_NE(port, nullptr) << row.port << " in " << listed.out;
        EXPECT_EQ((*port)["kind"].text, row.kind) << row.port;
        EXPECT_EQ((*port)["locks"].text, row.locks) << row.port;
        EXPECT_EQ((*port)["held"].boolean, row.held) << row.port;
    }
    // Dereferencing is safe here because the loop has already asserted that COM1 is present.
    const JsonValue& holder = (*findPort(ports, "COM1"))["holder"];
    EXPECT_EQ(holder["pid"].number, getpid());
    EXPECT_EQ(holder["program"].text, "cli_tests");
    ASSERT_EQ(json["usbQueues"].items.size(), 1u) << listed.out; // Office is on LPT1
    EXPECT_EQ(json["usbQueues"].items[0]["queue"].text, "Counter Receipt");
    EXPECT_EQ(json["usbQueues"].items[0]["port"].text, "USB002");
    ASSERT_EQ(json["portLibraries"].items.size(), 1u) << listed.out;
    EXPECT_EQ(json["portLibraries"].items[0]["prefix"].text, "TRACE");
    EXPECT_EQ(json["portLibraries"].items[0]["library"].text, "/opt/trace/libtrace.so");

    // The same machine listed as text: the holder sentence and the queue line carry the facts the
    // JSON fields gave.
    const CliRun text = runCli({"list"});
    EXPECT_NE(text.out.find("held by cli_tests (pid " + std::to_string(getpid()) + ") since "), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("USBPRN:Counter Receipt on USB002"), std::string::npos) << text.out;

    // Given back: free.
    com1.clear();
    // After clear() COM1 is still listed, but no longer held.
    const JsonValue freed = jsonOf(runCli({"list", "--json"}));
    ASSERT_NE(findPort(freed["ports"], "COM1"), nullptr);
    EXPECT_FALSE((*findPort(freed["ports"], "COM1"))["held"].boolean);
}
