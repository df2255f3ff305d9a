// status and online.
#include "commands.h"

#include "exit_codes.h"
#include "status_words.h"

#include <cstdio>
#include <cstring>

namespace {

// Prints a header line, then one row per flag or counter in the view, then the raw reply's length
// and hex bytes for record versions 1 and above. It ends with either an OFF LINE line giving
// causes and actions or a NEEDS ATTENTION line, never both, because attention() returns empty for
// an off-line view.
void printStatusTable(const Session& session, const StatusView& view) {
    session.say("Status of " + session.portName() + " (record version " + std::to_string(view.version) +
                "): " + (view.offline() ? "OFF LINE" : "on line"));
    for (const StatusValue& value : view.values) {
        char line[160];
        std::snprintf(line, sizeof line, "  %-28s %3u  %s", value.name, static_cast<unsigned>(value.value),
                      value.meaning);
        session.say(line);
    }
    // Version 0 views carry no raw bytes, so the row is left out for them rather than shown as a
    // length of 0.
    if (view.version >= 1) {
        char line[64];
        std::snprintf(line, sizeof line, "  %-28s %3u  ", "rawLength", static_cast<unsigned>(view.raw.size()));
        session.say(line + (view.raw.empty() ? std::string("(no status reply kept)")
                                             : hexBytes(view.raw.data(), view.raw.size())));
    }
    if (view.offline()) {
        const ConditionWords words = conditionWords(view);
        session.say("OFF LINE: " + words.stops + "; " + words.actions + ".");
    } else if (!attention(view).empty()) {
        session.say("NEEDS ATTENTION: the printer reports " + attention(view) + ".");
    }
}

} // namespace

// Opens the port and reads a parsed status record of the version chosen in the options. A failed
// open or library call returns its failure code before any output.
int runStatus(Session& session) {
    OpenedPort port;
    int exitCode = kExitFailure;
    if (!port.open(session, exitCode))
        return exitCode;
    const uint32_t version = session.options().recordVersion;
    StatusRecord record;
    // Zeroing the union first means that any bytes the call does not write read as 0, not as stack
    // contents.
    std::memset(&record, 0, sizeof record);
    DWORD lastError = 0;
    if (!callLibrary([&] { return GetParsedStatusEx(port.get(), &record, version); }, lastError))
        return session.fail("cannot read the status of " + session.portName(), "GetParsedStatusEx", lastError,
                            kExitFailure);
    const StatusView view = viewStatus(record, version);
    // An on-line printer with a stopping condition still exits with kExitSuccess; the condition
    // shows only as the attention text or line.
    exitCode = view.offline() ? kExitOffline : kExitSuccess;
    if (session.json()) {
        JsonObject object = session.result(true, exitCode);
        object.addNumber("version", version).addBool("online", !view.offline()).addJson("status", statusJson(view));
        if (!attention(view).empty())
            object.addText("attention", attention(view));
        session.emit(object);
    } else {
        printStatusTable(session, view);
    }
    return exitCode;
}

// Asks only the library's single on-line value instead of a parsed record, so no causes are
// available here; any nonzero value counts as on line.
int runOnline(Session& session) {
    OpenedPort port;
    int exitCode = kExitFailure;
    if (!port.open(session, exitCode))
        return exitCode;
    uint32_t online = 0;
    DWORD lastError = 0;
    if (!callLibrary([&] { return GetOnlineStatus(port.get(), &online); }, lastError))
        return session.fail("cannot ask whether " + session.portName() + " is on line", "GetOnlineStatus", lastError,
                            kExitFailure);
    exitCode = online != 0 ? kExitSuccess : kExitOffline;
    if (session.json()) {
        JsonObject object = session.result(true, exitCode);
        object.addBool("online", online != 0);
        session.emit(object);
    } else {
        session.say(session.portName() + (online != 0 ? " is on line" : " is OFF LINE"));
    }
    return exitCode;
}
