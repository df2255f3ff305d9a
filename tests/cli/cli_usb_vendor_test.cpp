// The wirelane command on "USBVEN:" names, its printer run by this test: the
// command's own simulated machine gets a vendor-USB COM device whose far end
// is here (WINSIM_USB_VENDOR_DEVICES) and finds it registered under
// SERIALCOMM through its registry file (WINSIM_REGISTRY).
#include "cli_fixture.h"

#include "printersim/parallel_socket_link.h"
#include "printersim/winsim_usb_vendor_link.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace {

using printersim::Flag;

// The COM name that the registry file gives the vendor device, and under which its socket is
// listed in WINSIM_USB_VENDOR_DEVICES.
const char* const kCom = "COM59";

// Each test gets its own printer, socket and registry file, all set up before any command runs.
class CliUsbVendorTest : public testing::Test {
  protected:
    // A 1 ms line time makes prints finish quickly. The process ID in the paths keeps test
    // processes running side by side apart.
    void SetUp() override {
        printersim::ModelConfig config;
        config.lineTime = std::chrono::milliseconds(1);
        model_ = std::make_unique<printersim::PrinterModel>(config);
        const std::string base = "/tmp/wirelane-cli-vendor-" + std::to_string(getpid());
        link_ =
            std::make_unique<printersim::ParallelSocketLink>(*model_, base + ".sock", printersim::usbVendorStatusByte);
        registry_ = base + ".reg";
        // Written in .reg text form, which is why backslashes are doubled twice: once for C++ and
        // once for the file. SERIALCOMM gets two entries: Serial0 as COM1, and a USB device path
        // with the vendor ID, PID_0004 and serial CLI00001 as COM59.
        std::ofstream file(registry_);
        file << "[HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM]\n"
             << "\"\\\\Device\\\\Serial0\"=\"COM1\"\n"
             << "\"\\\\??\\\\USB#VID_" << vendorId() << "&PID_0004#CLI00001#{86e0d1e0}\"=\"" << kCom << "\"\n";
        // Set in the environment so that every runCli child inherits both variables.
        setenv("WINSIM_USB_VENDOR_DEVICES", (std::string(kCom) + "=" + base + ".sock").c_str(), 1);
        setenv("WINSIM_REGISTRY", registry_.c_str(), 1);
    }
    // The variables are unset and the registry file removed before the link closes, so no later
    // test sees this device.
    void TearDown() override {
        unsetenv("WINSIM_USB_VENDOR_DEVICES");
        unsetenv("WINSIM_REGISTRY");
        std::remove(registry_.c_str());
        link_.reset();
        model_.reset();
    }

    // Four upper-case hex digits, zero-padded, e.g. 0x4B gives "004B". The buffer of 8 leaves room
    // for the terminator.
    static std::string vendorId() {
        char text[8];
        std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(WIRELANE_USB_VENDOR_ID));
        return text;
    }

    std::unique_ptr<printersim::PrinterModel> model_;
    std::unique_ptr<printersim::ParallelSocketLink> link_;
    std::string registry_;
};

TEST_F(CliUsbVendorTest, StatusAndOnlineFollowThePrinter) {
    // The same printer must be reached by its COM name, by its serial in lower case, and by a bare
    // "USBVEN:".
    for (const char* name : {"USBVEN:COM59", "USBVEN:cli00001", "USBVEN:"}) {
        SCOPED_TRACE(name);
        const CliRun onLine = runCli({"status", name, "--timeout", "200", "--json"});
        ASSERT_EQ(onLine.exitCode, 0) << onLine.out << onLine.err;
        EXPECT_EQ(jsonOf(onLine)["status"]["offline"].number, 0);
    }
    model_->setFlag(Flag::CoverOpen, true);
    // The serial in upper case reaches it as well.
    const CliRun coverOpen = runCli({"status", "USBVEN:CLI00001", "--timeout", "200", "--json"});
    EXPECT_EQ(coverOpen.exitCode, 3) << coverOpen.out << coverOpen.err;
    EXPECT_EQ(jsonOf(coverOpen)["status"]["coverOpen"].number, 1);

    // The online flag is the driver's status byte.
    const CliRun offLine = runCli({"online", "USBVEN:COM59", "--timeout", "200", "--json"});
    // With the cover open, the driver's status byte reports the printer as not on line.
    EXPECT_FALSE(jsonOf(offLine)["online"].boolean) << offLine.out << offLine.err;
    model_->setFlag(Flag::CoverOpen, false);
    const CliRun online = runCli({"online", "USBVEN:COM59", "--timeout", "200", "--json"});
    EXPECT_TRUE(jsonOf(online)["online"].boolean) << online.out << online.err;
    // Only the two online commands query the status byte; the four status runs leave the count
    // unchanged.
    EXPECT_EQ(link_->statusQueries(), 2u);
}

// Thirty lines must all print, in order, before the command reports the job confirmed.
TEST_F(CliUsbVendorTest, CheckedPrintIsConfirmedByTheCounter) {
    std::string receipt;
    for (int i = 0; i < 30; ++i)
        receipt += "vendor receipt line " + std::to_string(i) + "\n";
    const CliRun run = runCli({"print", "USBVEN:CLI00001", "--timeout", "200", "--checked"}, receipt);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("The printer confirmed the job."), std::string::npos) << run.out;
    const std::vector<std::string> lines = printedLines(*model_);
    ASSERT_EQ(lines.size(), 30u);
    EXPECT_EQ(lines.front(), "vendor receipt line 0");
    EXPECT_EQ(lines.back(), "vendor receipt line 29");
    // After this checked print the printer's counter stands at 2.
    EXPECT_EQ(model_->status().etbCounter, 2);
}

TEST_F(CliUsbVendorTest, ResetThroughTheDriver) {
    // Starting the counter at 6 makes a reset that zeroes it visible.
    model_->setEtbCounter(6);
    // A longer name that ends in COM59 reaches the same device.
    const CliRun run = runCli({"reset", "USBVEN:KELO_NONSPOOLED_COM59", "--timeout", "200"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(link_->resetCount(), 1u);
    EXPECT_EQ(model_->status().etbCounter, 0);
}

// No registry entry carries the serial NOSUCH01.
TEST_F(CliUsbVendorTest, NoSuchPrinterRegistered) {
    // The open succeeds without a printer; the status call then fails.
    const CliRun run = runCli({"status", "USBVEN:NOSUCH01", "--timeout", "200"});
    EXPECT_NE(run.exitCode, 0) << run.out << run.err;
    // Nothing reached the printer: no status query and no printed line.
    EXPECT_EQ(link_->statusQueries(), 0u);
    EXPECT_TRUE(printedLines(*model_).empty());

    // A COM port with no device: the status call finds nothing at once.
    const CliRun doctor = runCli({"doctor", "USBVEN:COM5", "--timeout", "500", "--json"});
    // doctor exits 1. Its last step is status, which failed with last error 2 and an exact text.
    EXPECT_EQ(doctor.exitCode, 1) << doctor.out;
    const JsonValue result = jsonOf(doctor);
    const JsonValue& status = result["steps"].items.back();
    EXPECT_EQ(status["step"].text, "status") << doctor.out;
    EXPECT_EQ(status["lastError"].number, 2) << doctor.out;
    EXPECT_EQ(status["text"].text, "no device: the status request found nothing attached as USBVEN:COM5");
    // find returning 0 means the hint begins with this text; what follows it is not checked.
    EXPECT_EQ(status["hint"].text.find("no device: no vendor USB printer is attached as USBVEN:COM5; "), 0u)
        << doctor.out;
    const CliRun statusRun = runCli({"status", "USBVEN:COM5", "--timeout", "500"});
    EXPECT_EQ(statusRun.exitCode, 1);
    // The plain command prints the same hint on stderr, directly after "wirelane: ".
    EXPECT_EQ(statusRun.err.find("wirelane: no device: no vendor USB printer is attached as USBVEN:COM5; "), 0u)
        << statusRun.err;
}

} // namespace
