/*
 * Reports each command's outcome in one of two modes: text lines on standard output and notes on
 * standard error, or one JSON object per result. Failures of library calls go through `fail`,
 * which asks the hint builder for advice using the port's facts, the settings, the time-out and
 * any port holder recorded earlier. The holder is recorded only by `OpenedPort::tryOpen`, so hints
 * after a failed open can name who holds the port. `printerSilent` lets checked-block callers tell
 * a printer that does not answer from one that answers wrongly.
 */
#include "session.h"

#include "exit_codes.h"
#include "hints.h"
#include "holder_json.h"
#include "machine_ports.h"
#include "text.h"

#include <cstdio>
#include <cstring>

// Text output only; in JSON mode the emitted object carries the result instead.
void Session::say(const std::string& line) const {
    if (!options_.json)
        std::printf("%s\n", line.c_str());
}

void Session::note(const std::string& line) const {
    if (!options_.json)
        std::fprintf(stderr, "wirelane: %s\n", line.c_str());
}

// Every JSON result begins with the command, the port (left out when no port name is set), ok and
// the exit code; callers merge their own fields after these.
JsonObject Session::result(bool ok, int exitCode) const {
    JsonObject object;
    object.addText("command", options_.command);
    if (!portName_.empty())
        object.addText("port", portName_);
    object.addBool("ok", ok);
    object.addNumber("exitCode", exitCode);
    return object;
}

// Writes in both modes and flushes, so each result line reaches a reader of the pipe as soon as it
// is emitted.
void Session::emit(const JsonObject& object) const {
    std::printf("%s\n", object.str().c_str());
    std::fflush(stdout);
}

std::string describeError(DWORD lastError) {
    // Zero gets its own wording because a call can fail without leaving any system error.
    if (lastError == 0)
        return "no system error";
    std::string text = "error " + std::to_string(lastError);
    const std::string system = systemErrorText(lastError);
    return text + ": " + (system.empty() ? "(the system has no text for it)" : system);
}

std::string Session::hint(const char* call, DWORD lastError, bool silent) const {
    HintFacts facts;
    facts.port = portFacts(portName_);
    facts.settings = options_.settings;
    facts.timeoutMs = options_.timeoutMs;
    facts.call = call;
    facts.lastError = lastError;
    facts.silent = silent;
    // The holder is passed on only when it names a process; a process id of 0 means no holder was
    // recorded.
    if (holder_.processId != 0) {
        facts.holder = holderText(holder_);
        facts.holderStale = holder_.stale;
    }
    // The registered library of an external port's prefix is looked up only for a failed open,
    // where the hint can name the library that refused the port.
    if (facts.port.kind == PortKind::External && std::string(call) == "OpenPortW")
        facts.library = registeredPortLibrary(facts.port.prefix);
    return hintFor(facts);
}

int Session::fail(const std::string& what, const char* call, DWORD lastError, int exitCode, const JsonObject& fields,
                  bool silent) const {
    // The hint is worked out before the mode is checked, so it appears in both the JSON error
    // object and the text line.
    const std::string advice = hint(call, lastError, silent);
    if (options_.json) {
        JsonObject error;
        error.addText("message", what).addText("call", call).addNumber("lastError", lastError);
        error.addText("text", systemErrorText(lastError)).addText("hint", advice);
        JsonObject object = result(false, exitCode);
        object.merge(fields).addJson("error", error.str());
        emit(object);
    } else {
        // The sentence first; the raw call and last error stay in the tail.
        const std::string head = advice.empty() ? std::string() : advice + " -- ";
        // Example text line: "wirelane: <hint> -- cannot open COM1 (OpenPortW: error 5: <system
        // text>)".
        std::fprintf(stderr, "wirelane: %s%s (%s: %s)\n", head.c_str(), what.c_str(), call,
                     describeError(lastError).c_str());
    }
    return exitCode;
}

int Session::failPlain(const std::string& what, int exitCode, const std::string& hint) const {
    if (options_.json) {
        JsonObject error;
        error.addText("message", what);
        if (!hint.empty())
            error.addText("hint", hint);
        JsonObject object = result(false, exitCode);
        object.addJson("error", error.str());
        emit(object);
    } else {
        // The hint follows after "; " only when one was given.
        std::fprintf(stderr, "wirelane: %s%s\n", what.c_str(), hint.empty() ? "" : ("; " + hint).c_str());
    }
    return exitCode;
}

std::string hexBytes(const uint8_t* bytes, size_t count) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        if (i != 0)
            text += ' ';
        // High nibble, then low nibble: the bytes 0x1B, 0x40 give "1B 40".
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::string statusJson(const StatusView& view) {
    JsonObject object;
    for (const StatusValue& value : view.values)
        object.addNumber(value.name, value.value);
    // The raw bytes are added only for a view of version 1 or later.
    if (view.version >= 1)
        object.addText("raw", hexBytes(view.raw.data(), view.raw.size()));
    return object.str();
}

std::string setFlags(const StatusView& view) {
    std::string names;
    for (const StatusValue& value : view.values) {
        // Fields that are zero are skipped, and so are etbCounter and presenterState, which hold
        // values rather than flags and would always show as set.
        if (value.value == 0 || std::string(value.name) == "etbCounter" || std::string(value.name) == "presenterState")
            continue;
        if (!names.empty())
            names += ", ";
        names += value.name;
    }
    return names.empty() ? "none" : names;
}

bool printerSilent(WirelanePort port, DWORD lastError) {
    // A failed call that left no system error is treated as a wrong answer from the printer, not
    // as silence.
    if (lastError == 0)
        return false;
    StatusRecord record;
    std::memset(&record, 0, sizeof record);
    DWORD statusError = 0;
    // Silent only when a status request now fails too; if that request succeeds, the printer is
    // answering and the earlier failure was a protocol fault.
    return callLibrary([&] { return GetParsedStatusEx(port, &record, 2); }, statusError) == 0;
}

OpenedPort::~OpenedPort() { close(); }

void OpenedPort::close() {
    if (port_ != nullptr)
        ClosePort(port_);
    // Clearing the handle makes a second close, or the destructor after an explicit close, do
    // nothing.
    port_ = nullptr;
}

bool OpenedPort::tryOpen(const Session& session, DWORD& lastError) {
    WideString name, settings;
    // With a plug-in prefix set by `openThrough`, the open goes to "PREFIX:port"; otherwise it
    // goes to the port name alone.
    const std::string opened =
        session.openPrefix().empty() ? session.portName() : session.openPrefix() + ":" + session.portName();
    if (!argumentToWide(opened, name) || !argumentToWide(session.openSettings(), settings)) {
        // Conversion failure uses this code, which `open` treats as a usage error rather than a
        // port failure.
        lastError = ERROR_NO_UNICODE_TRANSLATION;
        return false;
    }
    // Open around the open, so the record of a holder that died while this
    // open waited is still there to be read.
    const PortFacts facts = portFacts(session.portName());
    // A queue's lock is its USB port's.
    const HolderWatch watch(facts.kind == PortKind::UsbQueue ? usbQueuePort(facts.target) : facts.lockName);
    // Reset first, so a holder from an earlier try is not reported after a later open that fails
    // for another reason.
    heldBy_ = PortHolder();
    // Cleared so that a successful open leaves 0 and not some older error.
    SetLastError(0);
    port_ = OpenPortW(name.c_str(), settings.c_str(), session.options().timeoutMs);
    lastError = GetLastError();
    // The holder record is read only when the port was already held; any other failure leaves
    // `heldBy_` empty.
    if (port_ == nullptr && lastError == ERROR_ALREADY_EXISTS) {
        watch.read(heldBy_);
        session.setPortHolder(heldBy_);
    }
    return port_ != nullptr;
}

bool OpenedPort::open(const Session& session, int& exitCode) {
    DWORD lastError = 0;
    if (tryOpen(session, lastError))
        return true;
    // The `port_ == nullptr` check guards against the case where an open succeeded but still left
    // this code.
    if (lastError == ERROR_NO_UNICODE_TRANSLATION && port_ == nullptr) {
        exitCode = session.failPlain("the port name or the settings are not valid text", kExitUsage,
                                     "write them in characters of this system's code page");
        return false;
    }
    // The hint says why in the user's terms (a port in use, no printer at an address, ...).
    JsonObject fields;
    if (heldBy_.processId != 0)
        fields.addJson("holder", holderJson(heldBy_));
    exitCode = session.fail("cannot open " + session.portName(), "OpenPortW", lastError,
                            lastError == ERROR_ALREADY_EXISTS ? kExitPortInUse : kExitFailure, fields);
    return false;
}
