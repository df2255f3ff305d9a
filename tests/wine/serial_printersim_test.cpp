// Wirelane.dll under Wine drives a printersim serial printer through COM7, a
// pseudo-terminal linked into the Wine prefix by run_printersim.sh. Wine cannot
// drive the modem lines of a pseudo-terminal, so flow control stays "n" and
// the reset is not asked for here.
#include "wine_library.h"

#include <cstring>

namespace {

using namespace wine_tests;

TEST(WineSerial, StatusWritesAndCheckedBlock) {
    ASSERT_NE(library().module, nullptr) << "LoadLibrary failed with " << GetLastError();
    WirelanePort port = WIRELANE(OpenPortW)(TEXT("COM7"), TEXT("9600,n,8,1,n"), 2000);
    ASSERT_NE(port, nullptr) << "last error " << GetLastError();

    ParsedStatusV2 status;
    std::memset(&status, 0xFF, sizeof status);
    ASSERT_EQ(WIRELANE(GetParsedStatusEx)(port, &status, 2), 1);
    EXPECT_EQ(status.offline, 0u);
    EXPECT_EQ(status.coverOpen, 0u);
    EXPECT_EQ(status.receiptPaperEmpty, 0u);
    EXPECT_EQ(status.rawLength, 0u);

    writeAll(port, "WINE SERIAL PLAIN\n");
    ParsedStatusV0 block{};
    ASSERT_EQ(WIRELANE(BeginCheckedBlock)(port, &block), 1);
    EXPECT_EQ(block.offline, 0u);
    writeAll(port, "WINE SERIAL CHECKED\n");
    ParsedStatusV1 end{};
    ASSERT_EQ(WIRELANE(EndCheckedBlockEx)(port, &end, 1), 1);
    EXPECT_EQ(end.offline, 0u);
    EXPECT_EQ(end.etbCounter, 1u) << "the printer did not confirm the block";

    // A real-time request answered on the line.
    writeAll(port, "\x10\x04\x01");
    uint8_t reply[4];
    uint32_t count = 0;
    ASSERT_EQ(WIRELANE(ReadPort)(port, reply, 1, &count), 1);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(reply[0], 0x12);
    EXPECT_EQ(WIRELANE(ClosePort)(port), 1);
}

} // namespace
