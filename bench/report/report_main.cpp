// The benchmark report: every figure measured side by side in one run and
// printed as one table. See bench/README.md.
//
//   wirelane_bench_report [--quick] [--in-band ADDRESS --status-port ADDRESS [--parallel LPTn]
//                         [--serial COMn] [--vendor COMn] [--usb-printer ADDRESS:PORT]]
//
// The printer addresses are needed by the Windows build only (printersim runs
// outside it); on Linux printersim runs inside the report.
#include "report_context.h"

#include "port/handle_list.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

int main(int argc, char** argv) {
    report::Options options;
    // The options that take a value, and where it goes.
    const std::pair<const char*, std::string*> valued[] = {
        {"--in-band", &options.inBandAddress}, {"--status-port", &options.statusAddress},
        {"--parallel", &options.parallelPort}, {"--serial", &options.serialPort},
        {"--vendor", &options.vendorPort},     {"--usb-printer", &options.usbPrinter}};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string* value = nullptr;
        for (const auto& option : valued) {
            if (arg == option.first && i + 1 < argc)
                value = option.second;
        }
        if (arg == "--quick") {
            options.quick = true;
        } else if (value != nullptr) {
            *value = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: %s [--quick] [--in-band ADDRESS --status-port ADDRESS"
                         " [--parallel LPTn] [--serial COMn] [--vendor COMn] [--usb-printer ADDRESS:PORT]]\n",
                         argv[0]);
            return 2;
        }
    }
    // Linked statically, so no loader runs the library's entry point: the
    // handle list's lock is made here.
    if (!createHandleListLock()) {
        std::fprintf(stderr, "cannot create the handle list's lock\n");
        return 1;
    }
    report::Table table;
#ifdef _WIN32
    if (options.inBandAddress.empty() || options.statusAddress.empty()) {
        std::fprintf(stderr, "the Windows build needs --in-band and --status-port printer addresses\n");
        return 2;
    }
    report::reportHandleLookup(options, table);
    report::reportLatency(options, table);
    table.print("Wirelane benchmark report: Windows build under Wine (emulated; P1 and P3 only)");
#else
    report::reportHandleLookup(options, table);
    report::reportWriteThroughput(options, table);
    report::reportLatency(options, table);
    report::reportResources(options, table);
    table.print("Wirelane benchmark report: Linux build over winsim");
#endif
    closeHandleListLock();
    std::printf("\n%s\n", table.allMet() ? "every aim met" : "some aims not met (rows marked NO)");
    return 0;
}
