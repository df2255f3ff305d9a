// Wirelane.dll under Wine drives two printersim network printers on loopback
// (started by run_tcp_printersim.sh): 127.0.5.1 in-band, 127.0.5.2 with a
// status service. The script then finds the printed lines in the transcript.
#include <windows.h>

#include <wirelane.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct Case {
    const char* name;
    const WirelaneChar* port;
    const WirelaneChar* settings;
};

WirelaneChar* wide(const char* text, WirelaneChar (&buffer)[64]) {
    size_t i = 0;
    for (; text[i] != 0 && i + 1 < 64; ++i)
        buffer[i] = static_cast<WirelaneChar>(text[i]);
    buffer[i] = 0;
    return buffer;
}

void writeAll(WirelanePort port, const std::string& text) {
    size_t at = 0;
    for (int calls = 0; at < text.size() && calls < 10; ++calls) {
        uint32_t written = 0;
        ASSERT_EQ(WritePort(port, text.data() + at, static_cast<uint32_t>(text.size() - at), &written), 1);
        at += written;
    }
    ASSERT_EQ(at, text.size());
}

class WinePrinter : public testing::TestWithParam<Case> {};

TEST_P(WinePrinter, StatusWritesAndCheckedBlock) {
    const Case& c = GetParam();
    WirelanePort port = OpenPortW(c.port, c.settings, 3000);
    ASSERT_NE(port, nullptr) << c.name << ": last error " << GetLastError();
    ParsedStatusV2 status;
    std::memset(&status, 0xFF, sizeof status);
    ASSERT_EQ(GetParsedStatusEx(port, &status, 2), 1);
    EXPECT_EQ(status.offline, 0u);
    EXPECT_EQ(status.coverOpen, 0u);
    EXPECT_EQ(status.rawLength, 9u);
    EXPECT_EQ(status.raw[0], 0x23);
    uint32_t online = 7;
    ASSERT_EQ(GetOnlineStatus(port, &online), 1);
    EXPECT_EQ(online, 1u);

    writeAll(port, std::string("WINE ") + c.name + " PLAIN\n");
    ParsedStatusV0 block{};
    ASSERT_EQ(BeginCheckedBlock(port, &block), 1);
    EXPECT_EQ(block.offline, 0u);
    writeAll(port, std::string("WINE ") + c.name + " CHECKED\n");
    ASSERT_EQ(EndCheckedBlock(port, &block), 1);
    EXPECT_EQ(block.offline, 0u);
    EXPECT_EQ(ResetDevice(port), 0);

    // A real-time status request answered on the data connection.
    writeAll(port, "\x10\x04\x01");
    uint8_t reply[16];
    uint32_t count = 0;
    for (int tries = 0; tries < 5 && count == 0; ++tries)
        ASSERT_EQ(ReadPort(port, reply, sizeof reply, &count), 1);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(reply[0], 0x12);
    EXPECT_EQ(ClosePort(port), 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, WinePrinter,
                         testing::Values(Case{"INBAND", u"TCP:127.0.5.1", u"9100"},
                                         Case{"SERVICE", u"TCP:127.0.5.2", u"9101"},
                                         Case{"PROBED", u"TCP:127.0.5.2", u""}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(WineNetwork, OnlyNumericAddressesOpen) {
    EXPECT_EQ(OpenPortW(u"TCP:localhost", u"9101", 1000), nullptr);
}

} // namespace
