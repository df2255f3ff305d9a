// P1: an exported call (GetOnlineStatus) on the port opened last, with 1,
// 1000 and 10,000 handles open, beside the transport's own function called on
// the same handle. The exported figure should not grow with the count.
#include "measure.h"
#include "other_handles.h"
#include "report_context.h"

#include "api/transport_table.h"

#include <wirelane.h>

namespace report {

void reportHandleLookup(const Options& options, Table& table) {
    const int calls = options.quick ? 2000 : 20000;
    const int trials = options.quick ? 5 : 21;
    OtherHandles others;
    double overheadWithOne = 0;
    for (int count : {1, 1000, 10000}) {
        others.growTo(count - 1);
        MeasuredPort measured(options);
        if (!measured.open()) {
            table.add({"P1", "GetOnlineStatus, " + std::to_string(count) + " open", "open failed", "", "", "", false,
                       measured.describe()});
            return;
        }
        auto* handle = static_cast<PortHandle*>(measured.port());
        const Transport* transport = transportFor(handle->portType);
        uint32_t online = 0;
        const auto [exported, direct] = sideBySide([&] { GetOnlineStatus(measured.port(), &online); },
                                                   [&] { transport->getOnlineStatus(handle, &online); }, calls, trials);
        // Relative to the direct call measured beside it, so that the machine's
        // drift between counts does not show as growth.
        const double overhead = exported / direct;
        if (count == 1)
            overheadWithOne = overhead;
        const double growth = overhead / overheadWithOne;
        table.add({"P1", "GetOnlineStatus, " + std::to_string(count) + " open (" + measured.describe() + ")",
                   formatNumber(exported, 0) + " ns", "direct " + formatNumber(direct, 0) + " ns",
                   formatNumber(overhead, 2) + "x direct = " + formatNumber(growth, 2) + "x the 1-open figure",
                   "<= 1.2x the 1-open figure", growth <= 1.2,
                   "the list lock (a named mutex) taken once per call; the transport's own call"});
    }
}

} // namespace report
