// The wirelane command on a COM port that the device map (WINSIM_DEVICES)
// puts on a pseudo-terminal, with printersim on its other side.
#include "cli_fixture.h"

#include "printersim/pty_link.h"

#include <windows.h>
#include <winsim/testing/host_kernel.h>

#include <cstdlib>
#include <memory>

namespace {

const char* const kLine = "9600,n,8,1,n";

class CliTtyTest : public testing::Test {
  protected:
    void SetUp() override {
        model_ = fastPrinter();
        link_ = std::make_unique<printersim::PtyLink>(*model_);
        name_ = narrow(processDeviceName("WIRELANE_CLI_COM", "COM72"));
        const std::string map = name_ + "=" + link_->slavePath();
        setenv("WINSIM_DEVICES", map.c_str(), 1);
        winsim::testing::setDeviceMap(map.c_str()); // this process's own opens
    }
    void TearDown() override {
        unsetenv("WINSIM_DEVICES");
        winsim::testing::reloadDeviceMap();
        link_.reset();
    }

    std::unique_ptr<printersim::PrinterModel> model_;
    std::unique_ptr<printersim::PtyLink> link_;
    std::string name_;
};

TEST_F(CliTtyTest, StatusAndCheckedPrint) {
    const CliRun status = runCli({"status", name_, "--timeout", "1000", "--settings", kLine, "--json"});
    ASSERT_EQ(status.exitCode, 0) << status.out << status.err;
    EXPECT_EQ(jsonOf(status)["status"]["offline"].number, 0);

    model_->setFlag(printersim::Flag::PaperEnd, true);
    const CliRun paperEnd = runCli({"status", name_, "--timeout", "1000", "--settings", kLine, "--json"});
    EXPECT_EQ(paperEnd.exitCode, 3) << paperEnd.out << paperEnd.err;
    EXPECT_EQ(jsonOf(paperEnd)["status"]["receiptPaperEmpty"].number, 1);
    model_->setFlag(printersim::Flag::PaperEnd, false);

    std::string receipt;
    for (int i = 0; i < 20; ++i)
        receipt += "tty receipt line " + std::to_string(i) + "\n";
    const CliRun print = runCli({"print", name_, "--timeout", "1000", "--settings", kLine, "--checked"}, receipt);
    ASSERT_EQ(print.exitCode, 0) << print.out << print.err;
    EXPECT_NE(print.out.find("The printer confirmed the job."), std::string::npos) << print.out;
    // Confirmed means printed: every line is out when the command ends.
    const std::vector<std::string> lines = printedLines(*model_);
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines.back(), "tty receipt line 19");
}

// While this program holds the port, another program's open gets 183, as
// on Windows; once it is let go, the other program opens it.
TEST_F(CliTtyTest, ASecondProgramFindsThePortHeld) {
    const std::u16string wide(name_.begin(), name_.end());
    WirelanePort held = OpenPortW(wide.c_str(), u"9600,n,8,1,n", 1000);
    ASSERT_NE(held, nullptr) << GetLastError();
    const CliRun second = runCli({"status", name_, "--timeout", "200", "--settings", kLine});
    EXPECT_EQ(second.exitCode, 4) << second.out << second.err;
    EXPECT_NE((second.out + second.err).find("183"), std::string::npos) << second.out << second.err;
    ClosePort(held);
    const CliRun after = runCli({"status", name_, "--timeout", "1000", "--settings", kLine});
    EXPECT_EQ(after.exitCode, 0) << after.out << after.err;
}

} // namespace
