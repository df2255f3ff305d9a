#include "serial_timeouts.h"

namespace winsim {

ReadPlan planRead(const COMMTIMEOUTS& t, DWORD wanted) {
    ReadPlan plan;
    if (t.ReadIntervalTimeout == MAXDWORD) {
        if (t.ReadTotalTimeoutMultiplier == 0 && t.ReadTotalTimeoutConstant == 0) {
            plan.returnAtOnce = true;
        } else if (t.ReadTotalTimeoutConstant != MAXDWORD) {
            // Returns with the first bytes, or empty once the total ran out. A
            // MAXDWORD multiplier makes the total the constant alone.
            plan.returnOnFirstBytes = true;
            plan.hasTotal = true;
            const std::uint64_t multiplier =
                t.ReadTotalTimeoutMultiplier == MAXDWORD ? 0 : t.ReadTotalTimeoutMultiplier;
            plan.totalMs = multiplier * wanted + t.ReadTotalTimeoutConstant;
        }
        // A MAXDWORD constant with a finite multiplier sets no time-out at all.
        return plan;
    }
    if (t.ReadTotalTimeoutMultiplier != 0 || t.ReadTotalTimeoutConstant != 0) {
        plan.hasTotal = true;
        plan.totalMs = static_cast<std::uint64_t>(t.ReadTotalTimeoutMultiplier) * wanted + t.ReadTotalTimeoutConstant;
    }
    if (t.ReadIntervalTimeout != 0) {
        plan.hasInterval = true;
        plan.intervalMs = t.ReadIntervalTimeout;
    }
    return plan;
}

bool writeTimeLimit(const COMMTIMEOUTS& t, DWORD size, std::uint64_t& totalMs) {
    if (t.WriteTotalTimeoutMultiplier == 0 && t.WriteTotalTimeoutConstant == 0)
        return false;
    totalMs = static_cast<std::uint64_t>(t.WriteTotalTimeoutMultiplier) * size + t.WriteTotalTimeoutConstant;
    return true;
}

bool validTimeouts(const COMMTIMEOUTS& t) {
    return !(t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == MAXDWORD &&
             t.ReadTotalTimeoutConstant == MAXDWORD);
}

} // namespace winsim
