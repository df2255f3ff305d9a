// print, plain and in a checked block: each outcome with its own exit code.
#include "cli_fixture.h"

#include <cstdio>
#include <fstream>
#include <thread>

namespace {

using printersim::Flag;

// True when `text` occurs anywhere in `out`, so checks hold however the surrounding output is
// worded.
bool shows(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

// Lines of 40 characters, within the 48 columns of the receipt.
std::string receipt(int lines) {
    // The same `lines` argument always builds the same text, so a test can call it again to learn
    // the byte count of what it sent.
    std::string text;
    for (int i = 0; i < lines; ++i) {
        char line[64]; // room for any int the format could take
        // %04d pads to at least four digits, so the line length stays fixed while i is below
        // 10000.
        std::snprintf(line, sizeof line, "receipt line %04d .......................\n", i);
        text += line;
    }
    return text;
}

// The printer must print every line before the command exits with 0; the progress line on stderr
// must show the full byte count as both sent and total.
TEST_F(CliTest, CheckedPrintIsConfirmedOnlyOnceEverythingWasPrinted) {
    startPrinter();
    const int lines = 450; // above the size that shows progress
    const CliRun run = runCli({"print", port(), "--timeout", "1000", "--checked"}, receipt(lines));
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("The printer confirmed the job."), std::string::npos) << run.out;
    EXPECT_EQ(printedLines().size(), static_cast<size_t>(lines));
    // receipt() is deterministic, so building it again gives the exact size of the input that was
    // sent.
    const std::string total = std::to_string(receipt(lines).size());
    EXPECT_NE(run.err.find("sent " + total + " of " + total + " bytes (100%)"), std::string::npos) << run.err;
}

// The cover is opened before the command starts, so the status check ahead of the checked block
// finds the printer off line; text and JSON runs both exit with 3.
TEST_F(CliTest, CheckedPrintOnAnOfflinePrinterSendsNothing) {
    startPrinter();
    model().setFlag(Flag::CoverOpen, true);
    const CliRun text = runCli({"print", port(), "--timeout", "1000", "--checked"}, "never printed\n");
    EXPECT_EQ(text.exitCode, 3);
    EXPECT_NE(text.out.find("nothing was sent; close the printer's cover."), std::string::npos) << text.out;
    const CliRun run = runCli({"print", port(), "--timeout", "1000", "--checked", "--json"}, "never printed\n");
    EXPECT_EQ(run.exitCode, 3) << run.out << run.err;
    const JsonValue json = jsonOf(run);
    EXPECT_EQ(json["outcome"].text, "offline");
    // written is 0 because the block is refused before any byte of the job goes out.
    EXPECT_EQ(json["written"].number, 0);
    EXPECT_EQ(json["status"]["coverOpen"].number, 1);
    EXPECT_EQ(json["exitCode"].number, 3);
    // Once the printer has seen the connection end, it has everything sent on it.
    ASSERT_TRUE(eventually([&] { return !server().dataConnected(); }));
    // No bytes on the data connection proves the offline check came before any write, not after
    // some bytes had gone.
    EXPECT_EQ(server().dataBytesReceived(), 0u);
    EXPECT_EQ(model().queuedBytes(), 0u);
}

// Slow lines (50 ms each) leave most of the 40 lines still queued when the helper thread opens the
// cover after the first printed line.
TEST_F(CliTest, CheckedPrintReportsAPrinterThatWentOfflineMidJob) {
    startPrinter();
    model().setLineTime(std::chrono::milliseconds(50));
    std::thread opener([&] {
        // The wait is bounded at 30 s; if no line ever prints, the cover stays closed and the
        // exit-code check fails instead of the test hanging.
        if (eventually([&] { return !printedLines().empty(); }, 30000ms))
            model().setFlag(Flag::CoverOpen, true);
    });
    const CliRun run = runCli({"print", port(), "--timeout", "1000", "--checked"}, receipt(40));
    // Joined before the checks, so the thread no longer touches the model while the rest of the
    // test reads it.
    opener.join();
    EXPECT_EQ(run.exitCode, 3) << run.out << run.err;
    // It may have printed part of the job: say so before "print again".
    EXPECT_TRUE(shows(run.out, "The printer did NOT confirm the job: it went off line or could not be reached (set: "))
        << run.out;
    EXPECT_TRUE(shows(run.out, "; close the printer's cover, then check whether it already printed before you print it "
                               "again.\n"))
        << run.out;
    // Fewer than 40 printed lines proves the job was cut short, not merely late to confirm.
    EXPECT_LT(printedLines().size(), 40u);
    // The cover is still open, so a new checked job is refused up front with outcome offline.
    const CliRun json = runCli({"print", port(), "--timeout", "1000", "--checked", "--json"}, "text\n");
    EXPECT_EQ(json.exitCode, 3) << json.out << json.err;
    EXPECT_EQ(jsonOf(json)["outcome"].text, "offline") << json.out;
}

// A printer on line that reports an auto-cutter error takes and confirms
// jobs: status, print --checked and doctor all say on line (0) and name it.
TEST_F(CliTest, AnErrorOnAPrinterOnLineIsNamedByEveryCommand) {
    // A cutter error does not take the printer off line: every command below exits with 0, and
    // each one names the same words.
    startPrinter();
    model().setFlag(Flag::CutterError, true);
    const std::string words = "auto-cutter error; open the cover, clear paper from the cutter and close it";
    const CliRun status = runCli({"status", port(), "--timeout", "1000"});
    EXPECT_EQ(status.exitCode, 0) << status.out << status.err;
    EXPECT_TRUE(shows(status.out, "): on line\n")) << status.out;
    EXPECT_TRUE(shows(status.out, "\nNEEDS ATTENTION: the printer reports " + words + ".\n")) << status.out;
    const CliRun statusJson = runCli({"status", port(), "--timeout", "1000", "--json"});
    EXPECT_EQ(statusJson.exitCode, 0);
    EXPECT_EQ(jsonOf(statusJson)["attention"].text, words) << statusJson.out;

    const CliRun print = runCli({"print", port(), "--timeout", "1000", "--checked"}, "cut me\n");
    EXPECT_EQ(print.exitCode, 0) << print.out << print.err;
    EXPECT_TRUE(
        shows(print.out, "The printer confirmed the job.\nNEEDS ATTENTION: the printer reports " + words + ".\n"))
        << print.out;
    const CliRun printJson = runCli({"print", port(), "--timeout", "1000", "--checked", "--json"}, "cut me\n");
    EXPECT_EQ(printJson.exitCode, 0) << printJson.out;
    EXPECT_EQ(jsonOf(printJson)["outcome"].text, "confirmed");
    EXPECT_EQ(jsonOf(printJson)["attention"].text, words) << printJson.out;

    const CliRun doctor = runCli({"doctor", port(), "--timeout", "1000"});
    EXPECT_EQ(doctor.exitCode, 0) << doctor.out << doctor.err;
    // Doctor marks the status step as passed and names the problem on that step and again in its
    // summary of 8 checks.
    EXPECT_TRUE(shows(doctor.out, "\xE2\x9C\x93 printer status on line, but NEEDS ATTENTION: " + words + "\n"))
        << doctor.out;
    EXPECT_TRUE(shows(doctor.out, "\nAll 8 checks passed, but the printer NEEDS ATTENTION: " + words + ".\n"))
        << doctor.out;
}

// A plain print into a printer that is off line: the bytes go as before, and
// the command says the job waits in the printer.
TEST_F(CliTest, PlainPrintSaysTheJobWaitsInAPrinterThatIsOffLine) {
    // Unlike the checked print, a plain print writes the bytes first and then reads the status, so
    // the job is sent and queued in the printer, and the exit code is still 3.
    startPrinter();
    model().setFlag(Flag::CoverOpen, true);
    const CliRun run = runCli({"print", port(), "--timeout", "1000"}, "WAITING JOB\n");
    EXPECT_EQ(run.exitCode, 3) << run.out << run.err;
    // 12 bytes is "WAITING JOB" (11 characters) plus its newline.
    EXPECT_TRUE(shows(run.out, "Sent 12 bytes to " + port() + ".\nThe printer is OFF LINE (set: coverOpen, offline"))
        << run.out;
    EXPECT_TRUE(shows(run.out,
                      "): the job waits in it and prints once it is back on line, so do not send it again; close "
                      "the printer's cover.\n"))
        << run.out;
    // A second plain send also waits in the printer, which is why two copies are expected once the
    // cover is closed.
    const CliRun json = runCli({"print", port(), "--timeout", "1000", "--json"}, "WAITING JOB\n");
    EXPECT_EQ(json.exitCode, 3) << json.out;
    const JsonValue result = jsonOf(json);
    EXPECT_EQ(result["outcome"].text, "waiting") << json.out;
    EXPECT_EQ(result["written"].number, 12);
    EXPECT_EQ(result["status"]["coverOpen"].number, 1) << json.out;
    // Both jobs print once the cover is closed.
    model().setFlag(Flag::CoverOpen, false);
    EXPECT_TRUE(eventually([&] { return printedLines() == std::vector<std::string>{"WAITING JOB", "WAITING JOB"}; }));
}

// An empty input sends nothing and still exits with 0, for both the plain and the checked form.
TEST_F(CliTest, AnEmptyInputSaysNothingWasSent) {
    startPrinter();
    const CliRun plain = runCli({"print", port(), "--timeout", "1000"}, "");
    EXPECT_EQ(plain.exitCode, 0) << plain.out << plain.err;
    EXPECT_EQ(plain.out, "The input is empty: nothing was sent to " + port() + ".\n");
    // The checked block still runs: it tells whether the printer confirms.
    const CliRun checked = runCli({"print", port(), "--timeout", "1000", "--checked"}, "");
    EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
    EXPECT_EQ(checked.out, "The input is empty: nothing was sent to " + port() +
                               ".\nThe printer confirmed the empty block; nothing was printed.\n");
    EXPECT_TRUE(printedLines().empty());
}

// Result override 5 makes the printer's very first answer wrong, so the begin of the block already
// fails with exit code 5.
TEST_F(CliTest, CheckedPrintReportsAWrongResultByteAsAProtocolError) {
    startPrinter();
    model().setResultOverride(5);
    const CliRun text = runCli({"print", port(), "--timeout", "1000", "--checked"}, "text\n");
    EXPECT_EQ(text.exitCode, 5) << text.out << text.err;
    EXPECT_NE(text.err.find("protocol"), std::string::npos) << text.err;

    // A good begin and a wrong answer at the end.
    model().setResultOverride(std::nullopt);
    // With the override cleared, the begin succeeds; the thread sets a wrong result (2) only after
    // the first line prints, so the failure lands on the end call, EndCheckedBlockEx.
    std::thread breaker([&] {
        if (eventually([&] { return !printedLines().empty(); }, 30000ms))
            model().setResultOverride(2);
    });
    // Slow lines keep the block open long enough for the thread to change the result before the
    // end is asked for.
    model().setLineTime(std::chrono::milliseconds(50));
    const CliRun json = runCli({"print", port(), "--timeout", "1000", "--checked", "--json"}, receipt(10));
    breaker.join();
    EXPECT_EQ(json.exitCode, 5) << json.out << json.err;
    const JsonValue result = jsonOf(json);
    EXPECT_EQ(result["outcome"].text, "protocol-error") << json.out;
    EXPECT_EQ(result["error"]["call"].text, "EndCheckedBlockEx") << json.out;
}

// A path argument replaces stdin as the input; the file is written in binary mode so its bytes
// reach the printer unchanged.
TEST_F(CliTest, PrintSendsAFileAndFailsForAMissingOne) {
    startPrinter();
    const std::string path = testing::TempDir() + "wirelane_cli_receipt.txt";
    {
        std::ofstream file(path, std::ios::binary);
        file << "FROM A FILE\n";
    }
    const CliRun sent = runCli({"print", port(), path});
    // Removing the file right after the run is possible because the command has finished reading
    // it; the same path then serves as the base of the missing-file name.
    std::remove(path.c_str());
    EXPECT_EQ(sent.exitCode, 0) << sent.out << sent.err;
    EXPECT_TRUE(eventually([&] {
        const auto lines = printedLines();
        return !lines.empty() && lines.back() == "FROM A FILE";
    }));
    const CliRun missing = runCli({"print", port(), path + ".missing"});
    // An unreadable input file fails with exit code 1 and says "cannot open" on stderr.
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;
}

} // namespace
