#include "handle_list.h"

#include "sync_only_security.h"

#include <cstdlib>

namespace {

struct HandleNode {
    HandleNode* next;
    HandleNode* previous;
    PortHandle* handle;
};

HandleNode* listHead = nullptr;
HANDLE listLock = nullptr;

// Owns the list's lock for one list operation. An abandoned or failed wait
// gives the lock back at once and the operation fails.
class ListLockScope {
  public:
    ListLockScope() {
        const DWORD result = WaitForSingleObject(listLock, INFINITE);
        owned_ = result == WAIT_OBJECT_0;
        if (result == WAIT_ABANDONED)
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
    for (HandleNode* node = listHead; node != nullptr; node = node->next) {
        if (node->handle == handle)
            return node;
    }
    return nullptr;
}

} // namespace

bool createHandleListLock() {
    listHead = nullptr;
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
    if (listHead == nullptr) {
        listHead = node;
    } else {
        HandleNode* last = listHead;
        while (last->next != nullptr)
            last = last->next;
        last->next = node;
        node->previous = last;
    }
    return true;
}

bool unregisterHandle(PortHandle* handle) {
    ListLockScope scope;
    if (!scope.owned() || handle == nullptr)
        return false;
    HandleNode* node = findNode(handle);
    if (node == nullptr)
        return false;
    if (node->previous != nullptr)
        node->previous->next = node->next;
    else
        listHead = node->next;
    if (node->next != nullptr)
        node->next->previous = node->previous;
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
