/*
 * Starts a program as a child whose stdin, stdout and stderr are pipes, feeds it the given input
 * without blocking, and collects its output until both output pipes reach end of file. The
 * constructor spawns the child; pump() moves data for one poll round; waitForOutput() and wait()
 * loop over pump() until text appears, the pipes close or a deadline passes. wait() reaps the
 * child and turns its status into an exit code, and the destructor kills any child that was never
 * reaped. runCli() is the one-shot form: spawn, then wait.
 */
#include "cli_process.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// The child inherits this environment at spawn time, so setenv calls made after construction never
// reach it.
extern char** environ;

namespace {

// Idempotent, and it leaves -1 behind; poll ignores negative descriptors, so a closed stream
// simply drops out of pump().
void closeFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

CliProcess::CliProcess(const std::vector<std::string>& arguments, const std::string& input)
    : CliProcess(WIRELANE_CLI_PATH, arguments, input) {}

CliProcess::CliProcess(const std::string& program, const std::vector<std::string>& arguments, const std::string& input)
    : pendingInput_(input) {
    int in[2], out[2], err[2];
    // O_CLOEXEC keeps stray pipe ends out of the child; dup2 onto 0, 1 and 2 clears the flag on
    // the copies the child does use.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // The pointers point into the strings held by `all`, which must outlive the spawn call.
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    input_ = in[1];
    output_ = out[0];
    errors_ = err[0];
    if (rc != 0) {
        closeFd(input_);
        closeFd(output_);
        closeFd(errors_);
        throw std::runtime_error("cannot start " + all.front());
    }
    ::fcntl(input_, F_SETFL, O_NONBLOCK);
    // A child that stops reading its input gives EPIPE, not a signal.
    ::signal(SIGPIPE, SIG_IGN);
}

CliProcess::~CliProcess() {
    // A child that is still running is killed and reaped, so no zombie outlives the object.
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    closeFd(input_);
    closeFd(output_);
    closeFd(errors_);
}

bool CliProcess::running() {
    if (reaped_)
        return false;
    // Reaping stores status_, which wait() later turns into the exit code.
    if (::waitpid(pid_, &status_, WNOHANG) == pid_)
        reaped_ = true;
    return !reaped_;
}

void CliProcess::interrupt() {
    if (running())
        ::kill(pid_, SIGINT);
}

void CliProcess::killNow() {
    if (running())
        ::kill(pid_, SIGKILL);
}

void CliProcess::pump(int timeoutMs) {
    // Once all input is written, or when there was none, stdin is closed so the child sees end of
    // file.
    if (input_ >= 0 && pendingInput_.empty())
        closeFd(input_);
    pollfd fds[3] = {{output_, POLLIN, 0}, {errors_, POLLIN, 0}, {input_, POLLOUT, 0}};
    if (::poll(fds, 3, timeoutMs) <= 0)
        return;
    // A read of 0 (end of file) or an error closes that stream; POLLHUP is included so the final
    // bytes are still read before the close.
    for (int i = 0; i < 2; ++i) {
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0)
            (i == 0 ? run_.out : run_.err).append(buffer, static_cast<size_t>(n));
        else
            closeFd(i == 0 ? output_ : errors_);
    }
    // Any event on stdin, including POLLERR or POLLHUP, tries a write; an EPIPE from a child that
    // stopped reading gives n < 0 and closes stdin.
    if (fds[2].revents != 0) {
        const ssize_t n = ::write(input_, pendingInput_.data(), pendingInput_.size());
        if (n > 0)
            pendingInput_.erase(0, static_cast<size_t>(n));
        if (n < 0 || pendingInput_.empty())
            closeFd(input_);
    }
}

bool CliProcess::waitForOutput(const std::string& text, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The text is checked before the closed-pipe and deadline tests, so text that arrived just
    // before stdout closed is still found.
    while (run_.out.find(text) == std::string::npos) {
        if (output_ < 0 || std::chrono::steady_clock::now() > deadline)
            return false;
        pump(50);
    }
    return true;
}

CliRun CliProcess::wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (output_ >= 0 || errors_ >= 0) {
        // Past the deadline the child is killed once (reaped_ guards it), and the loop then drains
        // the pipes to end of file.
        if (std::chrono::steady_clock::now() > deadline && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status_, 0);
            reaped_ = true;
        }
        pump(100);
    }
    closeFd(input_);
    if (!reaped_) {
        ::waitpid(pid_, &status_, 0);
        reaped_ = true;
    }
    // A child ended by a signal reports 128 plus the signal number, so SIGKILL (9) gives 137.
    run_.exitCode = WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    return run_;
}

// Runs a wirelane command to its end and returns its output and exit code, using wait()'s default
// time limit.
CliRun runCli(const std::vector<std::string>& arguments, const std::string& input) {
    CliProcess process(arguments, input);
    return process.wait();
}
