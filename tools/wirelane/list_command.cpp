// list: the ports of this machine and who holds each, what lpinfo -v and
// lpstat -v are to a print system.
#include "commands.h"

#include "exit_codes.h"
#include "holder_json.h"
#include "machine_ports.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// One port as a JSON object. "detail" appears only when non-empty, and "holder" only when the port
// is held.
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

// One text row: two spaces, the name padded to 18 columns and the kind to 16, then the detail if
// any, then "held by" with the holder or "free". snprintf cuts a head longer than 63 characters.
std::string portLine(const MachinePort& port, bool held, const PortHolder& holder) {
    char head[64];
    std::snprintf(head, sizeof head, "  %-18s %-16s ", port.name.c_str(), port.kind.c_str());
    std::string line = head;
    if (!port.detail.empty())
        line += port.detail + "; ";
    return line + (held ? "held by " + holderText(holder) : "free");
}

// One part of the listing: its text lines and its JSON array.
struct Part {
    std::string heading;
    std::string whenEmpty; // after the heading when there is nothing to list
    std::vector<std::string> lines;
    std::vector<std::string> objects;

    void add(const std::string& line, const std::string& object) {
        lines.push_back(line);
        objects.push_back(object);
    }
    void say(const Session& session) const {
        // The empty text joins the heading itself; for example, no ports print "Ports: none
        // found".
        session.say(heading + (lines.empty() ? whenEmpty : ""));
        for (const std::string& line : lines)
            session.say(line);
    }
    // Joins the objects with commas into a JSON array; no objects give [].
    std::string array() const {
        std::string items;
        for (const std::string& object : objects)
            items += (items.empty() ? "" : ",") + object;
        return "[" + items + "]";
    }
};

std::string pairJson(const char* firstKey, const std::string& first, const char* secondKey, const std::string& second) {
    JsonObject object;
    object.addText(firstKey, first).addText(secondKey, second);
    return object.str();
}

} // namespace

// Lists the ports, the USB print queues and the port libraries. Each port's holder is read by its
// lock name, so a vendor USB printer shows whoever holds its COM port. Text mode says the three
// parts in turn. JSON mode puts them into one result as the arrays ports, usbQueues and
// portLibraries. Both modes return kExitSuccess.
int runList(Session& session) {
    const MachinePorts machine = findMachinePorts();
    Part ports{"Ports:", " none found", {}, {}};
    for (const MachinePort& port : machine.ports) {
        PortHolder holder;
        const bool held = readHolder(port.lockName, holder);
        ports.add(portLine(port, held, holder), portJson(port, held, holder));
    }
    Part queues{"Print queues on USB ports:", " none", {}, {}};
    for (const MachineQueue& queue : machine.usbQueues)
        queues.add("  USBPRN:" + queue.queue + " on " + queue.port, pairJson("queue", queue.queue, "port", queue.port));
    Part libraries{"Port libraries:", " none registered", {}, {}};
    for (const PortLibrary& library : machine.libraries)
        libraries.add("  " + library.prefix + ": " + library.library,
                      pairJson("prefix", library.prefix, "library", library.library));
    if (!session.json()) {
        ports.say(session);
        queues.say(session);
        libraries.say(session);
        return kExitSuccess;
    }
    JsonObject object = session.result(true, kExitSuccess);
    object.addJson("ports", ports.array())
        .addJson("usbQueues", queues.array())
        .addJson("portLibraries", libraries.array());
    session.emit(object);
    return kExitSuccess;
}
