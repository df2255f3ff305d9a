// doctor: a check of a port step by step, one line per step, stopping at the
// first failure with what to try. Each step stands on the one before: the
// name, the settings, the port lock, the device or address, a status
// request, the status in words, an empty checked block, and what the
// printer reports over this link.
#include <winsock2.h>

#include "capabilities.h"
#include "capture.h"
#include "commands.h"

#include "exit_codes.h"
#include "hints.h"
#include "holder_json.h"
#include "net_check.h"
#include "port_kind.h"
#include "settings_check.h"
#include "status_words.h"
#include "text.h"

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr uint16_t kDataPort = 9100;

struct Step {
    bool ok = true;
    std::string text;
    std::string hint;
    const char* call = nullptr; // the failed call, for the tail and the JSON error
    DWORD lastError = 0;
    int exitCode = kExitFailure;
    JsonObject fields;                // more JSON members of the step
    std::vector<std::string> details; // more lines under the step's line (text)
};

Step passed(const std::string& text) {
    Step step;
    step.text = text;
    return step;
}

Step failed(const std::string& text, const std::string& hint, int exitCode = kExitFailure) {
    Step step;
    step.ok = false;
    step.text = text;
    step.hint = hint;
    step.exitCode = exitCode;
    return step;
}

Step failedCall(const std::string& text, const std::string& hint, const char* call, DWORD lastError,
                int exitCode = kExitFailure) {
    Step step = failed(text, hint, exitCode);
    step.call = call;
    step.lastError = lastError;
    return step;
}

// What the steps learn and hand on.
struct Doctor {
    explicit Doctor(const Session& s) : session(s), port(portFacts(s.portName())) {}
    const Session& session;
    PortFacts port;
    OpenedPort opened;
    bool open = false;
    DWORD openError = 0;
    DWORD openMs = 0;
    StatusView status;
    std::string attention; // an error the printer reports while on line

    uint32_t timeoutMs() const { return session.options().timeoutMs; }
    const std::string& settings() const { return session.options().settings; }
    std::string hint(const char* call, DWORD lastError) const { return session.hint(call, lastError); }
    std::string ms(DWORD value) const { return std::to_string(value) + " ms"; }
};

Step checkName(Doctor& d) {
    WideString wide;
    if (!argumentToWide(d.port.name, wide))
        return failed("the port name is not valid text", "write it in characters of this system's code page");
    const std::string problem = portNameProblem(d.port);
    if (!problem.empty())
        return failed(d.port.name + ": " + problem, d.hint("OpenPortW", 0));
    const std::string locks =
        d.port.lockName.empty() ? std::string(d.port.lockNote) : portLockObjectName(d.port.lockName);
    Step step = passed(describePort(d.port) + "; it locks " + locks);
    step.fields.addText("kind", d.port.label).addText("locks", locks);
    return step;
}

Step checkSettings(Doctor& d) {
    if (d.port.kind == PortKind::Serial) {
        const std::string problem = serialSettingsProblem(d.settings());
        if (!problem.empty())
            return failed(problem, d.hint("OpenPortW", ERROR_INVALID_PARAMETER));
    }
    return passed(describeSettings(d.port, d.settings()));
}

// The open takes the lock first and then asks the transport, so only 183
// says the lock was not had; any other failure is the device's.
Step takeLock(Doctor& d) {
    const DWORD start = GetTickCount();
    d.open = d.opened.tryOpen(d.session, d.openError);
    d.openMs = GetTickCount() - start;
    Step step;
    if (!d.open && d.openError == ERROR_ALREADY_EXISTS) {
        const PortHolder& holder = d.opened.heldBy();
        const std::string by = holder.processId != 0 ? holderText(holder) : "another program or thread";
        step = failedCall("held by " + by + ": the open waited " + d.ms(d.openMs) + " (--timeout " +
                              std::to_string(d.timeoutMs()) + ") and gave up",
                          d.hint("OpenPortW", d.openError), "OpenPortW", d.openError, kExitPortInUse);
        if (holder.processId != 0)
            step.fields.addJson("holder", holderJson(holder));
    } else if (!d.open && d.openError == ERROR_FILENAME_EXCED_RANGE) {
        step = failedCall("the port name is too long to be locked", d.hint("OpenPortW", d.openError), "OpenPortW",
                          d.openError);
    } else if (!d.open && !d.session.openPrefix().empty()) {
        // A port library's failed open leaves no error: the plug-in's trace
        // keeps the inner open's, 183 for a port held elsewhere.
        step = failedCall("the open through the trace plug-in failed; the open line of the capture's trace.txt "
                          "gives the port's own last error (183: held by another program)",
                          d.hint("OpenPortW", d.openError), "OpenPortW", d.openError);
    } else if (!d.open && d.openError == ERROR_NO_UNICODE_TRANSLATION) {
        step = failed("the settings are not valid text", "write them in characters of this system's code page");
    } else if (d.port.lockName.empty()) {
        step = passed(std::string("not held by another program (") + d.port.lockNote + ")");
    } else {
        step = passed("free: the open got past it (the open took " + d.ms(d.openMs) + " in all)");
    }
    step.fields.addNumber("waitedMs", d.openMs);
    return step;
}

Step openFailure(Doctor& d, const std::string& what) {
    return failedCall(what, d.hint("OpenPortW", d.openError), "OpenPortW", d.openError);
}

// Serial, parallel, USB and port-library ports: what the open's result says.
// A transport that can tell more (a device list, a status byte) gets its own
// check in the table below.
Step openedDevice(Doctor& d, const char* found) {
    if (!d.open)
        return openFailure(d, "the " + describePort(d.port) + " could not be opened");
    return passed(found);
}

Step networkDevice(Doctor& d) {
    const std::string& address = d.port.target;
    const NetCheck probe = probePrinter(address, d.timeoutMs());
    std::string probed;
    if (!probe.ran)
        probed = std::string("the probe on UDP 22222 could not be sent (") + probe.call + " failed)";
    else if (!probe.answered)
        probed = "no answer to the probe on UDP 22222";
    else
        probed = "the probe on UDP 22222 names the model \"" + probe.model + "\"";
    Step step;
    if (d.open) {
        step = passed("connected to " + address + " on TCP " + std::to_string(kDataPort) + "; " + probed);
    } else {
        const NetCheck connect = tcpConnects(address, kDataPort, d.timeoutMs());
        if (connect.answered) {
            step = openFailure(d, "TCP " + std::to_string(kDataPort) + " at " + address +
                                      " takes connections, but the open failed within " + d.ms(d.timeoutMs()) + "; " +
                                      probed);
            if (d.openError == WSAEWOULDBLOCK)
                step.hint = "the printer at " + address + " sent no status within " + d.ms(d.timeoutMs()) +
                            " after the connect; if it does not send its status by itself, try --settings 9101 "
                            "(status service) or no settings, or a longer --timeout";
        } else {
            step = openFailure(d, "no connection to " + address + " on TCP " + std::to_string(kDataPort) + " within " +
                                      d.ms(d.timeoutMs()) + "; " + probed);
        }
    }
    step.fields.addBool("probeAnswered", probe.answered);
    if (probe.answered)
        step.fields.addText("model", probe.model);
    return step;
}

Step checkDevice(Doctor& d) {
    switch (d.port.kind) {
    case PortKind::Network:
        return networkDevice(d);
    case PortKind::Serial:
        return openedDevice(d, ("the serial port opened at " + describeSettings(d.port, d.settings())).c_str());
    case PortKind::Parallel:
        return openedDevice(d, "the parallel port opened");
    case PortKind::UsbPrinterClass:
        return openedDevice(d, "the USB printer-class port opened");
    case PortKind::UsbQueue:
        return openedDevice(d, "the print queue is on a USB port, and that port opened");
    case PortKind::UsbVendor:
        // The open takes the COM port's lock; the printer itself is looked
        // for again by every later call.
        return openedDevice(d, "the vendor USB port's lock was taken");
    case PortKind::External:
        return openedDevice(d, "the port library opened the port");
    }
    return openedDevice(d, "opened");
}

Step askStatus(Doctor& d) {
    StatusRecord record;
    std::memset(&record, 0, sizeof record);
    DWORD lastError = 0;
    if (!callLibrary([&] { return GetParsedStatusEx(d.opened.get(), &record, 2); }, lastError)) {
        // Not found at once: there is no device to wait for.
        if (lastError == ERROR_FILE_NOT_FOUND || lastError == ERROR_PATH_NOT_FOUND)
            return failedCall("no device: the status request found nothing attached as " + d.port.name,
                              d.hint("GetParsedStatusEx", lastError), "GetParsedStatusEx", lastError);
        return failedCall("the printer did not answer a status request within " + d.ms(d.timeoutMs()),
                          d.hint("GetParsedStatusEx", lastError), "GetParsedStatusEx", lastError);
    }
    d.status = viewStatus(record, 2);
    if (d.status.raw.empty())
        return passed("the printer answered the real-time status requests");
    Step step = passed("the printer answered: " + hexBytes(d.status.raw.data(), d.status.raw.size()));
    step.fields.addText("raw", hexBytes(d.status.raw.data(), d.status.raw.size()));
    return step;
}

// Off line fails the step. A printer on line that reports an error (an
// auto-cutter error, say) still takes and confirms jobs, as print shows: the
// step passes and names it, and so does the last line. Warnings (paper near
// end) are named with what to do.
Step statusInWords(Doctor& d) {
    const ConditionWords words = conditionWords(d.status);
    const std::string warned = words.warnings.empty() ? "" : "; warning: " + words.warnings;
    Step step;
    d.attention = attention(d.status);
    if (d.status.offline())
        step = failed("OFF LINE: " + words.stops + warned, words.actions, kExitOffline);
    else if (!d.attention.empty())
        step = passed("on line, but NEEDS ATTENTION: " + d.attention + warned);
    else if (!words.warnings.empty())
        step = passed("on line" + warned + " (" + words.actions + ")");
    else
        step = passed("on line; no cover, paper or error condition");
    if (!d.attention.empty())
        step.fields.addText("attention", d.attention);
    step.fields.addJson("status", statusJson(d.status));
    return step;
}

// A checked-block call that returned 0: a printer that answers nothing is
// silent (3), one that answered wrongly broke the protocol (5).
Step blockFailed(Doctor& d, const char* call, DWORD lastError, const std::string& where) {
    if (printerSilent(d.opened.get(), lastError))
        return failedCall("the printer did not answer " + where, d.session.hint(call, lastError, true), call, lastError,
                          kExitOffline);
    return failedCall("the printer broke the completion protocol " + where, d.hint(call, lastError), call, lastError,
                      kExitProtocolError);
}

Step emptyCheckedBlock(Doctor& d) {
    StatusRecord record;
    std::memset(&record, 0, sizeof record);
    DWORD lastError = 0;
    const DWORD start = GetTickCount();
    if (!callLibrary([&] { return BeginCheckedBlockEx(d.opened.get(), &record, 2); }, lastError))
        return blockFailed(d, "BeginCheckedBlockEx", lastError, "at the start of the block");
    if (viewStatus(record, 2).offline())
        return failed("the printer was off line at the start of the block (set: " + setFlags(viewStatus(record, 2)) +
                          ")",
                      "bring the printer on line (cover, paper) and check again", kExitOffline);
    std::memset(&record, 0, sizeof record);
    if (!callLibrary([&] { return EndCheckedBlockEx(d.opened.get(), &record, 2); }, lastError))
        return blockFailed(d, "EndCheckedBlockEx", lastError, "at the end of the block");
    const DWORD elapsed = GetTickCount() - start;
    Step step;
    if (viewStatus(record, 2).offline())
        step = failed("the printer did not confirm an empty block: it went off line or could not be reached (set: " +
                          setFlags(viewStatus(record, 2)) + ")",
                      "check the printer's power and link, then check again; a printer that never confirms may "
                      "not know the completion commands",
                      kExitOffline);
    else
        step = passed("the printer confirmed an empty block in " + d.ms(elapsed));
    step.fields.addNumber("elapsedMs", elapsed);
    return step;
}

// Informational: what the printer answers is a fact about it, not a fault.
Step reportCapabilities(Doctor& d) {
    CapabilityReport report = probeCapabilities(d.opened.get(), d.port, d.timeoutMs());
    Step step = passed(report.summary);
    step.details = std::move(report.lines);
    step.fields = report.fields;
    return step;
}

struct StepRow {
    const char* id; // the JSON name
    const char* title;
    Step (*run)(Doctor&);
};

const StepRow kSteps[] = {
    {"name", "port name", checkName},
    {"settings", "settings", checkSettings},
    {"lock", "port lock", takeLock},
    {"device", "device", checkDevice},
    {"status", "status request", askStatus},
    {"condition", "printer status", statusInWords},
    {"checkedBlock", "checked block", emptyCheckedBlock},
    {"capabilities", "capabilities", reportCapabilities},
};

std::string stepJson(const StepRow& row, const Step& step) {
    JsonObject object;
    object.addText("step", row.id).addText("title", row.title).addBool("ok", step.ok).addText("text", step.text);
    if (!step.ok)
        object.addText("hint", step.hint);
    if (step.call != nullptr)
        object.addText("call", step.call).addNumber("lastError", step.lastError);
    object.merge(step.fields);
    return object.str();
}

// Emits the result; with --capture, prints the receipt on the traced port
// (whatever the steps found: a fault is what a capture is for), closes the
// port so the trace is whole, and writes the bundle.
int finishDoctor(Doctor& d, const CaptureBundle& capture, JsonObject& object, int exitCode) {
    const Session& session = d.session;
    if (!capture.directory.empty()) {
        if (capture.receiptGiven && d.open)
            object.addJson("capturedPrint", printCapturedReceipt(d.opened.get(), capture));
        d.opened.close();
        if (!writeCaptureBundle(capture, session, object.str())) {
            session.failPlain("cannot write the bundle in " + capture.directory, kExitFailure,
                              "check that the directory can be written");
            return kExitFailure;
        }
        object.addText("capture", capture.directory);
        session.say("Capture written to " + capture.directory + " (trace.txt, doctor.json, bundle.txt).");
    }
    if (session.json())
        session.emit(object);
    return exitCode;
}

} // namespace

int runDoctor(Session& session) {
    // With 0 the library does not wait for the printer's answers: a healthy
    // printer would look silent.
    if (session.options().timeoutMs == 0)
        return session.failPlain("doctor needs a time-out above 0", kExitUsage,
                                 "with --timeout 0 the library does not wait for the printer's answers, so every "
                                 "printer would look silent; leave --timeout out (3000 ms) or give the time-out the "
                                 "POS application uses");
    CaptureBundle capture;
    if (!session.options().captureDirectory.empty()) {
        std::string error, hint;
        if (!prepareCapture(session.options(), capture, error, hint))
            return session.failPlain(error, kExitFailure, hint);
        session.openThrough(capture.prefix, captureTraceSettings(capture, session.options()));
    }
    Doctor doctor(session);
    std::string steps;
    size_t checked = 0;
    if (!session.json())
        session.say("Checking " + session.portName() + " (time-out " + std::to_string(session.options().timeoutMs) +
                    " ms):");
    for (const StepRow& row : kSteps) {
        const Step step = row.run(doctor);
        ++checked;
        steps += (steps.empty() ? "" : ",") + stepJson(row, step);
        if (!session.json()) {
            char title[32];
            std::snprintf(title, sizeof title, "%-15s", row.title);
            std::string line = std::string(step.ok ? "\xE2\x9C\x93 " : "\xE2\x9C\x97 ") + title + step.text;
            if (step.call != nullptr)
                line += " (" + std::string(step.call) + ": " + describeError(step.lastError) + ")";
            session.say(line);
            for (const std::string& detail : step.details)
                session.say("    " + detail);
        }
        if (step.ok)
            continue;
        JsonObject error;
        error.addText("message", row.title + std::string(": ") + step.text);
        if (step.call != nullptr)
            error.addText("call", step.call)
                .addNumber("lastError", step.lastError)
                .addText("text", systemErrorText(step.lastError));
        error.addText("hint", step.hint);
        JsonObject object = session.result(false, step.exitCode);
        object.addJson("steps", "[" + steps + "]").addJson("error", error.str());
        if (!session.json())
            session.say("  hint: " + step.hint);
        return finishDoctor(doctor, capture, object, step.exitCode);
    }
    JsonObject object = session.result(true, kExitSuccess);
    object.addJson("steps", "[" + steps + "]");
    if (!session.json())
        session.say("All " + std::to_string(checked) + " checks passed" +
                    (doctor.attention.empty() ? "." : ", but the printer NEEDS ATTENTION: " + doctor.attention + "."));
    return finishDoctor(doctor, capture, object, kExitSuccess);
}
