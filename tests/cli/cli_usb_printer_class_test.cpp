// The wirelane command on USB001 and on a print queue on USB001, a USB
// printer-class port whose printer runs in this test: the command's own
// simulated machine reaches it through winsim's remote USB device
// (WINSIM_USB_DEVICES) and finds the queue through WINSIM_PRINT_QUEUES.
#include "cli_fixture.h"

#include "printersim/parallel_socket_link.h"
#include "printersim/winsim_usb_printer_class_link.h"

#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

using printersim::Flag;

class CliUsbPrinterClassTest : public testing::Test {
  protected:
    void SetUp() override {
        printersim::ModelConfig config;
        config.lineTime = std::chrono::milliseconds(1);
        model_ = std::make_unique<printersim::PrinterModel>(config);
        const std::string path = "/tmp/wirelane-cli-usb-" + std::to_string(getpid()) + ".sock";
        link_ = std::make_unique<printersim::ParallelSocketLink>(*model_, path, printersim::usbPortStatusByte);
        setenv("WINSIM_USB_DEVICES", ("1=" + path).c_str(), 1);
        setenv("WINSIM_PRINT_QUEUES", "Counter Receipt=USB001", 1);
    }
    void TearDown() override {
        unsetenv("WINSIM_USB_DEVICES");
        unsetenv("WINSIM_PRINT_QUEUES");
        link_.reset();
        model_.reset();
    }

    std::unique_ptr<printersim::PrinterModel> model_;
    std::unique_ptr<printersim::ParallelSocketLink> link_;
};

TEST_F(CliUsbPrinterClassTest, StatusAndOnlineFollowThePrinter) {
    const CliRun onLine = runCli({"status", "USB001", "--timeout", "200", "--json"});
    ASSERT_EQ(onLine.exitCode, 0) << onLine.out << onLine.err;
    EXPECT_EQ(jsonOf(onLine)["status"]["offline"].number, 0);

    model_->setFlag(Flag::PaperEnd, true);
    const CliRun paperEnd = runCli({"status", "USBPRN:Counter Receipt", "--timeout", "200", "--json"});
    EXPECT_EQ(paperEnd.exitCode, 3) << paperEnd.out << paperEnd.err;
    EXPECT_EQ(jsonOf(paperEnd)["status"]["offline"].number, 1);
    EXPECT_EQ(jsonOf(paperEnd)["status"]["receiptPaperEmpty"].number, 1);

    // The online flag comes from the port status byte.
    const CliRun offLine = runCli({"online", "USB001", "--timeout", "200", "--json"});
    EXPECT_FALSE(jsonOf(offLine)["online"].boolean) << offLine.out << offLine.err;
    model_->setFlag(Flag::PaperEnd, false);
    const CliRun online = runCli({"online", "usb001", "--timeout", "200", "--json"});
    EXPECT_TRUE(jsonOf(online)["online"].boolean) << online.out << online.err;
    EXPECT_EQ(link_->statusQueries(), 2u);
}

TEST_F(CliUsbPrinterClassTest, CheckedPrintThroughTheQueueIsConfirmed) {
    std::string receipt;
    for (int i = 0; i < 20; ++i)
        receipt += "usb receipt line " + std::to_string(i) + "\n";
    const CliRun run = runCli({"print", "USBPRN:Counter Receipt", "--timeout", "300", "--checked"}, receipt);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(printedEventually(*model_, "usb receipt line 19"));
}

// A printer that answers nothing ends a checked print with 3, as on TCP.
TEST_F(CliUsbPrinterClassTest, ASilentPrinterIsNotConfirmedWithThree) {
    model_->setMuted(true);
    const CliRun run = runCli({"print", "USB001", "--timeout", "200", "--checked", "--json"}, "never confirmed\n");
    EXPECT_EQ(run.exitCode, 3) << run.out << run.err;
    EXPECT_EQ(jsonOf(run)["exitCode"].number, 3) << run.out;
}

TEST_F(CliUsbPrinterClassTest, ResetReachesThePrinter) {
    const CliRun run = runCli({"reset", "USB001", "--timeout", "200"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(link_->resetCount(), 1u);
}

// A queue's port held through the queue is named through it too: the lock
// and its holder record are the USB port's.
TEST_F(CliUsbPrinterClassTest, AQueueHeldElsewhereNamesItsHolder) {
    CliProcess holder({"watch", "USBPRN:Counter Receipt", "--interval", "50", "--timeout", "200"}, "");
    ASSERT_TRUE(holder.waitForOutput("status: ", std::chrono::seconds(30))) << holder.wait().err;
    for (const char* name : {"USBPRN:Counter Receipt", "USB001"}) {
        const CliRun busy = runCli({"status", name, "--timeout", "100", "--json"});
        EXPECT_EQ(busy.exitCode, 4) << name << busy.out << busy.err;
        EXPECT_EQ(jsonOf(busy)["holder"]["pid"].number, holder.pid()) << name << busy.out;
    }
    holder.interrupt();
    EXPECT_EQ(holder.wait().exitCode, 0);
}

} // namespace
