// How often and how long a checked block polls a printer that is reachable
// but has not answered yet: every 100 ms, for twenty times the handle's
// time-out and never less than 30 s, plus the time the printer may still be
// printing what the caller wrote ahead of the poll, counted at 4 ms a byte
// (250 bytes a second, about five full 48-column lines: slower than the
// printers this library drives print). A long job that is still printing is
// waited for; a printer that never answers still ends at that limit, and the
// block ends as for an unreachable printer (offline = 1, result 1).
#pragma once

#include <windows.h>

#include <cstdint>

constexpr DWORD kCheckedBlockPollIntervalMs = 100;

constexpr uint64_t kCheckedBlockPollingFloorMs = 30000;
constexpr uint64_t kCheckedBlockPollingTimeouts = 20;
constexpr uint64_t kCheckedBlockMsPerByteAhead = 4;

// bytesAhead: what the caller wrote on the handle since the last begin (the
// write preamble included), which the printer works through before it can
// answer the block's poll.
inline uint64_t checkedBlockPollingLimitMs(uint32_t timeoutMs, uint64_t bytesAhead) {
    const uint64_t derived = kCheckedBlockPollingTimeouts * timeoutMs;
    const uint64_t base = derived > kCheckedBlockPollingFloorMs ? derived : kCheckedBlockPollingFloorMs;
    if (bytesAhead > (UINT64_MAX - base) / kCheckedBlockMsPerByteAhead)
        return UINT64_MAX;
    return base + bytesAhead * kCheckedBlockMsPerByteAhead;
}

// The polling limit of one block, counted from its construction. The time
// is summed in 64 bits from tick differences, so a limit past the tick
// counter's range (any time-out from about 59.6 h on, INFINITE included)
// still passes.
class CheckedBlockDeadline {
  public:
    CheckedBlockDeadline(uint32_t timeoutMs, uint64_t bytesAhead, DWORD now = GetTickCount())
        : last_(now), limitMs_(checkedBlockPollingLimitMs(timeoutMs, bytesAhead)) {}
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
