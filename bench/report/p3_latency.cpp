// P3: latency of a status query, an empty checked block and a one-line
// confirmed receipt on each transport at the default time-out, beside the
// floor of the same exchange (the transport's fixed pauses plus the printer's
// print time) and beside the same exchange at the short time-out the row
// used to run at.
#include "latency_printers.h"
#include "measure.h"
#include "report_context.h"

#include <cmath>
#include <cstring>
#include <functional>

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

struct Figure {
    double ms = 0;
    int runs = 0;
    int confirmed = 0; // runs that succeeded (and were confirmed)
};

// A run more than this over the floor waits out a time-out: more runs of it
// would only cost seconds, so the row keeps that one.
constexpr double kWaitedOutMs = 1000;

Figure measure(const std::function<bool()>& exchange, int runs, double floorMs) {
    Figure figure;
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        const auto start = Clock::now();
        figure.confirmed += exchange() ? 1 : 0;
        ms.push_back(elapsedNs(start) / 1e6);
        if (r == 0 && ms[0] > floorMs + kWaitedOutMs)
            break;
    }
    figure.runs = static_cast<int>(ms.size());
    figure.ms = median(ms);
    return figure;
}

struct Exchange {
    const char* what;
    std::function<bool(WirelanePort)> run;
    double floorMs;
};

std::vector<Exchange> exchangesOf(const LatencyTarget& target) {
    return {{"status query", statusQuery, target.statusFloorMs},
            {"empty checked block", [](WirelanePort port) { return confirmedBlock(port, ""); }, target.blockFloorMs},
            {"one-line confirmed receipt", [](WirelanePort port) { return confirmedBlock(port, "WIRELANE CAFE\n"); },
             target.blockFloorMs + kLineMs}};
}

// The three figures at one time-out; empty when the port did not open.
std::vector<Figure> measureAt(const LatencyTarget& target, uint32_t timeoutMs, int runs) {
    WirelanePort port = OpenPortW(w(target.portName), w(target.settings), timeoutMs);
    if (port == nullptr)
        return {};
    // Connection and caches in place.
    const bool warm = statusQuery(port) && confirmedBlock(port, "warm-up\n");
    std::vector<Figure> figures;
    for (const Exchange& exchange : exchangesOf(target))
        figures.push_back(measure([&] { return warm && exchange.run(port); }, runs, exchange.floorMs));
    ClosePort(port);
    return figures;
}

std::string ms(double value) { return formatNumber(value, 1) + " ms"; }

std::string confirmedText(const Figure& f) {
    return "confirmed " + std::to_string(f.confirmed) + "/" + std::to_string(f.runs);
}

// Why a row misses, in numbers: how much, and whether the excess is whole
// time-outs (the same count at both time-outs) or something else.
std::string missReason(double over, const Figure* shortFigure, double shortOver, uint32_t shortTimeoutMs) {
    std::string reason = "misses by " + ms(over);
    const double waited = over / kDefaultTimeoutMs;
    const long whole = std::lround(waited);
    if (whole >= 1 && std::fabs(waited - static_cast<double>(whole)) < 0.1) {
        reason +=
            " = " + std::to_string(whole) + " x the " + std::to_string(kDefaultTimeoutMs) + " ms time-out waited out";
        if (shortFigure != nullptr)
            reason += " (at " + std::to_string(shortTimeoutMs) + " ms: over by " + ms(shortOver) + " = " +
                      formatNumber(shortOver / shortTimeoutMs, 1) + " x " + std::to_string(shortTimeoutMs) + " ms)";
        return reason;
    }
    return reason + " (" + formatNumber(waited, 2) + " x the time-out: not time-outs waited out)";
}

} // namespace

void reportLatency(const Options& options, Table& table) {
    const int runs = options.quick ? 3 : 15;
    LatencyPrinters printers(options);
    for (const LatencyTarget& target : printers.targets()) {
        const std::vector<Figure> atDefault = measureAt(target, kDefaultTimeoutMs, runs);
        std::vector<Figure> atShort;
        if (target.shortTimeoutMs != 0)
            atShort = measureAt(target, target.shortTimeoutMs, runs);
        if (atDefault.empty()) {
            table.add({"P3", target.transport, "open failed", "", "", "", false, "the printer could not be reached"});
            continue;
        }
        const std::vector<Exchange> exchanges = exchangesOf(target);
        for (std::size_t i = 0; i < exchanges.size(); ++i) {
            const Figure& f = atDefault[i];
            const double floorMs = exchanges[i].floorMs;
            const double over = f.ms - floorMs;
            const bool everyTime = f.confirmed == f.runs;
            const Figure* shortFigure = atShort.empty() ? nullptr : &atShort[i];
            const double shortOver = shortFigure ? shortFigure->ms - floorMs : 0;
            std::string limit = confirmedText(f) + "; ";
            if (shortFigure != nullptr)
                limit += "at " + std::to_string(target.shortTimeoutMs) + " ms: " + ms(shortFigure->ms) + ", floor + " +
                         ms(shortOver) + ", " + confirmedText(*shortFigure) + "; ";
            else if (target.shortTimeoutMs != 0)
                limit += "at " + std::to_string(target.shortTimeoutMs) + " ms: open failed; ";
            limit += over <= 5 ? target.limitedBy : missReason(over, shortFigure, shortOver, target.shortTimeoutMs);
            table.add({"P3", target.transport + ": " + exchanges[i].what,
                       ms(f.ms) + " at " + std::to_string(kDefaultTimeoutMs) + " ms", "floor " + ms(floorMs),
                       "floor + " + ms(over), "<= floor + 5 ms at the default time-out, confirmed every time",
                       everyTime && over <= 5, limit});
        }
    }
}

} // namespace report
