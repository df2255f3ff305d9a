// The check value that ends every trace line: a CRC-32 chained from the line
// before it, so a reader names the first line that was edited, torn or taken
// out. Each open starts a new chain with its version line. Shared with the
// reader of traces (printersim's replay).
#pragma once

#include <cstdint>
#include <string>

// The trace format's version, on the line that starts each port's trace.
constexpr unsigned kTraceFormatVersion = 1;

// Starts each port's chain.
constexpr uint32_t kTraceCheckStart = 0;

// The check of `text` (the line without its check) chained from `previous`.
inline uint32_t traceLineCheck(uint32_t previous, const std::string& text) {
    uint32_t crc = ~previous;
    for (const char c : text) {
        crc ^= static_cast<uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// " #1a2b3c4d": how the check stands at the end of its line.
inline std::string traceCheckSuffix(uint32_t check) {
    static const char kDigits[] = "0123456789abcdef";
    std::string suffix = " #";
    for (int shift = 28; shift >= 0; shift -= 4)
        suffix += kDigits[(check >> shift) & 0xFu];
    return suffix;
}
