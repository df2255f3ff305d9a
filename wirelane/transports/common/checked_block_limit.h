// How often and how long a checked block polls a printer that is reachable
// but never answers: every 100 ms, for twenty times the handle's time-out and
// never less than 30 s, so a long receipt on a slow printer still completes.
// After that the block ends as for an unreachable printer (offline = 1,
// result 1).
#pragma once

#include <windows.h>

#include <cstdint>

constexpr DWORD kCheckedBlockPollIntervalMs = 100;

constexpr uint64_t kCheckedBlockPollingFloorMs = 30000;
constexpr uint64_t kCheckedBlockPollingTimeouts = 20;

inline uint64_t checkedBlockPollingLimitMs(uint32_t timeoutMs) {
    const uint64_t derived = kCheckedBlockPollingTimeouts * timeoutMs;
    return derived > kCheckedBlockPollingFloorMs ? derived : kCheckedBlockPollingFloorMs;
}

// The polling limit of one block, counted from its construction. The time
// is summed in 64 bits from tick differences, so a limit past the tick
// counter's range (any time-out from about 59.6 h on, INFINITE included)
// still passes.
class CheckedBlockDeadline {
  public:
    explicit CheckedBlockDeadline(uint32_t timeoutMs, DWORD now = GetTickCount())
        : last_(now), limitMs_(checkedBlockPollingLimitMs(timeoutMs)) {}
    bool passed(DWORD now = GetTickCount()) {
        elapsedMs_ += static_cast<DWORD>(now - last_);
        last_ = now;
        return elapsedMs_ >= limitMs_;
    }

  private:
    DWORD last_;
    uint64_t elapsedMs_ = 0;
    uint64_t limitMs_;
};
