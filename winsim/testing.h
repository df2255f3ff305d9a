// The test side's control panel of the simulated machine. Product code never
// includes this header.
#pragma once

#include <cstddef>
#include <string>

namespace winsim::testing {

// Handles open in this process (kernel objects of every kind).
std::size_t openHandleCount();

// Sockets open in this process (ws2_32).
std::size_t openSocketCount();

// Print queues: a queue name and the port it prints to.
void addPrintQueue(const std::u16string& name, const std::u16string& portName);

// The ANSI code page (GetACP, CP_ACP), 1252 at start. 932 makes
// IsDBCSLeadByte report the Shift-JIS lead bytes; conversions through CP_ACP
// then fail, as winsim converts only 1252 and UTF-8.
void setAnsiCodePage(unsigned codePage);

// Back to a machine without queues or devices.
void resetMachine();

} // namespace winsim::testing
