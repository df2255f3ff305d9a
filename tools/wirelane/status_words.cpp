/*
 * Turns a status view into words. A fixed table says which flags stop printing and which only
 * warn, with the words and action for each. conditionWords walks the table in order, sorts the set
 * flags into stops or warnings and lists each action once. attention calls it only to learn
 * whether an on-line printer has a stopping condition, then rebuilds the action list from the
 * stopping conditions alone.
 */
#include "status_words.h"

namespace {

struct Condition {
    const char* field;
    const char* words;
    const char* action;
    bool stops; // false: a warning, the printer goes on printing
};

const Condition kConditions[] = {
    {"coverOpen", "cover open", "close the printer's cover", true},
    {"receiptPaperEmpty", "paper end", "load a new paper roll", true},
    {"unrecoverableError", "unrecoverable error", "switch the printer off and on; if it stays, call for service", true},
    {"cutterError", "auto-cutter error", "open the cover, clear paper from the cutter and close it", true},
    {"mechError", "mechanical error", "clear jammed paper, then switch the printer off and on", true},
    {"overTemp", "print head over temperature", "let the printer cool down", true},
    {"headUpError", "print head up", "close the print head lever", true},
    {"presenterPaperJamError", "paper jam in the presenter", "clear the presenter", true},
    {"receiveBufferOverflow", "receive buffer overflow", "send less at once, or use flow control", true},
    {"receiptPaperNearEmptyInner", "paper near end (inner sensor)", "change the roll soon", false},
    {"receiptPaperNearEmptyOuter", "paper near end (outer sensor)", "change the roll soon", false},
    {"presenterPaperPresent", "paper waiting in the presenter", "take the receipt", false},
};

void add(std::string& list, const char* text) { list += (list.empty() ? "" : ", ") + std::string(text); }

} // namespace

ConditionWords conditionWords(const StatusView& status) {
    ConditionWords words;
    for (const Condition& c : kConditions) {
        // Only a value of exactly 1 counts. A flag the record version lacks reads -1 and is
        // skipped; version 0, for instance, has no cutterError.
        if (status.valueOf(c.field) != 1)
            continue;
        add(c.stops ? words.stops : words.warnings, c.words);
        // Both near-end sensors share "change the roll soon"; the search keeps it to one mention
        // when both are set.
        if (words.actions.find(c.action) == std::string::npos)
            add(words.actions, c.action);
    }
    // Reached when offline is set but none of the table's stopping flags is; warnings may still be
    // listed.
    if (status.offline() && words.stops.empty()) {
        words.stops = "no cause reported";
        add(words.actions, "press the printer's on-line button, or switch it off and on");
    }
    return words;
}

std::string attention(const StatusView& status) {
    if (status.offline())
        return std::string();
    const ConditionWords words = conditionWords(status);
    if (words.stops.empty())
        return std::string();
    // The actions of the stopping conditions only: warnings have their own.
    std::string actions;
    // A second pass, because words.actions also holds warning actions. With cover open and inner
    // near end set, this gives "cover open; close the printer's cover".
    for (const Condition& c : kConditions)
        if (c.stops && status.valueOf(c.field) == 1 && actions.find(c.action) == std::string::npos)
            add(actions, c.action);
    return words.stops + "; " + actions;
}
