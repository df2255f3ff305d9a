// The faults of the fault matrix, what the contract gives for each, and the
// printed table: shared by the native matrix and its rows under Wine.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace fault_rows {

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

inline const char* outcomeName(Outcome outcome) {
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

    bool allows(Outcome outcome) const { return outcome == expected || (alsoAllowed && outcome == *alsoAllowed); }
};

inline const FaultRow kFaults[] = {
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
// The garbage a printer sends mid-job.
constexpr int kGarbageBytes = 64;
// Print time per line while a printer prints very slowly.
constexpr int kSlowLineMs = 60;

inline uint64_t pollingLimitMs(uint32_t timeoutMs) { return std::max<uint64_t>(20ull * timeoutMs, kPollingFloorMs); }

inline std::string jobLine(int job, int line) { return "job " + std::to_string(job) + " line " + std::to_string(line); }

inline std::string jobText(int job, int from, int to) {
    std::string text;
    for (int i = from; i < to; ++i)
        text += jobLine(job, i) + "\n";
    return text;
}

inline bool allPrinted(int job, const std::vector<std::string>& printed) {
    for (int i = 0; i < kJobLines; ++i)
        if (std::find(printed.begin(), printed.end(), jobLine(job, i)) == printed.end())
            return false;
    return true;
}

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
    std::string leaks;             // what was left open, as the column names it
};

inline void printMatrix(const char* title, const char* leaksColumn, const std::vector<MatrixLine>& lines) {
    std::printf("\n%s: %zu rows (transport x fault -> block outcome; calls while faulted: status "
                "result/offline, online, read; the call that came nearest its documented bound, measured/bound; "
                "recovery; leaks)\n",
                title, lines.size());
    std::printf("%-16s %-36s %-11s %-22s %-26s %14s %-5s %-9s %s\n", "transport", "fault", "outcome", "expected",
                "while faulted", "nearest bound", "held", "recovered", leaksColumn);
    for (const MatrixLine& l : lines) {
        const std::string times = std::to_string(l.slowestMs) + "/" + std::to_string(l.boundMs) + " ms";
        std::printf("%-16s %-36s %-11s %-22s %-26s %14s %-5s %-9s %s\n", l.transport.c_str(), l.fault.c_str(),
                    l.outcome.c_str(), l.expected.c_str(), l.whileFaulted.c_str(), times.c_str(),
                    l.slowestMs <= l.boundMs ? "yes" : "NO",
                    !l.recovered         ? "NO"
                    : l.recoveredOnRetry ? "2nd begin"
                                         : "yes",
                    l.leaks.c_str());
    }
    std::fflush(stdout);
}

} // namespace fault_rows
