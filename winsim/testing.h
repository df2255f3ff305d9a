// The test side's control panel of the simulated machine. Product code never
// includes this header.
#pragma once

#include <cstddef>
#include <string>

namespace winsim::testing {

// Handles open in this process (kernel objects of every kind).
std::size_t openHandleCount();

// Print queues: a queue name and the port it prints to.
void addPrintQueue(const std::u16string& name, const std::u16string& portName);

// Back to a machine without queues or devices.
void resetMachine();

} // namespace winsim::testing
