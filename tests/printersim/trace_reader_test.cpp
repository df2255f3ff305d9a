// The trace reader takes a whole trace apart call by call, and names the line
// of a trace that was cut short, edited, thinned out or written by another
// version.
#include "printersim/trace_reader.h"

#include "trace_line_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

using printersim::readTrace;
using printersim::TraceError;

// Eight lines make six calls: the "<<" line holds the bytes that the ReadPort call above it read,
// and is not a call of its own.
const std::vector<std::string> kLines = {
    "trace version 1, Wirelane 0.1.0, written bytes left out",
    "call OpenPortW \"TCP:127.0.0.9\" settings \"9101\" timeout 3000 -> opened",
    "call BeginCheckedBlock version 2 -> 1 (last error 0): offline 0, cover open 0, paper empty 0, near end 0/0, "
    "etb 0, raw 1B 1D 03 00 00 00 00 00",
    "call WritePort 20 bytes -> 1 (last error 0), 20 written, bytes left out",
    "call ReadPort 8 wanted -> 1 (last error 0), 1 read",
    "<< 12                                               .",
    "call EndCheckedBlock version 2 -> 0 (last error 10054): offline 1, cover open 1, paper empty 0, near end "
    "0/0, etb 0, raw none",
    "call ClosePort -> 1",
};

// The trace as the plug-in writes it, each line timed and checked.
std::string traceOf(const std::vector<std::string>& lines) {
    std::string trace;
    // Each line's check is chained from the check of the line before it. A "trace version " line
    // starts the chain again from kTraceCheckStart. So a line's check covers every line back to
    // its version line, and taking one line out breaks the check of the line that moves into its
    // place.
    uint32_t check = kTraceCheckStart;
    for (const std::string& line : lines) {
        // The check is taken over the timed text, timestamp included, and the suffix goes after
        // it.
        const std::string text = "2026-12-16 10:00:27.922 " + line;
        check = line.compare(0, 14, "trace version ") == 0 ? traceLineCheck(kTraceCheckStart, text)
                                                           : traceLineCheck(check, text);
        trace += text + traceCheckSuffix(check) + "\n";
    }
    return trace;
}

std::vector<printersim::TracedPort> read(const std::string& text) {
    std::istringstream in(text);
    return readTrace(in);
}

TEST(TraceReader, ReadsEachCallWithItsResultLastErrorAndBytes) {
    const auto ports = read(traceOf(kLines) + traceOf({kLines[0], kLines[1], kLines[7]}));
    ASSERT_EQ(ports.size(), 2u);
    const printersim::TracedPort& port = ports[0];
    EXPECT_EQ(port.libraryVersion, "0.1.0");
    EXPECT_TRUE(port.writtenLeftOut);
    ASSERT_EQ(port.calls.size(), 6u);
    EXPECT_TRUE(port.calls[0].opened);
    EXPECT_EQ(port.calls[1].name, "BeginCheckedBlock");
    EXPECT_EQ(port.calls[1].raw, (std::vector<uint8_t>{0x1B, 0x1D, 0x03, 0, 0, 0, 0, 0}));
    EXPECT_EQ(port.calls[3].read, std::vector<uint8_t>{0x12});
    EXPECT_EQ(port.calls[4].line, 7u);
    EXPECT_EQ(port.calls[4].result, 0);
    EXPECT_EQ(port.calls[4].lastError, 10054u);
    // "raw none" in the trace gives an empty raw field, not a missing call.
    EXPECT_TRUE(port.calls[4].raw.empty());
    EXPECT_EQ(ports[1].versionLine, 9u);
}

// One way to spoil a good trace: damage turns the whole trace into the spoiled one, line is the
// line the error must name, and reason is text that what() must contain.
struct Damage {
    const char* name;
    std::function<std::string(std::string)> damage;
    std::size_t line;
    const char* reason;
};

// The trace with its line `number` changed by `change`, or taken out without one.
std::string withLine(const std::string& trace, std::size_t number, const std::function<void(std::string&)>& change) {
    std::istringstream in(trace);
    std::string out;
    std::size_t at = 0;
    for (std::string line; std::getline(in, line);) {
        // Lines are counted from 1. With no change the line is dropped, so every later line moves
        // up by one.
        if (++at == number) {
            if (!change)
                continue;
            change(line);
        }
        out += line + "\n";
    }
    return out;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // Only the first occurrence of from is replaced.
    return text.replace(text.find(from), from.size(), to);
}

TEST(TraceReader, NamesTheLineOfADamagedTrace) {
    const std::string whole = traceOf(kLines);
    const std::vector<Damage> cases = {
        {"a result edited",
         [](std::string t) { return replaced(t, "-> 0 (last error 10054)", "-> 1 (last error 10054)"); }, 7,
         "the check value does not match"},
        {"a line taken out", [](std::string t) { return withLine(t, 4, nullptr); }, 4,
         "the check value does not match"},
        {"torn at the end", [](std::string t) { return t.substr(0, t.size() - 20); }, 8, "cut short"},
        {"a line torn inside", [](std::string t) { return withLine(t, 4, [](std::string& l) { l.resize(40); }); }, 4,
         "no check value at its end"},
        {"another version",
         [](std::string) {
             return traceOf({"trace version 2, Wirelane 9.0.0", kLines[1]});
         },
         1, "a trace of version 2; this printersim reads version 1"},
        {"no version line", [](std::string t) { return t.substr(t.find('\n') + 1); }, 1, "no version line"},
        {"empty", [](std::string) { return std::string(); }, 1, "the trace is empty"},
    };
    // Every case must throw TraceError. Reading without complaint counts as a failure of that
    // case.
    for (const Damage& c : cases) {
        try {
            read(c.damage(whole));
            ADD_FAILURE() << c.name << ": read without complaint";
        } catch (const TraceError& e) {
            EXPECT_EQ(e.line(), c.line) << c.name << ": " << e.what();
            // The reason only has to appear somewhere in the message, not make up all of it.
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

} // namespace
