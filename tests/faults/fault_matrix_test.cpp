// The fault matrix: every transport against every printer fault, through the
// calls an application makes. One row is a transport and a fault; a new
// transport adds a line to kTransports, a new fault a line to kFaults.
//
// Each row opens the port, starts a checked block, writes half a receipt,
// injects the fault, writes the rest and ends the block; then asks for status,
// the on-line state and reads while the fault stands; then clears the fault,
// waits for the printer to come back and prints a receipt that must be
// confirmed, on the same handle where the transport can, on a new one where
// the link's device went away. The rules every row keeps:
//  - the block ends with the result the contract gives for that fault;
//  - a confirmed block is never one the printer did not finish (every line of
//    it is in printersim's transcript when the end returns);
//  - no call polls without bound: what the printer received during the end,
//    and the connections made, stay within what the polling limit allows;
//  - closing leaves no handle or socket behind (LSan checks memory under ASan).
// Wall-clock times are measured and printed against the documented bound, not
// asserted.
#include "printer_rig.h"

#include <winsim/testing.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <random>
#include <set>

namespace {

using printersim::Flag;
using Clock = std::chrono::steady_clock;

enum class Fault {
    LinkBreaks,   // disconnected or unplugged mid-job
    CoverOpens,   // mid-job
    PaperRunsOut, // mid-job
    NeverAnswers, // falls silent mid-job
    WrongResult,  // completion answers carry a result byte it must not give
    Garbage,      // sends bytes no printer would, mid-job
    PrintsSlowly, // the receipt takes seconds to print
    GoneAndBack,  // unplugged or switched off between jobs, then back
};

enum class Outcome { Confirmed, OffLine, Refused, NotStarted };

const char* outcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::Confirmed:
        return "confirmed";
    case Outcome::OffLine:
        return "off line";
    case Outcome::Refused:
        return "0";
    case Outcome::NotStarted:
        return "not started";
    }
    return "?";
}

struct FaultRow {
    Fault fault;
    bool endCommandAnswered;
    const char* name;
    // What the contract gives for the block the fault hits (a transport whose
    // begin fails when it cannot ask for status gives 0 for a printer that is gone).
    Outcome expected;
    // Where the outcome depends on when the library meets the fault: a
    // printer that sent garbage may be taken as not having confirmed.
    std::optional<Outcome> alsoAllowed = std::nullopt;
};

const FaultRow kFaults[] = {
    // A break found only after the end command went out loses that command
    // too; the printer then answers the end poll with result 0.
    {Fault::LinkBreaks, true, "link breaks mid-job", Outcome::OffLine, Outcome::Refused},
    {Fault::LinkBreaks, false, "link breaks mid-job, end polls only", Outcome::OffLine, Outcome::Refused},
    {Fault::CoverOpens, true, "cover opens mid-job", Outcome::OffLine},
    {Fault::PaperRunsOut, true, "paper runs out mid-job", Outcome::OffLine},
    {Fault::NeverAnswers, true, "never answers", Outcome::OffLine},
    {Fault::WrongResult, true, "wrong result byte", Outcome::Refused},
    {Fault::WrongResult, false, "wrong result byte, end polls only", Outcome::Refused},
    {Fault::Garbage, true, "garbage mid-job", Outcome::Confirmed, Outcome::OffLine},
    {Fault::Garbage, false, "garbage mid-job, end polls only", Outcome::Confirmed, Outcome::OffLine},
    {Fault::PrintsSlowly, true, "prints very slowly", Outcome::Confirmed},
    {Fault::PrintsSlowly, false, "prints very slowly, end polls only", Outcome::Confirmed},
    {Fault::GoneAndBack, true, "gone between jobs, comes back", Outcome::NotStarted},
};

constexpr int kJobLines = 20;
constexpr uint64_t kPollIntervalMs = 100;
constexpr uint64_t kPollingFloorMs = 30000;

uint64_t pollingLimitMs(uint32_t timeoutMs) { return std::max<uint64_t>(20ull * timeoutMs, kPollingFloorMs); }

// One row of the printed matrix.
struct MatrixLine {
    std::string transport;
    std::string fault;
    std::string outcome;
    std::string expected;
    std::string whileFaulted; // results of status, online, read
    long slowestMs = 0;       // the slowest call of the row
    long boundMs = 0;         // its documented bound
    bool recovered = false;
    bool recoveredOnRetry = false; // the first begin after the fault returned 0
    long leakedHandles = 0;
    long leakedSockets = 0;
};

std::vector<MatrixLine>& matrix() {
    static std::vector<MatrixLine> lines;
    return lines;
}

class MatrixPrinter : public testing::Environment {
  public:
    void TearDown() override {
        std::printf("\nfault matrix: %zu rows (transport x fault -> block outcome; calls while faulted: status "
                    "result/offline, online, read; the call that came nearest its documented bound, measured/bound; "
                    "recovery; leaks)\n",
                    matrix().size());
        std::printf("%-16s %-36s %-11s %-22s %-26s %14s %-5s %-9s %s\n", "transport", "fault", "outcome", "expected",
                    "while faulted", "nearest bound", "held", "recovered", "leaks (handles, sockets)");
        for (const MatrixLine& l : matrix()) {
            const std::string times = std::to_string(l.slowestMs) + "/" + std::to_string(l.boundMs) + " ms";
            std::printf("%-16s %-36s %-11s %-22s %-26s %14s %-5s %-9s %ld, %ld\n", l.transport.c_str(), l.fault.c_str(),
                        l.outcome.c_str(), l.expected.c_str(), l.whileFaulted.c_str(), times.c_str(),
                        l.slowestMs <= l.boundMs ? "yes" : "NO",
                        !l.recovered         ? "NO"
                        : l.recoveredOnRetry ? "2nd begin"
                                             : "yes",
                        l.leakedHandles, l.leakedSockets);
        }
        std::fflush(stdout);
    }
};

[[maybe_unused]] const testing::Environment* const kMatrixPrinter =
    testing::AddGlobalTestEnvironment(new MatrixPrinter);

struct MatrixCase {
    const TransportRow* transport;
    const FaultRow* fault;
};

std::vector<MatrixCase> allCases() {
    std::vector<MatrixCase> cases;
    for (const TransportRow& transport : kTransports)
        for (const FaultRow& fault : kFaults)
            cases.push_back({&transport, &fault});
    return cases;
}

std::string jobLine(int job, int line) { return "job " + std::to_string(job) + " line " + std::to_string(line); }

std::string jobText(int job, int from, int to) {
    std::string text;
    for (int i = from; i < to; ++i)
        text += jobLine(job, i) + "\n";
    return text;
}

class FaultMatrix : public testing::TestWithParam<MatrixCase> {
  protected:
    void SetUp() override {
        rig_ = GetParam().transport->make();
        rig_->model().setEndCommandAnswered(GetParam().fault->endCommandAnswered);
        handlesBefore_ = winsim::testing::openHandleCount();
        socketsBefore_ = winsim::testing::openSocketCount();
        line_.transport = GetParam().transport->name;
        line_.fault = GetParam().fault->name;
        line_.expected = outcomeName(GetParam().fault->expected);
    }
    void TearDown() override {
        if (port_ != nullptr)
            ClosePort(port_);
        line_.leakedHandles = static_cast<long>(winsim::testing::openHandleCount()) - static_cast<long>(handlesBefore_);
        line_.leakedSockets = static_cast<long>(winsim::testing::openSocketCount()) - static_cast<long>(socketsBefore_);
        EXPECT_EQ(line_.leakedHandles, 0);
        EXPECT_EQ(line_.leakedSockets, 0);
        matrix().push_back(line_);
        rig_.reset();
    }

    // Times a call and keeps the slowest against its documented bound.
    template <typename Call> auto timed(uint64_t boundMs, Call call) {
        const auto start = Clock::now();
        auto result = call();
        const long took =
            static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
        if (!timedAny_ || took - static_cast<long>(boundMs) > line_.slowestMs - line_.boundMs) {
            timedAny_ = true;
            line_.slowestMs = took;
            line_.boundMs = static_cast<long>(boundMs);
        }
        return result;
    }

    uint64_t statusBoundMs() const { return uint64_t{rig_->waitsPerStatus()} * rig_->timeoutMs(); }
    // The polling limit, then one more pass: its waits and the two poll pauses.
    uint64_t blockBoundMs() const {
        return pollingLimitMs(rig_->timeoutMs()) + statusBoundMs() + 2 * rig_->timeoutMs() + 3 * kPollIntervalMs;
    }

    // Writes as the docs' loop does; false when a call failed or nothing went.
    bool writeText(const std::string& text) {
        uint32_t sent = 0, idle = 0;
        while (sent < text.size() && idle < 20) {
            uint32_t written = 0;
            const int ok = timed(2ull * rig_->timeoutMs(), [&] {
                return WritePort(port_, text.data() + sent, static_cast<uint32_t>(text.size() - sent), &written);
            });
            if (!ok)
                return false;
            sent += written;
            idle = written ? 0 : idle + 1;
        }
        return sent == text.size();
    }

    Outcome begin() {
        ParsedStatusV2 status{};
        const int result = timed(blockBoundMs(), [&] { return BeginCheckedBlockEx(port_, &status, 2); });
        if (result != 1)
            return Outcome::Refused;
        return status.offline ? Outcome::NotStarted : Outcome::Confirmed;
    }

    // Ends the block, and checks it polled within the limit: what the printer
    // received during the end and the connections made fit the passes the
    // polling limit allows.
    Outcome end() {
        const uint64_t bytesBefore = rig_->model().bytesReceived();
        const std::size_t connectionsBefore = rig_->connectionsMade();
        ParsedStatusV2 status{};
        const int result = timed(blockBoundMs(), [&] { return EndCheckedBlockEx(port_, &status, 2); });
        const uint64_t passes = pollingLimitMs(rig_->timeoutMs()) / kPollIntervalMs + 2;
        // A pass sends at most the end poll, a begin command and a status request.
        EXPECT_LE(rig_->model().bytesReceived() - bytesBefore, passes * 32) << "the end polled past its limit";
        EXPECT_LE(rig_->connectionsMade() - connectionsBefore, passes) << "the end reconnected past its limit";
        if (result != 1)
            return Outcome::Refused;
        return status.offline ? Outcome::OffLine : Outcome::Confirmed;
    }

    // The calls an application makes while the fault stands. A status that
    // succeeds never says on line while the printer is off line.
    void callWhileFaulted(bool printerOffLine) {
        ParsedStatusV2 status{};
        const int statusResult = timed(statusBoundMs(), [&] { return GetParsedStatusEx(port_, &status, 2); });
        uint32_t online = 2;
        const int onlineResult = timed(statusBoundMs(), [&] { return GetOnlineStatus(port_, &online); });
        uint8_t buffer[64];
        uint32_t got = 0;
        const int readResult =
            timed(2ull * rig_->timeoutMs(), [&] { return ReadPort(port_, buffer, sizeof buffer, &got); });
        if (printerOffLine && statusResult == 1) {
            EXPECT_EQ(status.offline, 1u) << "a status call reported an off-line printer on line";
        }
        line_.whileFaulted = "st " + std::to_string(statusResult) +
                             (statusResult ? "/" + std::to_string(status.offline) : "") + ", on " +
                             std::to_string(onlineResult) + (onlineResult ? "/" + std::to_string(online) : "") +
                             ", rd " + std::to_string(readResult) + "/" + std::to_string(got);
    }

    bool allPrinted(int job, const std::vector<std::string>& printed) const {
        for (int i = 0; i < kJobLines; ++i)
            if (std::find(printed.begin(), printed.end(), jobLine(job, i)) == printed.end())
                return false;
        return true;
    }

    void inject(Fault fault) {
        printersim::PrinterModel& model = rig_->model();
        switch (fault) {
        case Fault::LinkBreaks:
            rig_->breakLink();
            break;
        case Fault::CoverOpens:
            model.setFlag(Flag::CoverOpen, true);
            break;
        case Fault::PaperRunsOut:
            model.setFlag(Flag::PaperEnd, true);
            break;
        case Fault::NeverAnswers:
            model.setMuted(true);
            break;
        case Fault::WrongResult:
            model.setResultOverride(uint8_t{5});
            break;
        case Fault::Garbage: {
            std::mt19937 random(12);
            Bytes garbage(64);
            for (uint8_t& b : garbage)
                b = static_cast<uint8_t>(random());
            model.injectGarbage(garbage);
            break;
        }
        case Fault::PrintsSlowly:
            model.setLineTime(std::chrono::milliseconds(60));
            break;
        case Fault::GoneAndBack:
            rig_->pullPlug();
            break;
        }
    }

    void clear(Fault fault) {
        printersim::PrinterModel& model = rig_->model();
        model.setFlag(Flag::CoverOpen, false);
        model.setFlag(Flag::PaperEnd, false);
        model.setMuted(false);
        model.setResultOverride(std::nullopt);
        model.setLineTime(std::chrono::milliseconds(1));
        if (fault == Fault::LinkBreaks || fault == Fault::GoneAndBack)
            rig_->restore();
    }

    std::unique_ptr<PrinterRig> rig_;
    WirelanePort port_ = nullptr;
    MatrixLine line_;
    bool timedAny_ = false;
    size_t handlesBefore_ = 0;
    size_t socketsBefore_ = 0;
};

TEST_P(FaultMatrix, CallsEndWithTheContractsResultAndThePortRecovers) {
    const FaultRow& row = *GetParam().fault;
    port_ = rig_->open();
    ASSERT_NE(port_, nullptr) << "open failed with " << GetLastError();

    Outcome outcome;
    std::vector<std::string> printedAtEnd;
    const bool printerOffLine = row.fault == Fault::CoverOpens || row.fault == Fault::PaperRunsOut;
    if (row.fault == Fault::GoneAndBack) {
        // A receipt printed, then the printer goes; the next job cannot start.
        ASSERT_EQ(begin(), Outcome::Confirmed);
        ASSERT_TRUE(writeText(jobText(0, 0, kJobLines)));
        ASSERT_EQ(end(), Outcome::Confirmed);
        inject(row.fault);
        outcome = begin();
        if (outcome == Outcome::Confirmed) {
            // A begin cannot see a printer that is gone; then the end must not confirm.
            writeText(jobText(1, 0, kJobLines));
            outcome = end();
        }
        printedAtEnd = printedLines(rig_->model());
        callWhileFaulted(false);
    } else {
        ASSERT_EQ(begin(), Outcome::Confirmed);
        ASSERT_TRUE(writeText(jobText(1, 0, kJobLines / 2)));
        inject(row.fault);
        // The rest of the receipt; a write that fails leaves it short, as a
        // cable pulled would, and the end must then not confirm.
        writeText(jobText(1, kJobLines / 2, kJobLines));
        outcome = end();
        printedAtEnd = printedLines(rig_->model());
        callWhileFaulted(printerOffLine);
    }
    Outcome expected =
        row.fault == Fault::GoneAndBack && rig_->beginFailsUnreachable() ? Outcome::Refused : row.expected;
    // A printer counting ETBs confirms the block whatever result byte it
    // would put in completion answers no one asks for.
    if (row.fault == Fault::WrongResult && !rig_->confirmsByCompletionAnswers())
        expected = Outcome::Confirmed;
    line_.outcome = outcomeName(outcome);
    line_.expected = outcomeName(expected);
    if (row.alsoAllowed)
        line_.expected += std::string(" or ") + outcomeName(*row.alsoAllowed);
    EXPECT_TRUE(outcome == expected || (row.alsoAllowed && outcome == *row.alsoAllowed))
        << "the block ended " << line_.outcome << ", the contract gives " << line_.expected;
    if (outcome == Outcome::Confirmed) {
        EXPECT_TRUE(allPrinted(1, printedAtEnd)) << "a block was confirmed that the printer had not finished";
    }

    // The printer comes back; what it still held of the faulted job prints.
    clear(row.fault);
    rig_->model().waitIdle(10s);
    if (!rig_->handleOutlivesLoss() && (row.fault == Fault::LinkBreaks || row.fault == Fault::GoneAndBack)) {
        EXPECT_EQ(ClosePort(port_), 1);
        port_ = rig_->open();
        ASSERT_NE(port_, nullptr) << "reopen failed with " << GetLastError();
    }
    // The printer's answer to the faulted block's end, sent once it printed the
    // rest, may still wait on an in-band connection; the status call of the
    // next begin takes it for a broken status block, fails and reconnects. An
    // application tries again, and so does this one, once.
    Outcome again = begin();
    if (again == Outcome::Refused) {
        line_.recoveredOnRetry = true;
        again = begin();
    }
    if (again == Outcome::Confirmed && writeText(jobText(2, 0, kJobLines)))
        again = end();
    line_.recovered = again == Outcome::Confirmed && allPrinted(2, printedLines(rig_->model()));
    EXPECT_TRUE(line_.recovered) << "after the printer came back: " << outcomeName(again);

    EXPECT_EQ(ClosePort(port_), 1);
    port_ = nullptr;
}

std::string caseName(const testing::TestParamInfo<MatrixCase>& info) {
    std::string name = std::string(info.param.transport->name) + "_" + info.param.fault->name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultMatrix, testing::ValuesIn(allCases()), caseName);

} // namespace
