/*
 * Starts a program with its standard input and output on pipes, so a test can feed it text, wait
 * for lines of output and collect its exit status. The constructor keeps the parent's end of each
 * pipe. writeInput pushes every byte into the input pipe, and readAvailable moves at most one
 * buffer from the output pipe into output_. waitForOutput searches output_ from consumed_ and then
 * advances consumed_, so each wait sees only newer text. waitExit polls waitpid while it keeps
 * reading output, then drains what is left; the destructor kills and reaps a child that waitExit
 * did not reap.
 */
#include "child_process.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace printersim::test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    int in[2], out[2];
    // Both pipes are close-on-exec, so their original descriptors close at exec. The dup2 copies
    // on descriptors 0 and 1 do not carry the flag, so they stay open in the child.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throwErrno("pipe2");
    // The child's ends close when the constructor returns, so the parent holds no writer on the
    // output pipe and sees end of output once the child's copy closes.
    UniqueFd inRead(in[0]), outWrite(out[1]);
    input_.reset(in[1]);
    output_fd_.reset(out[0]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inRead.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), STDOUT_FILENO);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // args[0] is used as a path without a PATH search, and the child inherits this process's
    // environment.
    const int rc = ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("posix_spawn " + argv[0] + " failed: " + std::to_string(rc));
    // A test that writes to a child that already ended gets EPIPE, not a signal.
    ::signal(SIGPIPE, SIG_IGN);
}

ChildProcess::~ChildProcess() {
    // Only a child that was started and not yet reaped by waitExit is killed, and it is waited for
    // so no zombie remains.
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void ChildProcess::writeInput(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const ssize_t n = ::write(input_.get(), text.data() + at, text.size() - at);
        if (n <= 0)
            throwErrno("write to child");
        at += static_cast<std::size_t>(n);
    }
}

void ChildProcess::readAvailable(int timeoutMs) {
    pollfd p{output_fd_.get(), POLLIN, 0};
    if (!output_fd_ || ::poll(&p, 1, timeoutMs) <= 0)
        return;
    char buf[4096];
    const ssize_t n = ::read(output_fd_.get(), buf, sizeof buf);
    if (n > 0)
        output_.append(buf, static_cast<std::size_t>(n));
    else
        output_fd_.reset(); // end of output
}

std::optional<std::string> ChildProcess::waitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const std::size_t at = output_.find(text, consumed_);
        if (at != std::string::npos) {
            // Example: output_ is "a\nready x\nb" and consumed_ is 0, so "ready" is found at 2.
            // The newline at 9 gives end 10, so the call returns "a\nready x\n" and sets consumed_
            // to 10.
            std::size_t end = output_.find('\n', at);
            end = end == std::string::npos ? output_.size() : end + 1;
            std::string upTo = output_.substr(consumed_, end - consumed_);
            consumed_ = end;
            return upTo;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The wait gives up on time-out, or when the output ended without the text ever appearing.
        if (left.count() <= 0 || !output_fd_)
            return std::nullopt;
        readAvailable(static_cast<int>(left.count()));
    }
}

std::optional<int> ChildProcess::waitExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!reaped_) {
        const pid_t r = ::waitpid(pid_, &status_, WNOHANG);
        if (r == pid_) {
            reaped_ = true;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        readAvailable(10); // keep the child's output flowing meanwhile
    }
    // Collect what is left of its output.
    for (int i = 0; i < 50 && output_fd_; ++i)
        readAvailable(100);
    if (WIFEXITED(status_))
        return WEXITSTATUS(status_);
    // A child ended by a signal reports 128 plus the signal number, like a shell does, so SIGKILL
    // (9) gives 137.
    return 128 + WTERMSIG(status_);
}

} // namespace printersim::test
