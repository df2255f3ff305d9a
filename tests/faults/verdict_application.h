// The soak's second application: it prints through the job layer and follows
// the verdicts. It sends a job again only when it was "not printed", waits
// for (and in the end discards) a "held" one, and resolves an "unknown" one
// while the printer may still tell.
#pragma once

#include <wirelane.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct VerdictCounts {
    int jobs = 0;
    int attempts = 0;
    int printed = 0;
    int notPrinted = 0; // verdicts "not printed", each followed by a resend
    int held = 0;       // verdicts "held" met
    int discarded = 0;  // held jobs discarded after the wait
    int journalErrors = 0;
    std::map<std::string, int> unknownByReason; // jobs left unknown, not resent
    std::vector<int> printedUnfinished;         // "printed" but not printed whole
    std::vector<int> unknownJobs;
    std::vector<int> notPrintedJobs; // every job once called "not printed"
};

struct VerdictApplication {
    std::function<WirelanePort()> open;
    std::u16string portName;
    std::string journal;
    // How many times the printer printed job `n` whole so far.
    std::function<int(int)> wholeCopies;
    const std::atomic<bool>* stop = nullptr;
    VerdictCounts counts;
};

std::string verdictJobLine(int job, int line);
void runVerdictApplication(VerdictApplication& app, int linesPerJob);
