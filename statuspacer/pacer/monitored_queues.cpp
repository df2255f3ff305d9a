/*
 * Finds the local print queues whose driver names the language monitor, then orders names as the
 * dialog's sorted list shows them. It lists local printers and installed drivers, each into its
 * own SpoolerListing, and pairs every printer with every driver entry in a nested loop. If either
 * listing fails, the result is empty.
 */
#include "monitored_queues.h"

#include <winspool.h>

#include <algorithm>

#include "spooler_listing.h"

namespace statuspacer {

const WCHAR kLanguageMonitorName[] = TEXT("Kelo Vantrix Language Monitor Host for ZQ450");

std::vector<WideText> monitoredQueues() {
    std::vector<WideText> names;
    SpoolerListing printers;
    // Printers come first; if they cannot be listed, the drivers are never asked for.
    if (!printers.fill<PRINTER_INFO_2W>([](LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned) {
            return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer, size, needed, returned);
        }))
        return names;
    SpoolerListing drivers;
    if (!drivers.fill<DRIVER_INFO_3W>([](LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned) {
            return EnumPrinterDriversW(nullptr, nullptr, 3, buffer, size, needed, returned);
        }))
        return names;
    const PRINTER_INFO_2W* printer = printers.records<PRINTER_INFO_2W>();
    // The counters only bound the loops; the record pointers step through the buffers alongside
    // them.
    for (DWORD p = 0; p < printers.count(); ++p, ++printer) {
        const DRIVER_INFO_3W* driver = drivers.records<DRIVER_INFO_3W>();
        for (DWORD d = 0; d < drivers.count(); ++d, ++driver) {
            // A queue is added once for each matching driver entry, so duplicate entries give the
            // same name more than once. sameText is false when a driver or monitor name is
            // missing.
            if (printer->pPrinterName != nullptr && sameText(printer->pDriverName, driver->pName) &&
                sameText(driver->pMonitorName, kLanguageMonitorName))
                names.push_back(printer->pPrinterName);
        }
    }
    return names;
}

std::vector<WideText> inListOrder(std::vector<WideText> names) {
    std::stable_sort(names.begin(), names.end(), [](const WideText& left, const WideText& right) {
        // Names are compared case-insensitively first. Only names equal when folded, such as "Zq"
        // and "ZQ", fall back to code-unit order, which puts "ZQ" first because 'Q' is 0x51 and
        // 'q' is 0x71.
        const int folded = CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                                                static_cast<int>(right.size()), TRUE);
        if (folded != CSTR_EQUAL)
            return folded == CSTR_LESS_THAN;
        return left < right;
    });
    return names;
}

} // namespace statuspacer
