// watch: polls the status and prints each change with a time stamp, until
// --count reports were made or the user interrupts it.
#include "commands.h"

#include "exit_codes.h"
#include "text.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Written by the signal handler and read by the poll and sleep loops; volatile sig_atomic_t is the
// type a handler may set.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void onInterrupt(int) { interrupted = 1; }

// The interval is slept in steps of this size, so an interrupt ends the wait within one step
// instead of after a whole interval.
constexpr uint32_t kSleepStepMs = 50;

// Local time with milliseconds. If localtime fails, the date part stays empty and only ".mmm" is
// returned.
std::string timeStamp() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    // Milliseconds within the current second: 5123 ms since the epoch gives 123.
    const long long milliseconds = duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    char text[48] = "";
    if (const std::tm* local = std::localtime(&seconds))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local);
    char withMilliseconds[64];
    std::snprintf(withMilliseconds, sizeof withMilliseconds, "%s.%03d", text, static_cast<int>(milliseconds));
    return withMilliseconds;
}

struct Poll {
    bool ok = false;
    DWORD lastError = 0;
    StatusView view;
};

// A failed call leaves the default, empty view; only ok and lastError are meaningful then.
Poll pollStatus(WirelanePort port, uint32_t version) {
    Poll poll;
    StatusRecord record;
    std::memset(&record, 0, sizeof record);
    poll.ok = callLibrary([&] { return GetParsedStatusEx(port, &record, version); }, poll.lastError) != 0;
    if (poll.ok)
        poll.view = viewStatus(record, version);
    return poll;
}

// The fields whose values differ ("coverOpen 0 -> 1"), raw bytes aside.
std::vector<std::string> changes(const StatusView& before, const StatusView& now, bool withValues) {
    std::vector<std::string> changed;
    // Compares by position, which lines up because every poll of one watch uses the same record
    // version. Raw bytes are not compared, so a changed reply alone is not reported.
    for (size_t i = 0; i < now.values.size() && i < before.values.size(); ++i) {
        if (before.values[i].value == now.values[i].value)
            continue;
        std::string entry = now.values[i].name;
        if (withValues)
            entry += " " + std::to_string(before.values[i].value) + " -> " + std::to_string(now.values[i].value);
        changed.push_back(entry);
    }
    return changed;
}

std::string summary(const StatusView& view) {
    std::string text = std::string(view.offline() ? "OFF LINE" : "on line") + "; set: " + setFlags(view);
    const int64_t etb = view.valueOf("etbCounter");
    // etbCounter exists only for versions 1 and 2; version 0 gets -1 and the counters are left
    // out.
    if (etb >= 0)
        text += "; etbCounter " + std::to_string(etb) + ", presenterState " +
                std::to_string(view.valueOf("presenterState"));
    return text;
}

void report(const Session& session, const Poll& poll, const Poll* previous) {
    const std::string time = timeStamp();
    // After the first poll or a failed one, a full summary is printed instead of a change list,
    // and in JSON the changed list is empty.
    const bool firstView = previous == nullptr || !previous->ok;
    if (session.json()) {
        JsonObject object;
        object.addText("time", time).addText("port", session.portName()).addBool("ok", poll.ok);
        if (poll.ok) {
            std::string names;
            if (!firstView)
                for (const std::string& name : changes(previous->view, poll.view, false))
                    names += (names.empty() ? "" : ",") + jsonString(name);
            object.addBool("online", !poll.view.offline()).addJson("changed", "[" + names + "]");
            object.addJson("status", statusJson(poll.view));
        } else {
            JsonObject error;
            error.addText("call", "GetParsedStatusEx").addNumber("lastError", poll.lastError);
            error.addText("text", systemErrorText(poll.lastError))
                .addText("hint", session.hint("GetParsedStatusEx", poll.lastError));
            object.addJson("error", error.str());
        }
        session.emit(object);
        return;
    }
    std::string line = time + "  ";
    if (!poll.ok) {
        line += "status call failed: " + session.hint("GetParsedStatusEx", poll.lastError) +
                " (GetParsedStatusEx: " + describeError(poll.lastError) + ")";
    } else if (firstView) {
        line += "status: " + summary(poll.view);
    } else {
        std::string list;
        for (const std::string& change : changes(previous->view, poll.view, true))
            list += (list.empty() ? "" : ", ") + change;
        line += "changed: " + list;
    }
    session.say(line);
    std::fflush(stdout);
}

// Two failed polls count as the same unless the error code changed, so a lasting failure is
// reported once.
bool differs(const Poll& poll, const Poll& previous) {
    if (poll.ok != previous.ok)
        return true;
    if (!poll.ok)
        return poll.lastError != previous.lastError;
    return !changes(previous.view, poll.view, false).empty();
}

} // namespace

int runWatch(Session& session) {
    OpenedPort port;
    int exitCode = kExitFailure;
    if (!port.open(session, exitCode))
        return exitCode;
    // Installed only after the port opened, so an interrupt during opening keeps the default
    // behaviour.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    const Options& options = session.options();
    session.note("watching " + session.portName() + " every " + std::to_string(options.intervalMs) +
                 " ms; interrupt (Ctrl-C) to stop");
    Poll previous;
    bool havePrevious = false;
    uint32_t reports = 0;
    while (!interrupted) {
        const Poll poll = pollStatus(port.get(), options.recordVersion);
        // The first poll is always reported. The count limits reports, not polls, and a count of 0
        // means no limit.
        if (!havePrevious || differs(poll, previous)) {
            report(session, poll, havePrevious ? &previous : nullptr);
            if (options.count != 0 && ++reports >= options.count)
                break;
        }
        previous = poll;
        havePrevious = true;
        // An interval of 120 ms sleeps 50, 50, then 20.
        for (uint32_t slept = 0; slept < options.intervalMs && !interrupted; slept += kSleepStepMs)
            Sleep(options.intervalMs - slept < kSleepStepMs ? options.intervalMs - slept : kSleepStepMs);
    }
    // Ends with success whether stopped by the count or by an interrupt, even if the last poll
    // failed.
    return kExitSuccess;
}
