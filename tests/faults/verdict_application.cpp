/*
 * Prints numbered jobs through the job layer until the shared stop flag is set, acting only on the
 * verdict each attempt settles on. Each attempt journals its job under its own key, then waits on
 * held verdicts, asks again on unknown ones, and re-sends only a job reported not printed. A job
 * printed or left unknown is settled and the next begins. Every outcome lands in the shared
 * counts, which reportVerdicts checks against printersim's transcript.
 */
#include "verdict_application.h"

#include <wirelane_job.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Waits for a held job before discarding it: faults stand up to 3 s.
constexpr int kHeldResolves = 4;
// Each resolve is given 1000 ms, so four held resolves give a held job about 4 s before it is
// discarded.
constexpr uint32_t kResolveWaitMs = 1000;
constexpr int kUnknownResolves = 4;

// Job 7's second attempt gets the key "j7-2", so each attempt has its own journal entry.
std::string keyOf(int job, int attempt) { return "j" + std::to_string(job) + "-" + std::to_string(attempt); }

} // namespace

// Must stay in step with the "verdict job %d line %d" format the soak sets for parsing printed
// lines.
std::string verdictJobLine(int job, int line) {
    return "verdict job " + std::to_string(job) + " line " + std::to_string(line);
}

void runVerdictApplication(VerdictApplication& app, int linesPerJob) {
    WirelanePort port = nullptr;
    VerdictCounts& counts = app.counts;
    int job = 0;
    while (!*app.stop) {
        ++job;
        ++counts.jobs;
        std::string text;
        for (int line = 0; line < linesPerJob; ++line)
            text += verdictJobLine(job, line) + "\n";
        bool settled = false;
        for (int attempt = 1; !settled && !*app.stop; ++attempt) {
            if (port == nullptr && (port = app.open()) == nullptr) {
                std::this_thread::sleep_for(50ms);
                // A failed open spends no attempt number, so keys stay consecutive.
                --attempt;
                continue;
            }
            const std::string key = keyOf(job, attempt);
            WirelaneJobOutcome outcome{};
            if (!WirelaneJobPrint(port, reinterpret_cast<const WirelaneChar*>(app.portName.c_str()),
                                  app.journal.c_str(), key.c_str(), text.data(), static_cast<uint32_t>(text.size()),
                                  nullptr, &outcome)) {
                // Any other print failure ends the run: the break leaves this job, and the check
                // after the loop stops all further jobs.
                if (outcome.error != WIRELANE_JOB_ERROR_UNRESOLVED_JOB) {
                    ++counts.journalErrors;
                    break;
                }
                // An earlier job the printer may still settle: ask, else discard it.
                const std::string open = outcome.key;
                WirelaneJobOutcome earlier{};
                if (!WirelaneJobResolve(port, app.journal.c_str(), open.c_str(), kResolveWaitMs, &earlier) ||
                    earlier.verdict == WIRELANE_JOB_HELD || earlier.verdict == WIRELANE_JOB_UNKNOWN)
                    WirelaneJobDiscard(port, app.journal.c_str(), open.c_str(), &earlier);
                // The port is reopened and the same attempt number is tried again once the earlier
                // job is out of the way.
                ClosePort(port);
                port = nullptr;
                --attempt;
                std::this_thread::sleep_for(100ms);
                continue;
            }
            // Only attempts the library took are counted, not those refused over an unresolved
            // earlier job.
            ++counts.attempts;
            // Held: wait for the printer, then resolve; in the end discard.
            for (int i = 0; outcome.verdict == WIRELANE_JOB_HELD && i < kHeldResolves; ++i) {
                ++counts.held;
                WirelaneJobResolve(port, app.journal.c_str(), key.c_str(), kResolveWaitMs, &outcome);
            }
            if (outcome.verdict == WIRELANE_JOB_HELD) {
                ++counts.discarded;
                WirelaneJobDiscard(port, app.journal.c_str(), key.c_str(), &outcome);
            }
            // Unknown: ask again while the printer may still tell.
            for (int i = 0; outcome.verdict == WIRELANE_JOB_UNKNOWN && i < kUnknownResolves &&
                            outcome.reason != WIRELANE_JOB_REASON_NO_EVIDENCE;
                 ++i) {
                std::this_thread::sleep_for(200ms);
                WirelaneJobResolve(port, app.journal.c_str(), key.c_str(), kResolveWaitMs, &outcome);
            }
            switch (outcome.verdict) {
            case WIRELANE_JOB_PRINTED:
                ++counts.printed;
                settled = true;
                // A printed verdict without a whole copy in the transcript counts against the job
                // layer in the report.
                if (app.wholeCopies(job) < 1)
                    counts.printedUnfinished.push_back(job);
                break;
            case WIRELANE_JOB_NOT_PRINTED:
                ++counts.notPrinted;
                counts.notPrintedJobs.push_back(job);
                // Send it again, through a port opened afresh: the link may be gone.
                ClosePort(port);
                port = nullptr;
                break;
            default:
                // Never sent again: an operator looks at the printer.
                counts.unknownByReason[WirelaneJobReasonText(outcome.reason)] += 1;
                counts.unknownJobs.push_back(job);
                settled = true;
                ClosePort(port);
                port = nullptr;
                break;
            }
        }
        // A journal error stops the application for good and fails the soak.
        if (counts.journalErrors > 0)
            break;
    }
    if (port != nullptr)
        ClosePort(port);
}
