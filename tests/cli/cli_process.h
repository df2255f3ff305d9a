// The built wirelane command run as a child process: arguments, bytes on its
// standard input, and what it wrote and returned. A child still running when
// its object goes is killed, so no test leaves one behind.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

struct CliRun {
    int exitCode = -1; // 128 + signal when it was killed
    std::string out;
    std::string err;
};

class CliProcess {
  public:
    CliProcess(const std::vector<std::string>& arguments, const std::string& input);
    // Another program of the build (the printersim command, say).
    CliProcess(const std::string& program, const std::vector<std::string>& arguments, const std::string& input);
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    // Feeds the input, collects the output and waits for the end; a child
    // that runs past `limit` is killed (exit code 128 + SIGKILL).
    CliRun wait(std::chrono::milliseconds limit = std::chrono::milliseconds(120000));
    bool running();
    // Sends SIGINT, as Ctrl-C does.
    void interrupt();
    // Ends it at once, as a crash or the task manager does: nothing is closed.
    void killNow();
    pid_t pid() const { return pid_; }
    // Waits until the standard output holds `text`; false on time-out.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds limit);

  private:
    // Moves what the child wrote (and what it may read) along, for up to `timeoutMs`.
    void pump(int timeoutMs);

    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    int input_ = -1, output_ = -1, errors_ = -1;
    std::string pendingInput_;
    CliRun run_;
};

CliRun runCli(const std::vector<std::string>& arguments, const std::string& input = "");
