/*
 * Probes what a Wirelane port can report and builds a report as text lines and JSON fields. The
 * status request is timed first, because its last raw reply feeds both the extended-status probe
 * and the decision about which fields the link carries. The five probes then share the open port
 * in a fixed order, since a braced initializer list is evaluated left to right. Writes that switch
 * something on, such as automatic status back, are undone inside their probe, so later probes read
 * only their own replies.
 */
#include "capabilities.h"

#include "net_check.h"
#include "session.h"
#include "status_fields.h"

#include "status/status_block.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint16_t kStatusPort = 9101;
constexpr int kRoundTrips = 5;
// The smallest status block; the ETB counter and the presenter state stand
// in bytes 7 and 8.
constexpr size_t kShortestBlock = 7;
// Byte indices 7 and 8 need at least nine bytes.
constexpr size_t kBlockWithCounters = 9;

// Indexed by n - 1 for the DLE EOT request n from 1 to 4.
const char* const kRealTimeRequests[] = {"printer status", "off-line cause", "error status", "paper sensor"};
// These fields count as carried on every link, whatever form the reply takes.
const char* const kBasicFields[] = {"coverOpen", "offline", "receiptPaperEmpty"};

bool isStatusBlock(const std::vector<uint8_t>& raw) {
    if (raw.size() < kShortestBlock)
        return false;
    // A first byte that gives no length, or a block whose full length has not arrived, means the
    // bytes are not a status block.
    const uint32_t length = statusBlockLength(raw[0]);
    return length != 0 && raw.size() >= length;
}

bool writeAll(WirelanePort port, const uint8_t* bytes, uint32_t count) {
    uint32_t written = 0;
    // A short write counts as a failure.
    return WritePort(port, bytes, count, &written) != 0 && written == count;
}

// Reads until `wanted` bytes came, a read brings nothing, or it fails: each
// read waits at most the port's time-out.
std::vector<uint8_t> readUpTo(WirelanePort port, uint32_t wanted) {
    // Wanted 0 returns an empty vector without reading. Otherwise the result may hold fewer bytes
    // than wanted.
    std::vector<uint8_t> got;
    uint8_t buffer[64];
    while (got.size() < wanted) {
        uint32_t read = 0;
        const uint32_t ask = std::min<uint32_t>(wanted - static_cast<uint32_t>(got.size()), sizeof buffer);
        if (ReadPort(port, buffer, ask, &read) == 0 || read == 0)
            break;
        got.insert(got.end(), buffer, buffer + read);
    }
    return got;
}

std::string hexOf(const std::vector<uint8_t>& bytes) { return hexBytes(bytes.data(), bytes.size()); }

// Each probe contributes one report line and its JSON fields. Answered tells whether the printer
// or link replied as expected.
struct Probe {
    std::string text;
    bool answered = false;
    JsonObject json;
};

// DLE EOT n: one byte back, bit 1 and bit 4 set, bits 0 and 7 clear.
Probe realTimeReplies(WirelanePort port) {
    Probe probe;
    std::string answered, silent;
    std::string array;
    for (uint8_t n = 1; n <= 4; ++n) {
        const uint8_t request[] = {0x10, 0x04, n};
        const std::vector<uint8_t> reply =
            writeAll(port, request, sizeof request) ? readUpTo(port, 1) : std::vector<uint8_t>();
        // Exactly one byte must come back. Two bytes or none count as not answered.
        const bool ok = reply.size() == 1 && (reply[0] & 0x93) == 0x12;
        std::string& list = ok ? answered : silent;
        list += (list.empty() ? "" : ", ") + std::string(kRealTimeRequests[n - 1]) + " (" + std::to_string(n) + ")";
        JsonObject one;
        one.addNumber("request", n).addText("name", kRealTimeRequests[n - 1]).addBool("answered", ok);
        if (!reply.empty())
            one.addText("reply", hexOf(reply));
        array += (array.empty() ? "" : ",") + one.str();
        probe.answered = probe.answered || ok;
    }
    // For example, if only 1 and 2 answer, the text lists them and then "not answered error status
    // (3), paper sensor (4)". If none answer, the silent list is left out.
    probe.text = "real-time requests (DLE EOT n): " + (answered.empty() ? "none answered" : "answered " + answered) +
                 (silent.empty() || answered.empty() ? "" : "; not answered " + silent);
    probe.json.addJson("realTime", "[" + array + "]");
    return probe;
}

// GS a n: four bytes at once, byte 0 with bit 4 set and bits 0, 1, 7 clear.
// Switched off again (GS a 0), so the printer sends nothing unasked later.
Probe automaticStatusBack(WirelanePort port) {
    const uint8_t enable[] = {0x1D, 0x61, 0x0F};
    const uint8_t disable[] = {0x1D, 0x61, 0x00};
    Probe probe;
    const std::vector<uint8_t> reply =
        writeAll(port, enable, sizeof enable) ? readUpTo(port, 4) : std::vector<uint8_t>();
    // The disable command is sent even when the enable write failed or the reply was short.
    writeAll(port, disable, sizeof disable);
    // Exactly four bytes must come back, and byte 0 is checked against the stated bit pattern.
    probe.answered = reply.size() == 4 && (reply[0] & 0x93) == 0x10;
    probe.text = probe.answered ? "automatic status back (GS a): sent " + hexOf(reply)
                                : "automatic status back (GS a): nothing sent back";
    probe.json.addBool("automaticStatusBack", probe.answered);
    return probe;
}

// The printer's status block with the ETB counter: seen in the status reply
// itself, or asked for (ESC RS a 2) where the link's status replies are
// something else. A network read takes status blocks as status, so there the
// status reply is the only witness.
Probe extendedStatus(WirelanePort port, const PortFacts& facts, const std::vector<uint8_t>& raw, bool etbAvailable) {
    Probe probe;
    std::vector<uint8_t> block;
    // The status reply counts as the block itself whenever it has the block's form.
    if (isStatusBlock(raw)) {
        block = raw;
    } else if (facts.kind != PortKind::Network) {
        const uint8_t request[] = {0x1B, 0x1E, 0x61, 0x32};
        if (writeAll(port, request, sizeof request)) {
            block = readUpTo(port, 1);
            // The first byte gives the block's length, so the rest is read as length minus one
            // more bytes.
            if (!block.empty() && statusBlockLength(block[0]) != 0) {
                const std::vector<uint8_t> rest = readUpTo(port, statusBlockLength(block[0]) - 1);
                block.insert(block.end(), rest.begin(), rest.end());
            }
        }
    }
    // Counter is true only for a full block long enough for the two counter bytes.
    const bool counter = isStatusBlock(block) && block.size() >= kBlockWithCounters;
    probe.answered = counter;
    if (isStatusBlock(raw))
        probe.text = std::string("extended status: the status replies are the printer's status block (") +
                     std::to_string(raw.size()) + " bytes)" +
                     (etbAvailable ? ", with the ETB counter" : ", too short for the ETB counter");
    else if (counter)
        probe.text = "extended status: the printer sends its status block with the ETB counter when asked (" +
                     hexOf(block) + "), but this link's status calls do not use it";
    else if (facts.kind == PortKind::Network)
        probe.text = "extended status: not in this link's status replies";
    else
        probe.text = "extended status (ESC RS a 2): no status block came back";
    // etbCounter is reported only when the status replies themselves are blocks and the record
    // says the counter is available.
    probe.json.addBool("etbCounter", isStatusBlock(raw) && etbAvailable);
    probe.json.addBool("extendedStatus", counter);
    return probe;
}

Probe statusPort(const PortFacts& facts, uint32_t timeoutMs) {
    Probe probe;
    // Only network ports have the status port, so other kinds report null in the JSON.
    if (facts.kind != PortKind::Network) {
        probe.text = "status port (TCP 9101): not on this kind of port";
        probe.json.addJson("statusPort", "null");
        return probe;
    }
    const NetCheck asked = askStatusPort(facts.target, kStatusPort, timeoutMs);
    JsonObject json;
    json.addBool("answered", asked.answered);
    // A check that could not run and one that got no answer give the same text.
    if (!asked.ran || !asked.answered) {
        probe.text = "status port (TCP 9101): no answer within " + std::to_string(timeoutMs) + " ms";
    } else {
        probe.answered = true;
        json.addNumber("length", asked.length);
        // A four-byte answer is called the short status, and any other length a status block.
        probe.text = "status port (TCP 9101): answers with " +
                     std::string(asked.length == 4 ? "the short status" : "a status block") + " (" +
                     std::to_string(asked.length) + " bytes)";
    }
    probe.json.addJson("statusPort", json.str());
    return probe;
}

// GetOnlineStatus reads the port status byte on these links (the vendor
// driver's status byte on vendor USB).
Probe portStatusByte(WirelanePort port, const PortFacts& facts) {
    Probe probe;
    // Only these four port kinds have a status byte for GetOnlineStatus to read.
    const bool hasByte = facts.kind == PortKind::Parallel || facts.kind == PortKind::UsbPrinterClass ||
                         facts.kind == PortKind::UsbQueue || facts.kind == PortKind::UsbVendor;
    if (!hasByte) {
        probe.text = "port status byte: not on this kind of port";
        probe.json.addJson("portStatusByte", "null");
        return probe;
    }
    uint32_t online = 0;
    // A nonzero online value reads as "on line".
    probe.answered = GetOnlineStatus(port, &online) != 0;
    probe.text = probe.answered
                     ? std::string("port status byte: read, the port says ") + (online ? "on line" : "off line")
                     : "port status byte: could not be read";
    JsonObject json;
    json.addBool("read", probe.answered);
    if (probe.answered)
        json.addBool("online", online != 0);
    probe.json.addJson("portStatusByte", json.str());
    return probe;
}

// The times are tick-count milliseconds. raw and etbAvailable come from the last successful
// request.
struct RoundTrip {
    bool ok = false;
    DWORD minMs = 0, maxMs = 0, medianMs = 0;
    std::vector<uint8_t> raw;
    bool etbAvailable = false;
};

RoundTrip statusRoundTrips(WirelanePort port) {
    RoundTrip trip;
    std::vector<DWORD> times;
    for (int i = 0; i < kRoundTrips; ++i) {
        StatusRecord record;
        std::memset(&record, 0, sizeof record);
        const DWORD start = GetTickCount();
        // The first failure returns ok as false. raw and etbAvailable still hold the last success,
        // and extendedStatus still uses them.
        if (GetParsedStatusEx(port, &record, 2) == 0)
            return trip;
        // The unsigned subtraction stays correct when the tick count wraps.
        times.push_back(GetTickCount() - start);
        const StatusView view = viewStatus(record, 2);
        trip.raw = view.raw;
        trip.etbAvailable = record.v2.etbAvailable != 0;
    }
    std::sort(times.begin(), times.end());
    trip.ok = true;
    trip.minMs = times.front();
    trip.maxMs = times.back();
    // With five sorted times, index 2 is the middle one.
    trip.medianMs = times[times.size() / 2];
    return trip;
}

} // namespace

// A zeroed record is viewed only for its field names. Empty raw yields just those basic fields
// that the view lists. A seven-byte block adds every non-counter field, and a block of nine or
// more bytes adds the three counter names as well.
std::vector<std::string> fieldsCarriedBy(const std::vector<uint8_t>& raw) {
    std::vector<std::string> carried;
    StatusRecord zero;
    std::memset(&zero, 0, sizeof zero);
    const bool block = isStatusBlock(raw);
    const bool counters = block && raw.size() >= kBlockWithCounters;
    for (const StatusValue& field : viewStatus(zero, 2).values) {
        const std::string name = field.name;
        // These three names depend on the counter bytes and are carried only by a block long
        // enough for them.
        const bool counter = name == "etbCounter" || name == "presenterState" || name == "etbAvailable";
        const bool basic = std::find(std::begin(kBasicFields), std::end(kBasicFields), name) != std::end(kBasicFields);
        if (basic || (block && !counter) || (counters && counter))
            carried.push_back(name);
    }
    return carried;
}

CapabilityReport probeCapabilities(WirelanePort port, const PortFacts& facts, uint32_t timeoutMs) {
    CapabilityReport report;
    // The round trip runs first because its raw reply is what extendedStatus and fieldsCarriedBy
    // judge.
    const RoundTrip trip = statusRoundTrips(port);
    const Probe probes[] = {realTimeReplies(port), automaticStatusBack(port),
                            extendedStatus(port, facts, trip.raw, trip.etbAvailable), statusPort(facts, timeoutMs),
                            portStatusByte(port, facts)};
    for (const Probe& probe : probes) {
        report.lines.push_back(probe.text);
        // Each probe's fields are merged in the order the probes ran.
        report.fields.merge(probe.json);
    }
    if (trip.ok) {
        report.lines.push_back("status round trip (" + std::to_string(kRoundTrips) +
                               " requests): " + std::to_string(trip.minMs) + " to " + std::to_string(trip.maxMs) +
                               " ms, median " + std::to_string(trip.medianMs) + " ms");
        JsonObject times;
        times.addNumber("min", trip.minMs).addNumber("median", trip.medianMs).addNumber("max", trip.maxMs);
        report.fields.addJson("roundTripMs", times.str());
    } else {
        report.lines.push_back("status round trip: a status request failed");
        report.fields.addJson("roundTripMs", "null");
    }
    // Which fields the status replies carry: decided by the form of the
    // reply seen, not by values, as a flag that is 0 now may be set later.
    const std::vector<std::string> carried = fieldsCarriedBy(trip.raw);
    // A zeroed record again serves only to list every field name once, in the view's order.
    StatusRecord zero;
    std::memset(&zero, 0, sizeof zero);
    std::string reported, alwaysZero, json;
    for (const StatusValue& field : viewStatus(zero, 2).values) {
        const bool carries = std::find(carried.begin(), carried.end(), field.name) != carried.end();
        std::string& list = carries ? reported : alwaysZero;
        list += (list.empty() ? "" : ", ") + std::string(field.name);
        // Every field not carried is both listed in the text and collected in alwaysZero for the
        // caller.
        if (!carries)
            report.alwaysZero.push_back(field.name);
        JsonObject one;
        one.addText("field", field.name).addBool("reported", carries);
        json += (json.empty() ? "" : ",") + one.str();
    }
    report.lines.push_back("fields reported: " + reported);
    report.lines.push_back("fields always 0 on this link: " + (alwaysZero.empty() ? std::string("none") : alwaysZero));
    report.fields.addJson("fields", "[" + json + "]");
    // The round-trip time is added only when every status request succeeded.
    report.summary = std::to_string(carried.size()) + " status fields reported, " +
                     std::to_string(report.alwaysZero.size()) + " always 0 on this link" +
                     (trip.ok ? "; a status round trip takes " + std::to_string(trip.medianMs) + " ms" : "");
    return report;
}
