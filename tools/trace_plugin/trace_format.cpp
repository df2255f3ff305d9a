/*
 * Turns the raw pieces of a trace into text: the local time, wide strings escaped to ASCII, byte
 * runs as hex rows, and a one-line status summary. Each function only returns strings; the callers
 * add the prefixes and write the lines.
 */
#include "trace_format.h"

#include <cstdio>

std::string traceTimestamp() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[48]; // room for any WORD values
    // Every field is zero-padded to at least its width. A larger value widens the text instead of
    // being cut off, which is why the buffer leaves room to spare.
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond, now.wMilliseconds);
    return text;
}

std::string traceText(LPCWSTR text) {
    std::string out;
    for (; *text != 0; ++text) {
        const unsigned c = static_cast<unsigned>(*text) & 0xFFFFu;
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
            out += escaped;
        }
    }
    return out;
}

std::vector<std::string> traceBytes(const char* tag, const void* bytes, uint32_t count) {
    constexpr uint32_t kPerLine = 16;
    const auto* data = static_cast<const uint8_t*>(bytes);
    std::vector<std::string> lines;
    // Count 0 gives no lines. Count 20 gives two lines: the second has 4 bytes and 12 three-space
    // gaps, so its printable column lines up with the full line above.
    for (uint32_t at = 0; at < count; at += kPerLine) {
        std::string hex = tag;
        std::string printable;
        for (uint32_t i = at; i < at + kPerLine; ++i) {
            if (i < count) {
                char digits[4];
                std::snprintf(digits, sizeof digits, " %02X", data[i]);
                hex += digits;
                printable += data[i] >= 0x20 && data[i] < 0x7F ? static_cast<char>(data[i]) : '.';
            } else {
                hex += "   ";
            }
        }
        lines.push_back(hex + "  " + printable);
    }
    return lines;
}

std::string traceStatus(const ParsedStatusV2& status) {
    char text[200];
    std::snprintf(text, sizeof text, "offline %u, cover open %u, paper empty %u, near end %u/%u, etb %u, raw",
                  static_cast<unsigned>(status.offline), static_cast<unsigned>(status.coverOpen),
                  static_cast<unsigned>(status.receiptPaperEmpty),
                  static_cast<unsigned>(status.receiptPaperNearEmptyInner),
                  static_cast<unsigned>(status.receiptPaperNearEmptyOuter), static_cast<unsigned>(status.etbCounter));
    std::string out = text;
    // The length is clamped to the raw array, so a rawLength larger than the array prints only the
    // bytes the record holds.
    const uint32_t length = status.rawLength < sizeof status.raw ? status.rawLength : sizeof status.raw;
    for (uint32_t i = 0; i < length; ++i) {
        char digits[4];
        std::snprintf(digits, sizeof digits, " %02X", status.raw[i]);
        out += digits;
    }
    if (length == 0)
        out += " none";
    return out;
}
