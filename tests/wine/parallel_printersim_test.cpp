// Wirelane.dll under Wine drives a printersim printer through LPT1, a
// pseudo-terminal linked into the Wine prefix as dosdevices/lpt1 by
// run_printersim.sh: reads, writes, the time-outs, the status query and the
// checked blocks. The terminal is no parallel port: the driver's status and
// INIT requests are refused, so the online flag and the reset are tested
// over winsim only; here the test pins what Wine answers.
#include "wine_library.h"

#include <cstring>

namespace {

using namespace wine_tests;

TEST(WineParallel, StatusWritesTimeOutsAndCheckedBlock) {
    ASSERT_NE(library().module, nullptr) << "LoadLibrary failed with " << GetLastError();
    WirelanePort port = WIRELANE(OpenPortW)(TEXT("LPT1"), TEXT(""), 300);
    ASSERT_NE(port, nullptr) << "last error " << GetLastError();

    // The status back the printer sends when asked (GS a 2).
    ASSERT_NO_FATAL_FAILURE(expectOnLineStatus(port, 4));
    // The first write sends the preamble first; the printer drops it.
    ParsedStatusV1 end{};
    ASSERT_NO_FATAL_FAILURE(printPlainAndChecked(port, "PARALLEL", end));
    // A real-time request answered on the reverse channel. The status query
    // and the blocks read under time-outs of their own; the application's
    // read is back under the handle's: it waits for the bytes wanted.
    ASSERT_NO_FATAL_FAILURE(expectRealTimeAnswer(port));
    ASSERT_NO_FATAL_FAILURE(writeAll(port, "\x10\x04\x01\x10\x04\x01"));
    uint8_t answers[2] = {};
    uint32_t answered = 0;
    ASSERT_EQ(WIRELANE(ReadPort)(port, answers, sizeof answers, &answered), 1);
    EXPECT_EQ(answered, 2u);
    EXPECT_EQ(answers[1], 0x12);
    // Nothing more comes: the read ends with its time-out, successfully.
    uint8_t reply[8];
    uint32_t count = 99;
    ASSERT_EQ(WIRELANE(ReadPort)(port, reply, sizeof reply, &count), 1);
    EXPECT_EQ(count, 0u);

    // The driver's requests on a terminal: the online query reopens the
    // device and is then refused, and so is the reset's status request.
    // Wine hands both to the terminal, which answers ERROR_NOT_SUPPORTED.
    uint32_t online = 7;
    SetLastError(0xDEAD);
    EXPECT_EQ(WIRELANE(GetOnlineStatus)(port, &online), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    EXPECT_EQ(online, 7u);
    SetLastError(0xDEAD);
    EXPECT_EQ(WIRELANE(ResetDevice)(port), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    // The reopened device still carries the port.
    ParsedStatusV2 status{};
    ASSERT_EQ(WIRELANE(GetParsedStatusEx)(port, &status, 2), 1);
    EXPECT_EQ(status.offline, 0u);
    EXPECT_EQ(WIRELANE(ClosePort)(port), 1);
}

} // namespace
