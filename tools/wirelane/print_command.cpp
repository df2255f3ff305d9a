// print: raw bytes to the printer, optionally in a checked block that tells
// whether the printer confirmed the job.
#include "commands.h"

#include "exit_codes.h"
#include "input.h"
#include "status_words.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// One WritePort call takes at most this much, so progress can be shown.
constexpr uint32_t kPieceBytes = 4096;
// Calls in a row that take nothing (a printer held by flow control, for
// example) before the job is given up.
constexpr int kStalledCallsLimit = 20;
// Jobs above this size show a progress line.
constexpr size_t kProgressThreshold = 16384;

// Rewrites one line on standard error using a carriage return. It is active only in text mode and
// only for jobs larger than kProgressThreshold, so small jobs and JSON runs print no progress.
class ProgressLine {
  public:
    ProgressLine(const Session& session, size_t total)
        : active_(!session.json() && total > kProgressThreshold), total_(total) {}
    // Ends the line only if one was drawn, so later messages on standard error start on a fresh
    // line.
    ~ProgressLine() {
        if (shown_)
            std::fprintf(stderr, "\n");
    }
    void update(size_t sent) {
        if (!active_)
            return;
        // total_ cannot be zero here, because active_ needs total above 16384. Example: 8192 of
        // 20000 bytes gives 819200 / 20000 = 40%.
        const unsigned percent = static_cast<unsigned>(sent * 100 / total_);
        // Redraws only when the whole percent changes, which keeps a large job to about a hundred
        // redraws instead of one per piece.
        if (shown_ && percent == lastPercent_)
            return;
        const std::string line = "\rwirelane: sent " + std::to_string(sent) + " of " + std::to_string(total_) +
                                 " bytes (" + std::to_string(percent) + "%)";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        shown_ = true;
        lastPercent_ = percent;
    }
    bool active() const { return active_; }

  private:
    bool active_;
    size_t total_;
    bool shown_ = false;
    unsigned lastPercent_ = 0;
};

// ok false means a WritePort call failed and lastError holds what it left; stalled means the run
// of zero-byte calls hit the limit. In both cases sent is what was taken before.
struct WriteOutcome {
    bool ok = true;
    bool stalled = false;
    size_t sent = 0;
    DWORD lastError = 0;
};

// Sends in pieces of at most 4096 bytes and advances by what each call reports written. For 10000
// bytes all taken, the pieces are 4096, 4096 and 1808. Empty data runs no call and returns ok with
// 0 sent.
WriteOutcome writeAll(const Session& session, WirelanePort port, const std::vector<uint8_t>& data) {
    WriteOutcome outcome;
    ProgressLine progress(session, data.size());
    int stalledCalls = 0;
    while (outcome.sent < data.size()) {
        const size_t left = data.size() - outcome.sent;
        const uint32_t piece = left < kPieceBytes ? static_cast<uint32_t>(left) : kPieceBytes;
        uint32_t written = 0;
        if (!callLibrary([&] { return WritePort(port, data.data() + outcome.sent, piece, &written); },
                         outcome.lastError)) {
            outcome.ok = false;
            return outcome;
        }
        // The first calls on a port may carry only the write preamble.
        stalledCalls = written == 0 ? stalledCalls + 1 : 0;
        if (stalledCalls >= kStalledCallsLimit) {
            outcome.stalled = true;
            return outcome;
        }
        // Clamped to the piece, so a count reported above the request cannot move sent past the
        // end of the data.
        outcome.sent += written < piece ? written : piece;
        progress.update(outcome.sent);
    }
    if (progress.active())
        progress.update(outcome.sent);
    return outcome;
}

// The outcome word in JSON results: a success is "confirmed" for a checked job and "sent" for a
// plain one; any exit code not listed here is "failed".
const char* outcomeName(int exitCode, bool checked) {
    switch (exitCode) {
    case kExitSuccess:
        return checked ? "confirmed" : "sent";
    case kExitOffline:
        return "not-confirmed";
    case kExitProtocolError:
        return "protocol-error";
    default:
        return "failed";
    }
}

// The fields of every JSON result of print.
JsonObject printFields(const Session& session, size_t total, size_t sent, const char* outcome) {
    JsonObject fields;
    fields.addNumber("bytes", static_cast<int64_t>(total)).addNumber("written", static_cast<int64_t>(sent));
    fields.addBool("checked", session.options().checked).addText("outcome", outcome);
    return fields;
}

// Emits nothing in text mode because callers have already said what happened; it returns exitCode
// unchanged so callers can return its result directly.
int report(const Session& session, int exitCode, size_t total, size_t sent, const StatusView* status,
           const char* outcome, const std::string& needsAttention = std::string()) {
    if (session.json()) {
        JsonObject object = session.result(exitCode == kExitSuccess, exitCode);
        object.merge(printFields(session, total, sent, outcome));
        if (status != nullptr)
            object.addJson("status", statusJson(*status));
        if (!needsAttention.empty())
            object.addText("attention", needsAttention);
        session.emit(object);
    }
    return exitCode;
}

// A condition that needs attention on a printer that is on line, said and
// handed back for the JSON result.
std::string sayAttention(const Session& session, const StatusView& status) {
    // Empty words mean nothing needs attention; then nothing is said and no attention field is
    // added.
    std::string words = attention(status);
    if (!words.empty())
        session.say("NEEDS ATTENTION: the printer reports " + words + ".");
    return words;
}

// A plain print: the bytes went; the status after them tells whether the job
// waits in a printer that is off line.
int reportSent(const Session& session, WirelanePort port, size_t total, size_t sent) {
    // Nothing reached the printer, so there is no job waiting in it to ask about.
    if (total == 0)
        return report(session, kExitSuccess, total, sent, nullptr, "sent");
    StatusRecord record;
    // The record starts from all zeros before each request.
    std::memset(&record, 0, sizeof record);
    DWORD lastError = 0;
    if (!callLibrary([&] { return GetParsedStatusEx(port, &record, 2); }, lastError)) {
        session.note("the printer's status after the job could not be read, so whether it prints is not known: " +
                     session.hint("GetParsedStatusEx", lastError) + " (GetParsedStatusEx: " + describeError(lastError) +
                     ")");
        // A failed status read still counts as success: the bytes went, and the note says only
        // that whether they print is unknown.
        return report(session, kExitSuccess, total, sent, nullptr, "sent");
    }
    const StatusView status = viewStatus(record, 2);
    // Off line after a plain print means the job is held in the printer, so the exit code is
    // offline and the outcome is "waiting", not a failure to send.
    if (status.offline()) {
        session.say("The printer is OFF LINE (set: " + setFlags(status) +
                    "): the job waits in it and prints once it is back on line, so do not send it again; " +
                    conditionWords(status).actions + ".");
        return report(session, kExitOffline, total, sent, &status, "waiting");
    }
    const std::string words = sayAttention(session, status);
    return report(session, kExitSuccess, total, sent, &status, "sent", words);
}

} // namespace

int runPrint(Session& session) {
    // With no second argument the path is "-".
    const std::string path = session.options().arguments.size() > 1 ? session.options().arguments[1] : "-";
    std::vector<uint8_t> data;
    std::string error;
    if (!readPrintData(path, data, error))
        return session.failPlain(error, kExitFailure, "check the file's name and that this user may read it");

    OpenedPort port;
    int exitCode = kExitFailure;
    if (!port.open(session, exitCode))
        return exitCode;
    // A journal option hands the whole job to printJob; the checked block and writes below are
    // skipped.
    if (!session.options().journal.empty())
        return printJob(session, port.get(), data);
    const bool checked = session.options().checked;
    StatusRecord record;
    DWORD lastError = 0;
    if (checked) {
        std::memset(&record, 0, sizeof record);
        if (!callLibrary([&] { return BeginCheckedBlockEx(port.get(), &record, 2); }, lastError)) {
            // A printer that is silent is reported as off line with the silent flag for the hint;
            // one that answered wrongly is a protocol error.
            if (printerSilent(port.get(), lastError))
                return session.fail("the checked block could not begin: the printer did not answer",
                                    "BeginCheckedBlockEx", lastError, kExitOffline,
                                    printFields(session, data.size(), 0, "offline"), true);
            return session.fail("the checked block could not begin: the printer broke the completion protocol",
                                "BeginCheckedBlockEx", lastError, kExitProtocolError,
                                printFields(session, data.size(), 0, "protocol-error"));
        }
        const StatusView begin = viewStatus(record, 2);
        // Off line at the start of the block: nothing is written, so the result shows 0 bytes
        // written and outcome "offline".
        if (begin.offline()) {
            session.say("The printer is off line (set: " + setFlags(begin) + "): nothing was sent; " +
                        conditionWords(begin).actions + ".");
            return report(session, kExitOffline, data.size(), 0, &begin, "offline");
        }
    }

    const WriteOutcome written = writeAll(session, port.get(), data);
    if (!written.ok)
        return session.fail("writing to " + session.portName() + " failed after " + std::to_string(written.sent) +
                                " of " + std::to_string(data.size()) + " bytes",
                            "WritePort", written.lastError, kExitFailure,
                            printFields(session, data.size(), written.sent, "failed"));
    // A stall gives no status, because the printer is already not taking data; part of the job may
    // have printed, which the message asks the user to check.
    if (written.stalled) {
        session.say("The printer took no data after " + std::to_string(written.sent) + " of " +
                    std::to_string(data.size()) +
                    " bytes: it is off line or holds the line; check whether part of the job printed before you "
                    "print it again.");
        return report(session, kExitOffline, data.size(), written.sent, nullptr, "stalled");
    }
    if (data.empty())
        session.say("The input is empty: nothing was sent to " + session.portName() + ".");
    else
        session.say("Sent " + std::to_string(data.size()) + " bytes to " + session.portName() + ".");
    // Plain prints end with a status read; only checked prints go on to close the block.
    if (!checked)
        return reportSent(session, port.get(), data.size(), written.sent);

    // Uses the same size limit as the progress line, so only jobs that showed progress get this
    // note.
    if (data.size() > kProgressThreshold)
        session.note("waiting for the printer to confirm the job");
    // Zeroed again so values from the block's start cannot show through in the end's answer.
    std::memset(&record, 0, sizeof record);
    if (!callLibrary([&] { return EndCheckedBlockEx(port.get(), &record, 2); }, lastError)) {
        if (printerSilent(port.get(), lastError))
            return session.fail("the printer did not answer at the end of the job", "EndCheckedBlockEx", lastError,
                                kExitOffline, printFields(session, data.size(), written.sent, "not-confirmed"), true);
        return session.fail("the printer broke the completion protocol at the end of the job", "EndCheckedBlockEx",
                            lastError, kExitProtocolError,
                            printFields(session, data.size(), written.sent, "protocol-error"));
    }
    const StatusView end = viewStatus(record, 2);
    // Only an end status that is off line counts as not confirmed; any other answer confirms the
    // job.
    exitCode = end.offline() ? kExitOffline : kExitSuccess;
    if (exitCode == kExitSuccess) {
        session.say(data.empty() ? "The printer confirmed the empty block; nothing was printed."
                                 : "The printer confirmed the job.");
        // The end's answer need not carry the error flags (a cutter jammed by
        // the job's own cut): one status request after it tells.
        StatusRecord after;
        std::memset(&after, 0, sizeof after);
        DWORD statusError = 0;
        // If this request fails, the end's own status supplies the attention words; the status
        // reported in the result is the end's either way.
        const bool asked = callLibrary([&] { return GetParsedStatusEx(port.get(), &after, 2); }, statusError) != 0;
        const std::string words = sayAttention(session, asked ? viewStatus(after, 2) : end);
        return report(session, exitCode, data.size(), written.sent, &end, outcomeName(exitCode, true), words);
    }
    // The printer may still have printed the job, so the message asks the user to check before
    // sending it again.
    session.say("The printer did NOT confirm the job: it went off line or could not be reached (set: " + setFlags(end) +
                "); " + conditionWords(end).actions +
                ", then check whether it already printed before you print it again.");
    return report(session, exitCode, data.size(), written.sent, &end, outcomeName(exitCode, true));
}
