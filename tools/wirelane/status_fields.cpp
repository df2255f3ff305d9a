/*
 * Turns a status record of version 0, 1 or 2 into a flat list of named values with their meanings.
 * A table of member pointers gives each flag's member in every version that has one. viewStatus
 * walks that table in order, so each version's list keeps the table's order and holds only the
 * flags that version has. For versions 1 and 2 it then appends etbCounter, presenterState and the
 * raw reply. StatusView then finds a value by name, which is how the status words and the commands
 * read single flags.
 */
#include "status_fields.h"

#include <cstddef>
#include <cstring>

namespace {

// One flag: its member in each version (null where a version has none).
struct FlagField {
    const char* name;
    const char* meaning;
    // Every entry fills the V2 slot, so viewStatus reads it without a null check. The V1 and V0
    // slots are null where that record lacks the member.
    uint32_t ParsedStatusV2::*v2;
    uint32_t ParsedStatusV1::*v1;
    uint32_t ParsedStatusV0::*v0;
};

// Fills the V2 and V1 slots of an entry with the same member name; the V0 slot follows it in each
// entry.
#define BOTH(field) &ParsedStatusV2::field, &ParsedStatusV1::field
const FlagField kFlags[] = {
    {"coverOpen", "printer cover open", BOTH(coverOpen), &ParsedStatusV0::coverOpen},
    {"offline", "printer off line (or not reachable)", BOTH(offline), &ParsedStatusV0::offline},
    {"compulsionSwitch", "compulsion switch input", BOTH(compulsionSwitch), nullptr},
    {"overTemp", "print head over temperature", BOTH(overTemp), nullptr},
    {"unrecoverableError", "unrecoverable error", BOTH(unrecoverableError), nullptr},
    {"cutterError", "auto-cutter error", BOTH(cutterError), nullptr},
    {"mechError", "mechanical error", BOTH(mechError), nullptr},
    {"headThermistorError", "head thermistor error", &ParsedStatusV2::headThermistorError, nullptr, nullptr},
    {"receiveBufferOverflow", "receive buffer overflow", BOTH(receiveBufferOverflow), nullptr},
    {"pageModeCmdError", "page mode command error", BOTH(pageModeCmdError), nullptr},
    {"blackMarkError", "black mark error", BOTH(blackMarkError), nullptr},
    {"presenterPaperJamError", "presenter paper jam", BOTH(presenterPaperJamError), nullptr},
    {"headUpError", "print head up", BOTH(headUpError), nullptr},
    {"voltageError", "supply voltage error", &ParsedStatusV2::voltageError, nullptr, nullptr},
    {"receiptBlackMarkDetection", "black mark detected on the receipt paper", BOTH(receiptBlackMarkDetection), nullptr},
    {"receiptPaperEmpty", "receipt paper end", BOTH(receiptPaperEmpty), &ParsedStatusV0::receiptPaperEmpty},
    {"receiptPaperNearEmptyInner", "receipt paper near end, inner sensor", BOTH(receiptPaperNearEmptyInner), nullptr},
    {"receiptPaperNearEmptyOuter", "receipt paper near end, outer sensor", BOTH(receiptPaperNearEmptyOuter), nullptr},
    {"presenterPaperPresent", "paper in the presenter", BOTH(presenterPaperPresent), nullptr},
    {"peelerPaperPresent", "paper in the peeler", BOTH(peelerPaperPresent), nullptr},
    {"stackerFull", "stacker full", BOTH(stackerFull), nullptr},
    {"slipTOF", "slip sensor TOF", BOTH(slipTOF), nullptr},
    {"slipCOF", "slip sensor COF", BOTH(slipCOF), nullptr},
    {"slipBOF", "slip sensor BOF", BOTH(slipBOF), nullptr},
    {"validationPaperPresent", "validation paper inserted", BOTH(validationPaperPresent), nullptr},
    {"slipPaperPresent", "slip paper inserted", BOTH(slipPaperPresent), nullptr},
    {"etbAvailable", "the status carried the ETB counter and presenter state", BOTH(etbAvailable), nullptr},
};
#undef BOTH

// addCountersAndRaw clamps against this size for both V1 and V2 records. With a capacity of N, a
// reported rawLength of N+10 copies N bytes.
constexpr uint32_t kRawCapacity = sizeof(ParsedStatusV2::raw);

// A template, so the same code reads the V1 and V2 records, which name these members alike.
template <typename Record> void addCountersAndRaw(const Record& record, StatusView& view) {
    view.values.push_back({"etbCounter", "ETB bytes the printer processed (0-31)", record.etbCounter});
    view.values.push_back({"presenterState", "presenter state (0-7)", record.presenterState});
    // A library or plug-in that overstates the length shows no more than the record holds.
    const uint32_t length = record.rawLength < kRawCapacity ? record.rawLength : kRawCapacity;
    view.raw.assign(record.raw, record.raw + length);
}

} // namespace

// Version 0 yields only coverOpen, offline and receiptPaperEmpty, with no counters and no raw
// bytes. A version other than 0, 1 or 2 yields an empty list, so offline() gets -1 from valueOf
// and reports off line.
StatusView viewStatus(const StatusRecord& record, uint32_t version) {
    StatusView view;
    view.version = version;
    for (const FlagField& flag : kFlags) {
        if (version == 2)
            view.values.push_back({flag.name, flag.meaning, record.v2.*flag.v2});
        else if (version == 1 && flag.v1 != nullptr)
            view.values.push_back({flag.name, flag.meaning, record.v1.*flag.v1});
        else if (version == 0 && flag.v0 != nullptr)
            view.values.push_back({flag.name, flag.meaning, record.v0.*flag.v0});
    }
    if (version == 2)
        addCountersAndRaw(record.v2, view);
    else if (version == 1)
        addCountersAndRaw(record.v1, view);
    return view;
}

// Any value other than 0 counts as off line, including the -1 of a missing field.
bool StatusView::offline() const { return valueOf("offline") != 0; }

// A linear search in list order, where the first name that matches wins. Values are uint32_t
// widened to int64_t, so -1 cannot be taken for a real field value.
int64_t StatusView::valueOf(const std::string& name) const {
    for (const StatusValue& v : values)
        if (name == v.name)
            return v.value;
    return -1;
}
