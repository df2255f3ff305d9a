// Security attributes that let every user wait for and release a mutex and
// nothing more; the descriptor is freed with the object.
#pragma once

#include <windows.h>

class SyncOnlySecurity {
  public:
    SyncOnlySecurity();
    ~SyncOnlySecurity();
    SyncOnlySecurity(const SyncOnlySecurity&) = delete;
    SyncOnlySecurity& operator=(const SyncOnlySecurity&) = delete;

    bool valid() const { return descriptor_ != nullptr; }
    SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

  private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

// The access a user of such a mutex asks for: wait and release.
constexpr DWORD kSyncOnlyMutexAccess = SYNCHRONIZE | MUTEX_MODIFY_STATE;
