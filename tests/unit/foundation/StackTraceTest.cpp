// Frames on a hand-kept call path: opening, the duplicate rule, depth beyond
// the stored frames, copies.
#include <gtest/gtest.h>

#include <functional>

#include "TestSupport.h"
#include "foundation/LogicalException.h"

using namespace com::KeloVantrix;
using namespace foundation_test;

namespace {

const char kOuter[] = "test::outer";
const char kInner[] = "test::inner";

TEST(StackTraceTest, FramesOpenAndCloseInOrder) {
    StackTrace trace;
    EXPECT_EQ(trace.depth, 0u);
    StackTraceManager root(&trace, false);
    EXPECT_EQ(trace.depth, 0u) << "a root opens no frame";
    {
        StackTraceManager outer(root, kOuter, 10);
        {
            StackTraceManager inner(outer, kInner, 20);
            EXPECT_EQ(trace.depth, 2u);
            EXPECT_EQ(frameNames(trace), (std::vector<std::string>{kOuter, kInner}));
            EXPECT_EQ(trace.lineNumbers[0], 10);
            EXPECT_EQ(trace.lineNumbers[1], 20);
        }
        EXPECT_EQ(trace.depth, 1u);
    }
    EXPECT_EQ(trace.depth, 0u);
}

TEST(StackTraceTest, TheSameNameAtTheSameLineIsOpenedOnce) {
    StackTrace trace;
    StackTraceManager root(&trace, false);
    {
        StackTraceManager first(root, kOuter, 10);
        {
            StackTraceManager again(first, kOuter, 10);
            EXPECT_EQ(trace.depth, 1u);
        }
        EXPECT_EQ(trace.depth, 1u) << "closing the duplicate must not close the first frame";
    }
    EXPECT_EQ(trace.depth, 0u);
}

TEST(StackTraceTest, ADifferentLineOrADifferentNameIsANewFrame) {
    // The rule compares the name pointer, so an equal text elsewhere is another name.
    static const char kOuterCopy[] = "test::outer";
    struct Case {
        const char* name;
        INT32 line;
    };
    const Case cases[] = {{kOuter, 11}, {kInner, 10}, {kOuterCopy, 10}};
    for (const Case& c : cases) {
        StackTrace trace;
        StackTraceManager root(&trace, false);
        StackTraceManager first(root, kOuter, 10);
        {
            StackTraceManager second(first, c.name, c.line);
            EXPECT_EQ(trace.depth, 2u) << c.name << ":" << c.line;
        }
        EXPECT_EQ(trace.depth, 1u);
    }
}

// Opens frames test::outer at lines 1..levels, then calls atTop.
// atTop goes through std::function: a callback that always throws would
// otherwise make every path of the recursion look endless to the compiler.
void nest(StackTraceManager& caller, int level, int levels, const std::function<void(StackTraceManager&)>& atTop) {
    if (level > levels) {
        atTop(caller);
        return;
    }
    StackTraceManager frame(caller, kOuter, level);
    nest(frame, level + 1, levels, atTop);
}

TEST(StackTraceTest, FramesBeyondFiftyAreCountedNotStoredAndCopiesKeepFifty) {
    StackTrace trace;
    StackTraceManager root(&trace, false);
    std::optional<LogicalException> caught = thrownBy<LogicalException>([&] {
        nest(root, 1, 50, [&](StackTraceManager& caller) {
            StackTraceManager fiftyFirst(caller, kInner, 51);
            EXPECT_EQ(trace.depth, 51u);
            EXPECT_EQ(trace.functionNames[49], kOuter);
            EXPECT_EQ(trace.lineNumbers[49], 50);
            // At depth 51 the top stored frame is not the top frame: no duplicate.
            {
                StackTraceManager deeper(fiftyFirst, kOuter, 50);
                EXPECT_EQ(trace.depth, 52u);
            }
            throw LogicalException(fiftyFirst.getTrace(), TEXT("deep"), false);
        });
    });
    ASSERT_TRUE(caught.has_value());
    const StackTrace& copied = *caught->getStackTrace();
    EXPECT_EQ(copied.depth, 51u);
    ASSERT_EQ(copied.storedFrameCount(), 50u);
    for (UINT32 i = 0; i < 50; ++i) {
        EXPECT_EQ(copied.functionNames[i], kOuter);
        EXPECT_EQ(copied.lineNumbers[i], static_cast<INT32>(i + 1));
    }
    EXPECT_EQ(trace.depth, 0u) << "unwinding closes every frame";
}

TEST(StackTraceTest, ACopyIsASnapshot) {
    StackTrace trace;
    StackTraceManager root(&trace, false);
    StackTraceManager outer(root, kOuter, 1);
    StackTrace copy(trace);
    {
        StackTraceManager inner(outer, kInner, 2);
        EXPECT_EQ(copy.depth, 1u);
        copy = trace;
        EXPECT_EQ(frameNames(copy), (std::vector<std::string>{kOuter, kInner}));
    }
    EXPECT_EQ(copy.depth, 2u);
    EXPECT_EQ(trace.depth, 1u);
}

TEST(StackTraceTest, ARootCanOwnAHeapTrace) {
    // The sanitizer build reports a leak if the root does not delete it.
    StackTraceManager root(new StackTrace, true);
    StackTraceManager frame(root, kOuter, 1);
    EXPECT_EQ(root.getTrace().depth, 1u);
    EXPECT_EQ(&frame.getTrace(), &root.getTrace());
}

} // namespace
