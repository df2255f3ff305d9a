/*
 * Builds, from an SDDL string, a descriptor that grants everyone only wait and release on a mutex,
 * and wraps it in non-inheritable attributes.
 */
#include "sync_only_security.h"

#include <sddl.h>

SyncOnlySecurity::SyncOnlySecurity() {
    // Everyone: synchronise (0x00100000) and mutex modify-state (0x0001).
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(TEXT("D:(A;;0x00100001;;;WD)"), SDDL_REVISION_1,
                                                              &descriptor_, nullptr)) {
        // Null makes valid() false and keeps the destructor from freeing it.
        descriptor_ = nullptr;
        return;
    }
    attributes_.nLength = sizeof(attributes_);
    attributes_.lpSecurityDescriptor = descriptor_;
    attributes_.bInheritHandle = FALSE;
}

SyncOnlySecurity::~SyncOnlySecurity() {
    if (descriptor_ != nullptr)
        LocalFree(descriptor_);
}
