// The C entry points of wirelane_job.h.
#include "wirelane_job.h"

#include <cstring>
#include <string>

#include "job/job_runner.h"

namespace {

using wirelane::job::JobRunner;
using wirelane::job::Verdict;

// Used when the caller passes no options or an evidenceWaitMs of 0: 10 * 60 * 1000 = 600000 ms.
constexpr uint32_t kDefaultEvidenceWaitMs = 10 * 60 * 1000;

void clearOutcome(WirelaneJobOutcome* outcome) { std::memset(outcome, 0, sizeof *outcome); }

bool checkArguments(const char* journalPath, const char* key, WirelaneJobOutcome* outcome) {
    // Any null or empty journal path, null key or key that validJobKey rejects fails here, before
    // the journal is opened.
    if (journalPath == nullptr || *journalPath == '\0' || key == nullptr || !wirelane::job::validJobKey(key)) {
        outcome->error = WIRELANE_JOB_ERROR_BAD_ARGUMENT;
        return false;
    }
    return true;
}

// Turns the runner's result into the outcome; the outcome was zeroed beforehand, so fields not set
// here stay 0.
int32_t finish(bool ok, const JobRunner& runner, const Verdict& v, const char* key, WirelaneJobOutcome* outcome) {
    // A verdict found before the journal failed is still reported.
    outcome->verdict = v.verdict;
    outcome->reason = v.reason;
    outcome->error = ok ? WIRELANE_JOB_OK : runner.error();
    // On failure the runner may name another job, such as the held or unknown one that blocks a
    // new print; otherwise the caller's key is reported.
    const std::string& named = ok || runner.errorKey().empty() ? std::string(key) : runner.errorKey();
    // Copies at most 64 characters; byte 65 was zeroed by clearOutcome, so the key is always
    // terminated.
    std::strncpy(outcome->key, named.c_str(), WIRELANE_JOB_KEY_MAX);
    // Only a journal-write failure keeps the verdict, because settle had already decided it before
    // the append failed; any other failure has no verdict to report.
    if (!ok && runner.error() != WIRELANE_JOB_ERROR_JOURNAL_WRITE)
        outcome->verdict = outcome->reason = 0;
    return ok ? 1 : 0;
}

// The text of a code, "" for a code without one.
template <std::size_t N> const char* textAt(const char* const (&texts)[N], int32_t code) {
    // Negative or too-large codes fall outside the table, so e.g. a code of 99 returns "".
    return code >= 0 && static_cast<std::size_t>(code) < N ? texts[code] : "";
}

// The steps every entry point shares around its own: the outcome cleared,
// the arguments checked, the runner's result turned into the outcome.
template <typename Step>
int32_t runJob(WirelanePort port, const char* journalPath, const char* key, bool argumentsOk,
               WirelaneJobOutcome* outcome, Step step) {
    // With no outcome there is nowhere to put an error, so the call only returns 0.
    if (outcome == nullptr)
        return 0;
    clearOutcome(outcome);
    // Print passes its own port, name and data checks in argumentsOk; a failure of either check
    // gives the same bad-argument error.
    if (!argumentsOk || !checkArguments(journalPath, key, outcome)) {
        outcome->error = WIRELANE_JOB_ERROR_BAD_ARGUMENT;
        return 0;
    }
    JobRunner runner(port, journalPath, key);
    // A step that fails before it reaches a verdict leaves 0, 0, which finish reports as no
    // verdict.
    Verdict v{0, 0};
    const bool ok = step(runner, v);
    return finish(ok, runner, v, key, outcome);
}

} // namespace

extern "C" {

int32_t WirelaneJobPrint(WirelanePort port, const WirelaneChar* portName, const char* journalPath, const char* key,
                         const void* data, uint32_t size, const WirelaneJobOptions* options,
                         WirelaneJobOutcome* outcome) {
    // A null data pointer is allowed only for an empty job, since nothing is copied then.
    const bool argumentsOk = port != nullptr && portName != nullptr && (data != nullptr || size == 0);
    // For example, options with evidenceWaitMs 5000 wait 5000 ms, while null options wait 600000
    // ms.
    const uint32_t wait =
        options != nullptr && options->evidenceWaitMs != 0 ? options->evidenceWaitMs : kDefaultEvidenceWaitMs;
    return runJob(port, journalPath, key, argumentsOk, outcome, [&](JobRunner& runner, Verdict& v) {
        // The port name, not the handle, decides what ETB evidence the runner can expect from the
        // link.
        return runner.print(wirelane::job::linkEvidenceFor(portName), data, size, wait, v);
    });
}

int32_t WirelaneJobResolve(WirelanePort port, const char* journalPath, const char* key, uint32_t waitMs,
                           WirelaneJobOutcome* outcome) {
    // The port may be null here: the runner fails with PORT_NEEDED only when the job's verdict
    // needs the printer.
    return runJob(port, journalPath, key, true, outcome,
                  [&](JobRunner& runner, Verdict& v) { return runner.resolve(waitMs, v); });
}

int32_t WirelaneJobDiscard(WirelanePort port, const char* journalPath, const char* key, WirelaneJobOutcome* outcome) {
    // The runner first resolves the job with no wait and sends a clear only if the job is still
    // undecided and its ETB count can tell the result.
    return runJob(port, journalPath, key, true, outcome,
                  [&](JobRunner& runner, Verdict& v) { return runner.discard(v); });
}

const char* WirelaneJobVerdictName(int32_t verdict) {
    switch (verdict) {
    case WIRELANE_JOB_PRINTED:
        return "printed";
    case WIRELANE_JOB_NOT_PRINTED:
        return "not printed";
    case WIRELANE_JOB_HELD:
        return "held";
    case WIRELANE_JOB_UNKNOWN:
        return "unknown";
    default:
        return "";
    }
}

const char* WirelaneJobReasonText(int32_t reason) {
    // Indexed by reason code, so the entries must stay in the order of the WIRELANE_JOB_REASON_
    // values, 0 to 16.
    static const char* const texts[] = {
        "",
        "the printer confirmed the end of the job",
        "the printer's ETB count shows the job's end was processed",
        "the printer was off line or unreachable at the start; nothing was sent",
        "the printer answered the begin against the protocol; nothing was sent",
        "the link failed before any byte of the job was sent",
        "the process stopped before any byte of the job was sent",
        "the printer discarded the job on request",
        "the printer is off line holding the job",
        "no end answer, and this link gives no ETB count",
        "the printer did not answer a status request",
        "the link failed part-way through the job",
        "the printer is on line but had not finished the job within the wait",
        "the ETB count moved past this job: another job ran on the printer",
        "a clear request was sent but not answered",
        "the printer's status carried no ETB count",
        "the printer cleared the job, but part of it may have printed first",
    };
    return textAt(texts, reason);
}

const char* WirelaneJobErrorText(int32_t error) {
    // Indexed by error code, 0 to 8, in the order of the WIRELANE_JOB_ERROR_ values.
    static const char* const texts[] = {
        "",
        "bad argument",
        "the journal cannot be read",
        "the journal is damaged: a complete record fails its check",
        "the journal cannot be written",
        "the journal already has a job with this key",
        "the journal has no job with this key",
        "the journal holds a job that is still held or unknown: resolve or discard it first",
        "the journal alone cannot answer: an open port is needed",
    };
    return textAt(texts, error);
}

} // extern "C"
