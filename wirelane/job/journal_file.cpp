/*
 * Keeps the job journal as one append-only file. Load reads the whole text into readJournal and
 * notes whether the file ends mid-line, and append first closes such a torn line with kTornLineEnd
 * and then writes its own record. Each append reports Ok only after its record is synced to disk,
 * and the append that creates the file also syncs its directory.
 */
#include "job/journal_file.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace wirelane::job {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Until this returns, a power cut may still lose what was written.
bool syncToDisk(std::FILE* f) {
    if (std::fflush(f) != 0)
        return false;
#ifdef _WIN32
    return _commit(_fileno(f)) == 0;
#else
    return fsync(fileno(f)) == 0;
#endif
}

// A new file's name is on disk only once its directory is.
void syncDirectoryOf(const std::string& path) {
#ifndef _WIN32
    const std::size_t slash = path.rfind('/');
    // For "spool/a.wlj" the directory is "spool", for "/a.wlj" it is "/", and a bare "a.wlj" syncs
    // "."; a failed open or sync is ignored.
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int fd = open(dir.c_str(), O_RDONLY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
#else
    (void)path;
#endif
}

} // namespace

JournalStatus JournalFile::load(std::vector<JournalRecord>& records) {
    records.clear();
    tornTail_ = false;
    File f(std::fopen(path_.c_str(), "rb"));
    if (!f)
        return errno == ENOENT ? JournalStatus::Ok : JournalStatus::Unreadable;
    std::string text;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0)
        text.append(buffer, n);
    if (std::ferror(f.get()))
        return JournalStatus::Unreadable;
    // Remembered for the next append: text that does not end in a newline holds a record cut off
    // mid-write.
    tornTail_ = !text.empty() && text.back() != '\n';
    return readJournal(text, records) == ReadResult::Ok ? JournalStatus::Ok : JournalStatus::Damaged;
}

JournalStatus JournalFile::append(const JournalRecord& record) {
    // Checked before the "ab" open below creates the file, so only the append that makes it syncs
    // the directory.
    const bool existed = File(std::fopen(path_.c_str(), "rb")) != nullptr;
    File f(std::fopen(path_.c_str(), "ab"));
    if (!f)
        return JournalStatus::WriteFailed;
    std::string line = formatRecord(record);
    if (tornTail_)
        line = kTornLineEnd + line;
    if (std::fwrite(line.data(), 1, line.size(), f.get()) != line.size() || !syncToDisk(f.get()))
        return JournalStatus::WriteFailed;
    // Cleared only after a whole, synced write; a failed write leaves it set, so the next append
    // still closes the torn line first.
    tornTail_ = false;
    if (!existed)
        syncDirectoryOf(path_);
    return JournalStatus::Ok;
}

// The pointer is valid only while `records` is left unchanged.
const JournalRecord* lastRecordOf(const std::vector<JournalRecord>& records, const std::string& key) {
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        if (it->key == key)
            return &*it;
    }
    return nullptr;
}

} // namespace wirelane::job
