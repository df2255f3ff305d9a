// P4: what an open port costs in threads and handles, and whether resident
// memory stays flat over many open/write/close cycles.
#include "latency_printers.h"
#include "measure.h"
#include "report_context.h"

#include <winsim/testing.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace report {
namespace {

size_t threadCount() {
    size_t count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir))
            count += entry->d_name[0] != '.';
        closedir(dir);
    }
    return count;
}

double residentMiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

const WirelaneChar* w(const std::u16string& text) { return reinterpret_cast<const WirelaneChar*>(text.c_str()); }

struct Footprint {
    size_t threads = 0, handles = 0, sockets = 0;
    static Footprint now() {
        return {threadCount(), winsim::testing::openHandleCount(), winsim::testing::openSocketCount()};
    }
};

bool cycle(const LatencyTarget& target) {
    WirelanePort port = OpenPortW(w(target.portName), w(target.settings), target.openTimeoutMs());
    if (port == nullptr)
        return false;
    uint32_t written = 0;
    // ESC @: a write the printer takes without adding to its transcript,
    // which would otherwise grow in this process by a line a cycle.
    const bool wrote = WritePort(port, "\x1b@", 2, &written) == 1;
    const bool closed = ClosePort(port) == 1;
    // winsim records every connection's socket options for the tests; that
    // record is the simulated machine's, not the library's.
    winsim::testing::forgetSocketOptions();
    return closed && wrote;
}

} // namespace

void reportResources(const Options& options, Table& table) {
    LatencyPrinters printers(options);
    for (const LatencyTarget& target : printers.targets()) {
        // One port open at a time: a printer serves one host connection.
        const Footprint before = Footprint::now();
        WirelanePort port = OpenPortW(w(target.portName), w(target.settings), target.openTimeoutMs());
        const Footprint open = Footprint::now();
        if (port == nullptr) {
            table.add({"P4", target.transport + ": open", "open failed", "", "", "", false, ""});
            continue;
        }
        ClosePort(port);
        const Footprint closed = Footprint::now();
        const long extraThreads = static_cast<long>(open.threads) - static_cast<long>(before.threads);
        table.add({"P4", target.transport + ": per open port",
                   std::to_string(extraThreads) + " threads, " + std::to_string(open.handles - before.handles) +
                       " handles, " + std::to_string(open.sockets - before.sockets) + " sockets",
                   "after close: " + std::to_string(closed.handles - before.handles) + " handles, " +
                       std::to_string(closed.sockets - before.sockets) + " sockets",
                   "", std::to_string(target.portThreads) + " extra threads; all back at close",
                   extraThreads == target.portThreads && closed.threads == before.threads &&
                       closed.handles == before.handles && closed.sockets == before.sockets,
                   "the port lock (a named mutex) and the device or socket the transport opens"});

        const int cycles = options.quick ? 1000 : 10000;
        for (int i = 0; i < 200; ++i) // allocator and caches settle first
            cycle(target);
        const double startMiB = residentMiB();
        bool ok = true;
        for (int i = 0; ok && i < cycles; ++i)
            ok = cycle(target);
        const double growth = residentMiB() - startMiB;
        table.add({"P4", target.transport + ": " + std::to_string(cycles) + " open/write/close cycles",
                   "resident " + formatNumber(startMiB, 1) + " -> " + formatNumber(startMiB + growth, 1) + " MiB", "",
                   "+" + formatNumber(growth, 2) + " MiB", "flat within 1 MiB, every cycle succeeds",
                   ok && growth <= 1.0, ok ? "nothing kept per cycle" : "a cycle failed"});
    }
}

} // namespace report
