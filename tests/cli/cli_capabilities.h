// What doctor's capabilities step says against what the printer's status
// calls show: the fields the step marks always 0 must be those no state of
// the printer makes non-zero on that link.
#pragma once

#include "cli_fixture.h"

#include <set>
#include <string>
#include <vector>

using FieldSet = std::set<std::string>;
using FlagSet = std::set<printersim::Flag>;

FlagSet allFlagsBut(const FlagSet& left);

// The fields that are non-zero in at least one of `states` (the ETB counter
// and presenter state raised with any flag), each read by `statusCommand`
// (a `wirelane status ... --json`); the printer is left with nothing set.
FieldSet seenOnLink(printersim::PrinterModel& model, const std::vector<std::string>& statusCommand,
                    const std::vector<FlagSet>& states);

struct Capabilities {
    FieldSet reported;
    FieldSet alwaysZero;
    JsonValue step; // the step's JSON object
};

// Runs `doctorCommand` (with --json), which must pass with the capabilities step last.
Capabilities doctorCapabilities(const std::vector<std::string>& doctorCommand);

extern const FieldSet kBasicFields;
