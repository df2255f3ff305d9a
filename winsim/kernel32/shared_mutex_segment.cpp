#include "shared_mutex_segment.h"

#include "shared_segment_store.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace winsim {

namespace {
constexpr uint32_t kMagic = 0x574d5458; // "WMTX"
constexpr int kMaxHolders = 256;
} // namespace

// Which processes hold a handle to the mutex: the segment is removed when the
// last one closes, and holders that died are dropped when the list is read.
struct SharedMutexSegment::Layout {
    uint32_t magic;
    uint32_t nameLength;
    char16_t name[MAX_PATH + 1];
    int32_t holders[kMaxHolders];
    pthread_mutex_t mutex;
};

namespace {

void initialiseMutex(pthread_mutex_t* mutex) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

// The lock word of a robust mutex: the owner's thread id and the kernel's
// mark for an owner that died holding it.
constexpr unsigned kFutexTidMask = 0x3fffffff;
constexpr unsigned kFutexOwnerDied = 0x40000000;

} // namespace

testing::NamedMutexState SharedMutexSegment::inspect(const ObjectName& name) {
    testing::NamedMutexState state;
    const std::string path = segmentPath(name);
    SegmentStoreLock registry;
    if (!registry.held())
        return state;
    const int fd = shm_open(path.c_str(), O_RDONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return state;
    struct stat info {};
    void* memory = MAP_FAILED;
    if (fstat(fd, &info) == 0 && static_cast<std::size_t>(info.st_size) >= sizeof(Layout))
        memory = mmap(nullptr, sizeof(Layout), PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (memory == MAP_FAILED)
        return state;
    const auto* layout = static_cast<const Layout*>(memory);
    if (layout->magic == kMagic && layout->nameLength == name.name.size() &&
        std::memcmp(layout->name, name.name.data(), name.name.size() * sizeof(char16_t)) == 0) {
        state.exists = true;
        for (int32_t holder : layout->holders) {
            if (holder != 0)
                (processAlive(holder) ? state.holders : state.deadHolders)
                    .push_back(static_cast<unsigned long>(holder));
        }
        const auto word = static_cast<unsigned>(layout->mutex.__data.__lock);
        state.ownerDied = (word & kFutexOwnerDied) != 0;
        state.ownerThread =
            (word & kFutexTidMask) != 0 ? word & kFutexTidMask : (state.ownerDied ? layout->mutex.__data.__owner : 0);
    }
    munmap(memory, sizeof(Layout));
    return state;
}

std::shared_ptr<SharedMutexSegment> SharedMutexSegment::openOrCreate(const ObjectName& name, bool& existed,
                                                                     DWORD& error) {
    const std::string segment = segmentPath(name);
    const char* path = segment.c_str();
    SegmentStoreLock registry;
    if (!registry.held()) {
        error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    int fd = shm_open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    existed = fd < 0 && errno == EEXIST;
    if (existed)
        fd = shm_open(path, O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    if (!existed && ftruncate(fd, sizeof(Layout)) != 0) {
        close(fd);
        shm_unlink(path);
        error = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    void* memory = mmap(nullptr, sizeof(Layout), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (memory == MAP_FAILED) {
        error = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    auto* layout = static_cast<Layout*>(memory);
    if (!existed) {
        std::memset(layout, 0, sizeof(Layout));
        layout->nameLength = static_cast<uint32_t>(name.name.size());
        std::memcpy(layout->name, name.name.data(), name.name.size() * sizeof(char16_t));
        initialiseMutex(&layout->mutex);
        layout->magic = kMagic;
    } else if (layout->magic != kMagic || layout->nameLength != name.name.size() ||
               std::memcmp(layout->name, name.name.data(), name.name.size() * sizeof(char16_t)) != 0) {
        munmap(memory, sizeof(Layout));
        error = ERROR_INVALID_HANDLE; // another object already carries a name of this hash
        return nullptr;
    }
    bool anyHolder = false;
    const int freeSlot = dropEndedHolders(layout->holders, kMaxHolders, anyHolder);
    if (existed && !anyHolder) {
        // Every process that had it ended without closing it: the object is
        // gone, as a kernel object goes with its last handle, and this is a
        // new one (not an abandoned old one).
        initialiseMutex(&layout->mutex);
        existed = false;
    }
    if (freeSlot < 0) {
        munmap(memory, sizeof(Layout));
        error = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    layout->holders[freeSlot] = static_cast<int32_t>(getpid());
    return std::shared_ptr<SharedMutexSegment>(new SharedMutexSegment(layout, path));
}

pthread_mutex_t* SharedMutexSegment::mutex() { return &layout_->mutex; }

SharedMutexSegment::~SharedMutexSegment() {
    SegmentStoreLock registry;
    bool anyHolder = false;
    const int32_t self = static_cast<int32_t>(getpid());
    for (int i = 0; i < kMaxHolders; ++i) {
        if (layout_->holders[i] == self)
            layout_->holders[i] = 0;
        else if (layout_->holders[i] != 0 && processAlive(layout_->holders[i]))
            anyHolder = true;
    }
    if (!anyHolder)
        shm_unlink(path_.c_str());
    // A thread of this process that still owns the mutex links it into its
    // robust list; the mapping must stay valid until that thread lets go or ends.
    if (layout_->mutex.__data.__lock == 0)
        munmap(layout_, sizeof(Layout));
}

} // namespace winsim
