// Reference counts, interface queries, InterfacePtr and the shared operator new.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "FailingAllocator.h"
#include "TestObjects.h"
#include "TestSupport.h"
#include "foundation/AllocationException.h"
#include "foundation/FixedMBCSString.h"
#include "foundation/FixedString.h"
#include "foundation/IFixedString.h"
#include "foundation/InterfaceIds.h"
#include "foundation/InterfaceNotSupportedException.h"
#include "foundation/MemoryBuffer.h"
#include "foundation/Vector.h"

using namespace com::KeloVantrix;
using namespace foundation_test;

namespace {

// Fixture whose teardown checks that each test released every test object it made.
class ObjectModelTest : public ::testing::Test {
  protected:
    // liveTestObjects counts test objects currently constructed; anything other than 0 means a
    // reference was kept.
    void TearDown() override { EXPECT_EQ(liveTestObjects, 0) << "test objects left alive"; }
    TestRoot root;
};

// Flipping a single bit in data1, data2, data3 and each of the eight data4 bytes makes 11
// variants, each of which must compare unequal under both operators.
TEST(InterfaceIdTest, EveryFieldAndEveryByteTakesPart) {
    const _InterfaceId base = {0x01020304, 0x0506, 0x0708, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_TRUE(base == base);
    EXPECT_FALSE(base != base);
    std::vector<_InterfaceId> variants;
    _InterfaceId changed = base;
    changed.data1 ^= 0x80000000u;
    variants.push_back(changed);
    changed = base;
    changed.data2 ^= 1;
    variants.push_back(changed);
    changed = base;
    changed.data3 ^= 0x8000;
    variants.push_back(changed);
    for (int i = 0; i < 8; ++i) {
        changed = base;
        changed.data4[i] ^= 0x80;
        variants.push_back(changed);
    }
    for (size_t i = 0; i < variants.size(); ++i) {
        EXPECT_FALSE(variants[i] == base) << "variant " << i;
        EXPECT_TRUE(variants[i] != base) << "variant " << i;
    }
}

TEST(InterfaceIdTest, ConstantsHoldTheirTextualValuesAndAreDistinct) {
    // {EFEE13BF-085F-4A9D-9385-590B836D7119} and the last one of the table.
    const _InterfaceId refCounted = {0xEFEE13BF, 0x085F, 0x4A9D, {0x93, 0x85, 0x59, 0x0B, 0x83, 0x6D, 0x71, 0x19}};
    EXPECT_TRUE(IID_IRefCounted2 == refCounted);
    const _InterfaceId jobInfo2 = {0x0ADCBA7A, 0x217B, 0x4CF0, {0xA7, 0x01, 0x7C, 0xD7, 0xFC, 0xD8, 0xE6, 0x4D}};
    EXPECT_TRUE(win32api::IID_Managed_JOB_INFO_2 == jobInfo2);

    // Twenty-four identifiers give 276 pairs, each of which must differ.
    const _InterfaceId* all[] = {&IID_IRefCounted2,
                                 &IID_IMemoryBuffer,
                                 &IID_IFixedString,
                                 &IID_IFixedMBCSString,
                                 &IID_IVector,
                                 &IID_IWin32SynchronizationObject,
                                 &IID_IWin32Event,
                                 &IID_IWin32Mutex,
                                 &IID_IWin32Thread,
                                 &IID_IWin32RegistryKeyHandle,
                                 &IID_IWin32PowerWatcher,
                                 &IID_IWin32Printer,
                                 &IID_IUSBPrinterClassIO,
                                 &win32api::IID_Managed_PRINTER_INFO_1,
                                 &win32api::IID_Managed_PRINTER_INFO_2,
                                 &win32api::IID_Managed_PRINTER_INFO_3,
                                 &win32api::IID_Managed_PRINTER_INFO_4,
                                 &win32api::IID_Managed_PRINTER_INFO_5,
                                 &win32api::IID_Managed_PRINTER_INFO_6,
                                 &win32api::IID_Managed_PRINTER_INFO_7,
                                 &win32api::IID_Managed_PRINTER_INFO_8,
                                 &win32api::IID_Managed_PRINTER_INFO_9,
                                 &win32api::IID_Managed_JOB_INFO_1,
                                 &win32api::IID_Managed_JOB_INFO_2};
    for (size_t i = 0; i < std::size(all); ++i) {
        for (size_t j = i + 1; j < std::size(all); ++j)
            EXPECT_TRUE(*all[i] != *all[j]) << i << " and " << j;
    }
}

TEST_F(ObjectModelTest, ANewObjectIsGoneAtItsFirstRelease) {
    TestObject* object = new (root) TestObject(root, 7);
    EXPECT_EQ(liveTestObjects, 1);
    // A new object starts with one reference, held by its creator, so the first release returns 0
    // and destroys it.
    EXPECT_EQ(object->release(), 0);
    EXPECT_EQ(liveTestObjects, 0);
}

TEST_F(ObjectModelTest, AddRefAndReleaseReturnTheNewCount) {
    TestObject* object = new (root) TestObject(root, 7);
    EXPECT_EQ(object->addRef(), 2);
    EXPECT_EQ(object->release(), 1);
    EXPECT_EQ(liveTestObjects, 1);
    EXPECT_EQ(object->release(), 0);
}

TEST_F(ObjectModelTest, EveryClassAnswersRefCounted2WithTheSameObjectAndOneMoreReference) {
    const std::vector<std::function<IRefCounted2*()>> makers = {
        [&] { return new (root) TestObject(root, 1); },
        [&] { return new (root) BaseOnlyObject(root); },
        [&] { return new (root) MemoryBuffer(root, 4); },
        [&] { return new (root) FixedString(root, TEXT("abc")); },
        [&] { return new (root) FixedMBCSString(root, "abc"); },
        [&] { return new (root) Vector(root); },
    };
    for (size_t i = 0; i < makers.size(); ++i) {
        IRefCounted2* object = makers[i]();
        void* answered = nullptr;
        // A successful query adds a reference and returns the new count, 2; the creator's and the
        // query's references then take two releases.
        EXPECT_EQ(object->queryInterface(IID_IRefCounted2, &answered), 2) << "class " << i;
        EXPECT_EQ(answered, static_cast<void*>(object)) << "class " << i;
        EXPECT_EQ(object->release(), 1);
        EXPECT_EQ(object->release(), 0);
    }
}

TEST_F(ObjectModelTest, AnUnansweredQueryThrowsWithTheIdentifierAndChangesNothing) {
    TestObject* object = new (root) TestObject(root, 1);
    // The out parameter starts non-null so the test shows that a failed query sets it to null.
    void* answered = object;
    auto caught =
        thrownBy<InterfaceNotSupportedException>([&] { object->queryInterface(IID_IFixedString, &answered); });
    ASSERT_TRUE(caught.has_value());
    EXPECT_TRUE(*caught->getInterfaceId() == IID_IFixedString);
    EXPECT_EQ(narrow(caught->getMessage()), "The requested interface is not supported");
    // The exception carries an empty trace and no cause, and the object's count stays at 1.
    EXPECT_EQ(caught->getStackTrace()->depth, 0u);
    EXPECT_EQ(caught->getCause(), nullptr);
    EXPECT_EQ(answered, nullptr);
    EXPECT_EQ(referenceCount(object), 1);
    object->release();
}

TEST_F(ObjectModelTest, AdoptionTransfersTheCreatorsReference) {
    InterfacePtr<ITestDerived> held(new (root) TestObject(root, 3));
    ASSERT_NE(held.get(), nullptr);
    // Adopting a new object takes over the creator's reference instead of adding one, so the count
    // stays 1; twiceTag of 3 gives 6.
    EXPECT_EQ(referenceCount(held.get()), 1);
    EXPECT_EQ(held->twiceTag(), 6);

    InterfacePtr<ITestDerived> none(nullptr);
    EXPECT_EQ(none.get(), nullptr);
}

TEST_F(ObjectModelTest, AFailedAdoptionReleasesTheAdoptedReference) {
    // Nobody else holds it: the object is destroyed.
    auto caught = thrownBy<InterfaceNotSupportedException>(
        [&] { InterfacePtr<ITestDerived> held(new (root) BaseOnlyObject(root)); });
    ASSERT_TRUE(caught.has_value());
    EXPECT_TRUE(*caught->getInterfaceId() == IID_ITestDerived);
    EXPECT_EQ(liveTestObjects, 0);

    // Somebody else holds it: only the adopted reference goes.
    InterfacePtr<ITestBase> keeper(new (root) BaseOnlyObject(root));
    // The extra reference raises the count to 2; the failed adoption releases one, leaving the 1
    // that keeper owns.
    keeper->addRef();
    IRefCounted2* raw = keeper.get();
    EXPECT_THROW(InterfacePtr<ITestDerived> held(raw), IInterfaceNotSupportedException);
    EXPECT_EQ(referenceCount(keeper.get()), 1);
}

TEST_F(ObjectModelTest, CopiesAndConversionsCountTheirReferences) {
    InterfacePtr<ITestDerived> original(new (root) TestObject(root, 5));
    {
        // Each copy or conversion adds a reference: copy 2, converted 3, general 4, back 5;
        // leaving the block releases all four.
        InterfacePtr<ITestDerived> copy(original);
        EXPECT_EQ(copy.get(), original.get());
        EXPECT_EQ(referenceCount(original.get()), 2);

        InterfacePtr<ITestBase> converted(original);
        EXPECT_EQ(static_cast<void*>(converted.get()), static_cast<void*>(original.get()));
        EXPECT_EQ(referenceCount(original.get()), 3);
        EXPECT_EQ(converted->tag(), 5);

        InterfacePtr<IRefCounted2> general(converted);
        InterfacePtr<ITestDerived> back(general);
        EXPECT_EQ(back.get(), original.get());
        EXPECT_EQ(referenceCount(original.get()), 5);
    }
    EXPECT_EQ(referenceCount(original.get()), 1);

    InterfacePtr<IRefCounted2> empty;
    // Converting an empty pointer yields an empty pointer without a query, so nothing is thrown.
    InterfacePtr<ITestDerived> fromEmpty(empty);
    EXPECT_EQ(fromEmpty.get(), nullptr);
}

TEST_F(ObjectModelTest, AConversionToAMissingInterfaceThrowsAndLeavesTheSourceAlone) {
    InterfacePtr<ITestDerived> source(new (root) TestObject(root, 5));
    auto caught = thrownBy<InterfaceNotSupportedException>([&] { InterfacePtr<IFixedString> wrong(source); });
    ASSERT_TRUE(caught.has_value());
    EXPECT_TRUE(*caught->getInterfaceId() == IID_IFixedString);
    EXPECT_EQ(referenceCount(source.get()), 1);
    EXPECT_EQ(liveTestObjects, 1);
}

TEST_F(ObjectModelTest, AssignmentsReleaseWhatWasHeldAndKeepItOnFailure) {
    InterfacePtr<ITestDerived> held(new (root) TestObject(root, 1));
    // Assigning a raw pointer adopts its reference and releases the old object, so only one test
    // object stays alive.
    held = new (root) TestObject(root, 2);
    EXPECT_EQ(liveTestObjects, 1);
    EXPECT_EQ(held->tag(), 2);
    EXPECT_EQ(referenceCount(held.get()), 1);

    // A raw pointer without the interface is released; the held object stays.
    EXPECT_THROW(held = new (root) BaseOnlyObject(root), IInterfaceNotSupportedException);
    EXPECT_EQ(liveTestObjects, 1);
    EXPECT_EQ(held->tag(), 2);

    InterfacePtr<ITestDerived> other(new (root) TestObject(root, 3));
    // Taking other releases the tag-2 object and adds a reference to other, 2; self-assignment
    // leaves that count as it is.
    held = other;
    EXPECT_EQ(liveTestObjects, 1);
    EXPECT_EQ(referenceCount(other.get()), 2);
    held = held;
    EXPECT_EQ(referenceCount(other.get()), 2);

    InterfacePtr<ITestBase> base;
    // A conversion into the base interface adds a third reference; clearing held releases one,
    // back to 2.
    base = held;
    EXPECT_EQ(referenceCount(other.get()), 3);
    held = static_cast<IRefCounted2*>(nullptr);
    EXPECT_EQ(held.get(), nullptr);
    EXPECT_EQ(referenceCount(other.get()), 2);
}

TEST_F(ObjectModelTest, AByValueParameterConsumesOneReferenceTheCallerKeepsItsOwn) {
    InterfacePtr<ITestDerived> held(new (root) TestObject(root, 1));
    auto takes = [](InterfacePtr<ITestBase> parameter) { return referenceCount(parameter.get()); };
    // The by-value copy holds a second reference only while the call runs; afterwards the caller's
    // count is 1 again.
    EXPECT_EQ(takes(held), 2);
    EXPECT_EQ(referenceCount(held.get()), 1);
}

TEST_F(ObjectModelTest, OperatorNewThrowsAllocationExceptionWhenTheHeapRefuses) {
    const UINT32 depthBefore = root.getTrace().depth;
    auto caught = thrownBy<AllocationException>([&] {
        // A scope of 0 fails the first allocation, which is operator new itself, so the
        // constructor never runs and the size asked for is sizeof(TestObject).
        AllocationFailureScope failing(0);
        new (root) TestObject(root, 1);
    });
    ASSERT_TRUE(caught.has_value());
    EXPECT_EQ(narrow(caught->getMessage()), "IRefCounted2::new - failed to allocate memory");
    EXPECT_EQ(caught->getRequestedSize(), sizeof(TestObject));
    EXPECT_EQ(frameNames(*caught->getStackTrace()),
              (std::vector<std::string>{"foundation_test::caller", "com::KeloVantrix::IRefCounted2::operator new"}));
    EXPECT_EQ(caught->getCause(), nullptr);
    EXPECT_EQ(liveTestObjects, 0) << "nothing may be constructed";
    EXPECT_EQ(root.getTrace().depth, depthBefore);
}

TEST_F(ObjectModelTest, AThrowingConstructorGivesItsMemoryBack) {
    // The matching operator delete frees the memory; the sanitizer build sees a leak otherwise.
    auto caught = thrownBy<LogicalException>([&] { new (root) TestObject(root, 1, true); });
    ASSERT_TRUE(caught.has_value());
    EXPECT_EQ(frameNames(*caught->getStackTrace()).back(), "foundation_test::TestObject::TestObject");
    EXPECT_EQ(liveTestObjects, 0);
}

TEST_F(ObjectModelTest, ReferencesMayComeAndGoOnManyThreadsAtOnce) {
    InterfacePtr<ITestDerived> shared(new (root) TestObject(root, 1));
    struct Work {
        static DWORD WINAPI run(LPVOID parameter) {
            auto* object = static_cast<ITestDerived*>(parameter);
            // Each pass adds and removes one reference, so the count returns to 1 only if no
            // concurrent update is lost.
            for (int i = 0; i < 20000; ++i) {
                object->addRef();
                object->release();
            }
            return 0;
        }
    };
    // Win32 threads (the library threads through the Win32 API). The Windows
    // build starts only one: Wine under user-mode emulation, where the tests
    // run on some machines, fails when several threads start at once.
#ifdef _WIN32
    const DWORD workers = 1;
#else
    const DWORD workers = 3;
#endif
    // The array holds the largest worker count, 3; the Windows build fills only the first slot.
    HANDLE threads[3] = {};
    for (DWORD i = 0; i < workers; ++i) {
        threads[i] = CreateThread(nullptr, 0, &Work::run, shared.get(), 0, nullptr);
        ASSERT_NE(threads[i], nullptr);
    }
    // The main thread runs the same loop, so even the single-worker build has two threads racing
    // on the count.
    Work::run(shared.get());
    // TRUE waits for all workers; WAIT_OBJECT_0 means every one ended.
    EXPECT_EQ(WaitForMultipleObjects(workers, threads, TRUE, INFINITE), WAIT_OBJECT_0);
    for (DWORD i = 0; i < workers; ++i)
        CloseHandle(threads[i]);
    EXPECT_EQ(referenceCount(shared.get()), 1);
    EXPECT_EQ(liveTestObjects, 1);
}

} // namespace
