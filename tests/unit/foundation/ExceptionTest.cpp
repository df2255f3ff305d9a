// The exception family: messages and their storage, typed details, clones,
// causes and copies, and how exceptions are caught.
#include <gtest/gtest.h>

#include <type_traits>

#include "FailingAllocator.h"
#include "TestSupport.h"
#include "foundation/AllocationException.h"
#include "foundation/InterfaceIds.h"
#include "foundation/InterfaceNotSupportedException.h"
#include "foundation/LogicalException.h"
#include "foundation/OutOfBoundsException.h"
#include "foundation/PowerWatcherException.h"

using namespace com::KeloVantrix;
using namespace foundation_test;

namespace {

// CommonException is a private base: never a way to catch.
static_assert(!std::is_convertible<LogicalException*, CommonException*>::value, "CommonException is private");
// Catching goes through the public interfaces, so every concrete exception must convert to
// ICommonException.
static_assert(std::is_convertible<LogicalException*, ICommonException*>::value, "caught as ICommonException");
static_assert(std::is_convertible<win32api::PowerWatcherException*, ICommonException*>::value,
              "caught as ICommonException");

// 50 and 51 characters.
const WCHAR kFifty[] = TEXT("01234567890123456789012345678901234567890123456789");
const WCHAR kFiftyOne[] = TEXT("012345678901234567890123456789012345678901234567890");

// True when pointer lies in [object, object + size). It tells a message kept inside an exception
// object apart from one on the heap.
bool storedInside(const void* object, size_t size, const void* pointer) {
    const char* begin = static_cast<const char*>(object);
    const char* p = static_cast<const char*>(pointer);
    return p >= begin && p < begin + size;
}

struct ThrowerTrace {
    StackTrace trace;
    StackTraceManager root{&trace, false};
    StackTraceManager frame{root, "test::thrower", 42};
};

TEST(ExceptionTest, AStaticMessageIsUsedInPlace) {
    ThrowerTrace thrower;
    const WCHAR message[] = TEXT("static text");
    LogicalException e(thrower.trace, message, false);
    EXPECT_EQ(e.getMessage(), message);
    EXPECT_EQ(frameNames(*e.getStackTrace()), std::vector<std::string>{"test::thrower"});
    EXPECT_EQ(e.getStackTrace()->lineNumbers[0], 42);
}

TEST(ExceptionTest, CopiedMessagesOfFiftyStayInsideAndOfFiftyOneGoToTheHeap) {
    ThrowerTrace thrower;
    WCHAR source[64];
    for (int i = 0; i < 52; ++i)
        source[i] = kFiftyOne[i];
    // The copy above took all 51 characters and the terminator. Cutting at index 50 gives the
    // 50-character text, and source[51] stays a terminator for the later heap case.
    source[50] = 0;
    std::optional<LogicalException> inlineCopy;
    {
        // An inline message needs no allocation.
        AllocationFailureScope failing(0);
        // With no allocation allowed, construction must still succeed, which proves a 50-character
        // copy needs none; the optional's storage is on the stack.
        inlineCopy.emplace(thrower.trace, source, true);
    }
    EXPECT_TRUE(storedInside(&*inlineCopy, sizeof *inlineCopy, inlineCopy->getMessage()));
    source[0] = 'X';
    EXPECT_EQ(narrow(inlineCopy->getMessage()), narrow(kFifty)) << "the message is a copy";

    source[0] = '0';
    // Putting back '0' at index 0 and index 50 restores the 51-character text.
    source[50] = '0';
    LogicalException heapCopy(thrower.trace, source, true);
    EXPECT_FALSE(storedInside(&heapCopy, sizeof heapCopy, heapCopy.getMessage()));
    EXPECT_NE(heapCopy.getMessage(), source);
    EXPECT_EQ(narrow(heapCopy.getMessage()), narrow(kFiftyOne));
}

// When the message copy cannot be allocated the constructor does not throw. It uses a fallback
// text and still keeps the typed values.
TEST(ExceptionTest, AMessageStoreThatCannotBeHadGivesTheFallbackText) {
    ThrowerTrace thrower;
    std::optional<OutOfBoundsException> e;
    {
        AllocationFailureScope failing(0);
        e.emplace(thrower.trace, kFiftyOne, true, 3, 2);
    }
    EXPECT_EQ(narrow(e->getMessage()), "CommonException constructor could not allocate message store");
    EXPECT_EQ(e->getRequestedValue(), 3u);
    ICommonException* clone = e->clone();
    ASSERT_NE(clone, nullptr);
    // Pointer equality: the clone reuses the fallback instead of copying it.
    EXPECT_EQ(clone->getMessage(), e->getMessage()) << "the fallback text is static and shared";
    clone->destroy();
}

TEST(ExceptionTest, TypedDetailsAreKept) {
    ThrowerTrace thrower;
    AllocationException allocation(thrower.trace, TEXT("a"), false, 123);
    EXPECT_EQ(allocation.getRequestedSize(), 123u);
    OutOfBoundsException bounds(thrower.trace, TEXT("b"), false, 5, 4);
    EXPECT_EQ(bounds.getRequestedValue(), 5u);
    EXPECT_EQ(bounds.getMaximumValue(), 4u);
    win32api::PowerWatcherException power(thrower.trace, TEXT("c"), false, -7);
    EXPECT_EQ(power.getCode(), -7);
    // Built from an identifier alone, this exception has an empty trace (depth 0) and no cause.
    InterfaceNotSupportedException notSupported(IID_IVector);
    EXPECT_TRUE(*notSupported.getInterfaceId() == IID_IVector);
    EXPECT_EQ(notSupported.getCause(), nullptr);
    EXPECT_EQ(notSupported.getStackTrace()->depth, 0u);
}

// Each handler adds one only if it sees the right detail, so a total of 5 means every throw was
// caught through the named interface with its data intact.
TEST(ExceptionTest, EachClassIsCaughtAsItselfItsInterfaceAndICommonException) {
    ThrowerTrace thrower;
    int caught = 0;
    try {
        throw OutOfBoundsException(thrower.trace, TEXT("bounds"), false, 1, 0);
    } catch (IOutOfBoundsException& e) {
        caught += e.getRequestedValue() == 1 ? 1 : 0;
    }
    try {
        throw win32api::PowerWatcherException(thrower.trace, TEXT("power"), false, 0);
    } catch (ICommonException& e) {
        caught += narrow(e.getMessage()) == "power" ? 1 : 0;
    }
    try {
        throw InterfaceNotSupportedException(IID_IMemoryBuffer);
    } catch (ICommonException& e) {
        caught += e.getStackTrace()->depth == 0 ? 1 : 0;
    }
    try {
        throw AllocationException(thrower.trace, TEXT("memory"), false, 8);
    } catch (IAllocationException& e) {
        caught += e.getRequestedSize() == 8 ? 1 : 0;
    }
    try {
        throw LogicalException(thrower.trace, TEXT("logic"), false);
    } catch (ILogicalException& e) {
        // Depth 1 is the single test::thrower frame.
        caught += e.getStackTrace()->depth == 1 ? 1 : 0;
    }
    EXPECT_EQ(caught, 5);
}

// Even with memory available, clone gives null for this class, so code that clones exceptions must
// expect null.
TEST(ExceptionTest, AllocationExceptionHasNoClone) {
    ThrowerTrace thrower;
    AllocationException e(thrower.trace, TEXT("memory"), false, 8);
    EXPECT_EQ(e.clone(), nullptr);
    EXPECT_EQ(e.getCause(), nullptr);
}

TEST(ExceptionTest, AClonesCauseIsASeparateCopyOfTheCause) {
    ThrowerTrace thrower;
    OutOfBoundsException inner(thrower.trace, kFiftyOne, true, 9, 8);
    // Passing a cause stores a clone of it, not its address, so the inner exception may be
    // destroyed first.
    LogicalException outer(thrower.trace, TEXT("outer"), false, inner);
    ASSERT_NE(outer.getCause(), nullptr);
    EXPECT_NE(outer.getCause(), static_cast<const ICommonException*>(&inner)) << "the cause is a clone";

    ICommonException* clone = outer.clone();
    ASSERT_NE(clone, nullptr);
    // A message that was not copied is shared by pointer, while the cause's heap message gets a
    // new copy. The dynamic_cast shows the cause keeps its real type and values.
    EXPECT_EQ(clone->getMessage(), outer.getMessage()) << "a static message is shared";
    ASSERT_NE(clone->getCause(), nullptr);
    EXPECT_NE(clone->getCause(), outer.getCause());
    EXPECT_NE(clone->getCause()->getMessage(), outer.getCause()->getMessage()) << "a heap message is copied";
    EXPECT_EQ(narrow(clone->getCause()->getMessage()), narrow(kFiftyOne));
    const auto* bounds = dynamic_cast<const IOutOfBoundsException*>(clone->getCause());
    ASSERT_NE(bounds, nullptr);
    EXPECT_EQ(bounds->getRequestedValue(), 9u);
    EXPECT_EQ(bounds->getMaximumValue(), 8u);
    EXPECT_EQ(frameNames(*clone->getStackTrace()), std::vector<std::string>{"test::thrower"});
    clone->destroy();
}

// The originals die at the end of the block, and only their clones are read afterwards.
TEST(ExceptionTest, ACloneOutlivesTheExceptionItWasMadeFrom) {
    // Inline and heap copies alike; the sanitizer build catches a shared pointer.
    ICommonException* clones[3] = {};
    {
        ThrowerTrace thrower;
        win32api::PowerWatcherException inlineOne(thrower.trace, kFifty, true, 1);
        win32api::PowerWatcherException heapOne(thrower.trace, kFiftyOne, true, 2);
        InterfaceNotSupportedException notSupported(IID_IWin32Event);
        clones[0] = inlineOne.clone();
        clones[1] = heapOne.clone();
        clones[2] = notSupported.clone();
        // Even an inline message gets a new address, because it lives inside each clone's own
        // object.
        EXPECT_NE(clones[0]->getMessage(), inlineOne.getMessage());
    }
    ASSERT_NE(clones[0], nullptr);
    ASSERT_NE(clones[1], nullptr);
    ASSERT_NE(clones[2], nullptr);
    EXPECT_EQ(narrow(clones[0]->getMessage()), narrow(kFifty));
    EXPECT_EQ(narrow(clones[1]->getMessage()), narrow(kFiftyOne));
    EXPECT_TRUE(*dynamic_cast<IInterfaceNotSupportedException*>(clones[2])->getInterfaceId() == IID_IWin32Event);
    EXPECT_EQ(dynamic_cast<win32api::IPowerWatcherException*>(clones[1])->getCode(), 2);
    for (ICommonException* clone : clones)
        clone->destroy();
}

TEST(ExceptionTest, ThrownCopiesOwnTheirOwnMessageTraceAndCause) {
    ThrowerTrace thrower;
    LogicalException cause(thrower.trace, kFifty, true);
    std::optional<OutOfBoundsException> caught = thrownBy<OutOfBoundsException>([&] {
        OutOfBoundsException local(thrower.trace, kFiftyOne, true, 1, 0, cause);
        // Throwing copies local into the exception object, and local is destroyed during
        // unwinding, so the caught copy must own its message, cause and trace.
        throw local;
    });
    ASSERT_TRUE(caught.has_value());
    EXPECT_EQ(narrow(caught->getMessage()), narrow(kFiftyOne));
    ASSERT_NE(caught->getCause(), nullptr);
    EXPECT_EQ(narrow(caught->getCause()->getMessage()), narrow(kFifty));
    EXPECT_EQ(caught->getStackTrace()->depth, 1u);
}

TEST(ExceptionTest, CloneGivesNullWhenMemoryRunsOut) {
    ThrowerTrace thrower;
    LogicalException e(thrower.trace, TEXT("logic"), false);
    // Non-null beforehand, so the later null check shows that clone itself returned null; the
    // value is never dereferenced.
    ICommonException* clone = reinterpret_cast<ICommonException*>(1);
    {
        AllocationFailureScope failing(0);
        clone = e.clone();
    }
    EXPECT_EQ(clone, nullptr);
    EXPECT_EQ(narrow(e.getMessage()), "logic") << "the original is unaffected";
}

TEST(ExceptionTest, EveryAllocationFailureDuringACloneLeavesNoLeakAndNoHalfOwnedPart) {
    // Outer object, outer message, cause object, cause message: each refused in turn.
    ThrowerTrace thrower;
    LogicalException cause(thrower.trace, kFiftyOne, true);
    win32api::PowerWatcherException outer(thrower.trace, kFiftyOne, true, 3, cause);
    bool sawComplete = false;
    // Each pass lets one more allocation succeed before the refusal, moving it from the outer
    // object to its message, the cause object and the cause message. The loop ends at the first
    // fully copied clone, or after 10 passes.
    for (unsigned allowed = 0; allowed < 10 && !sawComplete; ++allowed) {
        ICommonException* clone = nullptr;
        {
            AllocationFailureScope failing(allowed);
            clone = outer.clone();
        }
        if (clone == nullptr) {
            EXPECT_EQ(allowed, 0u) << "only the clone's own object is fatal";
            continue;
        }
        const std::string message = narrow(clone->getMessage());
        EXPECT_TRUE(message == narrow(kFiftyOne) ||
                    message == "CommonException constructor could not allocate message store")
            << message;
        const ICommonException* clonedCause = clone->getCause();
        // A refused cause object leaves no cause. A refused cause message still leaves a cause,
        // with the fallback text.
        if (clonedCause != nullptr) {
            EXPECT_NE(clonedCause, outer.getCause());
            const std::string causeMessage = narrow(clonedCause->getMessage());
            // Complete only when both full texts survived, meaning no allocation was refused.
            sawComplete = message == narrow(kFiftyOne) && causeMessage == narrow(kFiftyOne);
        }
        clone->destroy();
    }
    EXPECT_TRUE(sawComplete);
}

} // namespace
