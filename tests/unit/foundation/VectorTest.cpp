// Vector: insertion and removal semantics, element lifetimes, range errors,
// growth, and insertions that cannot get memory.
#include <gtest/gtest.h>

#include "FailingAllocator.h"
#include "TestObjects.h"
#include "TestSupport.h"
#include "foundation/AllocationException.h"
#include "foundation/OutOfBoundsException.h"
#include "foundation/Vector.h"

using namespace com::KeloVantrix;
using namespace foundation_test;

namespace {

// Each test gets a fresh Vector on its own TestRoot and fills it with TestObjects whose tags
// identify them, so contents are compared as tag lists.
class VectorTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // The vector is dropped before the count is checked, so the elements it holds are released
        // first; anything still alive after that was kept by a stray reference.
        vector = InterfacePtr<IVector>();
        EXPECT_EQ(liveTestObjects, 0) << "elements left alive";
    }
    InterfacePtr<IRefCounted2> item(int tag) { return InterfacePtr<IRefCounted2>(new (root) TestObject(root, tag)); }
    static int tagOf(const InterfacePtr<IRefCounted2>& element) { return InterfacePtr<ITestBase>(element)->tag(); }
    std::vector<int> tags() {
        std::vector<int> result;
        for (UINT32 i = 0; i < vector->getCount(root); ++i)
            result.push_back(tagOf(vector->getAt(root, i)));
        return result;
    }
    void fill(int count) {
        for (int i = 1; i <= count; ++i)
            vector->insertLast(root, item(i));
    }
    TestRoot root;
    // Declared after root, so root is built before the vector that needs it and destroyed after
    // it.
    InterfacePtr<IVector> vector{new (root) Vector(root)};
};

// The returned bool is true only for an insertion into an empty vector: insertAt(5) on [] gives
// true and [1], and insertAt(5) on [1] gives false and [1, 2].
TEST_F(VectorTest, InsertAtBeyondTheCountAppendsAndOnlyTheFirstInsertionReportsTrue) {
    EXPECT_EQ(vector->getCount(root), 0u);
    EXPECT_TRUE(vector->insertAt(root, 5, item(1)));
    EXPECT_FALSE(vector->insertAt(root, 5, item(2)));
    EXPECT_EQ(tags(), (std::vector<int>{1, 2}));
    vector->removeAll(root);
    EXPECT_TRUE(vector->insertFirst(root, item(3)));
    vector->removeAll(root);
    EXPECT_TRUE(vector->insertLast(root, item(4)));
    EXPECT_FALSE(vector->insertFirst(root, item(5)));
    EXPECT_EQ(tags(), (std::vector<int>{5, 4}));
}

TEST_F(VectorTest, InsertionsPlaceTheItemBeforeTheIndex) {
    vector->insertAt(root, 0, item(1)); // [x]
    vector->insertAt(root, 0, item(2)); // [y, x]
    vector->insertAt(root, 2, item(3)); // [y, x, z]
    vector->insertAt(root, 1, item(4)); // [y, w, x, z]
    // insertFirst and insertLast then wrap the list, giving [5, 2, 4, 1, 3, 6].
    vector->insertFirst(root, item(5));
    vector->insertLast(root, item(6));
    EXPECT_EQ(tags(), (std::vector<int>{5, 2, 4, 1, 3, 6}));
    EXPECT_EQ(tagOf(vector->getFirst(root)), 5);
    EXPECT_EQ(tagOf(vector->getLast(root)), 6);
}

TEST_F(VectorTest, TheVectorKeepsOneReferenceAndGetHandsOutAnother) {
    InterfacePtr<IRefCounted2> x = item(1);
    vector->insertLast(root, x);
    EXPECT_EQ(referenceCount(x.get()), 2) << "the caller's and the vector's";
    {
        // getAt hands out a new reference, which raises the count to 3 until got goes out of
        // scope.
        InterfacePtr<IRefCounted2> got = vector->getAt(root, 0);
        EXPECT_EQ(got.get(), x.get());
        EXPECT_EQ(referenceCount(x.get()), 3);
    }
    EXPECT_EQ(referenceCount(x.get()), 2);
    x = InterfacePtr<IRefCounted2>();
    // The object outlives the caller's reference; TearDown frees it when it drops the vector.
    EXPECT_EQ(liveTestObjects, 1) << "the vector still holds it";
}

TEST_F(VectorTest, RemoveAtReturnsTheElementWhichLivesAsLongAsTheCallerHoldsIt) {
    fill(3);
    // removeAt passes the vector's reference on to the caller instead of releasing it, so the
    // element stays alive, and counted, until b is reset.
    InterfacePtr<IRefCounted2> b = vector->removeAt(root, 1);
    EXPECT_EQ(tagOf(b), 2);
    EXPECT_EQ(tags(), (std::vector<int>{1, 3}));
    EXPECT_EQ(referenceCount(b.get()), 1) << "only the caller holds it";
    EXPECT_EQ(liveTestObjects, 3);
    b = InterfacePtr<IRefCounted2>();
    EXPECT_EQ(liveTestObjects, 2);

    // The returned pointers are temporaries that die at the end of each statement, so both
    // elements are freed here.
    EXPECT_EQ(tagOf(vector->removeFirst(root)), 1);
    EXPECT_EQ(tagOf(vector->removeLast(root)), 3);
    EXPECT_EQ(vector->getCount(root), 0u);
    EXPECT_EQ(liveTestObjects, 0);
}

TEST_F(VectorTest, RemoveAllDestroysElementsHeldNowhereElse) {
    fill(4);
    // kept holds the element tagged 3; after removeAll it is the only survivor, held by kept
    // alone.
    InterfacePtr<IRefCounted2> kept = vector->getAt(root, 2);
    vector->removeAll(root);
    EXPECT_EQ(vector->getCount(root), 0u);
    EXPECT_EQ(liveTestObjects, 1);
    EXPECT_EQ(referenceCount(kept.get()), 1);
}

TEST_F(VectorTest, DestroyingTheVectorReleasesEveryElement) {
    fill(3);
    EXPECT_EQ(liveTestObjects, 3);
    vector = InterfacePtr<IVector>();
    EXPECT_EQ(liveTestObjects, 0);
}

TEST_F(VectorTest, AccessBeyondTheElementsThrowsWithTheFramesOfTheCall) {
    struct Case {
        const char* what;
        int elements;
        std::function<void()> call;
        UINT32 requested;
        UINT32 maximum;
        std::vector<std::string> frames;
    };
    const std::string caller = "foundation_test::caller";
    const std::string getAt = "com::KeloVantrix::Vector::getAt";
    // Every access path ends in getAt, whose message and frame the exception carries. getFirst,
    // getLast and removeAt call getAt directly, while removeFirst and removeLast go through
    // removeAt. The maximum fits count − 1 in UINT32, so 3 elements give 2 and none give
    // 0xFFFFFFFF. getLast and removeLast also request count − 1.
    const Case cases[] = {
        {"getAt(3) of 3", 3, [&] { vector->getAt(root, 3); }, 3, 2, {caller, getAt}},
        {"getFirst of none",
         0,
         [&] { vector->getFirst(root); },
         0,
         0xFFFFFFFF,
         {caller, "com::KeloVantrix::Vector::getFirst", getAt}},
        {"getLast of none",
         0,
         [&] { vector->getLast(root); },
         0xFFFFFFFF,
         0xFFFFFFFF,
         {caller, "com::KeloVantrix::Vector::getLast", getAt}},
        {"removeAt(2) of 2",
         2,
         [&] { vector->removeAt(root, 2); },
         2,
         1,
         {caller, "com::KeloVantrix::Vector::removeAt", getAt}},
        {"removeFirst of none",
         0,
         [&] { vector->removeFirst(root); },
         0,
         0xFFFFFFFF,
         {caller, "com::KeloVantrix::Vector::removeFirst", "com::KeloVantrix::Vector::removeAt", getAt}},
        {"removeLast of none",
         0,
         [&] { vector->removeLast(root); },
         0xFFFFFFFF,
         0xFFFFFFFF,
         {caller, "com::KeloVantrix::Vector::removeLast", "com::KeloVantrix::Vector::removeAt", getAt}},
    };
    for (const Case& c : cases) {
        // Emptied first so each case starts from exactly its own element count.
        vector->removeAll(root);
        fill(c.elements);
        auto caught = thrownBy<OutOfBoundsException>(c.call);
        ASSERT_TRUE(caught.has_value()) << c.what;
        EXPECT_EQ(narrow(caught->getMessage()), "Vector::getAt - element access beyond vector size") << c.what;
        EXPECT_EQ(caught->getRequestedValue(), c.requested) << c.what;
        EXPECT_EQ(caught->getMaximumValue(), c.maximum) << c.what;
        EXPECT_EQ(frameNames(*caught->getStackTrace()), c.frames) << c.what;
        // A failed access leaves the elements as they were and closes every frame it opened, so
        // only the root's one frame is left.
        EXPECT_EQ(vector->getCount(root), static_cast<UINT32>(c.elements)) << c.what;
        EXPECT_EQ(root.getTrace().depth, 1u);
    }
}

TEST_F(VectorTest, TheArrayGrowsByHalfItsCapacity) {
    // Capacity is not part of IVector, so it is read from the Vector the fixture created.
    Vector* raw = static_cast<Vector*>(vector.get());
    std::vector<UINT32> capacities;
    for (int i = 1; i <= 20; ++i) {
        vector->insertLast(root, item(i));
        if (capacities.empty() || capacities.back() != raw->getCapacity())
            capacities.push_back(raw->getCapacity());
    }
    // Each growth adds half the capacity rounded down, and at least one: 1→2→3→4, then 4+2=6,
    // 6+3=9, 9+4=13, 13+6=19, 19+9=28.
    EXPECT_EQ(capacities, (std::vector<UINT32>{1, 2, 3, 4, 6, 9, 13, 19, 28}));
}

TEST_F(VectorTest, AnInsertionWithoutMemoryThrowsAndChangesNothing) {
    fill(4); // capacity 4: full
    // Created before any failing scope, so its own allocation succeeds.
    InterfacePtr<IRefCounted2> extra = item(99);
    const std::string caller = "foundation_test::caller";
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* message;
        std::vector<std::string> frames;
    };
    const Case cases[] = {
        {"insertAt",
         [&] { vector->insertAt(root, 1, extra); },
         "Vector::insertAt - a new slot for the insertion item could not be allocated",
         {caller, "com::KeloVantrix::Vector::insertAt"}},
        {"insertAt beyond",
         [&] { vector->insertAt(root, 9, extra); },
         "Vector::insertLast - a new slot for the insertion item could not be allocated",
         {caller, "com::KeloVantrix::Vector::insertAt", "com::KeloVantrix::Vector::insertLast"}},
        {"insertFirst",
         [&] { vector->insertFirst(root, extra); },
         "Vector::insertFirst - a new slot for the insertion item could not be allocated",
         {caller, "com::KeloVantrix::Vector::insertFirst"}},
        {"insertLast",
         [&] { vector->insertLast(root, extra); },
         "Vector::insertLast - a new slot for the insertion item could not be allocated",
         {caller, "com::KeloVantrix::Vector::insertLast"}},
    };
    for (const Case& c : cases) {
        // The failing scope lives inside the lambda, so it ends before the checks below, which
        // call the vector again.
        auto caught = thrownBy<AllocationException>([&] {
            AllocationFailureScope failing(0);
            c.call();
        });
        ASSERT_TRUE(caught.has_value()) << c.what;
        EXPECT_EQ(narrow(caught->getMessage()), c.message);
        // The size asked for is one slot, the InterfacePtr that an insertion stores.
        EXPECT_EQ(caught->getRequestedSize(), sizeof(InterfacePtr<IRefCounted2>));
        EXPECT_EQ(frameNames(*caught->getStackTrace()), c.frames) << c.what;
        EXPECT_EQ(tags(), (std::vector<int>{1, 2, 3, 4})) << c.what;
        // A failed insertion keeps no reference to the item, so its count is back to the caller's
        // one.
        EXPECT_EQ(referenceCount(extra.get()), 1) << c.what << ": the item's reference was given back";
    }
#ifdef _WIN32
    EXPECT_EQ(sizeof(InterfacePtr<IRefCounted2>), 4u) << "one slot of the 32-bit library";
#endif
    // Once the scope has ended, the same insertion succeeds; it reports false because the vector
    // was not empty.
    EXPECT_TRUE(vector->insertAt(root, 1, extra) == false);
    EXPECT_EQ(tags(), (std::vector<int>{1, 99, 2, 3, 4}));
}

} // namespace
