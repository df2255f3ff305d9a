// A child process with pipes on its standard input and output. The destructor
// kills and reaps a child that is still running, so no test leaves one behind.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "printersim/unique_fd.h"

namespace printersim::test {

class ChildProcess {
  public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    void writeInput(const std::string& text);
    void closeInput() { input_.reset(); }
    // Waits until the output contains `text` (after what earlier waits
    // consumed); returns the output up to and including the line it is on,
    // or nullopt on time-out.
    std::optional<std::string> waitForOutput(const std::string& text, std::chrono::milliseconds timeout);
    // Everything the child wrote so far.
    const std::string& output() const { return output_; }
    // The exit status once the child ended within `timeout`.
    std::optional<int> waitExit(std::chrono::milliseconds timeout);
    // Raw wait status of the ended child (valid after waitExit succeeded).
    int rawStatus() const { return status_; }

  private:
    void readAvailable(int timeoutMs);

    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    UniqueFd input_;
    UniqueFd output_fd_;
    std::string output_;
    std::size_t consumed_ = 0;
};

} // namespace printersim::test
