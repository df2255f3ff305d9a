/*
 * Formats figures as fixed-point text, collects rows through add, and prints them as one Markdown
 * table under a title. allMet then tells whether every row's aim was met. Neither print nor allMet
 * changes the rows.
 */
#include "report_table.h"

#include <cstdio>

namespace report {

std::string formatNumber(double value, int decimals) {
    char text[64];
    // The precision comes from decimals, so formatNumber(2.345, 1) gives "2.3". snprintf cuts any
    // longer text to fit the 64-character buffer.
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void Table::print(const std::string& title) const {
    std::printf("\n%s\n\n", title.c_str());
    std::printf("| row | measured | figure | side by side | ratio | aim | met | what limits it |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (const Row& r : rows_)
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s |\n", r.id.c_str(), r.what.c_str(), r.measured.c_str(),
                    r.against.c_str(), r.ratio.c_str(), r.aim.c_str(), r.met ? "yes" : "NO", r.limit.c_str());
    std::fflush(stdout);
}

bool Table::allMet() const {
    for (const Row& r : rows_)
        if (!r.met)
            return false;
    // A table with no rows counts as all met.
    return true;
}

} // namespace report
