// The steps of a status query and a checked block as a scripted printer
// expects them from the host, and the table-driven case both the serial and
// the parallel exchange tests run: a call, the exchange, the outcome.
#pragma once

#include "completion_bytes.h"
#include "sim_support.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace exchange_steps {

using exchange::Bytes;
using exchange::Fault;
using exchange::Step;

// Real-time status replies: printer status (bit 3: off line), off-line cause
// (bit 2: cover open), error status (bit 5: unrecoverable), paper sensor
// (bits 5 and 6: paper end).
constexpr uint8_t kOnLine = 0x12;
constexpr uint8_t kOffLine = 0x1A;
constexpr uint8_t kCoverClosed = 0x12;
constexpr uint8_t kCoverOpen = 0x16;
constexpr uint8_t kNoError = 0x12;
constexpr uint8_t kUnrecoverable = 0x32;
constexpr uint8_t kPaperPresent = 0x12;
constexpr uint8_t kPaperEnd = 0x72;

inline const Bytes kNoAnswer;

inline Step firstBegin() { return {"first begin command", completion::kFirstBegin, kNoAnswer, Fault::None}; }
inline Step ask(uint8_t n, Bytes reply) {
    return {"DLE EOT " + std::to_string(n), {0x10, 0x04, n}, std::move(reply), Fault::None};
}
inline Step secondBegin(Fault fault = Fault::None) {
    return {"second begin command", completion::kSecondBegin, kNoAnswer, fault};
}
inline Step beginPoll(Bytes reply, Fault fault = Fault::None) {
    return {"begin poll", completion::kBeginPoll, std::move(reply), fault};
}
inline Step finalCommand() { return {"final command", completion::kFinalCommand, kNoAnswer, Fault::None}; }
inline Step endCommand(Bytes reply, Fault fault = Fault::None) {
    return {"end command", completion::kEndCommand, std::move(reply), fault};
}
inline Step endPoll(Bytes reply) { return {"end poll", completion::kEndPoll, std::move(reply), Fault::None}; }

inline std::vector<Step> steps(std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

enum class Call { Status, Begin, End };

struct Outcome {
    int result;
    // The record when the call succeeded.
    uint32_t offline = 0, coverOpen = 0, paperEmpty = 0, etbCounter = 0;
};

struct ExchangeCase {
    const char* name;
    Call call;
    std::vector<Step> steps;
    Outcome expected;
    Bytes waiting = {}; // sent by the printer before the call
};

inline void PrintTo(const ExchangeCase& c, std::ostream* out) { *out << c.name; }

inline const Outcome kFailed{0};
inline const Outcome kOnLineOutcome{1};
inline const Outcome kOffLineOutcome{1, 1};

inline int run(Call call, WirelanePort port, StatusRecord& status) {
    switch (call) {
    case Call::Status:
        return GetParsedStatusEx(port, &status.v2, 2);
    case Call::Begin:
        return BeginCheckedBlockEx(port, &status.v2, 2);
    case Call::End:
        return EndCheckedBlockEx(port, &status.v2, 2);
    }
    return -1;
}

// Runs the case's call; once it has returned, every byte it sent has reached
// the far end, which followed the script to its last step.
inline void expectExchange(const ExchangeCase& c, WirelanePort port, const exchange::ExchangeScript& script) {
    StatusRecord status(0);
    const int result = run(c.call, port, status);
    EXPECT_TRUE(script.followed()) << script.report();
    EXPECT_EQ(result, c.expected.result);
    if (result == 1 && c.expected.result == 1) {
        EXPECT_EQ(status.v2.offline, c.expected.offline);
        EXPECT_EQ(status.v2.coverOpen, c.expected.coverOpen);
        EXPECT_EQ(status.v2.receiptPaperEmpty, c.expected.paperEmpty);
        EXPECT_EQ(status.v2.etbCounter, c.expected.etbCounter);
    }
}

inline std::string caseName(const testing::TestParamInfo<ExchangeCase>& info) { return info.param.name; }

} // namespace exchange_steps
