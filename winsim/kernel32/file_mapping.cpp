// File mappings backed by the paging file: named ones are one object in every
// process of the machine (a shared-memory segment whose name goes with the
// last process holding a handle), unnamed ones belong to the process. Every
// view is a mapping of its own, so two views have two addresses, and it keeps
// its memory after the last handle closed.
#include "kernel_object.h"
#include "object_names.h"
#include "shared_segment_store.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>

namespace winsim {
namespace {

// Checked on every open to tell a section's segment from another object's; a new section gets it
// only after its name and size are written.
constexpr uint32_t kSectionMagic = 0x57534543; // "WSEC"
// The number of slots in SectionHead::holders; when an existing section has no free slot left for
// this process, the open fails with ERROR_NOT_ENOUGH_MEMORY.
constexpr int kMaxHolders = 256;

// The head of a named section's segment; the contents follow at kDataOffset.
struct SectionHead {
    uint32_t magic;
    // Count of char16_t in name, which has no terminator; sameName compares exactly this many.
    uint32_t nameLength;
    char16_t name[MAX_PATH + 1];
    // A slot holds a process id or 0 when free; a newly created head starts all zero, because
    // ftruncate fills the new bytes with zeros.
    int32_t holders[kMaxHolders]; // processes with a handle
    // The contents' size, fixed when the section is created; later opens take this value, not the
    // size they ask for.
    uint64_t size;
};
// The head rounded up to a multiple of 64 bytes: a head of 1568 bytes, for instance, gives (1568 +
// 63) & ~63 = 1600, so the contents start 1600 bytes into the segment.
constexpr size_t kDataOffset = (sizeof(SectionHead) + 63) & ~size_t(63);

// Guards the process's list of named segments and of views.
std::mutex& sectionsLock() {
    // Allocated and never deleted, so segment destructors that run late in process exit can still
    // lock it. It is not recursive: the last reference to a named SectionSegment must not be
    // dropped while it is held, because the destructor locks it.
    static auto* lock = new std::mutex;
    return *lock;
}

// Owns the descriptor of one section's memory. Views hold no reference to it, because their
// mappings stay valid after the descriptor is closed; only Section handles keep it alive.
class SectionSegment {
  public:
    SectionSegment(int fd, uint64_t size, size_t dataOffset, std::string path)
        : fd_(fd), size_(size), dataOffset_(dataOffset), path_(std::move(path)) {}
    ~SectionSegment() {
        if (!path_.empty()) {
            std::lock_guard<std::mutex> guard(sectionsLock());
            leave();
        }
        // Closing the descriptor leaves the views mapped from it in place; they end only at
        // UnmapViewOfFile.
        close(fd_);
    }
    SectionSegment(const SectionSegment&) = delete;
    SectionSegment& operator=(const SectionSegment&) = delete;

    int fd() const { return fd_; }
    uint64_t size() const { return size_; }
    size_t dataOffset() const { return dataOffset_; }

  private:
    // Drops this process from the holders; the last one removes the name.
    void leave() {
        SegmentStoreLock store;
        // Only the head is mapped, since the holder list is all that leave changes.
        void* memory = mmap(nullptr, sizeof(SectionHead), PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
        if (memory == MAP_FAILED)
            return;
        auto* head = static_cast<SectionHead*>(memory);
        bool anyHolder = false;
        const int32_t self = static_cast<int32_t>(getpid());
        // Clears this process's own slot and looks for any other holder whose process still runs;
        // slots of ended processes do not count as holders.
        for (int32_t& holder : head->holders) {
            if (holder == self)
                holder = 0;
            else if (holder != 0 && processAlive(holder))
                anyHolder = true;
        }
        // The name is removed only when no live holder is left; processes that still have the
        // segment mapped keep their memory, but a later open by that name creates a new section.
        if (!anyHolder)
            shm_unlink(path_.c_str());
        munmap(memory, sizeof(SectionHead));
    }

    int fd_;
    uint64_t size_;
    size_t dataOffset_;
    std::string path_; // empty for an unnamed section
};

// The object behind a mapping handle. Several handles can share one segment, each with the write
// right it was opened with; MapViewOfFile checks that right before it makes a writable view.
class Section : public KernelObject {
  public:
    Section(std::shared_ptr<SectionSegment> segment, bool writable)
        : segment_(std::move(segment)), writable_(writable) {}
    const std::shared_ptr<SectionSegment>& segment() const { return segment_; }
    bool writable() const { return writable_; }

  private:
    std::shared_ptr<SectionSegment> segment_;
    bool writable_;
};

// The whole mmap, head included, as munmap needs it; views() keys it by the address handed out,
// which lies dataOffset bytes further on.
struct View {
    void* mapping;
    size_t length;
};

// One segment per name and process, so the holder list counts processes.
std::map<std::string, std::weak_ptr<SectionSegment>>& openSegments() {
    // Weak references: the map never keeps a segment open, and an expired entry stays until the
    // same name is opened again and replaces it.
    static auto* segments = new std::map<std::string, std::weak_ptr<SectionSegment>>;
    return *segments;
}
std::map<void*, View>& views() {
    static auto* list = new std::map<void*, View>;
    return *list;
}

// Compares the length and the raw characters.
bool sameName(const SectionHead& head, const ObjectName& name) {
    return head.nameLength == name.name.size() &&
           std::memcmp(head.name, name.name.data(), name.name.size() * sizeof(char16_t)) == 0;
}

// Opens the named section's segment, or creates it when `create` and it does
// not exist (or every process that held it has ended). Called with
// sectionsLock() held.
std::shared_ptr<SectionSegment> openNamed(const ObjectName& name, bool create, uint64_t size, bool& existed,
                                          DWORD& error) {
    const std::string path = segmentPath(name);
    // A segment this process already holds is reused, so the process takes only one holder slot
    // however many handles it opens; a reuse counts as existing for CreateFileMappingW too.
    auto known = openSegments().find(path);
    if (known != openSegments().end()) {
        if (auto segment = known->second.lock()) {
            existed = true;
            return segment;
        }
    }
    // Everything below reads or changes the shared head, so it runs under the store lock; when
    // that lock is not held, the open fails with ERROR_ACCESS_DENIED.
    SegmentStoreLock store;
    if (!store.held()) {
        error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    // Without O_CREAT this only opens; a negative descriptor is taken to mean that no section has
    // this name.
    int fd = shm_open(path.c_str(), O_RDWR | O_CLOEXEC, 0600);
    existed = fd >= 0;
    SectionHead* head = nullptr;
    struct stat info {};
    // At least the magic must be readable before the head is looked at; a shorter segment, or one
    // that cannot be mapped, leaves head null and is refused below.
    if (existed && fstat(fd, &info) == 0 && static_cast<size_t>(info.st_size) >= sizeof(uint32_t)) {
        void* memory = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        head = memory == MAP_FAILED ? nullptr : static_cast<SectionHead*>(memory);
    }
    // Besides the magic, the segment must be long enough for the whole head and must carry exactly
    // this name; any mismatch gives ERROR_INVALID_HANDLE.
    if (existed && (head == nullptr || head->magic != kSectionMagic ||
                    static_cast<size_t>(info.st_size) < kDataOffset || !sameName(*head, name))) {
        // A mutex (or another name of the same hash) holds the name.
        if (head != nullptr)
            munmap(head, static_cast<size_t>(info.st_size));
        close(fd);
        error = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    bool anyHolder = false;
    // Gives the slot this process will take, or a negative value when there is none; a segment
    // left with no holder is unlinked and then treated as never having existed.
    int freeSlot = existed ? dropEndedHolders(head->holders, kMaxHolders, anyHolder) : -1;
    if (existed && !anyHolder) {
        // Every process that held it ended: that object is gone.
        munmap(head, static_cast<size_t>(info.st_size));
        close(fd);
        shm_unlink(path.c_str());
        existed = false;
        head = nullptr;
    }
    if (!existed) {
        if (!create) {
            error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        // O_EXCL: if another process creates the name between the unlink and this call, the call
        // fails with ERROR_ACCESS_DENIED instead of taking that segment over.
        fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            error = ERROR_ACCESS_DENIED;
            return nullptr;
        }
        // Head plus contents: with a kDataOffset of 1600, for instance, a request for 4096 bytes
        // makes the segment 5696 bytes long.
        info.st_size = static_cast<off_t>(kDataOffset + size);
        void* memory = ftruncate(fd, info.st_size) == 0
                           ? mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                           : MAP_FAILED;
        if (memory == MAP_FAILED) {
            close(fd);
            shm_unlink(path.c_str());
            error = ERROR_NOT_ENOUGH_MEMORY;
            return nullptr;
        }
        head = static_cast<SectionHead*>(memory);
        head->nameLength = static_cast<uint32_t>(name.name.size());
        std::memcpy(head->name, name.name.data(), name.name.size() * sizeof(char16_t));
        head->size = size;
        head->magic = kSectionMagic;
        // A fresh head is all zero, so slot 0 is free.
        freeSlot = 0;
    }
    // Only an existing section can reach this point without a slot, when live processes hold every
    // slot.
    if (freeSlot < 0) {
        munmap(head, static_cast<size_t>(info.st_size));
        close(fd);
        error = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    head->holders[freeSlot] = static_cast<int32_t>(getpid());
    // The size is read from the head, so an existing section keeps the size it was created with,
    // whatever this call asked for; the descriptor stays open in the segment while the head's
    // mapping is dropped.
    auto segment = std::make_shared<SectionSegment>(fd, head->size, kDataOffset, path);
    munmap(head, static_cast<size_t>(info.st_size));
    // Recorded so that later opens in this process reuse this segment instead of taking another
    // slot.
    openSegments()[path] = segment;
    return segment;
}

std::shared_ptr<SectionSegment> createUnnamed(uint64_t size, DWORD& error) {
    // An anonymous memory file with no head: dataOffset is 0, and the empty path keeps the
    // destructor away from any holder list.
    const int fd = memfd_create("winsim-section", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
        if (fd >= 0)
            close(fd);
        error = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    return std::make_shared<SectionSegment>(fd, size, 0, std::string());
}

// Holds sectionsLock() through both the parse and the open, as openNamed requires; when
// parseObjectName refuses the name, it supplies the error.
std::shared_ptr<SectionSegment> openByName(LPCWSTR text, bool create, uint64_t size, bool& existed, DWORD& error) {
    std::lock_guard<std::mutex> guard(sectionsLock());
    ObjectName name;
    if (!parseObjectName(text, name, error))
        return nullptr;
    return openNamed(name, create, size, existed, error);
}

// A handle to the section, or null with `error` as the last error.
HANDLE sectionHandle(const std::shared_ptr<SectionSegment>& segment, bool writable, DWORD error) {
    if (!segment) {
        SetLastError(error);
        return nullptr;
    }
    return insertHandle(std::make_shared<Section>(segment, writable));
}

} // namespace
} // namespace winsim

extern "C" HANDLE WINAPI CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES, DWORD flProtect,
                                            DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR lpName) {
    // No file system: only sections backed by the paging file.
    if (hFile != INVALID_HANDLE_VALUE || (flProtect != PAGE_READWRITE && flProtect != PAGE_READONLY)) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return nullptr;
    }
    // The high and low halves joined: 1 and 0 give 4 GiB, and 0 and 4096 give 4096 bytes.
    const uint64_t size = (static_cast<uint64_t>(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
    if (size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DWORD error = ERROR_SUCCESS;
    bool existed = false;
    std::shared_ptr<winsim::SectionSegment> segment;
    if (lpName == nullptr) {
        std::lock_guard<std::mutex> guard(winsim::sectionsLock());
        segment = winsim::createUnnamed(size, error);
    } else {
        // If the name is in use, this opens that section with its original size and with the write
        // right this call asks for, and succeeds with ERROR_ALREADY_EXISTS.
        segment = winsim::openByName(lpName, true, size, existed, error);
    }
    // The write right follows flProtect, so a PAGE_READONLY handle cannot make a writable view.
    HANDLE handle = winsim::sectionHandle(segment, flProtect == PAGE_READWRITE, error);
    if (handle != nullptr)
        SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

extern "C" HANDLE WINAPI OpenFileMappingW(DWORD dwDesiredAccess, BOOL, LPCWSTR lpName) {
    if (lpName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DWORD error = ERROR_SUCCESS;
    bool existed = false;
    // Never creates: a missing name gives ERROR_FILE_NOT_FOUND, and the size passed here is not
    // used.
    auto segment = winsim::openByName(lpName, false, 0, existed, error);
    return winsim::sectionHandle(segment, (dwDesiredAccess & FILE_MAP_WRITE) != 0, error);
}

extern "C" LPVOID WINAPI MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                                       DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap) {
    auto section = winsim::lookupHandleAs<winsim::Section>(hFileMappingObject);
    if (!section) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (dwFileOffsetHigh != 0 || dwFileOffsetLow != 0) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return nullptr;
    }
    const bool write = (dwDesiredAccess & FILE_MAP_WRITE) != 0;
    const auto& segment = section->segment();
    // A count of 0, or any count up to the size, maps the whole contents; a larger count gives
    // ERROR_ACCESS_DENIED.
    if ((write && !section->writable()) || dwNumberOfBytesToMap > segment->size()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // mmap accepts only page-aligned offsets and kDataOffset need not be one, so the segment is
    // mapped from offset 0 and the view starts dataOffset bytes in; for an unnamed section the two
    // addresses are the same.
    const size_t length = segment->dataOffset() + static_cast<size_t>(segment->size());
    void* mapping = mmap(nullptr, length, write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, segment->fd(), 0);
    if (mapping == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Each call makes a new mapping, so two views of one section get two addresses over the same
    // memory; the returned address is the key UnmapViewOfFile looks up.
    void* view = static_cast<char*>(mapping) + segment->dataOffset();
    std::lock_guard<std::mutex> guard(winsim::sectionsLock());
    winsim::views()[view] = winsim::View{mapping, length};
    return view;
}

extern "C" BOOL WINAPI UnmapViewOfFile(LPCVOID lpBaseAddress) {
    winsim::View view{};
    {
        std::lock_guard<std::mutex> guard(winsim::sectionsLock());
        // Only the exact address returned by MapViewOfFile is found; an address inside a view
        // gives ERROR_INVALID_ADDRESS.
        auto found = winsim::views().find(const_cast<void*>(lpBaseAddress));
        if (found == winsim::views().end()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        view = found->second;
        winsim::views().erase(found);
    }
    // Unmapped after the lock is released; the entry is already gone, so a second unmap of the
    // same address fails.
    munmap(view.mapping, view.length);
    return TRUE;
}
