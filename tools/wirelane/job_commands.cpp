// print --journal and job resolve / discard: jobs with a verdict, over the
// job layer (wirelane_job.h).
#include "commands.h"

#include "exit_codes.h"
#include "text.h"

#include <wirelane_job.h>

#include <windows.h>

#include <ctime>
#include <string>

namespace {

// Maps a verdict to the process exit code. Any verdict other than the three named ones ends as
// kExitUnknown.
int exitCodeFor(int verdict) {
    switch (verdict) {
    case WIRELANE_JOB_PRINTED:
        return kExitSuccess;
    case WIRELANE_JOB_NOT_PRINTED:
        return kExitNotPrinted;
    case WIRELANE_JOB_HELD:
        return kExitHeld;
    default:
        return kExitUnknown;
    }
}

// What the application should do next, per verdict.
const char* advice(int verdict) {
    switch (verdict) {
    case WIRELANE_JOB_PRINTED:
        return "do not print it again";
    case WIRELANE_JOB_NOT_PRINTED:
        return "nothing of it will print: it is safe to print it again";
    case WIRELANE_JOB_HELD:
        return "it prints once the printer is back on line: wait and resolve it, or discard it before printing "
               "it elsewhere";
    default:
        return "check the printer's output before printing it again; resolve it later if the printer can tell";
    }
}

// Reports a job call in plain text or JSON and returns the exit code. A failed call gives the job
// layer's error text, adds the job key when the outcome carries one, and gives the verdict name
// when the verdict is non-zero. Only WIRELANE_JOB_ERROR_BAD_ARGUMENT counts as a usage error. A
// successful call says one line with the verdict, reason and advice. Its JSON result is marked ok
// only when the verdict maps to kExitSuccess.
int reportOutcome(const Session& session, int32_t ok, const WirelaneJobOutcome& outcome) {
    if (!ok) {
        std::string what = WirelaneJobErrorText(outcome.error);
        if (outcome.key[0] != '\0')
            what += " (job " + std::string(outcome.key) + ")";
        const int code = outcome.error == WIRELANE_JOB_ERROR_BAD_ARGUMENT ? kExitUsage : kExitFailure;
        JsonObject fields;
        fields.addNumber("error", outcome.error);
        if (outcome.verdict != 0)
            fields.addText("verdict", WirelaneJobVerdictName(outcome.verdict));
        if (session.json()) {
            JsonObject object = session.result(false, code);
            object.merge(fields).addText("message", what);
            session.emit(object);
            return code;
        }
        return session.failPlain(what, code,
                                 outcome.verdict != 0
                                     ? std::string("the job's verdict: ") + WirelaneJobVerdictName(outcome.verdict)
                                     : std::string());
    }
    const int code = exitCodeFor(outcome.verdict);
    session.say("Job " + std::string(outcome.key) + ": " + WirelaneJobVerdictName(outcome.verdict) + " - " +
                WirelaneJobReasonText(outcome.reason) + "; " + advice(outcome.verdict) + ".");
    if (session.json()) {
        JsonObject object = session.result(code == kExitSuccess, code);
        object.addText("key", outcome.key)
            .addText("verdict", WirelaneJobVerdictName(outcome.verdict))
            .addNumber("reasonCode", outcome.reason)
            .addText("reason", WirelaneJobReasonText(outcome.reason));
        session.emit(object);
    }
    return code;
}

// A key made from std::time's value and this process id; for example, time 1000 and process 42
// give "job-1000-42". It is used only when --key is empty.
std::string newJobKey() {
    return "job-" + std::to_string(static_cast<long long>(std::time(nullptr))) + "-" +
           std::to_string(static_cast<unsigned long>(GetCurrentProcessId()));
}

} // namespace

// Prints data as a journaled job under the given or generated key. The port name goes to the job
// layer as wide text alongside the opened port. An unconvertible name is a usage error, and the
// outcome decides the exit code through reportOutcome.
int printJob(Session& session, WirelanePort port, const std::vector<uint8_t>& data) {
    WideString name;
    if (!argumentToWide(session.portName(), name))
        return session.failPlain("the port name is not valid text", kExitUsage);
    const std::string key = session.options().key.empty() ? newJobKey() : session.options().key;
    WirelaneJobOutcome outcome{};
    const int32_t ok =
        WirelaneJobPrint(port, reinterpret_cast<const WirelaneChar*>(name.c_str()), session.options().journal.c_str(),
                         key.c_str(), data.data(), static_cast<uint32_t>(data.size()), nullptr, &outcome);
    return reportOutcome(session, ok, outcome);
}

// Handles job resolve and job discard. main has already required two or three arguments, so
// arguments[0] and arguments[1] exist. The port is opened only when a third argument names it;
// otherwise the job layer gets port.get() of an OpenedPort that was never opened and must settle
// the job from the journal alone.
int runJob(Session& session) {
    const Options& options = session.options();
    const std::string& action = options.arguments[0];
    if (action != "resolve" && action != "discard")
        return session.failPlain("unknown job action \"" + action + "\"", kExitUsage, "use resolve or discard");
    if (options.journal.empty())
        return session.failPlain("job " + action + " needs --journal", kExitUsage);
    const std::string& key = options.arguments[1];
    // A settled job needs no printer; a held or unknown one is asked on PORT.
    OpenedPort port;
    if (options.arguments.size() > 2) {
        int exitCode = kExitFailure;
        if (!port.open(session, exitCode))
            return exitCode;
    }
    WirelaneJobOutcome outcome{};
    const int32_t ok =
        action == "resolve"
            ? WirelaneJobResolve(port.get(), options.journal.c_str(), key.c_str(), options.waitMs, &outcome)
            : WirelaneJobDiscard(port.get(), options.journal.c_str(), key.c_str(), &outcome);
    // When the journal alone cannot settle the job, the command fails as a usage error, and the
    // hint repeats the command line with PORT added.
    if (!ok && outcome.error == WIRELANE_JOB_ERROR_PORT_NEEDED)
        return session.failPlain("job " + key + " is not settled in the journal", kExitUsage,
                                 "name the printer's port: wirelane job " + action + " " + key + " PORT");
    return reportOutcome(session, ok, outcome);
}
