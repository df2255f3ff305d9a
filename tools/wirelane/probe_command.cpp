// probe: asks a network printer over UDP 22222 who it is, as the library's
// network transport does once per handle. Shows whether anything answers at
// an address before a port is opened on it.
#include "commands.h"
#include "exit_codes.h"
#include "net_check.h"
#include "port_kind.h"

#include <string>

// Rejects anything that is not dotted-decimal IPv4 as a usage error, then probes with the
// session's time-out. There are three results: the probe could not run (failure), nothing answered
// (offline), or an answer came (success, with its length and model).
int runProbe(Session& session) {
    const std::string& address = session.portName();
    if (!isNumericIpv4(address))
        return session.failPlain("\"" + address + "\" is not a numeric IPv4 address", kExitUsage,
                                 "give the printer's IPv4 address, such as 192.168.1.50 (its network configuration "
                                 "page shows it)");
    const uint32_t timeoutMs = session.options().timeoutMs;
    const NetCheck probe = probePrinter(address, timeoutMs);
    if (!probe.ran) {
        // A failure in WSAStartup means sockets are unavailable, not that this address was at
        // fault, so it gets its own wording.
        const std::string what = std::string(probe.call) == "WSAStartup" ? "Windows Sockets 2.2 is not available"
                                                                         : "the probe could not be sent to " + address;
        return session.fail(what, probe.call, probe.lastError, kExitFailure);
    }
    if (!probe.answered) {
        if (session.json()) {
            // No answer is still ok true in JSON because the probe itself ran; the offline exit
            // code carries the result.
            JsonObject object = session.result(true, kExitOffline);
            object.addBool("answered", false);
            session.emit(object);
        } else {
            session.say("No answer from " + address + " within " + std::to_string(timeoutMs) +
                        " ms: no network printer there, or it does not answer probes.");
        }
        return kExitOffline;
    }
    if (session.json()) {
        JsonObject object = session.result(true, kExitSuccess);
        object.addBool("answered", true).addNumber("length", probe.length).addText("model", probe.model);
        session.emit(object);
    } else {
        session.say(address + " answered the probe (" + std::to_string(probe.length) + " bytes)" +
                    (probe.model.empty() ? "." : ": model \"" + probe.model + "\"."));
    }
    return kExitSuccess;
}
