// Writes: nothing, and more than one piece, with each set of socket options.
#include "network_printer.h"

namespace {

using printersim::StatusMode;

// Two zero-length writes each report 1 with `written` set to 0, starting from 0xFFFFFFFF so a
// left-alone count would show; a real write afterwards must still reach the printer.
TEST_F(NetworkPrinterTest, WritingNothingSucceedsWithNothingWritten) {
    startPrinter(StatusMode::StatusPort);
    WirelanePort port = open(u"9101");
    ASSERT_NE(port, nullptr);
    for (int call = 0; call < 2; ++call) { // the first also sends the preamble
        uint32_t written = 0xFFFFFFFF;
        EXPECT_EQ(WritePort(port, "", 0, &written), 1);
        EXPECT_EQ(written, 0u);
    }
    writeAll(port, "after nothing\n");
    EXPECT_TRUE(printed("after nothing"));
}

// The parameter is the whole settings string passed to open(), so one test body runs once per
// value listed in INSTANTIATE_TEST_SUITE_P.
class LargeWrite : public NetworkPrinterTest, public testing::WithParamInterface<const char16_t*> {};

TEST_P(LargeWrite, GoesOutWholeAndInOrder) {
    startPrinter(StatusMode::StatusPort);
    WirelanePort port = open(GetParam());
    ASSERT_NE(port, nullptr);
    std::string text;
    for (int line = 0; line < 250; ++line) {
        std::string number = std::to_string(line);
        text += "line " + std::string(4 - number.size(), '0') + number + std::string(38, '.') + "\n";
    }
    ASSERT_GT(text.size(), 2 * 4096u); // three pieces at least
    uint32_t written = 0;
    ASSERT_EQ(WritePort(port, "", 0, &written), 1); // the preamble goes first
    ASSERT_EQ(WritePort(port, text.data(), static_cast<uint32_t>(text.size()), &written), 1);
    EXPECT_EQ(written, text.size());
    ASSERT_TRUE(eventually([&] { return printedLines().size() >= 250; }));
    const auto lines = printedLines();
    ASSERT_EQ(lines.size(), 250u);
    // Printed lines come back without their newline, so each gets one added before being matched
    // against its 48-byte slice at i * 48.
    for (size_t i = 0; i < lines.size(); ++i)
        ASSERT_EQ(lines[i] + "\n", text.substr(i * 48, 48)) << "line " << i;
}

INSTANTIATE_TEST_SUITE_P(Options, LargeWrite, testing::Values(u"9101", u"9101 n", u"9101 z", u"9101 a", u"9101naz"));

} // namespace
