/*
 * Helpers that let a test compare what doctor's capabilities step says with what the link shows.
 * They set the simulated printer's flags and counters, run the status command for each state, and
 * collect the numeric fields that came back non-zero. doctorCapabilities reads the last step of a
 * doctor run and splits its fields into reported and always 0.
 */
#include "cli_capabilities.h"

using printersim::Flag;

const FieldSet kBasicFields = {"coverOpen", "offline", "receiptPaperEmpty"};

// Every flag not in `left`; an empty set gives all kFlagCount flags.
FlagSet allFlagsBut(const FlagSet& left) {
    FlagSet flags;
    for (int i = 0; i < printersim::kFlagCount; ++i)
        if (left.count(static_cast<Flag>(i)) == 0)
            flags.insert(static_cast<Flag>(i));
    return flags;
}

namespace {

void raise(printersim::PrinterModel& model, const FlagSet& flags) {
    // Each flag is set on or off explicitly, so no flag from an earlier state stays raised.
    for (int i = 0; i < printersim::kFlagCount; ++i)
        model.setFlag(static_cast<Flag>(i), flags.count(static_cast<Flag>(i)) != 0);
    // The counters are non-zero exactly when some flag is raised.
    model.setEtbCounter(flags.empty() ? 0 : 9);
    model.setPresenterState(flags.empty() ? 0 : 5);
}

FieldSet nonZeroFields(const std::vector<std::string>& statusCommand) {
    const CliRun run = runCli(statusCommand);
    // Exit code 3 is accepted as well as 0, so states with faults raised are still read.
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 3) << run.out << run.err;
    const JsonValue json = jsonOf(run);
    FieldSet seen;
    // Only numeric members that are non-zero count; zeros and other kinds add nothing.
    for (const auto& member : json["status"].members)
        if (member.second.kind == JsonValue::Kind::Number && member.second.number != 0)
            seen.insert(member.first);
    return seen;
}

} // namespace

FieldSet seenOnLink(printersim::PrinterModel& model, const std::vector<std::string>& statusCommand,
                    const std::vector<FlagSet>& states) {
    FieldSet seen;
    for (const FlagSet& state : states) {
        raise(model, state);
        const FieldSet now = nonZeroFields(statusCommand);
        seen.insert(now.begin(), now.end());
    }
    // Clears every flag and both counters so later runs start from an idle printer.
    raise(model, {});
    return seen;
}

Capabilities doctorCapabilities(const std::vector<std::string>& doctorCommand) {
    Capabilities caps;
    const CliRun run = runCli(doctorCommand);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    const JsonValue json = jsonOf(run);
    const JsonValue& steps = json["steps"];
    // The capabilities step must come last. Otherwise the failure is recorded and empty sets are
    // returned.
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
