// The soak: checked jobs on every transport at once while faults come and go
// at random, by an application that sends a job again only when the library
// did not confirm it. printersim's transcript says what was really printed.
//
//   fault_soak [--seconds N] [--seed S]
//
// Counts per transport: jobs, attempts sent, confirmed, reported off line,
// refused (0), jobs confirmed that printersim had not finished (must be 0),
// and jobs printed more than once, each with the attempts that led to it.
// Beside it, on printers of their own, an application that follows the job
// layer's verdicts (verdict_application.h): its jobs per verdict, those left
// unknown by reason, and what must stay 0 for it (printed twice, "not
// printed" but printed, "printed" but unfinished).
// Exit code 1 when a confirmed job had not been printed whole, or the
// verdict application printed a job twice or was told a wrong verdict.
#include "printer_rig.h"
#include "verdict_application.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using printersim::Flag;
using Clock = std::chrono::steady_clock;

constexpr int kLinesPerJob = 4;

enum class SoakFault { None, CoverOpen, PaperOut, Silent, WrongResult, Garbage, Slow, LinkBreaks, Unplugged };

const char* faultName(SoakFault fault) {
    switch (fault) {
    case SoakFault::None:
        return "none";
    case SoakFault::CoverOpen:
        return "cover open";
    case SoakFault::PaperOut:
        return "paper out";
    case SoakFault::Silent:
        return "never answers";
    case SoakFault::WrongResult:
        return "wrong result byte";
    case SoakFault::Garbage:
        return "garbage";
    case SoakFault::Slow:
        return "prints slowly";
    case SoakFault::LinkBreaks:
        return "link broken";
    case SoakFault::Unplugged:
        return "printer gone";
    }
    return "?";
}

std::string jobLine(int job, int line) { return "soak job " + std::to_string(job) + " line " + std::to_string(line); }

// What printersim printed, per job and line, as the lines come out.
class PrintedLines {
  public:
    void record(const std::string& text) {
        int job = 0, line = 0;
        if (std::sscanf(text.c_str(), format, &job, &line) != 2 || line < 0 || line >= kLinesPerJob)
            return;
        std::lock_guard<std::mutex> guard(mutex_);
        counts_[job][line] += 1;
    }
    // How many times the job came out whole.
    int wholeCopies(int job) const {
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = counts_.find(job);
        if (it == counts_.end())
            return 0;
        int copies = 1 << 30;
        for (int count : it->second)
            copies = std::min(copies, count);
        return copies;
    }

    // The lines of the application that prints on this printer.
    const char* format = "soak job %d line %d";

  private:
    mutable std::mutex mutex_;
    std::map<int, std::array<int, kLinesPerJob>> counts_;
};

struct Attempt {
    std::string outcome;
    SoakFault faultAtEnd;
};

struct TransportSoak {
    std::string name;
    std::unique_ptr<PrinterRig> rig;
    PrintedLines printed;
    int subscription = 0;

    std::atomic<SoakFault> fault{SoakFault::None};
    std::atomic<bool> stop{false};

    // Filled by the application thread; read after it ended.
    int jobs = 0;
    int attempts = 0;
    int confirmed = 0;
    int offLine = 0;
    int refused = 0;
    int notStarted = 0;
    int reopens = 0;
    std::vector<int> confirmedUnfinished;
    std::map<int, std::vector<Attempt>> history;

    // The application that follows the job layer's verdicts, on a printer of
    // its own, instead of the one above.
    bool followsVerdicts = false;
    VerdictApplication verdicts;
};

// The application: a job is sent again until the library confirms it.
void runApplication(TransportSoak& soak) {
    PrinterRig& rig = *soak.rig;
    WirelanePort port = nullptr;
    int job = 0;
    bool jobDone = true;
    while (!soak.stop) {
        if (port == nullptr) {
            port = rig.open();
            if (port == nullptr) {
                std::this_thread::sleep_for(50ms);
                continue;
            }
        }
        if (jobDone) {
            ++job;
            ++soak.jobs;
            jobDone = false;
        }
        ++soak.attempts;
        ParsedStatusV0 status{};
        std::string outcome;
        bool reopen = false;
        if (BeginCheckedBlock(port, &status) != 1) {
            outcome = "begin 0";
            ++soak.refused;
            reopen = true;
        } else if (status.offline) {
            outcome = "not started (off line)";
            ++soak.notStarted;
            // Off line, or gone: a port whose device went away answers every
            // status as off line, and only a call that fails tells.
            uint32_t online = 0;
            reopen = GetOnlineStatus(port, &online) != 1;
        } else {
            std::string text;
            for (int line = 0; line < kLinesPerJob; ++line)
                text += jobLine(job, line) + "\n";
            uint32_t sent = 0, idle = 0;
            bool writeFailed = false;
            while (sent < text.size() && idle < 20) {
                uint32_t written = 0;
                if (!WritePort(port, text.data() + sent, static_cast<uint32_t>(text.size() - sent), &written)) {
                    writeFailed = true;
                    break;
                }
                sent += written;
                idle = written ? 0 : idle + 1;
            }
            // Whatever the writes did, the end says whether the printer confirmed.
            const int result = EndCheckedBlock(port, &status);
            if (result != 1) {
                outcome = "end 0";
                ++soak.refused;
                reopen = true;
            } else if (status.offline) {
                outcome = writeFailed ? "off line (a write failed)" : "off line";
                ++soak.offLine;
                reopen = writeFailed;
            } else {
                outcome = "confirmed";
                ++soak.confirmed;
                jobDone = true;
                if (soak.printed.wholeCopies(job) < 1)
                    soak.confirmedUnfinished.push_back(job);
            }
        }
        soak.history[job].push_back({outcome, soak.fault.load()});
        if (reopen) {
            // A port whose device went away stays dead: open it again.
            ClosePort(port);
            port = nullptr;
            ++soak.reopens;
        }
        if (!jobDone)
            std::this_thread::sleep_for(20ms);
    }
    if (port != nullptr)
        ClosePort(port);
}

void setFault(TransportSoak& soak, SoakFault fault, bool on, std::mt19937& random) {
    printersim::PrinterModel& model = soak.rig->model();
    switch (fault) {
    case SoakFault::None:
        break;
    case SoakFault::CoverOpen:
        model.setFlag(Flag::CoverOpen, on);
        break;
    case SoakFault::PaperOut:
        model.setFlag(Flag::PaperEnd, on);
        break;
    case SoakFault::Silent:
        model.setMuted(on);
        break;
    case SoakFault::WrongResult:
        model.setResultOverride(on ? std::optional<uint8_t>(uint8_t{5}) : std::nullopt);
        break;
    case SoakFault::Garbage:
        if (on) {
            Bytes garbage(1 + random() % 64);
            for (uint8_t& b : garbage)
                b = static_cast<uint8_t>(random());
            model.injectGarbage(garbage);
        }
        break;
    case SoakFault::Slow:
        model.setLineTime(on ? std::chrono::milliseconds(80) : std::chrono::milliseconds(1));
        break;
    case SoakFault::LinkBreaks:
        if (on)
            soak.rig->breakLink();
        else
            soak.rig->restore();
        break;
    case SoakFault::Unplugged:
        if (on)
            soak.rig->pullPlug();
        else
            soak.rig->restore();
        break;
    }
}

// Faults at random: each stands for 0.2 to 3 s, with 0.5 to 3 s between.
void runFaults(TransportSoak& soak, unsigned seed) {
    std::mt19937 random(seed);
    const SoakFault faults[] = {SoakFault::CoverOpen,   SoakFault::PaperOut, SoakFault::Silent,
                                SoakFault::WrongResult, SoakFault::Garbage,  SoakFault::Slow,
                                SoakFault::LinkBreaks,  SoakFault::Unplugged};
    auto pause = [&](int fromMs, int toMs) {
        const auto until = Clock::now() + std::chrono::milliseconds(fromMs + random() % (toMs - fromMs));
        while (!soak.stop && Clock::now() < until)
            std::this_thread::sleep_for(20ms);
    };
    while (!soak.stop) {
        pause(500, 3000);
        if (soak.stop)
            break;
        const SoakFault fault = faults[random() % (sizeof faults / sizeof faults[0])];
        soak.fault = fault;
        setFault(soak, fault, true, random);
        pause(200, 3000);
        setFault(soak, fault, false, random);
        soak.fault = SoakFault::None;
    }
}

// The attempts, with runs of the same outcome under the same fault counted.
std::string describeAttempts(const std::vector<Attempt>& attempts) {
    std::ostringstream text;
    for (size_t i = 0; i < attempts.size();) {
        size_t j = i;
        while (j < attempts.size() && attempts[j].outcome == attempts[i].outcome &&
               attempts[j].faultAtEnd == attempts[i].faultAtEnd)
            ++j;
        text << (i ? "; " : "") << "attempt " << i + 1;
        if (j - i > 1)
            text << "-" << j;
        text << ": " << attempts[i].outcome << " (" << faultName(attempts[i].faultAtEnd) << ")";
        i = j;
    }
    return text.str();
}

// Why a job the printer printed whole was sent again: the first attempt that
// wrote it and was not confirmed, and what stood then.
std::string whyPrintedTwice(const std::vector<Attempt>& attempts) {
    for (const Attempt& attempt : attempts) {
        if (attempt.outcome.rfind("not started", 0) == 0 || attempt.outcome == "begin 0")
            continue;
        switch (attempt.faultAtEnd) {
        case SoakFault::CoverOpen:
        case SoakFault::PaperOut:
            return "the printer went off line holding the job, the end reported it off line, and the printer "
                   "printed the job when it came back";
        case SoakFault::WrongResult:
            return "the printer printed the job but answered its end with a result byte it must not give, so "
                   "the end returned 0";
        case SoakFault::Silent:
            return "the printer printed the job but sent no answer, and the end gave up (the polling limit, or "
                   "a reconnect the silent printer did not answer)";
        case SoakFault::LinkBreaks:
        case SoakFault::Unplugged:
            return "the printer printed the job but the link went before its answer arrived";
        case SoakFault::Garbage:
            return "the printer's answer came among garbage the library could not take as an answer";
        case SoakFault::Slow:
        case SoakFault::None:
            return "the fault had been cleared by the end of the attempt (" + attempt.outcome +
                   "): it stood while the job was printed";
        }
    }
    return "no attempt that wrote the job went unconfirmed";
}

} // namespace

// A folder of its own for the verdict applications' journals.
std::string journalFolder() {
    char pattern[] = "/tmp/wirelane-soak-XXXXXX";
    const char* folder = mkdtemp(pattern);
    return folder != nullptr ? folder : "/tmp";
}

// The verdict applications' table: what they were told, and what printersim
// printed against it.
int reportVerdicts(const std::vector<std::unique_ptr<TransportSoak>>& soaks) {
    std::printf("\nthe application that follows the verdicts (re-sends only \"not printed\"):\n");
    std::printf("%-16s %6s %8s %8s %11s %5s %9s %8s %13s %22s %20s\n", "transport", "jobs", "attempts", "printed",
                "not printed", "held", "discarded", "unknown", "printed twice", "not printed but printed",
                "printed unfinished");
    int failures = 0;
    std::map<std::string, int> reasons;
    for (const auto& soak : soaks) {
        if (!soak->followsVerdicts)
            continue;
        const VerdictCounts& c = soak->verdicts.counts;
        int twice = 0, notPrintedButPrinted = 0;
        for (int job = 1; job <= c.jobs; ++job)
            twice += soak->printed.wholeCopies(job) > 1 ? 1 : 0;
        for (int job : c.notPrintedJobs)
            notPrintedButPrinted += soak->printed.wholeCopies(job) > 1 ? 1 : 0;
        int unknown = 0;
        for (const auto& [reason, count] : c.unknownByReason) {
            unknown += count;
            reasons[soak->name + ": " + reason] += count;
        }
        std::printf("%-16s %6d %8d %8d %11d %5d %9d %8d %13d %22d %20zu\n", soak->name.c_str(), c.jobs, c.attempts,
                    c.printed, c.notPrinted, c.held, c.discarded, unknown, twice, notPrintedButPrinted,
                    c.printedUnfinished.size());
        if (c.journalErrors > 0)
            std::printf("  JOURNAL ERRORS: %s: %d\n", soak->name.c_str(), c.journalErrors);
        failures += twice + notPrintedButPrinted + static_cast<int>(c.printedUnfinished.size()) + c.journalErrors;
    }
    std::printf("\njobs left unknown (never re-sent), by reason:\n");
    for (const auto& [reason, count] : reasons)
        std::printf("  %5d  %s\n", count, reason.c_str());
    if (reasons.empty())
        std::printf("  none\n");
    return failures;
}

int main(int argc, char** argv) {
    int seconds = 60;
    unsigned seed = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--seed") == 0)
            seed = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
    }
    // Addresses and a device name of its own, apart from the test suites'.
    setenv("WIRELANE_FAULTS_NET", "127.0.32", 0);
    setenv("WIRELANE_FAULTS_COM", "COM62", 0);
    setenv("WIRELANE_FAULTS_VENDOR_COM", "COM65", 0);
    setenv("WIRELANE_FAULTS_LPT", "LPT62", 0);
    setenv("WIRELANE_FAULTS_USB", "62", 0);

    std::vector<std::unique_ptr<TransportSoak>> soaks;
    const std::string journals = journalFolder();
    for (const bool followsVerdicts : {false, true}) {
        for (const TransportRow& row : kTransports) {
            // One of each per soak: the USB printer-class rig takes the soak's
            // one port number, and the vendor-USB printer is found by a serial
            // number that a second rig would share.
            const std::string name = row.name;
            if (followsVerdicts && (name == "usb printer class" || name == "usb vendor"))
                continue;
            auto soak = std::make_unique<TransportSoak>();
            soak->name = row.name;
            soak->rig = row.make();
            soak->followsVerdicts = followsVerdicts;
            TransportSoak* raw = soak.get();
            if (followsVerdicts) {
                soak->printed.format = "verdict job %d line %d";
                soak->verdicts.open = [raw] { return raw->rig->open(); };
                soak->verdicts.portName = raw->rig->portName();
                soak->verdicts.journal = journals + "/" + std::to_string(soaks.size()) + ".journal";
                soak->verdicts.wholeCopies = [raw](int job) { return raw->printed.wholeCopies(job); };
                soak->verdicts.stop = &raw->stop;
            }
            soak->subscription = soak->rig->model().subscribe([raw](const printersim::Event& e) {
                if (e.kind == printersim::Event::Kind::Printed && e.item.kind == printersim::PrintedItem::Kind::Line)
                    raw->printed.record(e.item.text);
            });
            soaks.push_back(std::move(soak));
        }
    }
    std::printf("soak: %d s, seed %u, transports:", seconds, seed);
    for (const auto& soak : soaks)
        std::printf(" %s", soak->name.c_str());
    std::printf("\n");
    std::fflush(stdout);

    std::vector<std::thread> threads;
    unsigned n = 0;
    for (const auto& soak : soaks) {
        TransportSoak* raw = soak.get();
        threads.emplace_back([raw] {
            if (raw->followsVerdicts)
                runVerdictApplication(raw->verdicts, kLinesPerJob);
            else
                runApplication(*raw);
        });
        threads.emplace_back([raw, seed, n] { runFaults(*raw, seed * 31 + n); });
        ++n;
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    for (const auto& soak : soaks)
        soak->stop = true;
    for (std::thread& thread : threads)
        thread.join();

    int failures = 0;
    std::printf("\n%-16s %6s %8s %9s %8s %7s %11s %7s %20s %14s\n", "transport", "jobs", "attempts", "confirmed",
                "off line", "refused", "not started", "reopens", "confirmed unfinished", "printed twice");
    std::vector<std::string> explanations;
    for (const auto& soak : soaks) {
        // Everything the printer still held is printed before counting.
        soak->rig->model().waitIdle(10s);
        if (soak->followsVerdicts)
            continue;
        soak->rig->model().unsubscribe(soak->subscription);
        int duplicates = 0;
        for (const auto& [job, attempts] : soak->history) {
            const int copies = soak->printed.wholeCopies(job);
            if (copies > 1) {
                ++duplicates;
                explanations.push_back(soak->name + " job " + std::to_string(job) + " printed " +
                                       std::to_string(copies) + " times: " + whyPrintedTwice(attempts) + ".\n    " +
                                       describeAttempts(attempts));
            }
        }
        std::printf("%-16s %6d %8d %9d %8d %7d %11d %7d %20zu %14d\n", soak->name.c_str(), soak->jobs, soak->attempts,
                    soak->confirmed, soak->offLine, soak->refused, soak->notStarted, soak->reopens,
                    soak->confirmedUnfinished.size(), duplicates);
        for (int job : soak->confirmedUnfinished)
            std::printf("  CONFIRMED BUT NOT FINISHED: %s job %d: %s\n", soak->name.c_str(), job,
                        describeAttempts(soak->history[job]).c_str());
        failures += static_cast<int>(soak->confirmedUnfinished.size());
    }
    std::printf("\njobs printed more than once (a confirmation that never reached the application), and why:\n");
    for (const std::string& line : explanations)
        std::printf("  %s\n", line.c_str());
    if (explanations.empty())
        std::printf("  none\n");
    const int verdictFailures = reportVerdicts(soaks);
    failures += verdictFailures;
    for (const auto& soak : soaks) {
        if (soak->followsVerdicts)
            soak->rig->model().unsubscribe(soak->subscription);
    }
    soaks.clear();
    std::printf("soak: %s\n",
                failures == 0 ? "no confirmed job went unprinted, no job printed twice on a verdict" : "FAILED");
    return failures == 0 ? 0 : 1;
}
