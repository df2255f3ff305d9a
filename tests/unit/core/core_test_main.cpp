// The core linked into a test program has no library entry point of its own,
// so the handle list's lock is made here, as the entry point makes it.
#include "port/handle_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

int tryPortLockInChild(const char* name, DWORD timeoutMs);

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--try-port-lock") == 0)
        return tryPortLockInChild(argv[2], static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)));
    testing::InitGoogleTest(&argc, argv);
    if (!createHandleListLock()) {
        fprintf(stderr, "cannot create the handle list's lock\n");
        return 2;
    }
    const int result = RUN_ALL_TESTS();
    closeHandleListLock();
    return result;
}
