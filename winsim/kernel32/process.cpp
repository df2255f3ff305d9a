// Child processes: the command line is split by the Windows rules and started
// with posix_spawn; the process handle is signalled when the child exits.
#include "../text/utf.h"
#include "kernel_object.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace winsim {
namespace {

// A process by its handle: exit code and pid.
class ProcessObject : public Waitable {
  public:
    virtual DWORD exitCode() = 0;
    virtual pid_t pid() const = 0;
};

// A process this one started.
class Process : public ProcessObject {
  public:
    explicit Process(pid_t pid) : pid_(pid) {}
    bool tryTake(bool&) override { return exited_; }
    void untake() override {}

    // A reaper thread collects the exit status, so waits need no polling.
    void watch(const std::shared_ptr<Process>& self) {
        std::thread([self] {
            int status = 0;
            while (waitpid(self->pid_, &status, 0) < 0 && errno == EINTR) {
            }
            DWORD code = WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status))
                                           : static_cast<DWORD>(0xC0000000u | WTERMSIG(status));
            {
                std::lock_guard<std::mutex> guard(waitLock());
                self->exitCode_ = code;
                self->exited_ = true;
            }
            notifyWaiters();
        }).detach();
    }
    DWORD exitCode() override {
        std::lock_guard<std::mutex> guard(waitLock());
        return exited_ ? exitCode_ : STILL_ACTIVE;
    }
    pid_t pid() const override { return pid_; }

  private:
    const pid_t pid_;
    bool exited_ = false; // guarded by waitLock()
    DWORD exitCode_ = STILL_ACTIVE;
};

// A process opened by its id. Only its parent can collect its exit status:
// an ended one reports exit code 0, and waits re-check it at intervals.
class OtherProcess : public ProcessObject {
  public:
    explicit OtherProcess(pid_t pid) : pid_(pid) {}
    bool tryTake(bool&) override { return !running(); }
    void untake() override {}
    bool needsPolling() const override { return true; }
    DWORD exitCode() override { return running() ? STILL_ACTIVE : 0; }
    pid_t pid() const override { return pid_; }

  private:
    // A zombie (ended, not yet collected by its parent) has ended too.
    bool running() const {
        if (kill(pid_, 0) != 0 && errno != EPERM)
            return false;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid_));
        std::FILE* file = std::fopen(path, "r");
        if (file == nullptr)
            return false;
        char line[512] = {};
        const bool read = std::fgets(line, sizeof line, file) != nullptr;
        std::fclose(file);
        const char* end = read ? std::strrchr(line, ')') : nullptr;
        return end == nullptr || (end[1] != 0 && end[2] != 'Z' && end[2] != 'X');
    }
    const pid_t pid_;
};

// The command-line rules of the C run time: white space separates arguments,
// quotes group, backslashes escape quotes only in front of them.
std::vector<std::u16string> splitCommandLine(const std::u16string& line) {
    std::vector<std::u16string> arguments;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
            ++i;
        if (i >= line.size())
            break;
        std::u16string argument;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != u' ' && line[i] != u'\t'))) {
            size_t backslashes = 0;
            while (i < line.size() && line[i] == u'\\') {
                ++backslashes;
                ++i;
            }
            if (i < line.size() && line[i] == u'"') {
                argument.append(backslashes / 2, u'\\');
                if (backslashes % 2 == 1) {
                    argument += u'"';
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                argument.append(backslashes, u'\\');
                if (i < line.size() && (quoted || (line[i] != u' ' && line[i] != u'\t')))
                    argument += line[i++];
            }
        }
        arguments.push_back(argument);
    }
    return arguments;
}

} // namespace
} // namespace winsim

extern "C" BOOL WINAPI CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                                      LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW,
                                      LPPROCESS_INFORMATION lpProcessInformation) {
    if (lpCommandLine == nullptr || lpProcessInformation == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto words = winsim::splitCommandLine(lpCommandLine);
    if (words.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::string> arguments;
    arguments.reserve(words.size());
    for (const auto& word : words)
        arguments.push_back(winsim::toUtf8(word));
    std::string program = lpApplicationName ? winsim::toUtf8(lpApplicationName) : arguments[0];
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int result = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (result != 0) {
        SetLastError(result == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    auto process = std::make_shared<winsim::Process>(pid);
    process->watch(process);
    lpProcessInformation->hProcess = winsim::insertHandle(process);
    // No separate thread object for the child's first thread: hThread is an
    // event that is already set, which closes like any handle.
    lpProcessInformation->hThread = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    lpProcessInformation->dwProcessId = static_cast<DWORD>(pid);
    lpProcessInformation->dwThreadId = static_cast<DWORD>(pid);
    return TRUE;
}

extern "C" HANDLE WINAPI OpenProcess(DWORD, BOOL, DWORD dwProcessId) {
    const auto pid = static_cast<pid_t>(dwProcessId);
    // No such process: the id names nothing.
    if (pid <= 0 || (kill(pid, 0) != 0 && errno != EPERM)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return winsim::insertHandle(std::make_shared<winsim::OtherProcess>(pid));
}

extern "C" BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
    auto process = winsim::lookupHandleAs<winsim::ProcessObject>(hProcess);
    if (!process || lpExitCode == nullptr) {
        SetLastError(process ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *lpExitCode = process->exitCode();
    return TRUE;
}

extern "C" BOOL WINAPI TerminateProcess(HANDLE hProcess, UINT) {
    auto process = winsim::lookupHandleAs<winsim::ProcessObject>(hProcess);
    if (!process) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    kill(process->pid(), SIGKILL);
    return TRUE;
}

extern "C" DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
    if (hModule != nullptr) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return 0;
    }
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length < 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    std::u16string wide = winsim::fromUtf8(std::string(path, static_cast<size_t>(length)));
    if (nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (wide.size() >= nSize) {
        std::copy(wide.begin(), wide.begin() + (nSize - 1), lpFilename);
        lpFilename[nSize - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    std::copy(wide.begin(), wide.end(), lpFilename);
    lpFilename[wide.size()] = 0;
    return static_cast<DWORD>(wide.size());
}
