// doctor --capture against printersim: the bundle holds a whole, checked
// trace of doctor's calls (and of a receipt's, when given) with the receipt's
// bytes left out unless asked, doctor's JSON, the version and the settings.
#include "cli_fixture.h"

#include "printersim/trace_reader.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// Printed by the tests; its text is looked for in the printed lines and in the trace, and its size
// (23 bytes) in the trace's write line.
const std::string kReceipt = "CAPTURED RECEIPT 42.17\n";

std::string readAll(const std::string& path) {
    // Read in binary so bytes come back unchanged; a missing file yields an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test gets a registry file naming the trace plug-in, a receipt file and a bundle directory.
// All three share one base name made from the temp directory and the process id, and TearDown
// removes them.
class CaptureTest : public CliTest {
  protected:
    void SetUp() override {
        CliTest::SetUp();
        const std::string base = testing::TempDir() + "wirelane_capture_" + std::to_string(getpid());
        registry_ = base + ".reg";
        std::ofstream(registry_) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KeloVantrix\\Wirelane]\n"
                                 << "\"CAPTURE\"=\"" << WIRELANE_TRACE_PLUGIN << "\"\n";
        // Points the simulated registry at the file just written, overwriting any value already
        // set.
        setenv("WINSIM_REGISTRY", registry_.c_str(), 1);
        receipt_ = base + ".bin";
        std::ofstream(receipt_, std::ios::binary) << kReceipt;
        directory_ = base + ".bundle";
        // An older bundle is removed first, since capture refuses a directory that already holds
        // one, as the last test shows.
        std::system(("rm -rf '" + directory_ + "'").c_str());
    }
    void TearDown() override {
        // Undoes SetUp: the environment first, then the files and the bundle, then the base
        // fixture.
        unsetenv("WINSIM_REGISTRY");
        std::remove(registry_.c_str());
        std::remove(receipt_.c_str());
        std::system(("rm -rf '" + directory_ + "'").c_str());
        CliTest::TearDown();
    }
    CliRun capture(std::vector<std::string> more = {}) {
        // Every capture runs doctor with settings 9100, JSON output and this test's bundle
        // directory; `more` appends further options.
        std::vector<std::string> arguments = {"doctor", port(),      "--settings", "9100",
                                              "--json", "--capture", directory_};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return runCli(arguments);
    }
    std::string file(const char* name) const { return readAll(directory_ + "/" + name); }

    std::string registry_, receipt_, directory_;
};

// The replay's reader takes the trace whole: every line checked, none torn.
std::vector<printersim::TracedPort> expectWholeTrace(const std::string& trace) {
    std::istringstream in(trace);
    try {
        // readTrace throws TraceError on a line it rejects. The failure is recorded with the whole
        // trace, and an empty list lets the test go on.
        return printersim::readTrace(in);
    } catch (const printersim::TraceError& e) {
        ADD_FAILURE() << e.what() << "\n" << trace;
        return {};
    }
}

TEST_F(CaptureTest, TheBundleHoldsTheCheckedTraceDoctorsJsonAndTheSettingsButNotTheReceipt) {
    startPrinter();
    const CliRun run = capture({"--receipt", receipt_});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const JsonValue json = jsonOf(run);
    EXPECT_TRUE(json["ok"].boolean);
    EXPECT_EQ(json["capture"].text, directory_);
    const JsonValue& calls = json["capturedPrint"]["calls"];
    // Three calls are made for the captured receipt, and each must return 1.
    ASSERT_EQ(calls.items.size(), 3u) << run.out;
    for (const JsonValue& call : calls.items)
        EXPECT_EQ(call["result"].number, 1) << call["call"].text;
    // The receipt reached the printer.
    bool printed = false;
    for (const std::string& line : printedLines())
        printed = printed || line.find("CAPTURED RECEIPT 42.17") != std::string::npos;
    EXPECT_TRUE(printed);

    const std::string trace = file("trace.txt");
    const auto ports = expectWholeTrace(trace);
    ASSERT_EQ(ports.size(), 1u);
    // The trace has exactly one port, marked as having its written bytes left out, and that port's
    // last call is its close.
    EXPECT_TRUE(ports[0].writtenLeftOut);
    EXPECT_EQ(ports[0].calls.back().name, "ClosePort");
    EXPECT_NE(trace.find(" trace version 1, Wirelane " WIRELANE_PROJECT_VERSION ", written bytes left out #"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("call OpenPortW \"" + port() + "\" settings \"9100\""), std::string::npos);
    // The receipt's write is found by its byte count, 23 for kReceipt.
    const std::string receiptWrite = "call WritePort " + std::to_string(kReceipt.size()) + " bytes -> 1 (last error ";
    ASSERT_NE(trace.find(receiptWrite), std::string::npos) << trace;
    // The search starts at the write line, so the note that the bytes were left out must come
    // after it.
    EXPECT_NE(trace.find(std::to_string(kReceipt.size()) + " written, bytes left out #", trace.find(receiptWrite)),
              std::string::npos);
    // " >> " would mark written bytes in the trace; none may appear without --keep-receipt.
    EXPECT_EQ(trace.find(" >> "), std::string::npos) << "written bytes in the trace";
    EXPECT_NE(trace.find("call ClosePort -> 1"), std::string::npos);

    // doctor.json is the result the command printed, the capture's path aside.
    JsonValue saved;
    std::string error;
    ASSERT_TRUE(parseJson(file("doctor.json"), saved, error)) << error;
    EXPECT_EQ(saved["steps"].items.size(), json["steps"].items.size());
    EXPECT_EQ(saved["capturedPrint"]["bytes"].number, kReceipt.size());
    // The timeout is 3000 because capture passes no --timeout; the bundle also says the receipt
    // was printed without its bytes.
    EXPECT_EQ(file("bundle.txt"), "wirelane capture 1\nversion " WIRELANE_PROJECT_VERSION "\nport " + port() +
                                      "\nsettings 9100\ntimeout 3000\nreceipt printed, its bytes left out\n");
}

TEST_F(CaptureTest, KeepReceiptLeavesTheReceiptsBytesInTheTrace) {
    startPrinter();
    const CliRun run = capture({"--receipt", receipt_, "--keep-receipt"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::string trace = file("trace.txt");
    expectWholeTrace(trace);
    // With --keep-receipt the receipt's text appears, indented, and nothing is marked as left out.
    EXPECT_NE(trace.find("  CAPTURED RECEIPT"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("left out"), std::string::npos);
}

// A failing doctor still leaves a bundle: the fault is what it is for.
TEST_F(CaptureTest, AFailedCheckStillWritesTheBundle) {
    startPrinter();
    // An open cover makes the check fail, yet the trace must still hold the status that showed it.
    model().setFlag(printersim::Flag::CoverOpen, true);
    const CliRun run = capture();
    EXPECT_NE(run.exitCode, 0);
    EXPECT_FALSE(jsonOf(run)["ok"].boolean);
    expectWholeTrace(file("trace.txt"));
    EXPECT_NE(file("trace.txt").find("cover open 1"), std::string::npos);
    // No --receipt was given, so the bundle records none.
    EXPECT_NE(file("bundle.txt").find("receipt none\n"), std::string::npos);
}

// The traced open of a port held elsewhere fails the lock step, and the
// trace keeps the inner open's 183.
TEST_F(CaptureTest, AHeldPortFailsTheLockStepAndItsTraceKeepsTheInnerError) {
    startPrinter();
    const std::string name = port();
    // The test itself opens the port first, so doctor's traced open meets a port that is already
    // held.
    WirelanePort held = OpenPortW(std::u16string(name.begin(), name.end()).c_str(), u"9100", 3000);
    ASSERT_NE(held, nullptr);
    const CliRun run = capture({"--timeout", "300"});
    // Closed only after doctor has returned; the close must report 1.
    EXPECT_EQ(ClosePort(held), 1);
    EXPECT_EQ(run.exitCode, 1) << run.out;
    const JsonValue json = jsonOf(run);
    // The lock step is the last one run.
    EXPECT_EQ(json["steps"].items.back()["step"].text, "lock");
    const std::string trace = file("trace.txt");
    expectWholeTrace(trace);
    EXPECT_NE(trace.find("-> failed, last error 183 #"), std::string::npos) << trace;
}

TEST_F(CaptureTest, RefusesWithoutThePlugInOrOverAnOlderCapture) {
    startPrinter();
    // The first capture fills the directory; a second capture into it must be refused.
    ASSERT_EQ(capture().exitCode, 0);
    CliRun again = capture();
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(jsonOf(again)["error"]["message"].text.find("already holds a capture"), std::string::npos) << again.out;

    // Rewrites the registry without the CAPTURE value. The older bundle is still there, so the
    // expected message shows the plug-in check comes before the check for an older capture.
    std::ofstream(registry_) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KeloVantrix\\Wirelane]\n";
    CliRun unregistered = capture();
    EXPECT_EQ(unregistered.exitCode, 1);
    EXPECT_EQ(jsonOf(unregistered)["error"]["message"].text, "the trace plug-in is not registered");
}

} // namespace
