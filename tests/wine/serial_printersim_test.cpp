// Wirelane.dll under Wine drives a printersim serial printer through COM7, a
// pseudo-terminal linked into the Wine prefix by run_printersim.sh. Wine cannot
// drive the modem lines of a pseudo-terminal, so flow control stays "n" and
// the reset is not asked for here.
#include "wine_library.h"

namespace {

using namespace wine_tests;

TEST(WineSerial, StatusWritesAndCheckedBlock) {
    ASSERT_NE(library().module, nullptr) << "LoadLibrary failed with " << GetLastError();
    WirelanePort port = WIRELANE(OpenPortW)(TEXT("COM7"), TEXT("9600,n,8,1,n"), 2000);
    ASSERT_NE(port, nullptr) << "last error " << GetLastError();

    ASSERT_NO_FATAL_FAILURE(expectOnLineStatus(port, 0));
    ParsedStatusV1 end{};
    ASSERT_NO_FATAL_FAILURE(printPlainAndChecked(port, "SERIAL", end));
    EXPECT_EQ(end.etbCounter, 1u) << "the printer did not confirm the block";
    ASSERT_NO_FATAL_FAILURE(expectRealTimeAnswer(port));
    EXPECT_EQ(WIRELANE(ClosePort)(port), 1);
}

} // namespace
