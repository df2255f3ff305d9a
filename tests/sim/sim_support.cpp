/*
 * Shared helpers for the simulator tests: byte and text conversions for messages, per-test
 * loopback addresses and device names, a polling wait, a tracker that closes the ports a test
 * leaves open, and checks that drive a port through the exported API against a printersim model.
 * describePortLock reads winsim's named-mutex state. It then uses /proc to turn thread and process
 * ids into command lines and working directories for a failure message. OpenPorts holds each
 * non-null handle from open until close or closeAll removes it, and its destructor calls closeAll.
 * The write and status checks use gtest assertions, so they run inside a test body.
 */
#include "sim_support.h"

#include <winsim/testing.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

// Each byte becomes two upper-case digits, high nibble first, then a space, so {0x1B, 0x03} gives
// "1B 03 " with a trailing space; an empty vector gives "".
std::string hex(const Bytes& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
        text += ' ';
    }
    return text;
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Units below 0x80 are kept and every other unit becomes '?', each half of a surrogate pair
// included, so the result has one char per UTF-16 unit.
std::string narrow(const std::u16string& text) {
    std::string ascii;
    for (char16_t c : text)
        ascii += c < 0x80 ? static_cast<char>(c) : '?';
    return ascii;
}

std::string nextLoopbackAddress(const char* defaultBlock) {
    static int counter = 0;
    const char* block = std::getenv("WIRELANE_SIM_NET");
    return std::string(block != nullptr ? block : defaultBlock) + "." + std::to_string(++counter % 250 + 1);
}

namespace {

// A file that cannot be opened inserts nothing, so the result is empty; describeProcess reads that
// as a process that is gone.
std::string readProcFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// "1234 (./serial_transport_tests --gtest_filter=... in /some/build)", or
// "1234 (gone)".
std::string describeProcess(unsigned long pid) {
    const std::string dir = "/proc/" + std::to_string(pid);
    std::string command = readProcFile(dir + "/cmdline");
    if (command.empty())
        return std::to_string(pid) + " (gone)";
    // cmdline separates arguments with NUL and ends with one, so NULs become spaces and the
    // trailing spaces are trimmed.
    for (char& c : command)
        c = c == 0 ? ' ' : c;
    while (!command.empty() && command.back() == ' ')
        command.pop_back();
    char cwd[4096] = {};
    // readlink does not terminate the buffer, so only `length` bytes are used; on failure it
    // returns -1 and the " in ..." part is left out.
    const ssize_t length = readlink((dir + "/cwd").c_str(), cwd, sizeof cwd - 1);
    return std::to_string(pid) + " (" + command + (length > 0 ? " in " + std::string(cwd, length) : "") + ")";
}

// The process of a thread id, 0 when the thread is gone.
unsigned long processOfThread(unsigned long tid) {
    // The Tgid line of a thread's status names its process; a missing status file yields no lines
    // and so 0.
    std::istringstream status(readProcFile("/proc/" + std::to_string(tid) + "/status"));
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Tgid:", 0) == 0)
            return std::stoul(line.substr(5));
    return 0;
}

} // namespace

std::string describePortLock(const std::u16string& lockNamePart) {
    std::u16string name = u"Global\\KeloVantrix.Wirelane.dll.";
    for (char16_t c : lockNamePart)
        name += c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
    const winsim::testing::NamedMutexState state = winsim::testing::namedMutexState(name);
    std::string text = "port lock " + narrow(name) + ": ";
    if (!state.exists)
        return text + "no process has it";
    // An owner thread of 0 means the mutex exists but nobody owns it.
    if (state.ownerThread == 0) {
        text += "free";
    } else {
        const unsigned long owner = processOfThread(state.ownerThread);
        text += std::string(state.ownerDied ? "abandoned by thread " : "owned by thread ") +
                std::to_string(state.ownerThread) + " of process " +
                (owner == 0 ? std::string("(gone)") : describeProcess(owner));
        if (owner == static_cast<unsigned long>(getpid()))
            text += " - this process";
    }
    text += "; handles open in processes:";
    for (unsigned long pid : state.holders)
        text += " " + describeProcess(pid) + (pid == static_cast<unsigned long>(getpid()) ? " - this process" : "");
    if (!state.deadHolders.empty()) {
        text += "; left behind by processes that ended without closing it:";
        for (unsigned long pid : state.deadHolders)
            text += " " + std::to_string(pid);
    }
    return text;
}

// The condition is tested before any sleep, so a true one returns at once and even a limit of 0
// tests it once; the deadline is checked only after a false result, every 10 ms.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Only successful opens are tracked, so closeAll never hands null to ClosePort.
WirelanePort OpenPorts::open(const std::u16string& name, const std::u16string& settings, uint32_t timeoutMs) {
    WirelanePort port = OpenPortW(name.c_str(), settings.c_str(), timeoutMs);
    if (port != nullptr)
        open_.push_back(port);
    return port;
}

// Only the first matching entry is dropped, and ClosePort is called and expected to return 1 even
// for a handle that was not tracked.
void OpenPorts::close(WirelanePort port) {
    for (auto it = open_.begin(); it != open_.end(); ++it) {
        if (*it == port) {
            open_.erase(it);
            break;
        }
    }
    EXPECT_EQ(ClosePort(port), 1);
}

// Results are not checked here, since this also runs from the destructor.
void OpenPorts::closeAll() {
    for (WirelanePort port : open_)
        ClosePort(port);
    open_.clear();
}

// WritePort may take fewer bytes than offered, so the rest is resent from `at`; the 1000-call cap
// ends a port that keeps taking 0, and the final assertion then fails.
void writeAll(WirelanePort port, const std::string& text) {
    size_t at = 0;
    for (int calls = 0; at < text.size() && calls < 1000; ++calls) {
        uint32_t written = 0;
        ASSERT_EQ(WritePort(port, text.data() + at, static_cast<uint32_t>(text.size() - at), &written), 1);
        at += written;
    }
    ASSERT_EQ(at, text.size());
}

// With the variable unset, fallback "COM7" and process 4321, this gives u"COM7-4321"; each byte is
// widened to one UTF-16 unit.
std::u16string processDeviceName(const char* variable, const char* fallback) {
    const char* name = std::getenv(variable);
    const std::string device =
        std::string(name != nullptr ? name : fallback) + "-" + std::to_string(GetCurrentProcessId());
    return std::u16string(device.begin(), device.end());
}

std::unique_ptr<printersim::PrinterModel> fastPrinter() {
    printersim::ModelConfig config;
    config.lineTime = 1ms;
    return std::make_unique<printersim::PrinterModel>(config);
}

// Only Line items are kept, in transcript order.
std::vector<std::string> printedLines(const printersim::PrinterModel& model) {
    std::vector<std::string> lines;
    for (const auto& item : model.transcript())
        if (item.kind == printersim::PrintedItem::Kind::Line)
            lines.push_back(item.text);
    return lines;
}

// The whole transcript is rebuilt on each 10 ms poll, and only an exact line match counts.
bool printedEventually(const printersim::PrinterModel& model, const std::string& line,
                       std::chrono::milliseconds limit) {
    return eventually(
        [&] {
            for (const auto& l : printedLines(model))
                if (l == line)
                    return true;
            return false;
        },
        limit);
}

// Filling the whole of v2 lets allBytesAre show whether a call left the record untouched.
StatusRecord::StatusRecord(uint8_t fill) { std::memset(&v2, fill, sizeof v2); }

bool StatusRecord::allBytesAre(uint8_t fill) const {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&v2);
    for (size_t i = 0; i < sizeof v2; ++i)
        if (bytes[i] != fill)
            return false;
    return true;
}

void expectLongJobConfirmed(WirelanePort port, const printersim::PrinterModel& model) {
    constexpr size_t kLines = 700;
    std::string job;
    for (size_t i = 0; i < kLines; ++i) {
        char line[16];
        std::snprintf(line, sizeof line, "line %04zu\n", i);
        job += line;
    }
    ParsedStatusV0 begin{};
    ASSERT_EQ(BeginCheckedBlock(port, &begin), 1);
    ASSERT_EQ(begin.offline, 0u);
    writeAll(port, job);
    StatusRecord end;
    ASSERT_EQ(EndCheckedBlockEx(port, &end.v2, 2), 1);
    EXPECT_EQ(end.v2.offline, 0u);
    const std::vector<std::string> lines = printedLines(model);
    EXPECT_EQ(lines.size(), kLines);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "line 0699");
}

void expectNoWaitForASilentPrinter(WirelanePort port) {
    ParsedStatusV0 status{};
    EXPECT_EQ(GetParsedStatus(port, &status), 0);
    uint8_t buffer[8];
    // count starts at 7 so that a read which did not set it shows up.
    uint32_t count = 7;
    EXPECT_EQ(ReadPort(port, buffer, sizeof buffer, &count), 1);
    EXPECT_EQ(count, 0u);
}
