// The trace plug-in registered under TRACE wraps a printersim network port:
// the demo receipt printed through "TRACE:TCP:..." reaches the printer and
// the trace file holds every call and every byte.
#include "demo_receipt.h"
#include "network_printer.h"

#include <winsim/testing.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace {

// Fixture that installs the trace plug-in in the registry and gives each test a trace file of its
// own, named by process id.
class TracePlugin : public NetworkPrinterTest {
  protected:
    void SetUp() override {
        NetworkPrinterTest::SetUp();
        // The machine is reset before the library reference count is taken, so TearDown can check
        // that every library the plug-in loaded was released again.
        winsim::testing::resetMachine();
        references = winsim::testing::loadedLibraryReferences();
        const std::string plugin = TRACE_PLUGIN;
        winsim::testing::setRegistryString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\KeloVantrix\\Wirelane", u"TRACE",
                                           std::u16string(plugin.begin(), plugin.end()));
        // The file is removed first so that lines left over from an earlier run with the same
        // process id cannot satisfy `traced`.
        traceFile = "/tmp/wirelane-trace-" + std::to_string(getpid()) + ".log";
        std::remove(traceFile.c_str());
    }
    void TearDown() override {
        EXPECT_EQ(winsim::testing::loadedLibraryReferences(), references);
        std::remove(traceFile.c_str());
        winsim::testing::resetMachine();
        NetworkPrinterTest::TearDown();
    }
    std::u16string tracedName() const { return u"TRACE:" + portName(); }
    // The plug-in's settings are the trace file path, a '|', then the settings handed to the inner
    // port, e.g. "/tmp/...log|9100".
    std::u16string settings(const std::u16string& inner) const {
        return std::u16string(traceFile.begin(), traceFile.end()) + u"|" + inner;
    }
    std::vector<std::string> traceLines() const {
        std::ifstream in(traceFile);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The bytes of the trace's lines tagged `tag`, in order.
    std::string tracedBytes(const std::string& tag) const {
        std::string bytes;
        // A match needs the date, the time, the tag and then one or more space-separated two-digit
        // uppercase hex bytes; the group keeps those bytes with their leading spaces.
        const std::regex tagged("^[0-9-]+ [0-9:.]+ " + tag + "((?: [0-9A-F]{2})+)");
        for (const std::string& line : traceLines()) {
            std::smatch match;
            if (!std::regex_search(line, match, tagged))
                continue;
            std::istringstream hexes(match[1].str());
            for (std::string hex; hexes >> hex;)
                bytes += static_cast<char>(std::stoi(hex, nullptr, 16));
        }
        return bytes;
    }
    bool traced(const std::string& part) const {
        for (const std::string& line : traceLines())
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    std::size_t references = 0;
    std::string traceFile;
};

TEST_F(TracePlugin, TheDemoReceiptPrintsThroughTheTraceAndEveryCallAndByteIsTraced) {
    startPrinter(printersim::StatusMode::InBand);
    WirelanePort port = OpenPortW(tracedName().c_str(), settings(u"9100").c_str(), 3000);
    ASSERT_NE(port, nullptr) << "last error " << GetLastError();

    ParsedStatusV0 block{};
    // The receipt goes between BeginCheckedBlock and EndCheckedBlock, and the printer must be on
    // line at both ends of the block.
    ASSERT_EQ(BeginCheckedBlock(port, &block), 1);
    EXPECT_EQ(block.offline, 0u);
    const std::string receipt = demoReceipt();
    writeAll(port, receipt);
    ASSERT_EQ(EndCheckedBlock(port, &block), 1);
    EXPECT_EQ(block.offline, 0u);
    for (const char* line : {"WIRELANE CAFE", "TOTAL                              10.50", "Thank you!"})
        EXPECT_TRUE(printed(line)) << line;

    // A real-time status request, answered on the data connection.
    writeAll(port, "\x10\x04\x01");
    uint8_t reply[8];
    uint32_t count = 0;
    // The reply may not have arrived yet, so the read is retried up to 50 times until it yields a
    // byte; any read that fails stops the test.
    for (int tries = 0; tries < 50 && count == 0; ++tries)
        ASSERT_EQ(ReadPort(port, reply, sizeof reply, &count), 1);
    ASSERT_EQ(count, 1u);
    StatusRecord status;
    ASSERT_EQ(GetParsedStatusEx(port, &status.v2, 2), 1);
    EXPECT_EQ(status.v2.offline, 0u);
    EXPECT_EQ(ClosePort(port), 1);

    // Every line starts with its time.
    const std::regex timed("^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} (trace|call|>>|<<) ");
    const std::vector<std::string> lines = traceLines();
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines)
        EXPECT_TRUE(std::regex_search(line, timed)) << line;
    // The trace records the inner port name, the inner settings with the trace path removed, the
    // time-out and the outcome.
    EXPECT_TRUE(traced("call OpenPortW \"" + narrow(portName()) + "\" settings \"9100\" timeout 3000 -> opened"));
    EXPECT_TRUE(traced("call BeginCheckedBlock version 2 -> 1 (last error "));
    EXPECT_TRUE(traced("call EndCheckedBlock version 2 -> 1 (last error "));
    EXPECT_TRUE(traced("call ReadPort 8 wanted -> 1 (last error "));
    EXPECT_TRUE(traced("), 1 read #"));
    EXPECT_TRUE(traced("): offline 0, cover open 0"));
    EXPECT_TRUE(traced("call GetParsedStatus version 2 -> 1 (last error "));
    EXPECT_TRUE(traced("call ClosePort -> 1"));
    // Written: the outer port's write preamble (sent through the plug-in like
    // any data), the receipt and the request, byte for byte; read: the answer.
    const std::string written = tracedBytes(">>");
    // More than the receipt and the request was written, because the preamble goes out first.
    ASSERT_GT(written.size(), receipt.size() + 3);
    EXPECT_EQ(written.substr(0, 3), "\x1b\x1d\x21");
    // The preamble bytes are followed, in order, by the receipt and then the three-byte request.
    EXPECT_EQ(written.substr(written.size() - receipt.size() - 3), receipt + "\x10\x04\x01");
    // The read side holds exactly the one reply byte and nothing else.
    EXPECT_EQ(tracedBytes("<<"), std::string(reinterpret_cast<const char*>(reply), 1));
}

// No printer has been started yet, so the inner open fails; the test expects the failure to leave
// the last error at 0 and the attempt to appear in the trace.
TEST_F(TracePlugin, AFailedInnerOpenIsTracedAndFailsTheOpen) {
    // Nothing listens on this address's ports.
    WirelanePort port = OpenPortW(tracedName().c_str(), settings(u"9100").c_str(), 500);
    EXPECT_EQ(port, nullptr);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_TRUE(traced("call OpenPortW \"" + narrow(portName()) + "\" settings \"9100\" timeout 500 -> failed"));
    // Without a trace file in the settings the plug-in refuses the port.
    startPrinter(printersim::StatusMode::InBand);
    // An empty path before the '|' and a path in a missing directory both fail the open, even
    // though the printer is now listening.
    EXPECT_EQ(OpenPortW(tracedName().c_str(), u"|9100", 500), nullptr);
    EXPECT_EQ(OpenPortW(tracedName().c_str(), u"/nonexistent/dir/trace.log|9100", 500), nullptr);
}

} // namespace
