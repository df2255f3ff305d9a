// The wirelane command against the printersim command's LPT, COM and
// vendor-USB printers: two programs of the Linux build, each with its own
// simulated machine, the command's devices plugged in from its environment.
#include "cli_fixture.h"

#include <cstdlib>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A scratch directory for the sockets, the registry file and the control socket.
struct ScratchDir {
    // A fresh directory from mkdtemp, so parallel runs never share socket or registry names.
    std::string path;
    ScratchDir() {
        // mkdtemp rewrites the XXXXXX in this buffer in place; a failure throws, so the fixture
        // never starts without its directory.
        char name[] = "/tmp/wirelane-cli-links-XXXXXX";
        if (::mkdtemp(name) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path = name;
    }
    // Removes only the five names printersim is told to create; rmdir then fails silently if
    // anything else is left in the directory.
    ~ScratchDir() {
        for (const char* file : {"lpt.sock", "com.sock", "ven.sock", "ven.reg", "control"})
            ::unlink((path + "/" + file).c_str());
        ::rmdir(path.c_str());
    }
};

// One command on printersim's control socket: its reply up to "ok" or "error: ...".
std::string control(const std::string& socketPath, const std::string& command) {
    // Returns an empty reply when the socket, the connect or the send fails, and a partial reply
    // when the peer closes or stays silent for 10 s, so callers check for "ok\n" themselves.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most sizeof - 1 bytes are copied, so the zero left by value-initialising the address
    // still ends the path.
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    std::string reply;
    // MSG_NOSIGNAL keeps a printersim that has already closed from raising SIGPIPE; a short send
    // counts as failure.
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, (command + "\n").data(), command.size() + 1, MSG_NOSIGNAL) ==
            static_cast<ssize_t>(command.size() + 1)) {
        while (reply.find("ok\n") == std::string::npos && reply.find("error: ") == std::string::npos) {
            pollfd in{fd, POLLIN, 0};
            char buffer[512];
            // A poll that times out or fails yields -1, and recv yields 0 on close; either one
            // ends the loop.
            const ssize_t n = ::poll(&in, 1, 10000) == 1 ? ::recv(fd, buffer, sizeof buffer, 0) : -1;
            if (n <= 0)
                break;
            reply.append(buffer, static_cast<std::size_t>(n));
        }
    }
    if (fd >= 0)
        ::close(fd);
    return reply;
}

// An empty settings string means the command line gets no --settings option.
struct Link {
    const char* printer; // its name in printersim
    const char* port;    // as the command opens it
    const char* settings;
};

class CliPrintersimLinksTest : public testing::Test {
  protected:
    // printersim is spawned before the WINSIM_ variables are set, and CliProcess hands the child
    // the environment as it is at spawn time, so only the wirelane commands run later see the
    // devices.
    void SetUp() override {
        const std::string& dir = scratch_.path;
        printersim_ = std::make_unique<CliProcess>(
            PRINTERSIM_PATH,
            std::vector<std::string>{"--lpt", dir + "/lpt.sock,name=lpt", "--com", dir + "/com.sock,name=com",
                                     "--usbven",
                                     dir + "/ven.sock,name=ven,registry=" + dir + "/ven.reg,port=COM57,serial=PSIMCLI1",
                                     "--line-ms", "1", "--no-transcript", "--control", dir + "/control"},
            "");
        // The environment is set only after printersim reports ready, because a command started
        // earlier could not reach the sockets.
        ASSERT_TRUE(printersim_->waitForOutput("printersim: ready", std::chrono::seconds(20)));
        // The command's environment, not printersim's: only the command plugs them in.
        setenv("WINSIM_PARALLEL_DEVICES", ("LPT1=" + dir + "/lpt.sock").c_str(), 1);
        setenv("WINSIM_SERIAL_DEVICES", ("COM56=" + dir + "/com.sock").c_str(), 1);
        setenv("WINSIM_USB_VENDOR_DEVICES", ("COM57=" + dir + "/ven.sock").c_str(), 1);
        setenv("WINSIM_REGISTRY", (dir + "/ven.reg").c_str(), 1);
    }
    // printersim_ stays null if its construction threw; otherwise it is asked to quit and must
    // exit with 0 within 20 s, or wait() kills it.
    void TearDown() override {
        for (const char* name :
             {"WINSIM_PARALLEL_DEVICES", "WINSIM_SERIAL_DEVICES", "WINSIM_USB_VENDOR_DEVICES", "WINSIM_REGISTRY"})
            unsetenv(name);
        if (printersim_) {
            ::control(scratch_.path + "/control", "quit");
            EXPECT_EQ(printersim_->wait(std::chrono::seconds(20)).exitCode, 0);
        }
    }
    std::string control(const std::string& command) const { return ::control(scratch_.path + "/control", command); }

    // Declared before printersim_, so it is destroyed after it: the process is gone before its
    // sockets and directory are removed.
    ScratchDir scratch_;
    std::unique_ptr<CliProcess> printersim_;
};

// The command's line for `command` on the link; a short time-out, as the
// parallel and vendor-USB reads may wait it out.
std::vector<std::string> commandLine(const char* command, const Link& link) {
    std::vector<std::string> line{command, link.port, "--timeout", "200"};
    // settings is never null here, only empty or filled; the first character tells which.
    if (*link.settings != 0)
        line.insert(line.end(), {"--settings", link.settings});
    return line;
}

// Takes the line by value, so a command line can be built and extended in a single expression.
std::vector<std::string> withJson(std::vector<std::string> line) {
    line.emplace_back("--json");
    return line;
}
std::vector<std::string> withChecked(std::vector<std::string> line) {
    line.emplace_back("--checked");
    return line;
}

// Two entries name the same vendor printer: once by its COM port, and once by a lower-case serial
// number that printersim registered as PSIMCLI1, looked up in the registry file.
const Link kLinks[] = {
    {"lpt", "LPT1", ""},
    {"com", "COM56", "9600,n,8,1,n"},
    {"ven", "USBVEN:COM57", ""},
    {"ven", "USBVEN:psimcli1", ""}, // by serial number, through the registry file
};

// Each link is checked on line, then with the cover on (exit 3); the cover is turned off again so
// the next link starts from a printer on line.
TEST_F(CliPrintersimLinksTest, StatusFollowsThePrinterOnEveryLink) {
    for (const Link& link : kLinks) {
        SCOPED_TRACE(link.port);
        const CliRun onLine = runCli(withJson(commandLine("status", link)));
        ASSERT_EQ(onLine.exitCode, 0) << onLine.out << onLine.err;
        EXPECT_EQ(jsonOf(onLine)["status"]["coverOpen"].number, 0);

        // ASSERT ends the whole test, since a control failure would leave the printer in an
        // unknown state for the links that follow.
        ASSERT_NE(control(std::string("set ") + link.printer + " cover on").find("ok\n"), std::string::npos);
        const CliRun coverOpen = runCli(withJson(commandLine("status", link)));
        EXPECT_EQ(coverOpen.exitCode, 3) << coverOpen.out << coverOpen.err;
        EXPECT_EQ(jsonOf(coverOpen)["status"]["coverOpen"].number, 1);
        ASSERT_NE(control(std::string("set ") + link.printer + " cover off").find("ok\n"), std::string::npos);
    }
}

TEST_F(CliPrintersimLinksTest, CheckedPrintIsConfirmedOnEveryLink) {
    for (const Link& link : kLinks) {
        SCOPED_TRACE(link.port);
        // Clearing the transcript first means the search below can only match this job.
        ASSERT_NE(control(std::string("clear ") + link.printer).find("ok\n"), std::string::npos);
        const std::string receipt = std::string("receipt on ") + link.port + "\nsecond line\n";
        const CliRun run = runCli(withChecked(commandLine("print", link)), receipt);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("The printer confirmed the job."), std::string::npos) << run.out;
        // Confirmed means printed: printersim has both lines, and nothing else.
        const std::string transcript = control(std::string("transcript ") + link.printer);
        // "ok\n" directly after the two lines shows that the transcript holds nothing after them.
        EXPECT_NE(transcript.find(std::string("receipt on ") + link.port + "\nsecond line\nok\n"), std::string::npos)
            << transcript;
    }
}

// kLinks[1] is COM56; the ETB counter is set to 6 so that the reset shows up as the status reading
// etb=0.
TEST_F(CliPrintersimLinksTest, DtrPulseResetsTheSerialPrinter) {
    ASSERT_NE(control("etb com 6").find("ok\n"), std::string::npos);
    const CliRun run = runCli(commandLine("reset", kLinks[1]));
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(control("status com").find("etb=0"), std::string::npos) << control("status com");
}

} // namespace
