// The multibyte string, character counting in a code page, and the
// conversions between the two string kinds.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "foundation/FixedMBCSString.h"
#include "foundation/FixedString.h"
#include "foundation/LogicalException.h"
#include "foundation/MemoryBuffer.h"
#include "foundation/MultibyteText.h"
#include "foundation/OutOfBoundsException.h"

#ifndef _WIN32
#include <winsim/testing.h>
#endif

using namespace com::KeloVantrix;
using namespace foundation_test;

namespace {

// Fixture for the multibyte string tests; each string is placed through root, which also records
// the call frames that several tests inspect afterwards.
class FixedMBCSStringTest : public ::testing::Test {
  protected:
    // The InterfacePtr takes over the reference the new object starts with, so the returned
    // pointer is the only holder.
    InterfacePtr<IFixedMBCSString> make(const char* text) {
        return InterfacePtr<IFixedMBCSString>(new (root) FixedMBCSString(root, text));
    }
    // Converts a derived result to the multibyte interface, which throws if the object lacks it,
    // and renders its bytes; bytes from 0x80 up come out as backslash-x hex text, which is why
    // multibyte expectations below are written escaped.
    std::string bytesOf(const InterfacePtr<IRefCounted2>& derived) {
        InterfacePtr<IFixedMBCSString> s(derived);
        return narrowBytes(s->toString(root));
    }
    TestRoot root;
};

// Tests that read bytes 0x80..0xFF as single characters need an ANSI code page without lead bytes.
bool ansiCodePageHasLeadBytes() {
    // IsDBCSLeadByte checks against the current ANSI code page, so one lead byte anywhere in
    // 0x80..0xFF makes single-byte readings of high bytes wrong.
    for (int b = 0x80; b <= 0xFF; ++b) {
        if (IsDBCSLeadByte(static_cast<BYTE>(b)))
            return true;
    }
    return false;
}

TEST_F(FixedMBCSStringTest, LengthTextAndSize) {
    InterfacePtr<IFixedMBCSString> abc = make("abc");
    EXPECT_EQ(abc->length(root), 3u);
    EXPECT_EQ(narrowBytes(abc->toString(root)), "abc");
    // The byte size counts the terminator: three characters plus one is 4.
    EXPECT_EQ(static_cast<FixedMBCSString*>(abc.get())->getByteSize(), 4u);
    EXPECT_EQ(make("")->length(root), 0u);
    // A depth of 1 means every frame opened by these calls was closed again, leaving only the
    // root's own.
    EXPECT_EQ(root.getTrace().depth, 1u);
}

TEST_F(FixedMBCSStringTest, NullConstructionArgumentsThrowLogicalException) {
    // The cast picks the text overload; a bare nullptr would not choose between it and the buffer
    // overload.
    auto nullText = thrownBy<LogicalException>([&] { new (root) FixedMBCSString(root, static_cast<LPCSTR>(nullptr)); });
    ASSERT_TRUE(nullText.has_value());
    EXPECT_EQ(narrow(nullText->getMessage()), "The fixedString parameter must not be NULL.");
    EXPECT_EQ(frameNames(*nullText->getStackTrace()).back(), "com::KeloVantrix::FixedMBCSString::FixedMBCSString");
    auto nullBuffer =
        thrownBy<LogicalException>([&] { new (root) FixedMBCSString(root, InterfacePtr<IMemoryBuffer>()); });
    ASSERT_TRUE(nullBuffer.has_value());
    EXPECT_EQ(narrow(nullBuffer->getMessage()), "The buffer parameter must not be NULL.");
}

TEST_F(FixedMBCSStringTest, Compare) {
    InterfacePtr<IFixedMBCSString> abc = make("abc");
    struct Case {
        const char* other;
        INT32 sign;
    };
    // A null other sorts below any string, and a proper prefix sorts first, so "abc" is above "ab"
    // and below "abcd".
    const Case cases[] = {{nullptr, 1}, {"abd", -1}, {"abc", 0}, {"ab", 1}, {"abcd", -1}};
    for (const Case& c : cases) {
        const INT32 result = abc->compare(root, c.other);
        // Only the sign is checked here, so a result of 7 or -3 counts as 1 or -1; the interface
        // overloads below are checked for the exact value.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << (c.other ? c.other : "null");
    }
    EXPECT_EQ(abc->compare(root, InterfacePtr<IFixedMBCSString>()), 1);
    EXPECT_EQ(abc->compare(root, make("abc")), 0);
}

TEST_F(FixedMBCSStringTest, SubstringAndItsRange) {
    InterfacePtr<IFixedMBCSString> abcd = make("abcd");
    EXPECT_EQ(bytesOf(abcd->substring(root, 1, 2)), "bc");
    EXPECT_EQ(bytesOf(abcd->substring(root, 2, 2)), "cd");
    EXPECT_EQ(bytesOf(abcd->substring(root, 4, 0)), "");
    // Start 3 plus count 2 needs 5 characters of the 4 present, which the exception reports as
    // requested 5 and maximum 4.
    auto caught = thrownBy<OutOfBoundsException>([&] { abcd->substring(root, 3, 2); });
    ASSERT_TRUE(caught.has_value());
    EXPECT_EQ(narrow(caught->getMessage()), "FixedString::substring - requested substring is not legal");
    EXPECT_EQ(caught->getRequestedValue(), 5u);
    EXPECT_EQ(caught->getMaximumValue(), 4u);
    EXPECT_EQ(frameNames(*caught->getStackTrace()),
              (std::vector<std::string>{"foundation_test::caller", "com::KeloVantrix::FixedMBCSString::substring"}));
}

TEST_F(FixedMBCSStringTest, AppendAndDuplicateMakeNewObjects) {
    InterfacePtr<IFixedMBCSString> ab = make("ab");
    EXPECT_EQ(bytesOf(ab->append(root, "cd")), "abcd");
    EXPECT_EQ(bytesOf(ab->append(root, make("xy"))), "abxy");
    // A plain copy and both null appends must each still produce a separate object equal to "ab".
    InterfacePtr<IRefCounted2> copies[] = {ab->duplicate(root), ab->append(root, static_cast<LPCSTR>(nullptr)),
                                           ab->append(root, InterfacePtr<IFixedMBCSString>())};
    for (const InterfacePtr<IRefCounted2>& copy : copies) {
        EXPECT_NE(static_cast<void*>(copy.get()), static_cast<void*>(ab.get()));
        EXPECT_EQ(bytesOf(copy), "ab");
        InterfacePtr<IFixedMBCSString> s(copy);
        EXPECT_EQ(s->length(root), 2u);
    }
}

TEST_F(FixedMBCSStringTest, EveryByteAndCharacterUpToFFSurvivesARoundTrip) {
    // The round trip reads each byte as one character, which a code page with lead bytes would
    // break.
    if (ansiCodePageHasLeadBytes())
        GTEST_SKIP() << "the ANSI code page has lead bytes";
    // Characters 1 to 0xFF fill indexes 0 to 254; 0 is left out because it would end the string,
    // and index 255 holds the terminator.
    WCHAR all[256];
    for (int c = 1; c <= 0xFF; ++c)
        all[c - 1] = static_cast<WCHAR>(c);
    all[255] = 0;
    InterfacePtr<IFixedString> original(new (root) FixedString(root, all));
    InterfacePtr<IFixedMBCSString> bytes(original->toMBCS(root));
    EXPECT_EQ(bytes->length(root), 255u);
    const unsigned char* raw = reinterpret_cast<const unsigned char*>(bytes->toString(root));
    for (int c = 1; c <= 0xFF; ++c)
        ASSERT_EQ(raw[c - 1], c);
    InterfacePtr<IFixedString> back(bytes->toUni(root));
    EXPECT_EQ(back->compare(root, all), 0);
    EXPECT_EQ(back->length(root), 255u);
}

#ifndef _WIN32
// Only the simulated machine can switch the ANSI code page inside a running
// process; the Windows build covers the counting through MultibyteTextTest.
class AnsiCodePage {
  public:
    // The destructor puts code page 1252 back even when an assertion ends the test early, so later
    // tests run in the usual page.
    explicit AnsiCodePage(unsigned codePage) { winsim::testing::setAnsiCodePage(codePage); }
    ~AnsiCodePage() { winsim::testing::setAnsiCodePage(1252); }
};

TEST_F(FixedMBCSStringTest, DoubleByteCharactersCountOnceAndCannotBecomeWide) {
    AnsiCodePage shiftJis(932);
    // a, HIRAGANA A (82 A0), b, a lone lead byte before the end.
    InterfacePtr<IFixedMBCSString> mixed = make("a\x82\xA0"
                                                "b\x82");
    // Five bytes make four characters: a, the pair, b and the lone lead byte, which counts alone
    // because only the terminator follows it; the byte size adds the terminator to give 6.
    EXPECT_EQ(mixed->length(root), 4u);
    EXPECT_EQ(static_cast<FixedMBCSString*>(mixed.get())->getByteSize(), 6u);
    // Positions and counts are in characters, so character 1 yields both bytes of the pair.
    EXPECT_EQ(bytesOf(mixed->substring(root, 1, 1)), "\\x82\\xA0");
    EXPECT_EQ(bytesOf(mixed->substring(root, 2, 2)), "b\\x82");
    EXPECT_EQ(bytesOf(mixed->append(root, "\x82\xA2z")), "a\\x82\\xA0b\\x82\\x82\\xA2z");
    InterfacePtr<IFixedMBCSString> appended(mixed->append(root, "\x82\xA2z"));
    // The lone lead byte now pairs with the appended one.
    EXPECT_EQ(appended->length(root), 6u);

    // Converting text holding these multibyte sequences to wide throws, while the all-ASCII string
    // below converts.
    auto caught = thrownBy<LogicalException>([&] { mixed->toUni(root); });
    ASSERT_TRUE(caught.has_value());
    EXPECT_EQ(narrow(caught->getMessage()), "MBCS to Unicode conversion failed");
    EXPECT_EQ(frameNames(*caught->getStackTrace()).back(), "com::KeloVantrix::FixedMBCSString::toUni");
    InterfacePtr<IFixedString> plain(make("plain")->toUni(root));
    EXPECT_EQ(narrow(plain->toString(root)), "plain");
}
#endif

// No fixture: these helpers take the code page as an argument and need no root.
TEST(MultibyteTextTest, CountingAndComparingByCharacterInCodePage932) {
    struct Count {
        const char* text;
        UINT32 characters;
    };
    // A lone lead byte counts as one character, and so does 0xA0 ahead of a lead byte, giving 2
    // for the last case; code page 1252 below counts every byte, 4.
    const Count counts[] = {{"", 0}, {"abc", 3}, {"\x82\xA0", 1}, {"a\x82\xA0z", 3}, {"\x82", 1}, {"\xA0\x82", 2}};
    for (const Count& c : counts)
        EXPECT_EQ(countMultibyteCharacters(932, c.text), c.characters) << narrowBytes(c.text);
    EXPECT_EQ(countMultibyteCharacters(1252, "a\x82\xA0z"), 4u);

    // The result is the byte length of the first n characters: two characters, a and the pair,
    // take 3 bytes; asking for 9 stops at the end after 4 bytes; a lone lead byte takes 1, giving
    // 2.
    EXPECT_EQ(multibyteCharactersLength(932, "a\x82\xA0z", 2), 3u);
    EXPECT_EQ(multibyteCharactersLength(932, "a\x82\xA0z", 9), 4u);
    EXPECT_EQ(multibyteCharactersLength(932, "a\x82", 2), 2u);

    // By character value 0x8140 sorts after 0x82, although byte by byte it would not.
    EXPECT_EQ(compareMultibyte(932, "\x81\x40", "\x82"), 1);
    // In 1252 every byte is its own character, so 0x81 against 0x82 decides and the result is -1.
    EXPECT_EQ(compareMultibyte(1252, "\x81\x40", "\x82"), -1);
    EXPECT_EQ(compareMultibyte(932, "\x82\xA0", "\x82\xA0"), 0);
    // A proper prefix compares lower.
    EXPECT_EQ(compareMultibyte(932, "a", "ab"), -1);
}

} // namespace
