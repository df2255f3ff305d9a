// The simulated spooler's queues.
#pragma once

#include <string>

namespace winsim {
void addPrintQueue(const std::u16string& name, const std::u16string& portName);
void removeAllPrintQueues();
} // namespace winsim
