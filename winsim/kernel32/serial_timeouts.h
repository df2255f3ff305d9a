// How a COM port's time-outs shape one ReadFile or WriteFile.
#pragma once

#include <windows.h>

#include <cstdint>

namespace winsim {

struct ReadPlan {
    bool returnAtOnce = false;       // with whatever is in the input queue, even nothing
    bool returnOnFirstBytes = false; // as soon as at least one byte was read
    bool hasTotal = false;
    std::uint64_t totalMs = 0; // from the start of the read
    bool hasInterval = false;
    std::uint64_t intervalMs = 0; // between two bytes, once the first has come
};

ReadPlan planRead(const COMMTIMEOUTS& timeouts, DWORD wanted);

// False when the write has no time limit.
bool writeTimeLimit(const COMMTIMEOUTS& timeouts, DWORD size, std::uint64_t& totalMs);

// Read time-outs the system refuses.
bool validTimeouts(const COMMTIMEOUTS& timeouts);

} // namespace winsim
