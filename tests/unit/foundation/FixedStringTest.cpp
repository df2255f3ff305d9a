// The wide string: queries, derived strings and their range errors, the
// conversion to multibyte, and failures that leave everything as it was.
#include <gtest/gtest.h>

#include "FailingAllocator.h"
#include "TestSupport.h"
#include "foundation/AllocationException.h"
#include "foundation/FixedMBCSString.h"
#include "foundation/FixedString.h"
#include "foundation/LogicalException.h"
#include "foundation/MemoryBuffer.h"
#include "foundation/OutOfBoundsException.h"

using namespace com::KeloVantrix;
using namespace foundation_test;

namespace {

// Fixture for the wide string tests; root is declared before abcd, so root is built first and make
// can use it when abcd is initialized.
class FixedStringTest : public ::testing::Test {
  protected:
    InterfacePtr<IFixedString> make(LPCWSTR text) {
        return InterfacePtr<IFixedString>(new (root) FixedString(root, text));
    }
    // Throws if the result is not a wide string, so it must not be given a multibyte result.
    std::string text(const InterfacePtr<IRefCounted2>& derived) {
        InterfacePtr<IFixedString> s(derived);
        return narrow(s->toString(root));
    }
    TestRoot root;
    InterfacePtr<IFixedString> abcd = make(TEXT("abcd"));
};

TEST_F(FixedStringTest, LengthAndTextOfANewString) {
    InterfacePtr<IFixedString> abc = make(TEXT("abc"));
    EXPECT_EQ(abc->length(root), 3u);
    EXPECT_EQ(narrow(abc->toString(root)), "abc");
    EXPECT_EQ(make(TEXT(""))->length(root), 0u);
    // Closing every frame brings the trace depth back to the root's single frame.
    EXPECT_EQ(root.getTrace().depth, 1u) << "every frame was closed";
}

// Exact -1, 0 or 1 are expected here; 0xFFFF sorts above 'a', so code units are compared unsigned,
// and 'a' (0x61) above 'A' (0x41) gives 1 for "Abcd".
TEST_F(FixedStringTest, CompareOrdersByUnsignedCodeUnit) {
    const WCHAR high[] = {0xFFFF, 0};
    struct Case {
        LPCWSTR other;
        INT32 expected;
    };
    const Case cases[] = {{nullptr, 1},        {TEXT("abd"), -1}, {TEXT("abcd"), 0}, {TEXT("abc"), 1},
                          {TEXT("abcde"), -1}, {TEXT(""), 1},     {high, -1},        {TEXT("Abcd"), 1}};
    for (const Case& c : cases)
        EXPECT_EQ(abcd->compare(root, c.other), c.expected) << (c.other ? narrow(c.other) : "null");
    EXPECT_EQ(abcd->compare(root, InterfacePtr<IFixedString>()), 1);
    EXPECT_EQ(abcd->compare(root, make(TEXT("abcd"))), 0);
    // The first code unit decides: 'b' is above 'a', so the longer "abcd" still compares lower.
    EXPECT_EQ(abcd->compare(root, make(TEXT("b"))), -1);
}

TEST_F(FixedStringTest, BeginsWith) {
    struct Case {
        LPCWSTR prefix;
        bool expected;
    };
    // A null prefix never matches, an empty prefix always does, and a prefix longer than the text
    // never does.
    const Case cases[] = {{nullptr, false},     {TEXT(""), true},       {TEXT("a"), true},
                          {TEXT("abcd"), true}, {TEXT("abcde"), false}, {TEXT("abd"), false}};
    for (const Case& c : cases)
        EXPECT_EQ(abcd->beginsWith(root, c.prefix), c.expected) << (c.prefix ? narrow(c.prefix) : "null");
    EXPECT_FALSE(abcd->beginsWith(root, InterfacePtr<IFixedString>()));
    EXPECT_TRUE(abcd->beginsWith(root, make(TEXT("ab"))));
    // An empty text does not begin with any non-empty prefix.
    EXPECT_FALSE(make(TEXT(""))->beginsWith(root, TEXT("a")));
}

TEST_F(FixedStringTest, SubstringsWithinTheText) {
    struct Case {
        UINT32 start;
        UINT32 count;
        const char* expected;
    };
    // A start equal to the length with count 0 is in range and gives an empty string, as does
    // count 0 at start 0.
    const Case cases[] = {{1, 2, "bc"}, {2, 2, "cd"}, {0, 4, "abcd"}, {4, 0, ""}, {0, 0, ""}};
    for (const Case& c : cases) {
        InterfacePtr<IRefCounted2> part = abcd->substring(root, c.start, c.count);
        EXPECT_EQ(text(part), c.expected) << c.start << "," << c.count;
        EXPECT_EQ(referenceCount(part.get()), 1) << "held only by the result";
    }
    // The one-argument form runs from the start to the end; substringRemoveLast drops that many
    // characters from the end, all four giving the empty string.
    EXPECT_EQ(text(abcd->substring(root, 4)), "");
    EXPECT_EQ(text(abcd->substring(root, 1)), "bcd");
    EXPECT_EQ(text(abcd->substringRemoveLast(root, 1)), "abc");
    EXPECT_EQ(text(abcd->substringRemoveLast(root, 4)), "");
}

TEST_F(FixedStringTest, RangesBeyondTheTextThrowWithRequestedAndMaximum) {
    struct Case {
        const char* what;
        std::function<void()> call;
        UINT32 requested;
        const char* frame;
    };
    // The requested value is start plus count, the start alone for the one-argument form, or the
    // count removed for substringRemoveLast; the maximum is always the length, 4, and the 32-bit
    // sum 1 + 0xFFFFFFFF reports 0.
    const Case cases[] = {
        {"substring(3,2)", [&] { abcd->substring(root, 3, 2); }, 5, "com::KeloVantrix::FixedString::substring"},
        {"substring(5,0)", [&] { abcd->substring(root, 5, 0); }, 5, "com::KeloVantrix::FixedString::substring"},
        // The sum wraps in 32 bits, but the range is still too long.
        {"substring(1,max)", [&] { abcd->substring(root, 1, 0xFFFFFFFF); }, 0,
         "com::KeloVantrix::FixedString::substring"},
        {"substring(5)", [&] { abcd->substring(root, 5); }, 5, "com::KeloVantrix::FixedString::substring"},
        {"substringRemoveLast(5)", [&] { abcd->substringRemoveLast(root, 5); }, 5,
         "com::KeloVantrix::FixedString::substringRemoveLast"},
    };
    for (const Case& c : cases) {
        auto caught = thrownBy<OutOfBoundsException>(c.call);
        ASSERT_TRUE(caught.has_value()) << c.what;
        EXPECT_EQ(narrow(caught->getMessage()), "FixedString::substring - requested substring is not legal");
        EXPECT_EQ(caught->getRequestedValue(), c.requested) << c.what;
        EXPECT_EQ(caught->getMaximumValue(), 4u) << c.what;
        EXPECT_EQ(frameNames(*caught->getStackTrace()), (std::vector<std::string>{"foundation_test::caller", c.frame}))
            << c.what;
    }
    // Failed calls leave the source text alone and close their frames, so the depth is back to 1.
    EXPECT_EQ(narrow(abcd->toString(root)), "abcd");
    EXPECT_EQ(root.getTrace().depth, 1u);
}

TEST_F(FixedStringTest, DerivedStringsAreAlwaysNewObjects) {
    // Appending nothing, removing nothing and duplicating each still allocate a separate equal
    // string.
    InterfacePtr<IRefCounted2> copies[] = {
        abcd->duplicate(root), abcd->substringRemoveLast(root, 0), abcd->append(root, static_cast<LPCWSTR>(nullptr)),
        abcd->append(root, InterfacePtr<IFixedString>()), abcd->append(root, TEXT(""))};
    for (const InterfacePtr<IRefCounted2>& copy : copies) {
        EXPECT_NE(static_cast<void*>(copy.get()), static_cast<void*>(abcd.get()));
        EXPECT_EQ(text(copy), "abcd");
    }
    // The copies hold no reference to the source, which keeps only the fixture's.
    EXPECT_EQ(referenceCount(abcd.get()), 1);
}

TEST_F(FixedStringTest, AppendJoinsTheTexts) {
    EXPECT_EQ(text(abcd->append(root, TEXT("ef"))), "abcdef");
    InterfacePtr<IFixedString> suffix = make(TEXT("xyz"));
    EXPECT_EQ(text(abcd->append(root, suffix)), "abcdxyz");
    EXPECT_EQ(referenceCount(suffix.get()), 1) << "the by-value argument's reference was released";
    // Appending to an empty string gives just the suffix.
    EXPECT_EQ(text(make(TEXT(""))->append(root, TEXT("q"))), "q");
    EXPECT_EQ(narrow(abcd->toString(root)), "abcd");
}

TEST_F(FixedStringTest, NullConstructionArgumentsThrowLogicalException) {
    // The cast selects the text constructor over the buffer constructor.
    auto nullText = thrownBy<LogicalException>([&] { new (root) FixedString(root, static_cast<LPCWSTR>(nullptr)); });
    ASSERT_TRUE(nullText.has_value());
    EXPECT_EQ(narrow(nullText->getMessage()), "The fixedString parameter must not be NULL.");
    EXPECT_EQ(frameNames(*nullText->getStackTrace()),
              (std::vector<std::string>{"foundation_test::caller", "com::KeloVantrix::FixedString::FixedString"}));

    auto nullBuffer = thrownBy<LogicalException>([&] { new (root) FixedString(root, InterfacePtr<IMemoryBuffer>()); });
    ASSERT_TRUE(nullBuffer.has_value());
    EXPECT_EQ(narrow(nullBuffer->getMessage()), "The buffer parameter must not be NULL.");
    EXPECT_EQ(frameNames(*nullBuffer->getStackTrace()).back(), "com::KeloVantrix::FixedString::FixedString");
}

TEST_F(FixedStringTest, AStringAdoptsAFilledBuffer) {
    InterfacePtr<IMemoryBuffer> buffer(new (root) MemoryBuffer(root, 4 * sizeof(WCHAR)));
    // The buffer holds 4 wide characters; only three are written, the terminator at index 2 ending
    // the text at "xy".
    LPWSTR chars = reinterpret_cast<LPWSTR>(buffer->getBuffer(root));
    chars[0] = 'x';
    chars[1] = 'y';
    chars[2] = 0;
    InterfacePtr<IFixedString> s(new (root) FixedString(root, buffer));
    EXPECT_EQ(narrow(s->toString(root)), "xy");
    // The string reads the buffer's own memory rather than a copy, so the pointers match.
    EXPECT_EQ(static_cast<const void*>(s->toString(root)), static_cast<const void*>(chars));
    EXPECT_EQ(referenceCount(buffer.get()), 2) << "the string keeps its own reference";
}

TEST_F(FixedStringTest, ToMBCSKeepsEachCharacterUpToFFAsOneByte) {
    // 0xE9, 0xFF and 0x80 are at or below 0xFF, so each becomes a single byte; the byte size is 6
    // plus the terminator, 7.
    const WCHAR latin[] = {'c', 'a', 'f', 0xE9, 0xFF, 0x80, 0};
    InterfacePtr<IFixedMBCSString> bytes(make(latin)->toMBCS(root));
    EXPECT_EQ(narrowBytes(bytes->toString(root)), "caf\\xE9\\xFF\\x80");
    EXPECT_EQ(static_cast<FixedMBCSString*>(bytes.get())->getByteSize(), 7u);
}

TEST_F(FixedStringTest, ToMBCSFailsForACharacterBeyondFF) {
    // Each text holds one unit above 0xFF: 0x3042, the lowest such unit 0x100, and the highest
    // 0xFFFF.
    const WCHAR cases[][4] = {{'a', 0x3042, 'b', 0}, {0x100, 0}, {'a', 0xFFFF, 0}};
    for (const auto& textWithWide : cases) {
        auto caught = thrownBy<LogicalException>([&] { make(textWithWide)->toMBCS(root); });
        ASSERT_TRUE(caught.has_value()) << narrow(textWithWide);
        EXPECT_EQ(narrow(caught->getMessage()), "Unicode to MBCS conversion failed");
        EXPECT_EQ(frameNames(*caught->getStackTrace()).back(), "com::KeloVantrix::FixedString::toMBCS");
    }
}

TEST_F(FixedStringTest, EveryAllocationFailureOfAnOperationThrowsAndLeavesNothingBehind) {
    struct Case {
        const char* what;
        std::function<InterfacePtr<IRefCounted2>()> call;
        const char* expected;
    };
    // The toMBCS result is a multibyte string that text() cannot read, so its expected text is
    // null and only its success is checked.
    const Case cases[] = {
        {"construct", [&] { return InterfacePtr<IRefCounted2>(new (root) FixedString(root, TEXT("abc"))); }, "abc"},
        {"append", [&] { return abcd->append(root, TEXT("ef")); }, "abcdef"},
        {"substring", [&] { return abcd->substring(root, 1, 2); }, "bc"},
        {"toMBCS", [&] { return abcd->toMBCS(root); }, nullptr},
    };
    for (const Case& c : cases) {
        bool succeeded = false;
        unsigned failures = 0;
        // Raising the allowance moves the failure one allocation later each round; a scope of 0
        // fails the very first allocation, and the loop ends at the first round that needs no more
        // allocations than allowed, or after 10 rounds.
        for (unsigned allowed = 0; allowed < 10 && !succeeded; ++allowed) {
            InterfacePtr<IRefCounted2> result;
            // The failure scope lives only inside the lambda, so the checks that follow, such as
            // text(result), run with allocation working normally.
            std::optional<AllocationException> caught = thrownBy<AllocationException>([&] {
                AllocationFailureScope failing(allowed);
                result = c.call();
            });
            if (caught.has_value()) {
                ++failures;
                const std::string message = narrow(caught->getMessage());
                // The first message comes from the object's operator new, the second from the
                // buffer the object allocates.
                EXPECT_TRUE(message == "IRefCounted2::new - failed to allocate memory" ||
                            message == "MemoryBuffer constructor could not allocate buffer")
                    << c.what << ": " << message;
                EXPECT_EQ(caught->getStackTrace()->functionNames[0], std::string("foundation_test::caller"));
                // A throw before the assignment leaves result empty, so no partly built object
                // escapes.
                EXPECT_EQ(result.get(), nullptr);
            } else {
                succeeded = true;
                if (c.expected != nullptr) {
                    EXPECT_EQ(text(result), c.expected) << c.what;
                }
            }
        }
        EXPECT_TRUE(succeeded) << c.what;
        // At least two rounds must fail: one at the object and one at its buffer.
        EXPECT_GE(failures, 2u) << c.what << ": both the object and its buffer can fail";
        EXPECT_EQ(narrow(abcd->toString(root)), "abcd");
    }
}

} // namespace
