// The printersim command, started as a separate process, driven through its
// fault commands and stopped again.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <regex>
#include <sys/stat.h>
#include <sys/un.h>

#include "child_process.h"
#include "socket_support.h"

namespace printersim::test {
namespace {

// A scratch directory for the control socket and the ready file.
struct TempDir {
    std::string path;
    // mkdtemp replaces the XXXXXX in place with a unique suffix and creates the directory.
    TempDir() {
        char templ[] = "/tmp/printersim-cmd-XXXXXX";
        if (!::mkdtemp(templ))
            throwErrno("mkdtemp");
        path = templ;
    }
    // Removes only the two names the tests use, then the directory itself. If anything else is
    // left inside, rmdir fails and the error is ignored.
    ~TempDir() {
        ::unlink((path + "/control").c_str());
        ::unlink((path + "/ready").c_str());
        ::rmdir(path.c_str());
    }
};

// lstat does not follow links, so a socket or a symlink counts as present by its own name.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// One command on the control socket; returns its reply up to "ok"/"error".
class ControlClient {
  public:
    explicit ControlClient(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        // copy leaves out the terminator, but sa was zero-initialised and at most size-1 bytes are
        // copied, so the path stays terminated and is cut short if too long.
        path.copy(sa.sun_path, sizeof sa.sun_path - 1);
        if (::connect(fd_.get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0)
            throwErrno("connect control socket");
    }
    // Reads one byte at a time so nothing past this reply is taken off the socket. It stops at
    // "ok\n" or once "error: " shows, then reads to the end of that line. If no byte arrives
    // within 5 s, "(no reply)" is appended.
    std::string run(const std::string& command) {
        sendAll(fd_.get(), text(command + "\n"));
        std::string reply;
        while (reply.find("ok\n") == std::string::npos && reply.find("error: ") == std::string::npos) {
            const Bytes b = readBytes(fd_.get(), 1, 5s);
            if (b.empty())
                return reply + "(no reply)";
            reply.push_back(static_cast<char>(b[0]));
        }
        while (reply.back() != '\n') { // rest of an error line
            const Bytes b = readBytes(fd_.get(), 1, 5s);
            if (b.empty())
                break;
            reply.push_back(static_cast<char>(b[0]));
        }
        return reply;
    }

  private:
    UniqueFd fd_;
};

struct Ports {
    std::uint16_t data = 0, status = 0, probe = 0;
};

// Fields that are not found stay 0, which the tests catch with ASSERT_NE on the data port.
Ports portsFrom(const std::string& line) {
    std::smatch m;
    Ports p;
    if (std::regex_search(line, m, std::regex("data (\\d+) status (\\d+) probe (\\d+)"))) {
        p.data = static_cast<std::uint16_t>(std::stoi(m[1]));
        p.status = static_cast<std::uint16_t>(std::stoi(m[2]));
        p.probe = static_cast<std::uint16_t>(std::stoi(m[3]));
    }
    return p;
}

// Sends "3" on a fresh connection and asks for the 9-byte status answer; the mute check reads an
// empty result as no answer before the time-out.
Bytes askStatusPort(const std::string& address, std::uint16_t port, std::chrono::milliseconds timeout = 5s) {
    UniqueFd q = connectTcp(address, port);
    sendAll(q.get(), text("3"));
    return readBytes(q.get(), 9, timeout);
}

TEST(Command, DrivenThroughFaultCommandsAndStoppedCleanly) {
    TempDir dir;
    const std::string address = "127.0.3.31";
    // All three ports are given as 0, and the ports the program uses are read back from its ready
    // line.
    ChildProcess p({PRINTERSIM_BINARY, "--net", address + ",data=0,status=0,probe=0", "--control",
                    dir.path + "/control", "--ready-file", dir.path + "/ready", "--line-ms", "1"});
    const auto startup = p.waitForOutput("printersim: ready", 10s);
    ASSERT_TRUE(startup) << p.output();
    const Ports ports = portsFrom(*startup);
    ASSERT_NE(ports.data, 0) << *startup;
    std::ifstream readyFile(dir.path + "/ready");
    std::string readyLine;
    std::getline(readyFile, readyLine);
    // The ready file must report the same ports as the startup line.
    EXPECT_EQ(portsFrom(readyLine).status, ports.status) << readyLine;

    ControlClient control(dir.path + "/control");

    // A status flag, seen on the status port.
    EXPECT_EQ(control.run("set cover on"), "ok\n");
    EXPECT_EQ(hex(askStatusPort(address, ports.status)), hex(bytes({0x23, 0x80, 0x28, 0, 0, 0, 0x6C, 0, 0})));

    // A printer that stops answering, and answers again.
    EXPECT_EQ(control.run("mute on"), "ok\n");
    // A muted printer sends nothing, so the short 200 ms wait ends empty.
    EXPECT_TRUE(askStatusPort(address, ports.status, std::chrono::milliseconds(200)).empty());
    EXPECT_EQ(control.run("mute off"), "ok\n");

    // Printing: the receipt appears on standard output, the cut marked.
    UniqueFd data = connectTcp(address, ports.data);
    // A data connection first receives an 11-byte block whose third byte follows the cover flag,
    // and a changed flag sends another block.
    EXPECT_EQ(readBytes(data.get(), 11).at(2), 0x28) << "in-band block shows the open cover";
    EXPECT_EQ(control.run("set cover off"), "ok\n");
    EXPECT_EQ(readBytes(data.get(), 11).at(2), 0x00);
    sendAll(data.get(), text("Thank you\n") + bytes({0x1D, 0x56, 0x00}));
    EXPECT_TRUE(p.waitForOutput("p1| Thank you", 5s)) << p.output();
    // A cut shows in the transcript as a "---" line, with "- cut -" somewhere in the output.
    EXPECT_TRUE(p.waitForOutput("p1| ---", 5s) && p.output().find("- cut -") != std::string::npos) << p.output();

    // Wrong result byte in the completion answers.
    EXPECT_EQ(control.run("result 2"), "ok\n");
    sendAll(data.get(), kSecondBegin + kBeginPoll);
    // While "result 2" is set, the begin answer carries 2 as its result byte.
    EXPECT_EQ(hex(readBytes(data.get(), 8)), hex(beginAnswer(2)));
    EXPECT_EQ(control.run("result off"), "ok\n");

    // Garbage bytes on the data connection.
    EXPECT_EQ(control.run("garbage hex 01 02 FE"), "ok\n");
    // Injected garbage arrives on the data connection byte for byte.
    EXPECT_EQ(hex(readBytes(data.get(), 3)), "01 02 FE");

    // Commands on standard input too.
    p.writeInput("status\n");
    // waitForOutput returns everything since the previous wait, so the status lines printed before
    // "printersim: ok" are included.
    const auto status = p.waitForOutput("printersim: ok", 5s);
    ASSERT_TRUE(status) << p.output();
    EXPECT_NE(status->find("printersim: p1 cover=off"), std::string::npos) << *status;
    EXPECT_NE(status->find("connected=yes"), std::string::npos) << *status;

    // rfind(prefix, 0) == 0 checks that the reply starts with the prefix.
    EXPECT_EQ(control.run("frobnicate").rfind("error: unknown command", 0), 0u);
    EXPECT_EQ(control.run("set cover maybe").rfind("error: ", 0), 0u);

    // A dropped connection.
    EXPECT_EQ(control.run("drop"), "ok\n");
    EXPECT_TRUE(closedByPeer(data.get()));

    ::kill(p.pid(), SIGTERM);
    // SIGTERM must lead to exit status 0, a "stopped" message, and removal of both the control
    // socket and the ready file.
    EXPECT_EQ(p.waitExit(10s), std::optional<int>(0)) << p.output();
    EXPECT_NE(p.output().find("printersim: stopped"), std::string::npos);
    EXPECT_FALSE(exists(dir.path + "/control"));
    EXPECT_FALSE(exists(dir.path + "/ready"));
}

enum class StopBy { Sigint, Sigterm, QuitOnStdin, QuitOnControl };

class CommandStop : public ::testing::TestWithParam<StopBy> {};

TEST_P(CommandStop, ExitsCleanly) {
    TempDir dir;
    // Each way of stopping must give exit status 0 and remove the control socket.
    ChildProcess p({PRINTERSIM_BINARY, "--pty", "-", "--control", dir.path + "/control"});
    ASSERT_TRUE(p.waitForOutput("printersim: ready", 10s)) << p.output();
    switch (GetParam()) {
    case StopBy::Sigint:
        ::kill(p.pid(), SIGINT);
        break;
    case StopBy::Sigterm:
        ::kill(p.pid(), SIGTERM);
        break;
    case StopBy::QuitOnStdin:
        p.writeInput("quit\n");
        break;
    case StopBy::QuitOnControl:
        // The temporary client sends "quit" and closes its connection once it has read "ok".
        EXPECT_EQ(ControlClient(dir.path + "/control").run("quit"), "ok\n");
        break;
    }
    EXPECT_EQ(p.waitExit(10s), std::optional<int>(0)) << p.output();
    EXPECT_FALSE(exists(dir.path + "/control"));
}

// The names become the test suffixes, for example Ways/CommandStop.ExitsCleanly/sigint, which is
// why they use only letters and underscores.
std::string stopName(const ::testing::TestParamInfo<StopBy>& info) {
    switch (info.param) {
    case StopBy::Sigint:
        return "sigint";
    case StopBy::Sigterm:
        return "sigterm";
    case StopBy::QuitOnStdin:
        return "quit_on_stdin";
    case StopBy::QuitOnControl:
        return "quit_on_control";
    }
    // Only reached for a value outside the four enumerators.
    return "unknown";
}

INSTANTIATE_TEST_SUITE_P(Ways, CommandStop,
                         ::testing::Values(StopBy::Sigint, StopBy::Sigterm, StopBy::QuitOnStdin, StopBy::QuitOnControl),
                         stopName);

TEST(Command, KeepsRunningWhenStandardInputCloses) {
    ChildProcess p({PRINTERSIM_BINARY, "--pty", "-"});
    ASSERT_TRUE(p.waitForOutput("printersim: ready", 10s)) << p.output();
    p.closeInput();
    // No exit within 200 ms after input closes is taken as still running.
    EXPECT_FALSE(p.waitExit(std::chrono::milliseconds(200)));
    ::kill(p.pid(), SIGTERM);
    EXPECT_EQ(p.waitExit(10s), std::optional<int>(0));
}

TEST(Command, RefusesBadArgumentsAndAddressesInUse) {
    // Usage errors such as no arguments or an unknown mode exit with 2, while an address that
    // cannot be used exits with 1.
    EXPECT_EQ(ChildProcess({PRINTERSIM_BINARY}).waitExit(10s), std::optional<int>(2));
    EXPECT_EQ(ChildProcess({PRINTERSIM_BINARY, "--net", "127.0.3.32,mode=sideways"}).waitExit(10s),
              std::optional<int>(2));
    EXPECT_EQ(ChildProcess({PRINTERSIM_BINARY, "--net", "192.168.1.9"}).waitExit(10s), std::optional<int>(1));
    // The second printer cannot bind the same address and ports.
    EXPECT_EQ(ChildProcess({PRINTERSIM_BINARY, "--net", "127.0.3.33,data=9100", "--net", "127.0.3.33,data=9100"})
                  .waitExit(10s),
              std::optional<int>(1));
    // The socket links: a usage error each, before anything is made.
    const std::vector<std::vector<std::string>> usageErrors = {
        {"--lpt", ""},
        {"--com", "/tmp/printersim-bad.sock,serial=AB12CD34"},
        {"--usbven", "/tmp/printersim-bad.sock,port=COM5"}, // no registry file to name it in
        {"--usbven", "/tmp/printersim-bad.sock,registry=/tmp/printersim-bad.reg,port=LPT1"},
        {"--usbven", "/tmp/printersim-bad.sock,registry=/tmp/printersim-bad.reg,serial=short"},
    };
    for (const auto& arguments : usageErrors) {
        SCOPED_TRACE(arguments[0] + " " + arguments[1]);
        EXPECT_EQ(ChildProcess({PRINTERSIM_BINARY, arguments[0], arguments[1]}).waitExit(10s), std::optional<int>(2));
        // The registry file is never created, even by the cases that name one, so the arguments
        // are rejected before anything is made.
        EXPECT_FALSE(exists("/tmp/printersim-bad.reg"));
    }
}

TEST(Command, VendorRegistryFileListsThePrinterWhileItRuns) {
    TempDir dir;
    // Names the scratch directory cleans up: the socket, and the registry file.
    const std::string registry = dir.path + "/ready";
    ChildProcess p(
        {PRINTERSIM_BINARY, "--usbven", dir.path + "/control,registry=" + registry + ",port=COM12,serial=Ab12Cd34"});
    ASSERT_TRUE(p.waitForOutput("printersim: ready", 10s)) << p.output();
    std::ifstream file(registry);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The file must start with the registry header and the device entry, contain the serial, and
    // map the entry to COM12.
    EXPECT_EQ(text.find("[HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM]\n\"\\\\??\\\\USB#VID_"), 0u) << text;
    EXPECT_NE(text.find("&PID_0002#Ab12Cd34#{"), std::string::npos) << text;
    EXPECT_NE(text.find("}\"=\"COM12\"\n"), std::string::npos) << text;
    ::kill(p.pid(), SIGTERM);
    EXPECT_EQ(p.waitExit(10s), std::optional<int>(0));
    EXPECT_FALSE(exists(registry)) << "removed on exit";
}

} // namespace
} // namespace printersim::test
