// Wirelane.dll under Wine drives two printersim network printers on loopback
// (started by run_printersim.sh): 127.0.5.1 in-band, 127.0.5.2 with a
// status service. The script then finds the printed lines in the transcript.
#include "wine_library.h"

namespace {

using namespace wine_tests;

// One printer mode. `name` labels the test and the printed lines; `port` and `settings` go
// unchanged to OpenPortW.
struct Case {
    const char* name;
    LPCWSTR port;
    LPCWSTR settings;
};

class WinePrinter : public testing::TestWithParam<Case> {};

// Runs open, status, online check, a plain write, a write inside a checked block, reset, a
// real-time request and close, all on one port in this order.
TEST_P(WinePrinter, StatusWritesAndCheckedBlock) {
    const Case& c = GetParam();
    ASSERT_NE(library().module, nullptr) << "LoadLibrary failed with " << GetLastError();
    WirelanePort port = WIRELANE(OpenPortW)(c.port, c.settings, 3000);
    ASSERT_NE(port, nullptr) << c.name << ": last error " << GetLastError();
    ParsedStatusV2 status;
    ASSERT_NO_FATAL_FAILURE(expectOnLineStatus(port, 9, &status));
    EXPECT_EQ(status.raw[0], 0x23);
    // Starts at a value other than 0 or 1, so the check proves GetOnlineStatus wrote it.
    uint32_t online = 7;
    ASSERT_EQ(WIRELANE(GetOnlineStatus)(port, &online), 1);
    EXPECT_EQ(online, 1u);

    // Each case prints its own lines so that the script can tell the three modes apart in the
    // transcript.
    writeAll(port, std::string("WINE ") + c.name + " PLAIN\n");
    ParsedStatusV0 block{};
    ASSERT_EQ(WIRELANE(BeginCheckedBlock)(port, &block), 1);
    EXPECT_EQ(block.offline, 0u);
    writeAll(port, std::string("WINE ") + c.name + " CHECKED\n");
    ASSERT_EQ(WIRELANE(EndCheckedBlock)(port, &block), 1);
    EXPECT_EQ(block.offline, 0u);
    EXPECT_EQ(WIRELANE(ResetDevice)(port), 0);

    // A real-time status request answered on the data connection.
    writeAll(port, "\x10\x04\x01");
    uint8_t reply[16];
    uint32_t count = 0;
    // A successful read may bring no bytes yet, so it is retried up to five times until the reply
    // arrives.
    for (int tries = 0; tries < 5 && count == 0; ++tries)
        ASSERT_EQ(WIRELANE(ReadPort)(port, reply, sizeof reply, &count), 1);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(reply[0], 0x12);
    EXPECT_EQ(WIRELANE(ClosePort)(port), 1);
}

// PROBED opens the same address as SERVICE but passes empty settings. The test name uses the case
// name, for example Modes/WinePrinter.StatusWritesAndCheckedBlock/INBAND.
INSTANTIATE_TEST_SUITE_P(Modes, WinePrinter,
                         testing::Values(Case{"INBAND", TEXT("TCP:127.0.5.1"), TEXT("9100")},
                                         Case{"SERVICE", TEXT("TCP:127.0.5.2"), TEXT("9101")},
                                         Case{"PROBED", TEXT("TCP:127.0.5.2"), TEXT("")}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A host name is refused even though it resolves to loopback: OpenPortW returns null.
TEST(WineNetwork, OnlyNumericAddressesOpen) {
    EXPECT_EQ(WIRELANE(OpenPortW)(TEXT("TCP:localhost"), TEXT("9101"), 1000), nullptr);
}

} // namespace
