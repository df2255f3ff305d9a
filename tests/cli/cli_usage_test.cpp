// The command line itself, and the exit codes of a port that cannot be had.
#include "cli_fixture.h"

#include <wirelane.h>

namespace {

// Each line is wrong in its own way: no command, no port, an unknown command, a non-numeric
// timeout, record version 3, --version given a value, --timeout without a value, an unknown
// option, --checked on online, two files to print, and zero bytes to read.
TEST(CliUsage, BadCommandLinesExitWithTwo) {
    const std::vector<std::vector<std::string>> lines = {
        {},
        {"status"},
        {"frobnicate", "TCP:127.0.0.1"},
        {"status", "TCP:127.0.0.1", "--timeout", "soon"},
        {"status", "TCP:127.0.0.1", "--record-version", "3"},
        {"status", "TCP:127.0.0.1", "--version=2"},
        {"status", "TCP:127.0.0.1", "--timeout"},
        {"status", "TCP:127.0.0.1", "--colour"},
        {"online", "TCP:127.0.0.1", "--checked"},
        {"print", "TCP:127.0.0.1", "a", "b"},
        {"read", "TCP:127.0.0.1", "--bytes", "0"},
    };
    // Every bad line must exit 2, explain itself on stderr after "wirelane: ", and leave stdout
    // empty.
    for (const auto& line : lines) {
        std::string shown;
        for (const std::string& a : line)
            shown += a + " ";
        const CliRun run = runCli(line);
        EXPECT_EQ(run.exitCode, 2) << shown << "\n" << run.err;
        EXPECT_NE(run.err.find("wirelane: "), std::string::npos) << shown;
        EXPECT_EQ(run.out, "") << shown;
    }
    // Machine-readable callers get the reason as JSON.
    const CliRun json = runCli({"--json", "status"});
    // --json is honoured even before the command and even on a usage error: stdout then holds the
    // JSON result.
    EXPECT_EQ(json.exitCode, 2);
    const JsonValue value = jsonOf(json);
    EXPECT_FALSE(value["ok"].boolean);
    EXPECT_EQ(value["exitCode"].number, 2);
    // status was given no port, so the message must mention the port.
    EXPECT_NE(value["error"]["message"].text.find("port"), std::string::npos) << json.out;
}

TEST(CliUsage, HelpNamesTheCommandsAndExitCodes) {
    const CliRun run = runCli({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    // The leading spaces in "  4  the port is in use" also check the layout of the exit-code
    // table.
    for (const char* text :
         {"status PORT", "online PORT", "print PORT [FILE|-]", "read PORT", "reset PORT", "watch PORT", "probe ADDRESS",
          "doctor PORT", "--settings", "--timeout", "--json", "--checked", "Exit codes:", "  4  the port is in use"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
}

// --version prints only the program name and project version. The help has to list both
// --record-version N and --version.
TEST(CliUsage, VersionNamesTheProgramAndTheRecordOptionIsRenamed) {
    const CliRun run = runCli({"--version"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // An exact match: nothing but the name, the version and one newline.
    EXPECT_EQ(run.out, std::string("wirelane ") + WIRELANE_PROJECT_VERSION + "\n");
    EXPECT_EQ(run.err, "");
    const CliRun help = runCli({"--help"});
    EXPECT_NE(help.out.find("--record-version N"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--version  "), std::string::npos) << help.out;
}

// The test process itself holds the port, opened with settings "9100" and a 2000 ms timeout. The
// command's own open then fails with 183 and exits 4.
TEST_F(CliTest, APortHeldElsewhereExitsWithFour) {
    startPrinter();
    const std::string narrow = port();
    const std::u16string name(narrow.begin(), narrow.end());
    WirelanePort held = OpenPortW(name.c_str(), u"9100", 2000);
    ASSERT_NE(held, nullptr);
    const CliRun busy = runCli({"status", port(), "--timeout", "300", "--json"});
    EXPECT_EQ(busy.exitCode, 4) << busy.out << busy.err;
    const JsonValue json = jsonOf(busy);
    EXPECT_EQ(json["error"]["lastError"].number, 183);
    EXPECT_EQ(json["error"]["call"].text, "OpenPortW");
    EXPECT_FALSE(json["error"]["text"].text.empty());
    // ClosePort returns 1 here, and the port is free for the next command.
    EXPECT_EQ(ClosePort(held), 1);
    // Free again once the holder closed it.
    const CliRun free = runCli({"online", port()});
    EXPECT_EQ(free.exitCode, 0) << free.out << free.err;
    EXPECT_NE(free.out.find("is on line"), std::string::npos);
}

// In-band, opening the port waits for the printer's answer, so a muted printer makes the open
// itself fail with exit 1.
TEST_F(CliTest, AFailedOpenExitsWithOneAndSaysWhy) {
    startPrinter();
    model().setMuted(true); // in-band, a printer that says nothing is not there
    const CliRun run = runCli({"status", port(), "--settings", "9100", "--timeout", "200"});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("cannot open " + port() + " (OpenPortW: "), std::string::npos) << run.err;
    // The command line is well formed, so the result is 1 (open failed) rather than 2, even though
    // 999 is no address octet.
    const CliRun bad = runCli({"status", "TCP:999.1.2.3"});
    EXPECT_EQ(bad.exitCode, 1) << bad.err;
}

} // namespace
