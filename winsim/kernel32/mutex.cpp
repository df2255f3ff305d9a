// Mutexes: recursive ownership by a thread, release only by the owner, and
// "abandoned" when the owner thread ends while holding it. Named mutexes live
// in shared memory and are the same object in every process.
#include "kernel_object.h"
#include "object_names.h"
#include "shared_mutex_segment.h"

#include <errno.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <map>
#include <vector>

namespace winsim {
namespace {

// Storage of an unnamed mutex. One still owned when its last handle closes is
// kept: the owner thread's robust list points into it until the thread ends.
struct PrivateMutexCell {
    pthread_mutex_t mutex;
    PrivateMutexCell() {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
        pthread_mutex_init(&mutex, &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
};

std::vector<PrivateMutexCell*>& ownedAtCloseCells() {
    static auto* cells = new std::vector<PrivateMutexCell*>;
    return *cells;
}

class Mutex : public Waitable {
  public:
    explicit Mutex(std::shared_ptr<SharedMutexSegment> segment)
        : segment_(std::move(segment)), mutex_(segment_->mutex()) {}
    Mutex() : cell_(new PrivateMutexCell), mutex_(&cell_->mutex) {}
    ~Mutex() override {
        if (!cell_)
            return;
        if (mutex_->__data.__lock == 0) {
            pthread_mutex_destroy(mutex_);
            delete cell_;
        } else {
            std::lock_guard<std::mutex> guard(waitLock());
            ownedAtCloseCells().push_back(cell_);
        }
    }
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    bool tryTake(bool& abandoned) override {
        int result = pthread_mutex_trylock(mutex_);
        if (result == EOWNERDEAD) {
            pthread_mutex_consistent(mutex_);
            abandoned = true;
            return true;
        }
        return result == 0;
    }
    void untake() override { pthread_mutex_unlock(mutex_); }
    bool sharedAcrossProcesses() const override { return segment_ != nullptr; }

    bool release() {
        // Only the owner may release. Another thread's release fails here
        // without reaching the mutex: pthreads would refuse it as well, but
        // thread checkers report such an unlock as a fault of its own.
        if (mutex_->__data.__owner != static_cast<int>(syscall(SYS_gettid)))
            return false;
        if (pthread_mutex_unlock(mutex_) != 0)
            return false;
        notifyWaiters();
        return true;
    }

  private:
    std::shared_ptr<SharedMutexSegment> segment_;
    PrivateMutexCell* cell_ = nullptr;
    pthread_mutex_t* mutex_;
};

// Named mutexes open in this process: one object per name, so every handle of
// the process reaches the mutex through one mapping.
struct NamedMutexes {
    std::mutex lock;
    std::map<std::pair<bool, std::u16string>, std::weak_ptr<Mutex>> byName;
};

NamedMutexes& namedMutexes() {
    static auto* instance = new NamedMutexes;
    return *instance;
}

std::shared_ptr<Mutex> openNamed(const ObjectName& name, bool create, bool& existed, DWORD& error) {
    NamedMutexes& named = namedMutexes();
    std::lock_guard<std::mutex> guard(named.lock);
    auto key = std::make_pair(name.global, name.name);
    if (auto open = named.byName[key].lock()) {
        existed = true;
        return open;
    }
    if (!create) {
        // Opening needs an existing segment; creating one here and finding it
        // new means there was none.
        auto segment = SharedMutexSegment::openOrCreate(name, existed, error);
        if (!segment)
            return nullptr;
        if (!existed) {
            error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        auto mutex = std::make_shared<Mutex>(std::move(segment));
        named.byName[key] = mutex;
        return mutex;
    }
    auto segment = SharedMutexSegment::openOrCreate(name, existed, error);
    if (!segment)
        return nullptr;
    auto mutex = std::make_shared<Mutex>(std::move(segment));
    named.byName[key] = mutex;
    return mutex;
}

HANDLE createMutex(LPCWSTR name, bool initialOwner) {
    std::shared_ptr<Mutex> mutex;
    bool existed = false;
    if (name != nullptr && name[0] != 0) {
        ObjectName parsed;
        DWORD error = ERROR_SUCCESS;
        if (!parseObjectName(name, parsed, error) || !(mutex = openNamed(parsed, true, existed, error))) {
            SetLastError(error);
            return nullptr;
        }
    } else {
        mutex = std::make_shared<Mutex>();
    }
    if (initialOwner && !existed) {
        bool abandoned = false;
        std::lock_guard<std::mutex> guard(waitLock());
        mutex->tryTake(abandoned);
    }
    HANDLE handle = insertHandle(mutex);
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

} // namespace
} // namespace winsim

extern "C" HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCWSTR lpName) {
    return winsim::createMutex(lpName, bInitialOwner != FALSE);
}

extern "C" HANDLE WINAPI CreateMutexExW(LPSECURITY_ATTRIBUTES, LPCWSTR lpName, DWORD dwFlags, DWORD) {
    if ((dwFlags & ~CREATE_MUTEX_INITIAL_OWNER) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return winsim::createMutex(lpName, (dwFlags & CREATE_MUTEX_INITIAL_OWNER) != 0);
}

extern "C" HANDLE WINAPI OpenMutexW(DWORD, BOOL, LPCWSTR lpName) {
    if (lpName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    winsim::ObjectName parsed;
    DWORD error = ERROR_SUCCESS;
    bool existed = false;
    std::shared_ptr<winsim::Mutex> mutex;
    if (!winsim::parseObjectName(lpName, parsed, error) ||
        !(mutex = winsim::openNamed(parsed, false, existed, error))) {
        SetLastError(error);
        return nullptr;
    }
    return winsim::insertHandle(mutex);
}

extern "C" BOOL WINAPI ReleaseMutex(HANDLE hMutex) {
    auto mutex = winsim::lookupHandleAs<winsim::Mutex>(hMutex);
    if (!mutex) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!mutex->release()) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}
