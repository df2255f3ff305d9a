// The run-time commands of printersim (standard input and control socket).
#pragma once

#include <string>
#include <vector>

#include "sim_printer.h"

namespace printersim {

struct CommandResult {
    bool ok = true;
    std::string error;              // when !ok
    std::vector<std::string> lines; // data lines, before the final "ok"
    bool quit = false;
};

class ControlCommands {
  public:
    explicit ControlCommands(std::vector<SimPrinter>& printers) : printers_(printers) {}
    CommandResult execute(const std::string& line);

  private:
    std::vector<SimPrinter>& printers_;
};

extern const char* const kCommandHelp;

} // namespace printersim
