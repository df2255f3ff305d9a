// What reaches the paper: text and formatting, the write preamble (never),
// and printing only while on line.
#include <gtest/gtest.h>

#include <random>

#include "model_support.h"

namespace printersim::test {
namespace {

// Renders one printed item as a short string so transcripts compare as string vectors; e.g. a
// centered bold line becomes "line 'Total' center bold", and a size suffix such as "x2x1" appears
// only when a scale differs from 1.
std::string describe(const PrintedItem& i) {
    switch (i.kind) {
    case PrintedItem::Kind::Line: {
        std::string s = "line '" + i.text + "'";
        if (i.alignment == Alignment::Center)
            s += " center";
        if (i.alignment == Alignment::Right)
            s += " right";
        if (i.emphasized)
            s += " bold";
        if (i.widthScale != 1 || i.heightScale != 1)
            s += " x" + std::to_string(i.widthScale) + "x" + std::to_string(i.heightScale);
        return s;
    }
    case PrintedItem::Kind::Feed:
        return "feed " + std::to_string(i.lines);
    case PrintedItem::Kind::Cut:
        return i.partial ? "partial cut" : "cut";
    case PrintedItem::Kind::Graphic:
        return "graphic " + i.text;
    }
    // Reached only for a kind value outside the enumerated ones.
    return "?";
}

std::vector<std::string> printAll(const Bytes& data, int columns = 48) {
    ModelConfig config;
    // A 100 µs line time keeps the tests fast while printing still goes through the model's
    // pacing.
    config.lineTime = std::chrono::microseconds(100);
    config.columns = columns;
    PrinterModel m(config);
    m.feed(data);
    // A failure to go idle is recorded, but the partial transcript is still returned for
    // comparison.
    EXPECT_TRUE(m.waitIdle(5s));
    std::vector<std::string> out;
    for (const auto& i : m.transcript())
        out.push_back(describe(i));
    return out;
}

struct PrintCase {
    const char* name;
    Bytes input;
    std::vector<std::string> printed;
};

// Cases show by name in failure messages.
void PrintTo(const PrintCase& c, std::ostream* os) { *os << c.name; }

class Printing : public ::testing::TestWithParam<PrintCase> {};

TEST_P(Printing, Transcript) { EXPECT_EQ(printAll(GetParam().input), GetParam().printed); }

// The expected transcripts set the rules: text without a final LF stays unprinted; alignment takes
// both 1 and ASCII '2'; ESC @ drops pending text and modes; pending text is printed by the next
// feed, which in feed_lines uses one of its three lines; parameter bytes 0x41 to 0x43 never show
// as text; the raster header 02 00 02 00 gives 2 bytes × 8 = 16 dots by 2 rows, so four body bytes
// are skipped.
INSTANTIATE_TEST_SUITE_P(
    Commands, Printing,
    ::testing::Values(PrintCase{"lines", text("Hello\n\nWorld\n"), {"line 'Hello'", "line ''", "line 'World'"}},
                      PrintCase{"unfinished_line_waits", text("done\npending"), {"line 'done'"}},
                      PrintCase{"align_and_bold",
                                bytes({0x1B, 0x61, 0x01, 0x1B, 0x45, 0x01}) + text("Total\n") +
                                    bytes({0x1B, 0x61, 0x32, 0x1B, 0x45, 0x00}) + text("9.99\n"),
                                {"line 'Total' center bold", "line '9.99' right"}},
                      PrintCase{"character_size", bytes({0x1D, 0x21, 0x11}) + text("BIG\n"), {"line 'BIG' x2x2"}},
                      PrintCase{"print_mode", bytes({0x1B, 0x21, 0x38}) + text("T\n"), {"line 'T' bold x2x2"}},
                      PrintCase{"initialize_clears_modes_and_buffer",
                                bytes({0x1B, 0x45, 0x01}) + text("lost") + bytes({0x1B, 0x40}) + text("x\n"),
                                {"line 'x'"}},
                      PrintCase{"feed_lines",
                                text("a") + bytes({0x1B, 0x64, 0x03}) + bytes({0x1B, 0x64, 0x02}),
                                {"line 'a'", "feed 2", "feed 2"}},
                      PrintCase{"full_cut", text("x\n") + bytes({0x1D, 0x56, 0x00}), {"line 'x'", "cut"}},
                      PrintCase{"partial_cut_with_feed",
                                text("tail") + bytes({0x1D, 0x56, 0x42, 0x05}),
                                {"line 'tail'", "partial cut"}},
                      PrintCase{"cr_and_nul_ignored", text("a\rb") + bytes({0x00}) + text("c\n"), {"line 'abc'"}},
                      PrintCase{"parameters_not_printed",
                                bytes({0x1B, 0x2D, 0x41, 0x1D, 0x48, 0x42, 0x1B, 0x74, 0x43}) + text("ok\n"),
                                {"line 'ok'"}},
                      PrintCase{"barcode",
                                bytes({0x1D, 0x6B, 0x04}) + text("123") + bytes({0x00, 0x0A}),
                                {"graphic [barcode 123]", "line ''"}},
                      PrintCase{"raster_image_body_skipped",
                                bytes({0x1D, 0x76, 0x30, 0x00, 0x02, 0x00, 0x02, 0x00, 0x41, 0x42, 0x43, 0x44}) +
                                    text("after\n"),
                                {"graphic [image 16x2]", "line 'after'"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Printing, LongLineWrapsAtTheColumnLimit) {
    // With five columns "abcdefgh" splits after five characters; at double width only 5 / 2 = 2
    // characters fit, giving "ab" and "cd".
    EXPECT_EQ(printAll(text("abcdefgh\n"), 5), (std::vector<std::string>{"line 'abcde'", "line 'fgh'"}));
    EXPECT_EQ(printAll(bytes({0x1D, 0x21, 0x10}) + text("abcd\n"), 5),
              (std::vector<std::string>{"line 'ab' x2x1", "line 'cd' x2x1"}));
}

// ---- the write preamble -------------------------------------------------------

// A preamble as hosts build it: 1B 1D 21, five header bytes of 0x20 or more,
// then n = (h4 + h5 + h6) mod 256 bytes of 0x20 or more.
Bytes preamble(std::uint8_t h3, std::uint8_t h4, std::uint8_t h5, std::uint8_t h6, std::uint8_t h7,
               std::mt19937& random) {
    // Worked example: sum_wraps has h4, h5, h6 = 0xFF, 0xFF, 0x22, summing to 544, and 544 mod 256
    // = 32 body bytes; empty_body sums to 256 and gets none.
    Bytes p = bytes({0x1B, 0x1D, 0x21, h3, h4, h5, h6, h7});
    const int n = (h4 + h5 + h6) % 256;
    for (int i = 0; i < n; ++i)
        p.push_back(static_cast<std::uint8_t>(0x20 + random() % 224));
    return p;
}

struct PreambleCase {
    const char* name;
    std::uint8_t h[5];
};

// Cases show by name in failure messages.
void PrintTo(const PreambleCase& c, std::ostream* os) { *os << c.name; }

class Preamble : public ::testing::TestWithParam<PreambleCase> {};

TEST_P(Preamble, NeverReachesThePaper) {
    const auto& h = GetParam().h;
    // A fixed seed makes the random body the same on every run.
    std::mt19937 random(42);
    const Bytes p = preamble(h[0], h[1], h[2], h[3], h[4], random);
    EXPECT_EQ(printAll(p + text("Hello\n")), std::vector<std::string>{"line 'Hello'"});

    // The same, arriving one byte at a time.
    PrinterModel m;
    // Feeding one byte per call checks that the preamble is recognized across write boundaries
    // too.
    for (std::uint8_t b : p + text("Hello\n"))
        m.feed(&b, 1);
    ASSERT_TRUE(m.waitIdle(5s));
    EXPECT_EQ(printedLines(m), std::vector<std::string>{"Hello"});
    // Swallowing the preamble must not produce any reply either.
    EXPECT_TRUE(m.takeReplies().empty());
}

// The summed header bytes give bodies of 0, 192, 32 and 96 bytes for the four cases in order.
INSTANTIATE_TEST_SUITE_P(Headers, Preamble,
                         ::testing::Values(PreambleCase{"empty_body", {0x20, 0x40, 0x60, 0x60, 0x20}},
                                           PreambleCase{"longest_body", {0x41, 0x40, 0x40, 0x40, 0xFF}},
                                           PreambleCase{"sum_wraps", {0x20, 0xFF, 0xFF, 0x22, 0x20}},
                                           PreambleCase{"smallest_header", {0x20, 0x20, 0x20, 0x20, 0x20}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Printing, NothingPrintsWhileOffLine) {
    for (Flag cause : {Flag::CoverOpen, Flag::PaperEnd, Flag::UnrecoverableError, Flag::Offline}) {
        PrinterModel m;
        m.setFlag(cause, true);
        m.feed(text("held\n"));
        // A false return within 50 ms shows the job is held rather than printed.
        EXPECT_FALSE(m.waitIdle(std::chrono::milliseconds(50))) << flagName(cause);
        EXPECT_TRUE(m.transcript().empty()) << flagName(cause);
        m.setFlag(cause, false);
        // Clearing the flag alone lets the held line print; nothing is sent again.
        ASSERT_TRUE(m.waitIdle(5s)) << flagName(cause);
        EXPECT_EQ(printedLines(m), std::vector<std::string>{"held"}) << flagName(cause);
    }
}

// These warnings leave the printer on line, unlike the flags in the test above.
TEST(Printing, NearEndAndCutterErrorDoNotStopPrinting) {
    PrinterModel m;
    m.setFlag(Flag::PaperNearEndInner, true);
    m.setFlag(Flag::CutterError, true);
    m.feed(text("still\n"));
    ASSERT_TRUE(m.waitIdle(5s));
    EXPECT_EQ(printedLines(m), std::vector<std::string>{"still"});
}

} // namespace
} // namespace printersim::test
