// Every failure of the command says in one line what is wrong and what to
// try: the hint each case gets, with the call and last error in the tail and
// in the JSON error.
#include "cli_fixture.h"

#include <wirelane.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

using printersim::Flag;

// Each value names the printer or environment state that prepare sets up before a case runs; None
// leaves the address with nothing listening.
enum class Fixture { None, InBand, StatusPort, MutedInBand, MutedStatusPort, WrongResult, Held, TraceRegistered };

// One failure to provoke: the command line, the exit code it must give, and what its JSON error
// and its one-line text must contain.
struct HintCase {
    const char* name;
    Fixture fixture;
    std::vector<std::string> arguments; // "@" stands for the test's port, "@@" for its address
    int exitCode;
    const char* call; // null: a failure no call reported
    long lastError;   // -1: not pinned (the system call's own value)
    std::string hint; // a part of error.hint; "@@" stands for the address
};

std::string withPort(const std::string& text, const std::string& port) {
    std::string out = text;
    const std::string address = port.substr(4);
    for (size_t at; (at = out.find("@@")) != std::string::npos;)
        out.replace(at, 2, address);
    for (size_t at; (at = out.find('@')) != std::string::npos;)
        out.replace(at, 1, port);
    return out;
}

class CliHints : public CliTest {
  protected:
    // Builds the state for one case on the fixture's current address; the test calls it right
    // after a fresh SetUp.
    void prepare(Fixture fixture) {
        switch (fixture) {
        case Fixture::None:
            break;
        // The registry file registers the trace port library for the prefix TRACE, and
        // WINSIM_REGISTRY tells the command where to find that file.
        case Fixture::TraceRegistered:
            registry_ = testing::TempDir() + "wirelane_cli_hints.reg";
            {
                // The inner block closes the stream, so the file is complete on disk before any
                // command reads it.
                std::ofstream file(registry_);
                file << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KeloVantrix\\Wirelane]\n"
                     << "\"TRACE\"=\"" << WIRELANE_TRACE_PLUGIN << "\"\n";
            }
            setenv("WINSIM_REGISTRY", registry_.c_str(), 1);
            break;
        case Fixture::InBand:
        case Fixture::MutedInBand:
        case Fixture::WrongResult:
        case Fixture::Held:
            startPrinter(printersim::StatusMode::InBand);
            break;
        case Fixture::StatusPort:
        case Fixture::MutedStatusPort:
            startPrinter(printersim::StatusMode::StatusPort);
            break;
        }
        // A muted printer still takes the connection but sends no status, so reads wait until the
        // timeout.
        if (fixture == Fixture::MutedInBand || fixture == Fixture::MutedStatusPort)
            model().setMuted(true);
        // The printer answers the completion check with this overridden result; the "completion
        // protocol" case expects exit code 5 for it.
        if (fixture == Fixture::WrongResult)
            model().setResultOverride(5);
        // This test process opens the port itself, so the command finds it taken. The "port held
        // elsewhere" hint names this process (cli_tests) and its pid.
        if (fixture == Fixture::Held) {
            const std::string narrowName = port();
            held_ = OpenPortW(std::u16string(narrowName.begin(), narrowName.end()).c_str(), u"9100", 2000);
            // On failure ASSERT_NE returns from prepare, and the case then runs without the port
            // held.
            ASSERT_NE(held_, nullptr);
        }
    }
    // The test calls this once per case and gtest calls it again at the end, so it clears held_
    // and registry_ after use and a second call does nothing.
    void TearDown() override {
        if (held_ != nullptr) {
            // ClosePort is expected to return 1 for a port this process opened.
            EXPECT_EQ(ClosePort(held_), 1);
        }
        held_ = nullptr;
        if (!registry_.empty()) {
            // The variable is unset first so no later case or command sees a registry file that is
            // about to be deleted.
            unsetenv("WINSIM_REGISTRY");
            std::remove(registry_.c_str());
            registry_.clear();
        }
        CliTest::TearDown();
    }

  private:
    WirelanePort held_ = nullptr;
    std::string registry_;
};

// In the arguments and the hint, "@" and "@@" are filled in by withPort for each case's own
// address. A lastError of 0 is checked in the JSON only, because the text tail shows an error
// number only when it is positive.
const HintCase kCases[] = {
    {"silent address",
     Fixture::None,
     {"status", "@", "--timeout", "300"},
     1,
     "OpenPortW",
     10061, // nothing listens: refused
     "no printer answered at @@ within 300 ms; check the address, the printer's power and its network cable, or ask "
     "it with: wirelane probe @@"},
    {"in-band printer that sends nothing",
     Fixture::MutedInBand,
     {"online", "@", "--settings", "9100", "--timeout", "300"},
     1,
     "OpenPortW",
     10035,
     "nothing took a connection on TCP 9100, or the printer sent no status on it; check the address, the printer's "
     "power and network cable, or try --settings 9101"},
    {"host name",
     Fixture::None,
     {"status", "TCP:printer.local"},
     1,
     "OpenPortW",
     0,
     "network ports take a numeric IPv4 address, and \"printer.local\" is not one; give the printer's IPv4 address"},
    {"serial port without settings",
     Fixture::None,
     {"status", "COM1"},
     1,
     "OpenPortW",
     87,
     "a serial port needs a settings string: baud,parity,data,stop,flow such as 9600,n,8,1,n"},
    {"four serial fields",
     Fixture::None,
     {"status", "COM1", "--settings", "9600,n,8,1"},
     1,
     "OpenPortW",
     87,
     "the settings \"9600,n,8,1\" have 4 of the five fields a serial port needs"},
    {"serial baud rate",
     Fixture::None,
     {"status", "COM1", "--settings", "19201,n,8,1,n"},
     1,
     "OpenPortW",
     87,
     "the baud rate \"19201\" is not one of 2400, 4800, 9600, 19200, 38400, 57600, 115200"},
    {"serial parity",
     Fixture::None,
     {"status", "COM1", "--settings", "9600,N,8,1,n"},
     1,
     "OpenPortW",
     87,
     "the parity field \"N\" is not n, e or o (lower case)"},
    {"serial data bits",
     Fixture::None,
     {"status", "COM1", "--settings", "9600,n,9,1,n"},
     1,
     "OpenPortW",
     87,
     "the data bits field \"9\" is not 7 or 8"},
    {"serial stop bits",
     Fixture::None,
     {"status", "COM1", "--settings", "9600,n,8,3,n"},
     1,
     "OpenPortW",
     87,
     "the stop bits field \"3\" is not 1 or 2"},
    {"serial flow control",
     Fixture::None,
     {"status", "COM1", "--settings", "9600,n,8,1,x"},
     1,
     "OpenPortW",
     87,
     "the flow control field \"x\" is not n (none), c (CTS) or h (DSR)"},
    {"no such serial port",
     Fixture::None,
     {"online", "COM47", "--settings", "9600,n,8,1,n"},
     1,
     "OpenPortW",
     2,
     "there is no serial port COM47 on this computer"},
    {"port held elsewhere",
     Fixture::Held,
     {"status", "@", "--timeout", "300"},
     4,
     "OpenPortW",
     183,
     "@ is held by cli_tests (pid "},
    {"print queue",
     Fixture::None,
     {"status", "USBPRN:NoSuchQueue"},
     1,
     "OpenPortW",
     0,
     "there is no print queue \"NoSuchQueue\", or it is not on a USB port"},
    {"port library",
     Fixture::None,
     {"status", "XYZ:port1"},
     1,
     "OpenPortW",
     0,
     "no port library is registered for the prefix \"XYZ\""},
    {"no kind of port", Fixture::None, {"status", "nonsense"}, 1, "OpenPortW", 0, "\"nonsense\" is no kind of port"},
    {"bare address", Fixture::None, {"status", "@@"}, 1, "OpenPortW", 0, "; did you mean TCP:@@?"},
    {"USB port number", Fixture::None, {"status", "USB1"}, 1, "OpenPortW", 0, "; did you mean USB001?"},
    {"registered library whose open failed",
     Fixture::TraceRegistered,
     {"status", "TRACE:@", "--settings", "/nonexistent/dir/port.trace|9100"},
     1,
     "OpenPortW",
     0,
     "the port library registered for the prefix \"TRACE\" (" WIRELANE_TRACE_PLUGIN ") did not open \"@\""},
    {"printer that answers nothing",
     Fixture::MutedInBand,
     {"print", "@", "--checked", "--timeout", "300"},
     3,
     "BeginCheckedBlockEx",
     -1,
     "the printer on @ answered neither the completion check nor a status request within 300 ms"},
    // The parallel transport is being built: not built, or no such port.
    {"parallel port", Fixture::None, {"online", "LPT9"}, 1, "OpenPortW", -1, "parallel port"},
    {"status not answered",
     Fixture::MutedStatusPort,
     {"status", "@", "--settings", "9101", "--timeout", "300"},
     1,
     "GetParsedStatusEx",
     -1,
     "the printer at @@ did not send its status within 300 ms"},
    {"on line not answered",
     Fixture::MutedStatusPort,
     {"online", "@", "--settings", "9101", "--timeout", "300"},
     1,
     "GetOnlineStatus",
     -1,
     "the printer at @@ did not send its status within 300 ms"},
    {"nothing to read",
     Fixture::StatusPort,
     {"read", "@", "--settings", "9101", "--timeout", "300"},
     1,
     "ReadPort",
     -1,
     "nothing came from the printer at @@ within 300 ms"},
    {"network reset",
     Fixture::InBand,
     {"reset", "@"},
     1,
     "ResetDevice",
     -1,
     "network printers have no reset over the connection"},
    {"completion protocol",
     Fixture::WrongResult,
     {"print", "@", "--checked", "--timeout", "1000"},
     5,
     "BeginCheckedBlockEx",
     -1,
     "the printer answered the completion check with a value it must not give"},
    {"unknown command", Fixture::None, {"frobnicate", "COM1"}, 2, nullptr, -1, "see wirelane --help"},
    {"missing file",
     Fixture::None,
     {"print", "@", "/nonexistent/receipt.bin"},
     1,
     nullptr,
     -1,
     "check the file's name"},
    {"probe of a host name",
     Fixture::None,
     {"probe", "printer.example"},
     2,
     nullptr,
     -1,
     "give the printer's IPv4 address"},
};

// Every case runs twice, first with --json and then as plain text. The JSON's message and hint
// then serve as the expected text, so both outputs must agree word for word.
TEST_F(CliHints, EachFailureSaysWhatIsWrongAndWhatToTry) {
    for (const HintCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh address and printer for each case.
        TearDown();
        SetUp();
        prepare(c.fixture);
        std::vector<std::string> arguments;
        for (const std::string& a : c.arguments)
            arguments.push_back(withPort(a, port()));
        const std::string hint = withPort(c.hint, port());

        std::vector<std::string> asJson = arguments;
        asJson.push_back("--json");
        // Both runs get the same standard input, "text\n", which commands that read their input
        // use as data.
        const CliRun json = runCli(asJson, "text\n");
        EXPECT_EQ(json.exitCode, c.exitCode) << json.out << json.err;
        const JsonValue value = jsonOf(json);
        const JsonValue& error = value["error"];
        EXPECT_FALSE(value["ok"].boolean) << json.out;
        // The expected hint only has to appear within error.hint, because some hints end in text
        // that changes, such as a pid.
        EXPECT_NE(error["hint"].text.find(hint), std::string::npos) << json.out;
        if (c.call != nullptr) {
            EXPECT_EQ(error["call"].text, c.call) << json.out;
            // A value of -1 leaves the number to the system call, so it is not compared.
            if (c.lastError >= 0) {
                EXPECT_EQ(error["lastError"].number, c.lastError) << json.out;
            }
            EXPECT_TRUE(error.has("text")) << json.out;
        } else {
            // Failures found before any library call, such as a bad command or a missing file,
            // carry no call field.
            EXPECT_FALSE(error.has("call")) << json.out;
        }

        // The same sentence in one line of text, the call and its last error in its tail.
        const CliRun text = runCli(arguments, "text\n");
        EXPECT_EQ(text.exitCode, c.exitCode) << text.err;
        // Exactly one line: the first newline is the last character of standard error.
        EXPECT_EQ(text.err.find('\n'), text.err.size() - 1) << text.err;
        if (c.call == nullptr) {
            // No call: the message is the fact, and the hint follows it.
            EXPECT_EQ(text.err, "wirelane: " + error["message"].text + "; " + error["hint"].text + "\n");
        } else {
            // With a call, the line opens with the hint; then comes " -- ", the message, and in
            // parentheses the call and its last error.
            EXPECT_EQ(text.err.find("wirelane: " + error["hint"].text), 0u) << text.err;
            const std::string tail = std::string(" (") + c.call + ": ";
            EXPECT_NE(text.err.find(" -- " + error["message"].text + tail), std::string::npos) << text.err;
            // The tail has "error N: " only for positive codes, so cases pinned to 0 skip this
            // check.
            if (c.lastError > 0) {
                EXPECT_NE(text.err.find(tail + "error " + std::to_string(c.lastError) + ": "), std::string::npos)
                    << text.err;
            }
        }
    }
}

} // namespace
