#include "port_holder.h"

#include "ascii_case.h"

#include <sddl.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace {

constexpr uint32_t kRecordMagic = 0x31484C57; // "WLH1": this layout
constexpr int kNameLimit = 260;               // longest kernel object name
constexpr int kReadAttempts = 100;            // a writer that died mid-write is given up on

const WCHAR kGlobalPrefix[] = TEXT("Global\\KeloVantrix.Wirelane.PortHolder.");
const WCHAR kLocalPrefix[] = TEXT("Local\\KeloVantrix.Wirelane.PortHolder.");

// Everyone may read and write the record (query, map for reading and writing):
// any user's program may hold the port, and any user's tool may ask who does.
const WCHAR kRecordSecurity[] = TEXT("D:(A;;0x00000007;;;WD)");

// Keeps the caller's last error across the record's calls: the record must
// never change what an open or a close reports.
class KeepLastError {
  public:
    KeepLastError() : error_(GetLastError()) {}
    ~KeepLastError() { SetLastError(error_); }
    KeepLastError(const KeepLastError&) = delete;
    KeepLastError& operator=(const KeepLastError&) = delete;

  private:
    DWORD error_;
};

bool recordName(LPCWSTR prefix, LPCWSTR lockNamePart, WCHAR (&name)[kNameLimit + 1]) {
    const int prefixLength = lstrlenW(prefix);
    const int partLength = lstrlenW(lockNamePart);
    if (prefixLength + partLength > kNameLimit)
        return false;
    lstrcpynW(name, prefix, kNameLimit + 1);
    for (int i = 0; i < partLength; ++i)
        name[prefixLength + i] = asciiUpper(lockNamePart[i]);
    name[prefixLength + partLength] = 0;
    return true;
}

} // namespace

// The section's contents. The holder writes it between two steps of
// `sequence` (odd while it writes), so a reader can tell a torn copy.
struct PortHolderRecord::Layout {
    std::atomic<uint32_t> sequence;
    uint32_t magic;
    uint32_t processId;
    uint32_t threadId;
    SYSTEMTIME since;
    WCHAR program[MAX_PATH];
};
static_assert(std::atomic<uint32_t>::is_always_lock_free, "the sequence is shared between processes");
static_assert(sizeof(PortHolderRecord::Layout) == 16 + 16 + 2 * MAX_PATH, "one layout for 32- and 64-bit readers");

bool PortHolderRecord::open(LPCWSTR lockNamePart, bool create) {
    close();
    KeepLastError kept;
    for (LPCWSTR prefix : {kGlobalPrefix, kLocalPrefix}) {
        WCHAR name[kNameLimit + 1];
        if (!recordName(prefix, lockNamePart, name))
            return false;
        section_ = OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, name);
        if (section_ == nullptr && create) {
            SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
            PSECURITY_DESCRIPTOR descriptor = nullptr;
            if (ConvertStringSecurityDescriptorToSecurityDescriptorW(kRecordSecurity, SDDL_REVISION_1, &descriptor,
                                                                     nullptr))
                attributes.lpSecurityDescriptor = descriptor;
            // A session that may not create global sections gets a local one.
            section_ = CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, sizeof(Layout), name);
            if (descriptor != nullptr)
                LocalFree(descriptor);
        }
        if (section_ != nullptr)
            break;
    }
    if (section_ == nullptr)
        return false;
    view_ = static_cast<Layout*>(MapViewOfFile(section_, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(Layout)));
    if (view_ == nullptr) {
        CloseHandle(section_);
        section_ = nullptr;
    }
    return view_ != nullptr;
}

void PortHolderRecord::claim() {
    if (view_ == nullptr)
        return;
    KeepLastError kept;
    // An odd count marks the record as being written; the exchange's acquire
    // half keeps the writes below from moving ahead of it.
    const uint32_t sequence = view_->sequence.load(std::memory_order_relaxed);
    view_->sequence.exchange(sequence | 1u, std::memory_order_acq_rel);
    view_->magic = kRecordMagic;
    view_->processId = GetCurrentProcessId();
    view_->threadId = GetCurrentThreadId();
    GetLocalTime(&view_->since);
    if (GetModuleFileNameW(nullptr, view_->program, MAX_PATH) == 0)
        view_->program[0] = 0;
    view_->program[MAX_PATH - 1] = 0;
    view_->sequence.store((sequence | 1u) + 1u, std::memory_order_release);
}

void PortHolderRecord::clear() {
    if (view_ == nullptr)
        return;
    // An odd count marks the record as being written; the exchange's acquire
    // half keeps the writes below from moving ahead of it.
    const uint32_t sequence = view_->sequence.load(std::memory_order_relaxed);
    view_->sequence.exchange(sequence | 1u, std::memory_order_acq_rel);
    view_->processId = 0;
    view_->threadId = 0;
    view_->sequence.store((sequence | 1u) + 1u, std::memory_order_release);
}

bool PortHolderRecord::read(PortHolder& holder) const {
    holder = PortHolder();
    if (view_ == nullptr)
        return false;
    KeepLastError kept;
    bool whole = false;
    for (int attempt = 0; attempt < kReadAttempts && !whole; ++attempt) {
        const uint32_t before = view_->sequence.load(std::memory_order_acquire);
        if ((before & 1u) != 0) {
            Sleep(0);
            continue;
        }
        const bool ours = view_->magic == kRecordMagic;
        holder.processId = view_->processId;
        holder.threadId = view_->threadId;
        std::memcpy(&holder.since, &view_->since, sizeof holder.since);
        std::memcpy(holder.program, view_->program, sizeof holder.program);
        // A read that writes nothing, so its release half keeps the reads
        // above from moving after it.
        whole = ours && view_->sequence.fetch_add(0, std::memory_order_acq_rel) == before;
    }
    holder.program[MAX_PATH - 1] = 0;
    if (!whole || holder.processId == 0) {
        holder = PortHolder();
        return false;
    }
    // Ended: its id names no process any more, or a process that has exited.
    // A process this user may not look at is taken as running.
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, holder.processId);
    if (process == nullptr) {
        holder.stale = GetLastError() == ERROR_INVALID_PARAMETER;
    } else {
        DWORD exitCode = STILL_ACTIVE;
        holder.stale = GetExitCodeProcess(process, &exitCode) && exitCode != STILL_ACTIVE;
        CloseHandle(process);
    }
    return true;
}

void PortHolderRecord::close() {
    KeepLastError kept;
    if (view_ != nullptr)
        UnmapViewOfFile(view_);
    if (section_ != nullptr)
        CloseHandle(section_);
    view_ = nullptr;
    section_ = nullptr;
}

bool readPortHolder(LPCWSTR lockNamePart, PortHolder& holder) {
    PortHolderRecord record;
    if (!record.open(lockNamePart, false)) {
        holder = PortHolder();
        return false;
    }
    return record.read(holder);
}
