// The wirelane command on LPT1, a parallel port whose printer runs in this
// test: the command's own simulated machine reaches it through winsim's
// remote parallel device (WINSIM_PARALLEL_DEVICES).
#include "cli_capabilities.h"
#include "cli_fixture.h"

#include "printersim/parallel_socket_link.h"

#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

using printersim::Flag;

class CliParallelTest : public testing::Test {
  protected:
    void SetUp() override {
        printersim::ModelConfig config;
        config.lineTime = std::chrono::milliseconds(1);
        model_ = std::make_unique<printersim::PrinterModel>(config);
        const std::string path = "/tmp/wirelane-cli-lpt-" + std::to_string(getpid()) + ".sock";
        link_ = std::make_unique<printersim::ParallelSocketLink>(*model_, path);
        setenv("WINSIM_PARALLEL_DEVICES", ("LPT1=" + path).c_str(), 1);
    }
    void TearDown() override {
        unsetenv("WINSIM_PARALLEL_DEVICES");
        link_.reset();
        model_.reset();
    }

    std::unique_ptr<printersim::PrinterModel> model_;
    std::unique_ptr<printersim::ParallelSocketLink> link_;
};

TEST_F(CliParallelTest, StatusFollowsThePrinter) {
    const CliRun onLine = runCli({"status", "LPT1", "--timeout", "200", "--json"});
    ASSERT_EQ(onLine.exitCode, 0) << onLine.out << onLine.err;
    EXPECT_EQ(jsonOf(onLine)["status"]["offline"].number, 0);

    model_->setFlag(Flag::CoverOpen, true);
    const CliRun coverOpen = runCli({"status", "LPT1", "--timeout", "200", "--json"});
    EXPECT_EQ(coverOpen.exitCode, 3) << coverOpen.out << coverOpen.err;
    const JsonValue json = jsonOf(coverOpen);
    EXPECT_EQ(json["status"]["offline"].number, 1);
    EXPECT_EQ(json["status"]["coverOpen"].number, 1);

    // The online flag comes from the port's status byte.
    const CliRun offLine = runCli({"online", "LPT1", "--timeout", "200", "--json"});
    EXPECT_FALSE(jsonOf(offLine)["online"].boolean) << offLine.out << offLine.err;
    model_->setFlag(Flag::CoverOpen, false);
    const CliRun online = runCli({"online", "LPT1", "--timeout", "200", "--json"});
    EXPECT_TRUE(jsonOf(online)["online"].boolean) << online.out << online.err;
    EXPECT_EQ(link_->statusQueries(), 2u);
}

TEST_F(CliParallelTest, CheckedPrintIsConfirmed) {
    std::string receipt;
    for (int i = 0; i < 30; ++i)
        receipt += "parallel receipt line " + std::to_string(i) + "\n";
    const CliRun run = runCli({"print", "LPT1", "--timeout", "200", "--checked"}, receipt);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("The printer confirmed the job."), std::string::npos) << run.out;
    // Confirmed means printed: every line is out when the command ends.
    const std::vector<std::string> lines = printedLines(*model_);
    ASSERT_EQ(lines.size(), 30u);
    EXPECT_EQ(lines.front(), "parallel receipt line 0");
    EXPECT_EQ(lines.back(), "parallel receipt line 29");
}

TEST_F(CliParallelTest, ResetPulsesInit) {
    model_->setEtbCounter(6);
    const CliRun run = runCli({"reset", "LPT1", "--timeout", "200"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("LPT1 was reset."), std::string::npos) << run.out;
    EXPECT_EQ(link_->resetCount(), 1u);
    EXPECT_EQ(model_->status().etbCounter, 0);
}

TEST_F(CliParallelTest, CapabilitiesAreThePortStatusByteAndTheRealTimeFields) {
    const Capabilities caps = doctorCapabilities({"doctor", "LPT1", "--timeout", "300", "--json"});
    // The error flags are left out: the parallel status query then reports
    // no status at all. Paper end is raised on its own.
    const std::vector<FlagSet> states = {
        {},
        allFlagsBut({Flag::UnrecoverableError, Flag::CutterError, Flag::MechanicalError, Flag::OverTemperature,
                     Flag::HeadUp, Flag::PresenterJam, Flag::PaperEnd}),
        {Flag::PaperEnd}};
    const FieldSet seen = seenOnLink(*model_, {"status", "LPT1", "--timeout", "300", "--json"}, states);
    // No field marked always 0 is ever set. (Paper end alone reads back here
    // as off line without receiptPaperEmpty, so seen may be smaller.)
    EXPECT_EQ(caps.reported, kBasicFields);
    for (const std::string& field : seen)
        EXPECT_EQ(caps.reported.count(field), 1u) << field;
    EXPECT_EQ(seen.count("coverOpen"), 1u);
    EXPECT_TRUE(caps.step["portStatusByte"]["read"].boolean);
    EXPECT_TRUE(caps.step["portStatusByte"]["online"].boolean);
    EXPECT_EQ(caps.step["statusPort"].kind, JsonValue::Kind::Null);
    EXPECT_FALSE(caps.step["etbCounter"].boolean);
    // The printer answers the block when asked; the link's status calls do not ask it.
    EXPECT_TRUE(caps.step["extendedStatus"].boolean);
}

} // namespace
