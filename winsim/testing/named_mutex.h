// The test panel of named mutexes, as every process of the user sees them.
#pragma once

#include <string>
#include <vector>

namespace winsim::testing {

// A named mutex's state, for failure messages.
struct NamedMutexState {
    bool exists = false; // its shared storage is there
    // Processes with a handle open, and those that ended without closing theirs.
    std::vector<unsigned long> holders;
    std::vector<unsigned long> deadHolders;
    // The owning thread (0: free); with ownerDied, the thread that ended
    // owning it, so the next wait reports it abandoned.
    unsigned long ownerThread = 0;
    bool ownerDied = false;
};
// `name` as given to CreateMutexW, with its Global\ or Local\ prefix if any.
NamedMutexState namedMutexState(const std::u16string& name);

} // namespace winsim::testing
