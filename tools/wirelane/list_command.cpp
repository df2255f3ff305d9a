// list: the ports of this machine and who holds each, what lpinfo -v and
// lpstat -v are to a print system.
#include "commands.h"

#include "exit_codes.h"
#include "holder_json.h"
#include "machine_ports.h"

#include <cstdio>

namespace {

std::string portJson(const MachinePort& port, bool held, const PortHolder& holder) {
    JsonObject object;
    object.addText("port", port.name).addText("kind", port.kind).addText("locks", port.lockName);
    if (!port.detail.empty())
        object.addText("detail", port.detail);
    object.addBool("held", held);
    if (held)
        object.addJson("holder", holderJson(holder));
    return object.str();
}

std::string portLine(const MachinePort& port, bool held, const PortHolder& holder) {
    char head[64];
    std::snprintf(head, sizeof head, "  %-18s %-16s ", port.name.c_str(), port.kind.c_str());
    std::string line = head;
    if (!port.detail.empty())
        line += port.detail + "; ";
    return line + (held ? "held by " + holderText(holder) : "free");
}

} // namespace

int runList(Session& session) {
    const MachinePorts machine = findMachinePorts();
    std::string ports, queues, libraries;
    if (!session.json())
        session.say("Ports:" + std::string(machine.ports.empty() ? " none found" : ""));
    for (const MachinePort& port : machine.ports) {
        PortHolder holder;
        const bool held = readHolder(port.lockName, holder);
        ports += (ports.empty() ? "" : ",") + portJson(port, held, holder);
        session.say(portLine(port, held, holder));
    }
    if (!session.json())
        session.say("Print queues on USB ports:" + std::string(machine.usbQueues.empty() ? " none" : ""));
    for (const MachineQueue& queue : machine.usbQueues) {
        JsonObject object;
        object.addText("queue", queue.queue).addText("port", queue.port);
        queues += (queues.empty() ? "" : ",") + object.str();
        session.say("  USBPRN:" + queue.queue + " on " + queue.port);
    }
    if (!session.json())
        session.say("Port libraries:" + std::string(machine.libraries.empty() ? " none registered" : ""));
    for (const PortLibrary& library : machine.libraries) {
        JsonObject object;
        object.addText("prefix", library.prefix).addText("library", library.library);
        libraries += (libraries.empty() ? "" : ",") + object.str();
        session.say("  " + library.prefix + ": " + library.library);
    }
    if (session.json()) {
        JsonObject object = session.result(true, kExitSuccess);
        object.addJson("ports", "[" + ports + "]")
            .addJson("usbQueues", "[" + queues + "]")
            .addJson("portLibraries", "[" + libraries + "]");
        session.emit(object);
    }
    return kExitSuccess;
}
