// status and watch against a printer with conditions injected.
#include "cli_fixture.h"

#include <regex>
#include <sstream>

namespace {

using printersim::Flag;

// The three table fields checked in every case: each must show 1 exactly when the case lists it in
// shown, and 0 otherwise.
const char* const kMainFlags[] = {"coverOpen", "offline", "receiptPaperEmpty"};

// One printer serves every case. Each case turns its flags on before running the command and off
// afterwards, so the next case starts on line.
TEST_F(CliTest, StatusShowsTheInjectedConditions) {
    startPrinter();
    const struct {
        const char* name;
        std::vector<Flag> flags;
        std::vector<std::string> shown; // of kMainFlags; the others show 0
        int exitCode;
        const char* words; // the closing line of an off-line status
    } cases[] = {
        {"on line", {}, {}, 0, ""},
        {"cover open",
         {Flag::CoverOpen},
         {"coverOpen", "offline"},
         3,
         "OFF LINE: cover open; close the printer's cover."},
        {"paper end",
         {Flag::PaperEnd},
         {"receiptPaperEmpty", "offline"},
         3,
         "OFF LINE: paper end; load a new paper roll."},
        {"off line",
         {Flag::Offline},
         {"offline"},
         3,
         "OFF LINE: no cause reported; press the printer's on-line button, or switch it off and on."},
        {"cover open and paper end",
         {Flag::CoverOpen, Flag::PaperEnd},
         {"coverOpen", "receiptPaperEmpty", "offline"},
         3,
         "OFF LINE: cover open, paper end; close the printer's cover, load a new paper roll."},
    };
    // All checks in the loop are EXPECT, not ASSERT. A failing case therefore still reaches the
    // clearing loop at the end and does not leak its flags into later cases.
    for (const auto& c : cases) {
        for (Flag flag : c.flags)
            model().setFlag(flag, true);
        // A separate child process for each case, so no state of the command carries over between
        // cases.
        const CliRun run = runCli({"status", port()});
        // 0 on line and 3 off line, whatever the cause.
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.out << run.err;
        for (const char* field : kMainFlags) {
            // For "cover open" this gives coverOpen 1, offline 1, receiptPaperEmpty 0. Any
            // injected condition also shows offline, and PaperEnd shows as receiptPaperEmpty.
            const bool set = std::find(c.shown.begin(), c.shown.end(), field) != c.shown.end();
            EXPECT_TRUE(tableShows(run.out, field, set ? 1 : 0)) << c.name << ": " << field << "\n" << run.out;
        }
        // The headline ends after the closing parenthesis with the state, chosen here from the
        // expected exit code.
        EXPECT_NE(run.out.find(c.exitCode == 0 ? "): on line" : "): OFF LINE"), std::string::npos) << run.out;
        // An empty words string marks the on-line case. Otherwise the text must stand as a whole
        // line between two newlines, not as part of a longer line.
        if (*c.words != 0) {
            EXPECT_NE(run.out.find(std::string("\n") + c.words + "\n"), std::string::npos) << run.out;
        } else {
            EXPECT_EQ(run.out.find("\nOFF LINE"), std::string::npos) << run.out;
        }
        // Undoes exactly the flags this case set, in the same order.
        for (Flag flag : c.flags)
            model().setFlag(flag, false);
    }
}

// Each record version names exactly its own fields.
TEST_F(CliTest, StatusAsJsonHasTheFieldsOfTheVersionAsked) {
    // The printer runs in StatusPort mode, and the command is given the "9101" settings to match.
    startPrinter(printersim::StatusMode::StatusPort);
    // The near-end flag and the counter of 7 make versions 1 and 2 report values different from
    // their defaults.
    model().setFlag(Flag::PaperNearEndInner, true);
    model().setEtbCounter(7);
    const struct {
        const char* version;
        size_t fields; // flags, then etbCounter, presenterState and raw where the version has them
        bool thermistor;
    } versions[] = {{"0", 3, false}, {"1", 25 + 3, false}, {"2", 27 + 3, true}};
    for (const auto& v : versions) {
        const CliRun run = runCli({"status", port(), "--json", "--settings", "9101", "--record-version", v.version});
        // ASSERT ends the test at the first version whose command fails, before its output is
        // parsed.
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        const JsonValue json = jsonOf(run);
        for (const char* key : {"command", "port", "ok", "exitCode", "version", "online", "status"})
            EXPECT_TRUE(json.has(key)) << key << "\n" << run.out;
        EXPECT_EQ(json["port"].text, port());
        EXPECT_TRUE(json["ok"].boolean);
        EXPECT_TRUE(json["online"].boolean);
        const JsonValue& status = json["status"];
        EXPECT_EQ(status.members.size(), v.fields) << run.out;
        EXPECT_EQ(status.has("headThermistorError"), v.thermistor) << run.out;
        EXPECT_EQ(status["offline"].number, 0);
        // Version 0 carries neither the inner near-end flag, the counter nor raw, so these are
        // checked only for 1 and 2.
        if (v.version[0] != '0') {
            EXPECT_EQ(status["receiptPaperNearEmptyInner"].number, 1) << run.out;
            EXPECT_EQ(status["etbCounter"].number, 7) << run.out;
            EXPECT_EQ(status["raw"].text.substr(0, 5), "23 80") << run.out;
        }
    }
}

TEST_F(CliTest, WatchReportsEachChangeWithATimeStamp) {
    startPrinter();
    // --count 3 makes the command end by itself after three reports. CliProcess lets the test
    // change the printer while it runs.
    CliProcess watch({"watch", port(), "--interval", "50", "--count", "3"}, "");
    // Each change once the report before it is out, so none is missed.
    ASSERT_TRUE(watch.waitForOutput("status: ", 30s));
    // Opening the cover also takes the printer off line, so this one change yields a report with
    // two fields.
    model().setFlag(Flag::CoverOpen, true);
    ASSERT_TRUE(watch.waitForOutput("changed: coverOpen 0 -> 1", 30s));
    model().setFlag(Flag::CoverOpen, false);
    // The cover was closed after the second report was seen. The third report is that change,
    // after which --count ends the command.
    const CliRun run = watch.wait(30s);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    std::istringstream lines(run.out);
    std::vector<std::string> reports;
    for (std::string line; std::getline(lines, line);)
        reports.push_back(line);
    // Exactly three lines: the first status and two changes. Polls that find nothing changed print
    // nothing.
    ASSERT_EQ(reports.size(), 3u) << run.out;
    // Each line is a date and time to the millisecond, two spaces, then either "status: " or
    // "changed: ".
    const std::regex stamped(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  (status|changed): .*)");
    for (const std::string& report : reports)
        EXPECT_TRUE(std::regex_match(report, stamped)) << report;
    EXPECT_NE(reports[0].find("status: "), std::string::npos) << reports[0];
    // Every change report lists both coverOpen and offline, each as old -> new.
    for (size_t i = 1; i < reports.size(); ++i) {
        EXPECT_TRUE(
            std::regex_search(reports[i], std::regex(R"(changed: coverOpen [01] -> [01], offline [01] -> [01]$)")))
            << reports[i];
    }
    EXPECT_NE(reports[1].find("coverOpen 0 -> 1, offline 0 -> 1"), std::string::npos) << reports[1];
    EXPECT_NE(reports[2].find("coverOpen 1 -> 0, offline 1 -> 0"), std::string::npos) << reports[2];
}

// A status call that fails is a report of its own, with what to try.
TEST_F(CliTest, WatchReportsAFailedStatusCallWithItsHint) {
    startPrinter(printersim::StatusMode::StatusPort);
    // A muted printer never answers, so the status call runs out its 300 ms timeout.
    model().setMuted(true);
    const CliRun json = runCli({"watch", port(), "--settings", "9101", "--timeout", "300", "--count", "1", "--json"});
    // A failed call is a report, not a failure of the watch: with --count 1 the command still
    // exits 0.
    ASSERT_EQ(json.exitCode, 0) << json.out << json.err;
    const JsonValue report = jsonOf(json);
    EXPECT_FALSE(report["ok"].boolean) << json.out;
    EXPECT_EQ(report["error"]["call"].text, "GetParsedStatusEx") << json.out;
    // The hint names the address without its four-character prefix, together with the timeout from
    // the command line.
    const std::string hint = "the printer at " + port().substr(4) + " did not send its status within 300 ms";
    EXPECT_NE(report["error"]["hint"].text.find(hint), std::string::npos) << json.out;
    // The text form prints the same hint after two spaces, followed by the failed call's name in
    // parentheses.
    const CliRun text = runCli({"watch", port(), "--settings", "9101", "--timeout", "300", "--count", "1"});
    EXPECT_NE(text.out.find("  status call failed: " + hint), std::string::npos) << text.out;
    EXPECT_NE(text.out.find(" (GetParsedStatusEx: "), std::string::npos) << text.out;
}

// Ctrl-C ends the watch as a normal end: the port is closed and the exit code is 0.
TEST_F(CliTest, WatchEndsCleanlyWhenInterrupted) {
    startPrinter();
    CliProcess watch({"watch", port(), "--interval", "50"}, "");
    // Waiting for the first report makes sure the port is open before the interrupt arrives.
    ASSERT_TRUE(watch.waitForOutput("status: on line", 30s));
    watch.interrupt();
    const CliRun run = watch.wait(30s);
    // 0, not 128 + SIGINT: the command treats the signal as a normal end.
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
}

} // namespace

namespace {

TEST_F(CliTest, ProbeNamesTheModelOrFindsNoOne) {
    const std::string address = port().substr(4);
    // Before startPrinter nothing answers at the address, so the probe runs out its 300 ms and
    // exits 3.
    const CliRun nobody = runCli({"probe", address, "--timeout", "300"});
    EXPECT_EQ(nobody.exitCode, 3) << nobody.out << nobody.err;
    EXPECT_NE(nobody.out.find("No answer from " + address), std::string::npos) << nobody.out;

    startPrinter();
    const CliRun text = runCli({"probe", address});
    EXPECT_EQ(text.exitCode, 0) << text.out << text.err;
    EXPECT_NE(text.out.find("model \"ZQ450 LAN\""), std::string::npos) << text.out;
    const CliRun json = runCli({"probe", address, "--json"});
    EXPECT_EQ(json.exitCode, 0) << json.out << json.err;
    const JsonValue value = jsonOf(json);
    EXPECT_TRUE(value["answered"].boolean);
    EXPECT_EQ(value["model"].text, "ZQ450 LAN");

    // A host name instead of an address gets 2, the code the usage tests give bad command lines.
    EXPECT_EQ(runCli({"probe", "printer.example"}).exitCode, 2);
}

} // namespace
