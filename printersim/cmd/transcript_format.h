// Readable text for printed items, as the command shows the receipt.
#pragma once

#include <string>
#include <vector>

#include "printersim/transcript.h"

namespace printersim {

// Lines (UTF-8) for one item on a receipt `columns` characters wide; a feed
// gives one empty line per line fed, a cut a marked rule.
std::vector<std::string> formatItem(const PrintedItem& item, int columns = 48);

} // namespace printersim
