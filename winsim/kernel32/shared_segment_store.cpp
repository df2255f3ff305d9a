#include "shared_segment_store.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace winsim {

namespace {

uint64_t fnv1a(const std::u16string& text) {
    uint64_t hash = 1469598103934665603ull;
    for (char16_t c : text) {
        hash = (hash ^ (c & 0xff)) * 1099511628211ull;
        hash = (hash ^ (c >> 8)) * 1099511628211ull;
    }
    return hash;
}

// A name part from the environment variable VARIABLE: letters, digits, '-'
// and '_' (anything else becomes '_'), up to 32; empty when it is unset.
std::string environmentTag(const char* variable) {
    const char* value = std::getenv(variable);
    std::string tag;
    for (; value != nullptr && *value != 0 && tag.size() < 32; ++value) {
        const char c = *value;
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        tag += plain ? c : '_';
    }
    return tag;
}

} // namespace

SegmentStoreLock::SegmentStoreLock() {
    char path[64];
    std::snprintf(path, sizeof path, "/dev/shm/winsim-%u.lock", static_cast<unsigned>(getuid()));
    fd_ = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
        while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
}

SegmentStoreLock::~SegmentStoreLock() {
    if (fd_ >= 0)
        close(fd_);
}

// The session whose Local\ names a process shares: WINSIM_SESSION, inherited
// by the programs it starts; without it every process of the user is in one
// session. Global\ names span sessions, but not machines: WINSIM_MACHINE
// names the simulated machine (unset: one machine per user), so two test runs
// on one host never see each other's port locks.
std::string segmentPath(const ObjectName& name) {
    static const std::string session = environmentTag("WINSIM_SESSION");
    static const std::string machine = environmentTag("WINSIM_MACHINE");
    char path[200];
    std::snprintf(path, sizeof path, "/winsim-%u%s%s-%c%s-%016llx", static_cast<unsigned>(getuid()),
                  machine.empty() ? "" : "-m", machine.c_str(), name.global ? 'G' : 'L',
                  name.global ? "" : session.c_str(), static_cast<unsigned long long>(fnv1a(name.name)));
    return path;
}

bool processAlive(int32_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

int dropEndedHolders(int32_t* holders, int count, bool& anyHolder) {
    int freeSlot = -1;
    anyHolder = false;
    for (int i = 0; i < count; ++i) {
        if (holders[i] != 0 && !processAlive(holders[i]))
            holders[i] = 0;
        anyHolder = anyHolder || holders[i] != 0;
        if (holders[i] == 0 && freeSlot < 0)
            freeSlot = i;
    }
    return freeSlot;
}

} // namespace winsim
