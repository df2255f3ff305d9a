// The report's one table: each row a measured figure beside what it is
// compared with, their ratio, the aim and whether it was met.
#pragma once

#include <string>
#include <vector>

namespace report {

struct Row {
    std::string id;       // P1 ... P4
    std::string what;     // the figure measured
    std::string measured; // with its unit
    std::string against;  // the side-by-side figure, with its unit
    std::string ratio;    // measured relative to `against`, or a count
    std::string aim;
    bool met = false;
    std::string limit; // what bounds the figure
};

class Table {
  public:
    void add(Row row) { rows_.push_back(std::move(row)); }
    // Markdown, so the table can be pasted as it is.
    void print(const std::string& title) const;
    bool allMet() const;

  private:
    std::vector<Row> rows_;
};

std::string formatNumber(double value, int decimals);

} // namespace report
