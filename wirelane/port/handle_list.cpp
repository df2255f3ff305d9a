#include "handle_list.h"

#include "sync_only_security.h"

#include <cstdlib>
#include <new>
#include <unordered_map>

namespace {

struct HandleNode {
    HandleNode* next;
    HandleNode* previous;
    PortHandle* handle;
};

// The list keeps the order handles were opened in; the index beside it finds
// a handle's node without walking, so a call costs the same with one open
// port or ten thousand. Both change only under the list's lock.
HandleNode* listHead = nullptr;
HandleNode* listTail = nullptr;
// Made on first use and never destroyed: the library's entry point uses it
// before this file's static objects are constructed, and after they are gone.
std::unordered_map<const void*, HandleNode*>& nodeIndex() {
    static auto* const index = new std::unordered_map<const void*, HandleNode*>();
    return *index;
}
HANDLE listLock = nullptr;

// What a list operation does when its wait for the lock ends abandoned (a
// thread ended while holding it): give the lock back and fail, or go on, as
// the lock is owned all the same.
enum class OnAbandonedWait { Fail, GoOn };

// Owns the list's lock for one list operation. A failed wait, and by default
// an abandoned one, gives the lock back at once and the operation fails.
class ListLockScope {
  public:
    explicit ListLockScope(OnAbandonedWait onAbandoned = OnAbandonedWait::Fail) {
        const DWORD result = WaitForSingleObject(listLock, INFINITE);
        owned_ = result == WAIT_OBJECT_0 || (result == WAIT_ABANDONED && onAbandoned == OnAbandonedWait::GoOn);
        if (result == WAIT_ABANDONED && !owned_)
            ReleaseMutex(listLock);
    }
    ~ListLockScope() {
        if (owned_)
            ReleaseMutex(listLock);
    }
    ListLockScope(const ListLockScope&) = delete;
    ListLockScope& operator=(const ListLockScope&) = delete;
    bool owned() const { return owned_; }

  private:
    bool owned_;
};

HandleNode* findNode(const void* handle) {
    const auto found = nodeIndex().find(handle);
    return found == nodeIndex().end() ? nullptr : found->second;
}

} // namespace

bool createHandleListLock() {
    listHead = listTail = nullptr;
    nodeIndex().clear();
    SyncOnlySecurity security;
    if (!security.valid())
        return false;
    // Opened with the access the descriptor grants, so a second process of the
    // session can open the mutex that the first one created.
    listLock = CreateMutexExW(security.attributes(), TEXT("Local\\KeloIOPort.KeloIOPortMap"), 0, kSyncOnlyMutexAccess);
    return listLock != nullptr;
}

void closeHandleListLock() {
    if (listLock != nullptr)
        CloseHandle(listLock);
    listLock = nullptr;
}

bool registerHandle(PortHandle* handle) {
    ListLockScope scope;
    if (!scope.owned() || handle == nullptr)
        return false;
    auto* node = static_cast<HandleNode*>(std::calloc(1, sizeof(HandleNode)));
    if (node == nullptr)
        return false;
    node->handle = handle;
    try {
        if (!nodeIndex().emplace(handle, node).second) {
            // An entry left by a close that could not take it out: the
            // address now belongs to this handle, and keeps one entry.
            std::free(node);
            return true;
        }
    } catch (const std::bad_alloc&) {
        std::free(node);
        return false;
    }
    node->previous = listTail;
    if (listTail == nullptr)
        listHead = node;
    else
        listTail->next = node;
    listTail = node;
    return true;
}

bool unregisterHandle(PortHandle* handle) {
    // The handle is about to be freed: its entry goes even after an abandoned
    // wait, or a later call would find freed memory.
    ListLockScope scope(OnAbandonedWait::GoOn);
    if (!scope.owned() || handle == nullptr)
        return false;
    HandleNode* node = findNode(handle);
    if (node == nullptr)
        return true;
    if (node->previous != nullptr)
        node->previous->next = node->next;
    else
        listHead = node->next;
    if (node->next != nullptr)
        node->next->previous = node->previous;
    else
        listTail = node->previous;
    nodeIndex().erase(handle);
    std::free(node);
    return true;
}

PortHandle* findHandle(const void* handle) {
    ListLockScope scope;
    if (!scope.owned() || handle == nullptr)
        return nullptr;
    HandleNode* node = findNode(handle);
    return node == nullptr ? nullptr : node->handle;
}

size_t listedHandleCount() {
    ListLockScope scope;
    return scope.owned() ? nodeIndex().size() : 0;
}
