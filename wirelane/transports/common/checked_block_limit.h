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

// The polling limit of one block, counted from its construction.
class CheckedBlockDeadline {
  public:
    explicit CheckedBlockDeadline(uint32_t timeoutMs)
        : start_(GetTickCount()), limitMs_(checkedBlockPollingLimitMs(timeoutMs)) {}
    bool passed() const { return GetTickCount() - start_ >= limitMs_; }

  private:
    DWORD start_;
    uint64_t limitMs_;
};
