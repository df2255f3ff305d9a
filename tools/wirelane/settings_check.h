// What a settings string means for a kind of port, in words, and what is
// wrong with it where the command can tell before the library is asked.
#pragma once

#include "port_kind.h"

#include <string>

// Why the library will refuse `settings` for a serial port (which field, and
// what it takes), as a sentence; empty when they fit.
std::string serialSettingsProblem(const std::string& settings);

// The settings as the port will use them ("9600 baud, no parity, ...").
std::string describeSettings(const PortFacts& port, const std::string& settings);

// An example settings string for the kind of port; empty where none is needed.
const char* exampleSettings(PortKind kind);
