// One sentence a technician can act on for a failed call: what is wrong in
// the user's terms and what to try next, from what the command knows (the
// port name's kind, the settings, the time-out, the call and its last error).
// The library's last errors stay as they are; this is where they become words.
#pragma once

#include "port_kind.h"

#include <windows.h>

#include <cstdint>
#include <string>

struct HintFacts {
    PortFacts port;
    std::string settings;
    uint32_t timeoutMs = 0;
    std::string call;
    DWORD lastError = 0;
    std::string library;      // external ports: the library registered for the prefix; empty when none
    bool silent = false;      // the printer answered no status request either
    std::string holder;       // who holds the port, as the record beside its lock names it; empty when unknown
    bool holderStale = false; // that holder has ended without giving the port back
};

std::string hintFor(const HintFacts& facts);
