// P3: latency of a status query, an empty checked block and a one-line
// confirmed receipt on each transport, beside the floor of the same exchange:
// the sleeps the transport makes plus the printer's print time.
#include "latency_printers.h"
#include "measure.h"
#include "report_context.h"

#include <cstring>

namespace report {
namespace {

const WirelaneChar* w(const std::u16string& text) { return reinterpret_cast<const WirelaneChar*>(text.c_str()); }

bool statusQuery(WirelanePort port) {
    uint8_t record[200];
    return GetParsedStatusEx(port, record, 2) == 1;
}

// Begin, the receipt (maybe none), end: true when the printer confirmed.
bool confirmedBlock(WirelanePort port, const char* receipt) {
    ParsedStatusV2 status;
    std::memset(&status, 0, sizeof status);
    if (BeginCheckedBlockEx(port, &status, 2) != 1 || status.offline != 0)
        return false;
    const uint32_t length = static_cast<uint32_t>(std::strlen(receipt));
    for (uint32_t sent = 0; sent < length;) {
        uint32_t written = 0;
        if (WritePort(port, receipt + sent, length - sent, &written) != 1)
            return false;
        sent += written;
    }
    std::memset(&status, 0, sizeof status);
    return EndCheckedBlockEx(port, &status, 2) == 1 && status.offline == 0;
}

void addRow(Table& table, const LatencyTarget& target, const std::string& what, double ms, double floorMs, bool allOk) {
    const double over = ms - floorMs;
    table.add({"P3", target.transport + ": " + what, formatNumber(ms, 1) + " ms",
               "floor " + formatNumber(floorMs, 1) + " ms", "floor + " + formatNumber(over, 1) + " ms",
               "<= floor + 5 ms, confirmed every time", allOk && over <= 5,
               allOk ? "the transport's fixed sleeps; the printer's print time" : "a run was not confirmed or failed"});
}

} // namespace

void reportLatency(const Options& options, Table& table) {
    const int runs = options.quick ? 3 : 15;
    LatencyPrinters printers(options);
    for (const LatencyTarget& target : printers.targets()) {
        WirelanePort port = OpenPortW(w(target.portName), w(target.settings), target.timeoutMs);
        if (port == nullptr) {
            table.add({"P3", target.transport, "open failed", "", "", "", false, "the printer could not be reached"});
            continue;
        }
        bool ok = statusQuery(port) && confirmedBlock(port, "warm-up\n"); // connection and caches in place
        const double status = medianMs([&] { ok = statusQuery(port) && ok; }, runs);
        addRow(table, target, "status query", status, target.statusFloorMs, ok);
        ok = true;
        const double empty = medianMs([&] { ok = confirmedBlock(port, "") && ok; }, runs);
        addRow(table, target, "empty checked block", empty, target.blockFloorMs, ok);
        ok = true;
        const double receipt = medianMs([&] { ok = confirmedBlock(port, "WIRELANE CAFE\n") && ok; }, runs);
        addRow(table, target, "one-line confirmed receipt", receipt, target.blockFloorMs + kLineMs, ok);
        ClosePort(port);
    }
}

} // namespace report
