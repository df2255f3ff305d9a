// One row of the fault matrix as an application lives it, for the native
// matrix and its rows under Wine alike: the calls go through a table of the
// library's functions (linked, or found in the loaded DLL), and what a printer
// and its link can do to the row is the caller's (RowPrinter).
//
// The row opens the port, starts a checked block, writes half a receipt,
// injects the fault, writes the rest and ends the block; then asks for status,
// the on-line state and reads while the fault stands; then clears the fault,
// waits for the printer to come back and prints a receipt that must be
// confirmed, on the same handle where the transport can, on a new one where
// the link's device went away. Wall-clock times are measured and printed
// against the documented bound, not asserted.
#pragma once

#include "fault_rows.h"

#include <windows.h>

#include <wirelane.h>

#include <gtest/gtest.h>

#include <chrono>

namespace fault_rows {

// The exports a row calls.
struct Exports {
    decltype(&ClosePort) closePort;
    decltype(&ReadPort) readPort;
    decltype(&WritePort) writePort;
    decltype(&GetParsedStatusEx) getParsedStatusEx;
    decltype(&GetOnlineStatus) getOnlineStatus;
    decltype(&BeginCheckedBlockEx) beginCheckedBlockEx;
    decltype(&EndCheckedBlockEx) endCheckedBlockEx;
};

// The printer and its link, as one row sees them.
class RowPrinter {
  public:
    virtual ~RowPrinter() = default;
    virtual WirelanePort open() = 0;
    // False when the fault could not be made.
    virtual bool inject(Fault fault) = 0;
    // Every fault off, the link back, and what the printer still held printed.
    virtual void clear(Fault fault) = 0;
    virtual std::vector<std::string> printed() = 0;
    // Whether a handle opened before the link broke works again once the
    // printer is back; else the application opens the port again.
    virtual bool handleOutlivesLoss() const = 0;
    // Whether a begin returns 0 when the printer cannot be reached.
    virtual bool beginFailsUnreachable() const = 0;
    // Whether the block is confirmed by the completion protocol's answers (a
    // wrong result byte then refuses it), rather than by the printer's counter.
    virtual bool confirmsByCompletionAnswers() const { return true; }
    // Around each end: what the printer received during it can be checked.
    virtual void endStarting() {}
    virtual void endReturned() {}
};

class FaultRowRun {
  public:
    FaultRowRun(const Exports& exports, RowPrinter& printer, MatrixLine& line, uint32_t timeoutMs,
                uint64_t statusBoundMs)
        : api_(exports), printer_(printer), line_(line), timeoutMs_(timeoutMs), statusBoundMs_(statusBoundMs) {}
    ~FaultRowRun() {
        if (port_ != nullptr)
            api_.closePort(port_);
    }
    FaultRowRun(const FaultRowRun&) = delete;
    FaultRowRun& operator=(const FaultRowRun&) = delete;

    // The row; `job` numbers its receipts apart from every other row's.
    void run(const FaultRow& row, int job) {
        port_ = printer_.open();
        ASSERT_NE(port_, nullptr) << "open failed with " << GetLastError();

        Outcome outcome;
        std::vector<std::string> printedAtEnd;
        const bool printerOffLine = row.fault == Fault::CoverOpens || row.fault == Fault::PaperRunsOut;
        if (row.fault == Fault::GoneAndBack) {
            // A receipt printed, then the printer goes; the next job cannot start.
            ASSERT_EQ(begin(), Outcome::Confirmed);
            ASSERT_TRUE(writeText(jobText(job, 0, kJobLines)));
            ASSERT_EQ(end(), Outcome::Confirmed);
            ASSERT_TRUE(printer_.inject(row.fault)) << "the fault could not be made";
            outcome = begin();
            if (outcome == Outcome::Confirmed) {
                // A begin cannot see a printer that is gone; then the end must not confirm.
                writeText(jobText(job + 1, 0, kJobLines));
                outcome = end();
            }
            printedAtEnd = printer_.printed();
            callWhileFaulted(false);
        } else {
            ASSERT_EQ(begin(), Outcome::Confirmed);
            ASSERT_TRUE(writeText(jobText(job + 1, 0, kJobLines / 2)));
            ASSERT_TRUE(printer_.inject(row.fault)) << "the fault could not be made";
            // The rest of the receipt; a write that fails leaves it short, as a
            // cable pulled would, and the end must then not confirm.
            writeText(jobText(job + 1, kJobLines / 2, kJobLines));
            outcome = end();
            printedAtEnd = printer_.printed();
            callWhileFaulted(printerOffLine);
        }
        Outcome expected =
            row.fault == Fault::GoneAndBack && printer_.beginFailsUnreachable() ? Outcome::Refused : row.expected;
        // A printer counting ETBs confirms the block whatever result byte it
        // would put in completion answers no one asks for.
        if (row.fault == Fault::WrongResult && !printer_.confirmsByCompletionAnswers())
            expected = Outcome::Confirmed;
        line_.outcome = outcomeName(outcome);
        line_.expected = outcomeName(expected);
        if (row.alsoAllowed)
            line_.expected += std::string(" or ") + outcomeName(*row.alsoAllowed);
        EXPECT_TRUE(outcome == expected || (row.alsoAllowed && outcome == *row.alsoAllowed))
            << "the block ended " << line_.outcome << ", the contract gives " << line_.expected;
        if (outcome == Outcome::Confirmed) {
            EXPECT_TRUE(allPrinted(job + 1, printedAtEnd)) << "a block was confirmed that the printer had not finished";
        }

        // The printer comes back; what it still held of the faulted job prints.
        printer_.clear(row.fault);
        if (!printer_.handleOutlivesLoss() && (row.fault == Fault::LinkBreaks || row.fault == Fault::GoneAndBack)) {
            EXPECT_EQ(api_.closePort(port_), 1);
            port_ = printer_.open();
            ASSERT_NE(port_, nullptr) << "reopen failed with " << GetLastError();
        }
        // The printer's answer to the faulted block's end, sent once it printed
        // the rest, may still wait on an in-band connection; the status call of
        // the next begin takes it for a broken status block, fails and
        // reconnects. An application tries again, and so does this one, once.
        Outcome again = begin();
        if (again == Outcome::Refused) {
            line_.recoveredOnRetry = true;
            again = begin();
        }
        if (again == Outcome::Confirmed && writeText(jobText(job + 2, 0, kJobLines)))
            again = end();
        line_.recovered = again == Outcome::Confirmed && allPrinted(job + 2, printer_.printed());
        EXPECT_TRUE(line_.recovered) << "after the printer came back: " << outcomeName(again);

        EXPECT_EQ(api_.closePort(port_), 1);
        port_ = nullptr;
    }

  private:
    using Clock = std::chrono::steady_clock;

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

    // The polling limit, then one more pass: its waits and the two poll pauses.
    uint64_t blockBoundMs() const {
        return pollingLimitMs(timeoutMs_) + statusBoundMs_ + 2 * timeoutMs_ + 3 * kPollIntervalMs;
    }

    // Writes as the docs' loop does; false when a call failed or nothing went.
    bool writeText(const std::string& text) {
        uint32_t sent = 0, idle = 0;
        while (sent < text.size() && idle < 20) {
            uint32_t written = 0;
            const int ok = timed(2ull * timeoutMs_, [&] {
                return api_.writePort(port_, text.data() + sent, static_cast<uint32_t>(text.size() - sent), &written);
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
        const int result = timed(blockBoundMs(), [&] { return api_.beginCheckedBlockEx(port_, &status, 2); });
        if (result != 1)
            return Outcome::Refused;
        return status.offline ? Outcome::NotStarted : Outcome::Confirmed;
    }

    Outcome end() {
        printer_.endStarting();
        ParsedStatusV2 status{};
        const int result = timed(blockBoundMs(), [&] { return api_.endCheckedBlockEx(port_, &status, 2); });
        printer_.endReturned();
        if (result != 1)
            return Outcome::Refused;
        return status.offline ? Outcome::OffLine : Outcome::Confirmed;
    }

    // The calls an application makes while the fault stands. A status that
    // succeeds never says on line while the printer is off line.
    void callWhileFaulted(bool printerOffLine) {
        ParsedStatusV2 status{};
        const int statusResult = timed(statusBoundMs_, [&] { return api_.getParsedStatusEx(port_, &status, 2); });
        uint32_t online = 2;
        const int onlineResult = timed(statusBoundMs_, [&] { return api_.getOnlineStatus(port_, &online); });
        uint8_t buffer[64];
        uint32_t got = 0;
        const int readResult =
            timed(2ull * timeoutMs_, [&] { return api_.readPort(port_, buffer, sizeof buffer, &got); });
        if (printerOffLine && statusResult == 1) {
            EXPECT_EQ(status.offline, 1u) << "a status call reported an off-line printer on line";
        }
        line_.whileFaulted = "st " + std::to_string(statusResult) +
                             (statusResult ? "/" + std::to_string(status.offline) : "") + ", on " +
                             std::to_string(onlineResult) + (onlineResult ? "/" + std::to_string(online) : "") +
                             ", rd " + std::to_string(readResult) + "/" + std::to_string(got);
    }

    const Exports api_;
    RowPrinter& printer_;
    MatrixLine& line_;
    const uint32_t timeoutMs_;
    const uint64_t statusBoundMs_;
    WirelanePort port_ = nullptr;
    bool timedAny_ = false;
};

} // namespace fault_rows
