// doctor's capabilities step against printersim on each of its links: the
// fields it marks always 0 are exactly those the model never makes non-zero
// there, whatever flags it raises.
#include "cli_fixture.h"

#include "printersim/parallel_socket_link.h"

#include <cstdlib>
#include <memory>
#include <set>
#include <unistd.h>

namespace {

using printersim::Flag;

using FieldSet = std::set<std::string>;

using FlagSet = std::set<Flag>;

FlagSet allFlagsBut(const FlagSet& left) {
    FlagSet flags;
    for (int i = 0; i < printersim::kFlagCount; ++i)
        if (left.count(static_cast<Flag>(i)) == 0)
            flags.insert(static_cast<Flag>(i));
    return flags;
}

// The printer's states whose union makes every field the link carries
// non-zero once, on the network: nothing set; every flag set; every flag but
// slip paper (which hides validation paper). The counters go with the flags.
const std::vector<FlagSet> kNetworkStates = {{}, allFlagsBut({}), allFlagsBut({Flag::SlipPaper})};

void raise(printersim::PrinterModel& model, const FlagSet& flags) {
    for (int i = 0; i < printersim::kFlagCount; ++i)
        model.setFlag(static_cast<Flag>(i), flags.count(static_cast<Flag>(i)) != 0);
    model.setEtbCounter(flags.empty() ? 0 : 9);
    model.setPresenterState(flags.empty() ? 0 : 5);
}

FieldSet nonZeroFields(const std::vector<std::string>& statusCommand) {
    const CliRun run = runCli(statusCommand);
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 3) << run.out << run.err;
    const JsonValue json = jsonOf(run);
    FieldSet seen;
    for (const auto& member : json["status"].members)
        if (member.second.kind == JsonValue::Kind::Number && member.second.number != 0)
            seen.insert(member.first);
    return seen;
}

FieldSet seenOnLink(printersim::PrinterModel& model, const std::vector<std::string>& statusCommand,
                    const std::vector<FlagSet>& states) {
    FieldSet seen;
    for (const FlagSet& state : states) {
        raise(model, state);
        const FieldSet now = nonZeroFields(statusCommand);
        seen.insert(now.begin(), now.end());
    }
    raise(model, {});
    return seen;
}

struct Capabilities {
    FieldSet reported;
    FieldSet alwaysZero;
    JsonValue step;
};

Capabilities doctorCapabilities(const std::vector<std::string>& doctorCommand) {
    Capabilities caps;
    const CliRun run = runCli(doctorCommand);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    const JsonValue json = jsonOf(run);
    const JsonValue& steps = json["steps"];
    if (steps.items.empty() || steps.items.back()["step"].text != "capabilities") {
        ADD_FAILURE() << "no capabilities step: " << run.out;
        return caps;
    }
    caps.step = steps.items.back();
    EXPECT_TRUE(caps.step["ok"].boolean);
    for (const JsonValue& field : caps.step["fields"].items)
        (field["reported"].boolean ? caps.reported : caps.alwaysZero).insert(field["field"].text);
    return caps;
}

std::vector<std::string> with(std::vector<std::string> command, const std::vector<std::string>& more) {
    command.insert(command.end(), more.begin(), more.end());
    return command;
}

const FieldSet kBasicFields = {"coverOpen", "offline", "receiptPaperEmpty"};

TEST_F(CliTest, CapabilitiesMarkAlwaysZeroWhatTheNetworkLinkNeverSends) {
    const struct {
        printersim::StatusMode mode;
        bool shortStatus;
        const char* settings;
        bool block; // the status replies are the printer's status block
        bool statusPortBlock;
    } cases[] = {
        {printersim::StatusMode::InBand, false, "9100", true, true},
        {printersim::StatusMode::InBand, false, "", true, true},
        {printersim::StatusMode::StatusPort, false, "9101", true, true},
        {printersim::StatusMode::StatusPort, true, "9101", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("settings \"") + c.settings + (c.shortStatus ? "\", short status" : "\""));
        startPrinter(c.mode);
        if (c.shortStatus)
            server().setShortStatus(true);
        const std::vector<std::string> base = {port(), "--settings", c.settings, "--timeout", "500", "--json"};
        const Capabilities caps = doctorCapabilities(with({"doctor"}, base));
        const FieldSet seen = seenOnLink(model(), with({"status"}, base), kNetworkStates);
        EXPECT_EQ(caps.reported, seen);
        EXPECT_EQ(caps.alwaysZero.count("etbCounter"), c.block ? 0u : 1u);
        if (!c.block) {
            EXPECT_EQ(caps.reported, kBasicFields);
        }
        EXPECT_EQ(caps.step["etbCounter"].boolean, c.block);
        EXPECT_EQ(caps.step["automaticStatusBack"].boolean, true);
        ASSERT_EQ(caps.step["realTime"].items.size(), 4u);
        for (const JsonValue& request : caps.step["realTime"].items)
            EXPECT_TRUE(request["answered"].boolean) << request["request"].number;
        EXPECT_TRUE(caps.step["statusPort"]["answered"].boolean);
        EXPECT_EQ(caps.step["statusPort"]["length"].number, c.statusPortBlock ? 9 : 4);
        EXPECT_EQ(caps.step["portStatusByte"].kind, JsonValue::Kind::Null);
        EXPECT_EQ(caps.step["roundTripMs"]["median"].kind, JsonValue::Kind::Number);
    }
}

TEST_F(CliTest, CapabilitiesInTextAreOneLineEachUnderTheStep) {
    startPrinter(printersim::StatusMode::StatusPort);
    server().setShortStatus(true);
    const CliRun run = runCli({"doctor", port(), "--settings", "9101", "--timeout", "300"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    for (const char* line : {"\n\xE2\x9C\x93 capabilities   3 status fields reported, 26 always 0 on this link",
                             "\n    automatic status back (GS a): sent 10 00 00 00\n",
                             "\n    status port (TCP 9101): answers with the short status (4 bytes)\n",
                             "\n    fields reported: coverOpen, offline, receiptPaperEmpty\n",
                             "\n    fields always 0 on this link: compulsionSwitch, overTemp,"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    EXPECT_NE(run.out.find("\nAll 8 checks passed."), std::string::npos) << run.out;
}

class CliParallelCapabilitiesTest : public testing::Test {
  protected:
    void SetUp() override {
        printersim::ModelConfig config;
        config.lineTime = std::chrono::milliseconds(1);
        model_ = std::make_unique<printersim::PrinterModel>(config);
        const std::string path = "/tmp/wirelane-cli-caps-lpt-" + std::to_string(getpid()) + ".sock";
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

TEST_F(CliParallelCapabilitiesTest, ThePortStatusByteAndTheRealTimeFieldsOnly) {
    const Capabilities caps = doctorCapabilities({"doctor", "LPT1", "--timeout", "300", "--json"});
    // The error flags are left out: the parallel status query then reports
    // no status at all. Paper end is raised on its own.
    const std::vector<FlagSet> states = {
        {},
        allFlagsBut({Flag::UnrecoverableError, Flag::CutterError, Flag::MechanicalError, Flag::OverTemperature,
                     Flag::HeadUp, Flag::PresenterJam, Flag::PaperEnd}),
        {Flag::PaperEnd}};
    const FieldSet seen = seenOnLink(*model_, {"status", "LPT1", "--timeout", "300", "--json"}, states);
    EXPECT_EQ(caps.reported, seen);
    EXPECT_EQ(caps.reported, kBasicFields);
    EXPECT_TRUE(caps.step["portStatusByte"]["read"].boolean);
    EXPECT_TRUE(caps.step["portStatusByte"]["online"].boolean);
    EXPECT_EQ(caps.step["statusPort"].kind, JsonValue::Kind::Null);
    EXPECT_FALSE(caps.step["etbCounter"].boolean);
    // The printer answers the block when asked; the link's status calls do not ask it.
    EXPECT_TRUE(caps.step["extendedStatus"].boolean);
}

} // namespace
