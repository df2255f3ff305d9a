// print, plain and in a checked block: each outcome with its own exit code.
#include "cli_fixture.h"

#include <cstdio>
#include <fstream>
#include <thread>

namespace {

using printersim::Flag;

// Lines of 40 characters, within the 48 columns of the receipt.
std::string receipt(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        char line[64]; // room for any int the format could take
        std::snprintf(line, sizeof line, "receipt line %04d .......................\n", i);
        text += line;
    }
    return text;
}

TEST_F(CliTest, CheckedPrintIsConfirmedOnlyOnceEverythingWasPrinted) {
    startPrinter();
    const int lines = 450; // above the size that shows progress
    const CliRun run = runCli({"print", port(), "--timeout", "1000", "--checked"}, receipt(lines));
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("The printer confirmed the job."), std::string::npos) << run.out;
    EXPECT_EQ(printedLines().size(), static_cast<size_t>(lines));
    const std::string total = std::to_string(receipt(lines).size());
    EXPECT_NE(run.err.find("sent " + total + " of " + total + " bytes (100%)"), std::string::npos) << run.err;
}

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
    EXPECT_EQ(json["written"].number, 0);
    EXPECT_EQ(json["status"]["coverOpen"].number, 1);
    EXPECT_EQ(json["exitCode"].number, 3);
    // Once the printer has seen the connection end, it has everything sent on it.
    ASSERT_TRUE(eventually([&] { return !server().dataConnected(); }));
    EXPECT_EQ(server().dataBytesReceived(), 0u);
    EXPECT_EQ(model().queuedBytes(), 0u);
}

TEST_F(CliTest, CheckedPrintReportsAPrinterThatWentOfflineMidJob) {
    startPrinter();
    model().setLineTime(std::chrono::milliseconds(50));
    std::thread opener([&] {
        if (eventually([&] { return !printedLines().empty(); }, 30000ms))
            model().setFlag(Flag::CoverOpen, true);
    });
    const CliRun run = runCli({"print", port(), "--timeout", "1000", "--checked", "--json"}, receipt(40));
    opener.join();
    EXPECT_EQ(run.exitCode, 3) << run.out << run.err;
    const JsonValue json = jsonOf(run);
    EXPECT_EQ(json["outcome"].text, "not-confirmed") << run.out;
    EXPECT_EQ(json["status"]["offline"].number, 1) << run.out;
    EXPECT_LT(printedLines().size(), 40u);
}

TEST_F(CliTest, CheckedPrintReportsAWrongResultByteAsAProtocolError) {
    startPrinter();
    model().setResultOverride(5);
    const CliRun text = runCli({"print", port(), "--timeout", "1000", "--checked"}, "text\n");
    EXPECT_EQ(text.exitCode, 5) << text.out << text.err;
    EXPECT_NE(text.err.find("protocol"), std::string::npos) << text.err;

    // A good begin and a wrong answer at the end.
    model().setResultOverride(std::nullopt);
    std::thread breaker([&] {
        if (eventually([&] { return !printedLines().empty(); }, 30000ms))
            model().setResultOverride(2);
    });
    model().setLineTime(std::chrono::milliseconds(50));
    const CliRun json = runCli({"print", port(), "--timeout", "1000", "--checked", "--json"}, receipt(10));
    breaker.join();
    EXPECT_EQ(json.exitCode, 5) << json.out << json.err;
    const JsonValue result = jsonOf(json);
    EXPECT_EQ(result["outcome"].text, "protocol-error") << json.out;
    EXPECT_EQ(result["error"]["call"].text, "EndCheckedBlockEx") << json.out;
}

TEST_F(CliTest, PrintSendsAFileAndFailsForAMissingOne) {
    startPrinter();
    const std::string path = testing::TempDir() + "wirelane_cli_receipt.txt";
    {
        std::ofstream file(path, std::ios::binary);
        file << "FROM A FILE\n";
    }
    const CliRun sent = runCli({"print", port(), path});
    std::remove(path.c_str());
    EXPECT_EQ(sent.exitCode, 0) << sent.out << sent.err;
    EXPECT_TRUE(eventually([&] {
        const auto lines = printedLines();
        return !lines.empty() && lines.back() == "FROM A FILE";
    }));
    const CliRun missing = runCli({"print", port(), path + ".missing"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;
}

} // namespace
