// The print queues whose driver uses the printer's language monitor.
#pragma once

#include <vector>

#include "wide_text.h"

namespace statuspacer {

// The language monitor a queue's driver must name, letter case included.
extern const WCHAR kLanguageMonitorName[];

// The local queues whose driver name has an installed driver entry (exact
// match) naming the language monitor, in the spooler's order; a queue comes
// once for each driver entry that matches. Failed enumerations give no names.
std::vector<WideText> monitoredQueues();

// The names as the dialog's sorted list shows them (letter case ignored,
// ties in code order); the first is the one selected.
std::vector<WideText> inListOrder(std::vector<WideText> names);

} // namespace statuspacer
