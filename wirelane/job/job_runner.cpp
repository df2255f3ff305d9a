#include "job/job_runner.h"

#include <windows.h>

#include <cstring>

namespace wirelane::job {
namespace {

constexpr uint32_t kStatusVersion = 2;
constexpr uint8_t kEtb = 0x17;
// The printer's buffer clear, answered on arrival also while off line.
constexpr uint8_t kClearRequest[] = {0x10, 0x14, 0x08, 0x01, 0x03, 0x14, 0x01, 0x06, 0x02, 0x08};
constexpr uint8_t kClearAnswer[] = {0x37, 0x25, 0x00};
// Reads that may pass, each up to the port's time-out, before a clear counts
// as unanswered; other replies (status) may come first.
constexpr int kClearAnswerReads = 8;
// Write calls in a row that take nothing before the link counts as stuck.
constexpr int kStalledWritesLimit = 20;
constexpr DWORD kEvidencePollMs = 100;
// A status call that fails may have dropped a connection that bytes other
// than status were on (a late end answer): the next call connects afresh.
constexpr int kStatusAttempts = 3;

bool isFinal(int verdict) { return verdict == WIRELANE_JOB_PRINTED || verdict == WIRELANE_JOB_NOT_PRINTED; }

// Whether a later job could spoil what the printer can still tell about this
// one: its ETB count, while it may still move for this job.
bool awaitsEvidence(const JournalRecord& r) {
    if (r.etbSteps == 0)
        return false;
    if (r.step != Step::Verdict)
        return true;
    if (isFinal(r.verdict))
        return false;
    return r.reason != WIRELANE_JOB_REASON_COUNT_MOVED && r.reason != WIRELANE_JOB_REASON_CLEARED_PART_PRINTED;
}

bool contains(const std::vector<uint8_t>& bytes, const uint8_t* what, std::size_t length) {
    if (bytes.size() < length)
        return false;
    for (std::size_t i = 0; i + length <= bytes.size(); ++i) {
        if (std::memcmp(bytes.data() + i, what, length) == 0)
            return true;
    }
    return false;
}

} // namespace

JobRunner::JobRunner(WirelanePort port, const std::string& journalPath, const std::string& key)
    : port_(port), journal_(journalPath), key_(key) {}

bool JobRunner::loadJournal() {
    switch (journal_.load(records_)) {
    case JournalStatus::Ok:
        return true;
    case JournalStatus::Damaged:
        error_ = WIRELANE_JOB_ERROR_JOURNAL_DAMAGED;
        return false;
    default:
        error_ = WIRELANE_JOB_ERROR_JOURNAL_UNREADABLE;
        return false;
    }
}

bool JobRunner::record(Step step, const Verdict& v) {
    last_.step = step;
    last_.verdict = v.verdict;
    last_.reason = v.reason;
    if (step == Step::Verdict) {
        // Repeated resolves of an unchanged job add nothing.
        const JournalRecord* previous = lastRecordOf(records_, key_);
        if (previous != nullptr && previous->step == Step::Verdict && previous->verdict == v.verdict &&
            previous->reason == v.reason)
            return true;
    }
    if (journal_.append(last_) != JournalStatus::Ok) {
        error_ = WIRELANE_JOB_ERROR_JOURNAL_WRITE;
        return false;
    }
    records_.push_back(last_);
    return true;
}

bool JobRunner::settle(const Verdict& v, Verdict& out) {
    // The caller learns the verdict even when the journal cannot keep it.
    out = v;
    return record(Step::Verdict, v);
}

bool JobRunner::writeAll(const uint8_t* data, uint32_t size, uint32_t& sent) {
    sent = 0;
    int stalled = 0;
    while (sent < size) {
        uint32_t written = 0;
        if (!WritePort(port_, data + sent, size - sent, &written))
            return false;
        if (written == 0) {
            // The first call may carry only the port's preamble.
            if (++stalled > kStalledWritesLimit)
                return false;
            continue;
        }
        stalled = 0;
        sent += written;
    }
    return true;
}

bool JobRunner::askStatus(ParsedStatusV2& status) {
    for (int attempt = 0; attempt < kStatusAttempts; ++attempt) {
        std::memset(&status, 0, sizeof status);
        if (GetParsedStatusEx(port_, &status, kStatusVersion))
            return true;
    }
    return false;
}

JobRunner::Evidence JobRunner::readEvidence() {
    Evidence e;
    ParsedStatusV2 status;
    if (!askStatus(status)) {
        e.count = Count::NoStatus;
        return e;
    }
    e.offline = status.offline != 0;
    if (!status.etbAvailable) {
        e.count = Count::NoCount;
        return e;
    }
    const int done = (status.etbCounter - last_.etbBase) & 0x1F;
    e.count = done == last_.etbSteps ? Count::Reached : done < last_.etbSteps ? Count::NotYet : Count::Moved;
    e.unstarted = done < last_.etbStart;
    return e;
}

Verdict JobRunner::judgeFromPrinter(bool allSent, uint32_t waitMs, bool waitWhileOffline, int silentReason) {
    if (last_.etbSteps == 0)
        return {WIRELANE_JOB_UNKNOWN, allSent ? WIRELANE_JOB_REASON_NO_EVIDENCE : WIRELANE_JOB_REASON_PARTLY_SENT};
    const DWORD start = GetTickCount();
    for (;;) {
        const Evidence e = readEvidence();
        switch (e.count) {
        case Count::Reached:
            return {WIRELANE_JOB_PRINTED, WIRELANE_JOB_REASON_ETB_COUNT};
        case Count::NoStatus:
            return {WIRELANE_JOB_UNKNOWN, silentReason};
        case Count::NoCount:
            return {WIRELANE_JOB_UNKNOWN, WIRELANE_JOB_REASON_NO_COUNT};
        case Count::Moved:
            return {WIRELANE_JOB_UNKNOWN, WIRELANE_JOB_REASON_COUNT_MOVED};
        case Count::NotYet:
            break;
        }
        // A job cut short never reaches its count: part of it may print.
        if (!allSent)
            return {WIRELANE_JOB_UNKNOWN, WIRELANE_JOB_REASON_PARTLY_SENT};
        const bool waited = GetTickCount() - start >= waitMs;
        if (e.offline && (waited || !waitWhileOffline))
            return {WIRELANE_JOB_HELD, WIRELANE_JOB_REASON_PRINTER_OFFLINE};
        if (waited)
            return {WIRELANE_JOB_UNKNOWN, WIRELANE_JOB_REASON_STILL_PRINTING};
        Sleep(kEvidencePollMs);
    }
}

bool JobRunner::print(const LinkEvidence& link, const void* data, uint32_t size, uint32_t evidenceWaitMs,
                      Verdict& out) {
    if (!loadJournal())
        return false;
    if (lastRecordOf(records_, key_) != nullptr) {
        error_ = WIRELANE_JOB_ERROR_KEY_EXISTS;
        errorKey_ = key_;
        return false;
    }
    // A held or unknown job's evidence is read against the count it started
    // from: another job on the printer would move it.
    for (const JournalRecord& r : records_) {
        const JournalRecord* latest = lastRecordOf(records_, r.key);
        if (latest == &r && awaitsEvidence(r)) {
            error_ = WIRELANE_JOB_ERROR_UNRESOLVED_JOB;
            errorKey_ = r.key;
            return false;
        }
    }

    last_ = JournalRecord{};
    last_.key = key_;
    last_.etbSteps = link.etbSteps;
    last_.etbStart = link.etbStart;
    if (!record(Step::Begin))
        return false;

    ParsedStatusV2 status;
    std::memset(&status, 0, sizeof status);
    if (!BeginCheckedBlockEx(port_, &status, kStatusVersion))
        return settle({WIRELANE_JOB_NOT_PRINTED, WIRELANE_JOB_REASON_BEGIN_REFUSED}, out);
    if (status.offline)
        return settle({WIRELANE_JOB_NOT_PRINTED, WIRELANE_JOB_REASON_OFFLINE_AT_START}, out);
    if (last_.etbSteps > 0) {
        // The count after the begin: the vendor USB begin clears it.
        if (!askStatus(status))
            return settle({WIRELANE_JOB_NOT_PRINTED, WIRELANE_JOB_REASON_NOTHING_SENT}, out);
        if (status.etbAvailable)
            last_.etbBase = status.etbCounter;
        else
            last_.etbSteps = last_.etbStart = 0;
    }
    if (!record(Step::Sending))
        return false;

    std::vector<uint8_t> bytes;
    const bool bracket = link.ownEtbs && last_.etbSteps > 0;
    if (bracket)
        bytes.push_back(kEtb);
    bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    if (bracket)
        bytes.push_back(kEtb);
    uint32_t sent = 0;
    if (!writeAll(bytes.data(), static_cast<uint32_t>(bytes.size()), sent)) {
        if (sent == 0 || (bracket && sent == 1))
            return settle({WIRELANE_JOB_NOT_PRINTED, WIRELANE_JOB_REASON_NOTHING_SENT}, out);
        return settle({WIRELANE_JOB_UNKNOWN, WIRELANE_JOB_REASON_PARTLY_SENT}, out);
    }
    if (!record(Step::Sent))
        return false;

    std::memset(&status, 0, sizeof status);
    if (EndCheckedBlockEx(port_, &status, kStatusVersion) && !status.offline)
        return settle({WIRELANE_JOB_PRINTED, WIRELANE_JOB_REASON_END_ANSWER}, out);
    // No answer, a wrong one, or the link went: the printer's own count tells.
    return settle(judgeFromPrinter(true, evidenceWaitMs, false, WIRELANE_JOB_REASON_NO_STATUS), out);
}

bool JobRunner::resolve(uint32_t waitMs, Verdict& out) {
    if (!loadJournal())
        return false;
    const JournalRecord* latest = lastRecordOf(records_, key_);
    if (latest == nullptr) {
        error_ = WIRELANE_JOB_ERROR_KEY_UNKNOWN;
        errorKey_ = key_;
        return false;
    }
    last_ = *latest;
    if (last_.step == Step::Verdict && isFinal(last_.verdict)) {
        out = {last_.verdict, last_.reason};
        return true;
    }
    if (last_.step == Step::Begin)
        return settle({WIRELANE_JOB_NOT_PRINTED, WIRELANE_JOB_REASON_STOPPED_BEFORE_DATA}, out);

    bool allSent = false;
    bool clearSent = false;
    for (const JournalRecord& r : records_) {
        if (r.key == key_) {
            allSent |= r.step == Step::Sent;
            clearSent |= r.step == Step::Discarding;
        }
    }
    if (last_.etbSteps > 0 && port_ == nullptr) {
        error_ = WIRELANE_JOB_ERROR_PORT_NEEDED;
        errorKey_ = key_;
        return false;
    }
    // The status a link reports may lag a printer just back on line: a held
    // job is watched for the whole wait.
    Verdict v = judgeFromPrinter(allSent, waitMs, true, WIRELANE_JOB_REASON_NO_STATUS);
    // Whether a clear that went unanswered took the job is still open.
    if (clearSent && v.verdict != WIRELANE_JOB_PRINTED && v.reason != WIRELANE_JOB_REASON_NO_STATUS)
        v = {WIRELANE_JOB_UNKNOWN, WIRELANE_JOB_REASON_CLEAR_UNCONFIRMED};
    return settle(v, out);
}

bool JobRunner::discard(Verdict& out) {
    if (!resolve(0, out))
        return false;
    if (isFinal(out.verdict) || last_.etbStart == 0)
        return true; // settled, or no count to tell the clear's effect by
    if (out.verdict == WIRELANE_JOB_UNKNOWN && out.reason != WIRELANE_JOB_REASON_STILL_PRINTING &&
        out.reason != WIRELANE_JOB_REASON_PARTLY_SENT && out.reason != WIRELANE_JOB_REASON_CLEAR_UNCONFIRMED)
        return true; // the printer cannot be asked now

    if (!record(Step::Discarding))
        return false;
    uint32_t sent = 0;
    if (!writeAll(kClearRequest, sizeof kClearRequest, sent))
        return settle({WIRELANE_JOB_UNKNOWN, WIRELANE_JOB_REASON_CLEAR_UNCONFIRMED}, out);
    std::vector<uint8_t> replies;
    for (int i = 0; i < kClearAnswerReads && !contains(replies, kClearAnswer, sizeof kClearAnswer); ++i) {
        uint8_t buffer[64];
        uint32_t got = 0;
        if (ReadPort(port_, buffer, sizeof buffer, &got))
            replies.insert(replies.end(), buffer, buffer + got);
    }
    if (!contains(replies, kClearAnswer, sizeof kClearAnswer))
        return settle({WIRELANE_JOB_UNKNOWN, WIRELANE_JOB_REASON_CLEAR_UNCONFIRMED}, out);
    // The job may have finished just before the clear arrived.
    const Evidence e = readEvidence();
    if (e.count == Count::Reached)
        return settle({WIRELANE_JOB_PRINTED, WIRELANE_JOB_REASON_ETB_COUNT}, out);
    if (e.count == Count::NoStatus)
        return settle({WIRELANE_JOB_UNKNOWN, WIRELANE_JOB_REASON_NO_STATUS}, out);
    if (e.count != Count::NotYet)
        return settle({WIRELANE_JOB_UNKNOWN, WIRELANE_JOB_REASON_COUNT_MOVED}, out);
    if (!e.unstarted)
        return settle({WIRELANE_JOB_UNKNOWN, WIRELANE_JOB_REASON_CLEARED_PART_PRINTED}, out);
    return settle({WIRELANE_JOB_NOT_PRINTED, WIRELANE_JOB_REASON_DISCARDED}, out);
}

} // namespace wirelane::job
