// Small helpers for driving a PrinterModel in tests.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "printersim/printer_model.h"

namespace printersim::test {

using namespace std::chrono_literals;

// Each value is narrowed to one byte, so the int parameters tests pass in (such as a request
// number) land as their low eight bits.
inline Bytes bytes(std::initializer_list<int> values) {
    Bytes b;
    for (int v : values)
        b.push_back(static_cast<std::uint8_t>(v));
    return b;
}

// Copies the characters only; no terminating NUL is added.
inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The left operand is taken by value and extended, so neither argument changes and kFinal +
// text("x") yields a new buffer.
inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline std::string hex(const Bytes& b) {
    std::string s;
    char buf[4];
    for (auto v : b) {
        std::snprintf(buf, sizeof buf, "%02X ", v);
        s += buf;
    }
    // An empty buffer shows as "(none)" so empty expectations still print something readable;
    // otherwise the trailing space is dropped, e.g. {0x0D, 0x0A} gives "0D 0A".
    return s.empty() ? "(none)" : s.substr(0, s.size() - 1);
}

// Collects replies until `n` bytes came or `timeout` passed.
inline Bytes waitBytes(PrinterModel& m, std::size_t n, std::chrono::milliseconds timeout = 5s) {
    Bytes got;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Replies are appended a whole batch at a time, so the result can exceed n; it falls short
    // only when the deadline passes.
    while (got.size() < n) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        const Bytes more = m.waitReplies(left);
        got.insert(got.end(), more.begin(), more.end());
    }
    return got;
}

// Polls `condition` until it holds or `timeout` passed.
template <typename Condition> bool waitUntil(Condition condition, std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is checked before the deadline, so one that holds on the last poll still
    // counts; polling repeats every millisecond.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline std::vector<std::string> printedLines(const PrinterModel& m) {
    std::vector<std::string> lines;
    // Only Line items are kept; feeds, cuts and graphics are dropped.
    for (const auto& item : m.transcript()) {
        if (item.kind == PrintedItem::Kind::Line)
            lines.push_back(item.text);
    }
    return lines;
}

// Commands of the completion protocol.
inline const Bytes kFirstBegin = bytes({0x1B, 0x1D, 0x03, 0x04, 0x00, 0x00});
inline const Bytes kSecondBegin = bytes({0x1B, 0x1D, 0x03, 0x02, 0x00, 0x00});
inline const Bytes kBeginPoll = bytes({0x1B, 0x1D, 0x03, 0x00, 0x00, 0x00});
inline const Bytes kEndCommand = bytes({0x1B, 0x1D, 0x03, 0x01, 0x01, 0x01});
inline const Bytes kEndPoll = bytes({0x1B, 0x1D, 0x03, 0x00, 0x01, 0x01});
inline const Bytes kFinal = bytes({0x1B, 0x1D, 0x03, 0x03, 0x00, 0x00});

// Each answer is the matching command's six bytes followed by r and a zero byte: beginAnswer
// extends kBeginPoll, endAnswer kEndPoll and endCommandAnswer kEndCommand.
inline Bytes beginAnswer(int r) { return bytes({0x1B, 0x1D, 0x03, 0x00, 0x00, 0x00, r, 0x00}); }
inline Bytes endAnswer(int r) { return bytes({0x1B, 0x1D, 0x03, 0x00, 0x01, 0x01, r, 0x00}); }
// The answer to the end command itself.
inline Bytes endCommandAnswer(int r) { return bytes({0x1B, 0x1D, 0x03, 0x01, 0x01, 0x01, r, 0x00}); }

} // namespace printersim::test
