// A job's steps over the fourteen port functions, each step recorded in the
// journal before it acts on the printer.
#pragma once

#include <string>
#include <vector>

#include "job/journal_file.h"
#include "job/link_evidence.h"
#include "wirelane_job.h"

namespace wirelane::job {

struct Verdict {
    int verdict = WIRELANE_JOB_UNKNOWN;
    int reason = WIRELANE_JOB_REASON_NONE;
};

class JobRunner {
  public:
    JobRunner(WirelanePort port, const std::string& journalPath, const std::string& key);

    // Each returns false with `error()` set when the call cannot be carried out.
    bool print(const LinkEvidence& link, const void* data, uint32_t size, uint32_t evidenceWaitMs, Verdict& out);
    bool resolve(uint32_t waitMs, Verdict& out);
    bool discard(Verdict& out);

    int error() const { return error_; }
    // The job an error concerns (the unresolved one for that error).
    const std::string& errorKey() const { return errorKey_; }

  private:
    enum class Count { Reached, NotYet, Moved, NoCount, NoStatus };
    struct Evidence {
        bool offline = false;
        Count count = Count::NoCount;
        bool unstarted = false; // nothing of the job was processed yet
    };

    bool loadJournal();
    bool record(Step step, const Verdict& v = Verdict{0, WIRELANE_JOB_REASON_NONE});
    bool askStatus(ParsedStatusV2& status);
    bool settle(const Verdict& v, Verdict& out);
    bool writeAll(const uint8_t* data, uint32_t size, uint32_t& sent);
    Evidence readEvidence();
    // After the end answer was lost or wrong, or on a later resolve: waits up
    // to `waitMs` for an on-line printer (or any printer, `waitWhileOffline`)
    // to reach the job's count.
    Verdict judgeFromPrinter(bool allSent, uint32_t waitMs, bool waitWhileOffline, int silentReason);

    WirelanePort port_;
    JournalFile journal_;
    std::string key_;
    std::vector<JournalRecord> records_;
    JournalRecord last_; // the job's last record
    int error_ = WIRELANE_JOB_OK;
    std::string errorKey_;
};

} // namespace wirelane::job
