// Lets other threads wake a poll() loop: poll `readFd()`, call `wake()`.
#pragma once

#include "printersim/unique_fd.h"

namespace printersim {

class WakePipe {
  public:
    WakePipe();
    int readFd() const { return read_.get(); }
    // Safe from any thread and from signal handlers.
    void wake() const;
    // Empties the pipe after poll() reported it readable.
    void drain() const;

  private:
    UniqueFd read_;
    UniqueFd write_;
};

} // namespace printersim
