// The printer's conditions in words, with what to do about each: what doctor
// shows, and what an off-line result of the other commands adds.
#pragma once

#include "status_fields.h"

#include <string>

struct ConditionWords {
    std::string stops;    // conditions that stop printing, comma-separated ("cover open, paper end")
    std::string warnings; // conditions worth knowing that do not stop it ("paper near end (inner sensor)")
    std::string actions;  // what to do about all of them
};

// For an off-line status with no cause among the flags, `stops` is "no cause
// reported" and `actions` says how to bring the printer back on line.
ConditionWords conditionWords(const StatusView& status);

// For an on-line status that still reports a condition that stops printing
// (an auto-cutter error, say): "auto-cutter error; open the cover, ...".
// Empty otherwise. Such a printer takes and confirms jobs, so the commands
// report it on line and name the condition as needing attention.
std::string attention(const StatusView& status);
