// doctor's capabilities step against printersim's network link in each mode: the
// fields it marks always 0 are exactly those the model never makes non-zero
// there, whatever flags it raises.
#include "cli_capabilities.h"

namespace {

using printersim::Flag;

// The printer's states whose union makes every field the link carries
// non-zero once, on the network: nothing set; every flag set; every flag but
// slip paper (which hides validation paper). The counters go with the flags.
const std::vector<FlagSet> kNetworkStates = {{}, allFlagsBut({}), allFlagsBut({Flag::SlipPaper})};

std::vector<std::string> with(std::vector<std::string> command, const std::vector<std::string>& more) {
    command.insert(command.end(), more.begin(), more.end());
    return command;
}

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

} // namespace
