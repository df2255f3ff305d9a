// The journal on disk: read whole, extended only by appending, each record
// flushed to the disk before the caller goes on.
#pragma once

#include <string>
#include <vector>

#include "job/journal_record.h"

namespace wirelane::job {

enum class JournalStatus { Ok, Unreadable, Damaged, WriteFailed };

class JournalFile {
  public:
    explicit JournalFile(std::string path) : path_(std::move(path)) {}

    // Reads every record; a missing file is an empty journal.
    JournalStatus load(std::vector<JournalRecord>& records);
    // Appends one record and waits until the system has it on disk.
    JournalStatus append(const JournalRecord& record);

  private:
    std::string path_;
    bool tornTail_ = false;
};

// The last record of `key`, or null.
const JournalRecord* lastRecordOf(const std::vector<JournalRecord>& records, const std::string& key);

} // namespace wirelane::job
