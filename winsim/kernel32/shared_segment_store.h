// Where named kernel objects shared between processes live: one POSIX
// shared-memory segment per name, on the simulated machine and session, with
// the processes that hold a handle to it listed inside.
#pragma once

#include "object_names.h"

#include <cstdint>
#include <string>

namespace winsim {

// Serialises creation and removal of segments between processes.
class SegmentStoreLock {
  public:
    SegmentStoreLock();
    ~SegmentStoreLock();
    SegmentStoreLock(const SegmentStoreLock&) = delete;
    SegmentStoreLock& operator=(const SegmentStoreLock&) = delete;
    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// The shm_open name of the segment for an object name. Objects of every kind
// share it, as they share one name space on Windows.
std::string segmentPath(const ObjectName& name);

// True while the process runs (a holder that died leaves its pid behind).
bool processAlive(int32_t pid);

// A segment's list of the processes that hold it: clears the entries of
// processes that ended; returns the first free entry (-1: none) and whether
// any holder is left.
int dropEndedHolders(int32_t* holders, int count, bool& anyHolder);

} // namespace winsim
