// One line of a job journal and the rules that read a whole journal back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wirelane::job {

// The step a record marks. Each is written, and flushed, before the step's
// effect on the printer, so the last one tells how far a job got.
enum class Step {
    Begin,      // nothing of the job sent yet
    Sending,    // the job's bytes are about to go out; the evidence is fixed
    Sent,       // every byte of the job went out
    Discarding, // the buffer clear is about to go out
    Verdict,    // a verdict (final, or held / unknown for now)
};

struct JournalRecord {
    std::string key;
    Step step = Step::Begin;
    // ETB evidence: the count before the job, how many ETBs mark its end
    // (0: the link gives none) and how many precede its first byte (a count
    // short of that proves nothing of it was processed).
    int etbBase = 0;
    int etbSteps = 0;
    int etbStart = 0;
    int verdict = 0;
    int reason = 0;
};

bool validJobKey(const std::string& key);

// The record as one line, newline included, with its check value.
std::string formatRecord(const JournalRecord& record);

// What a writer appends to a journal whose last record was left unfinished,
// before its own record: it closes that line as known-torn.
extern const char kTornLineEnd[];

enum class ReadResult { Ok, Damaged };

// Reads a journal's text. A last line without its newline is a record the
// writer did not finish (it stopped mid-write) and is left out, as are lines
// later closed with kTornLineEnd; any other line that fails its check makes
// the journal damaged.
ReadResult readJournal(const std::string& text, std::vector<JournalRecord>& records);

} // namespace wirelane::job
