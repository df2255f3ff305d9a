// MemoryBuffer, a TypedMemoryBuffer instance and HeapArray: sizes, limits
// and allocation failures.
#include <gtest/gtest.h>

#include "FailingAllocator.h"
#include "TestSupport.h"
#include "foundation/AllocationException.h"
#include "foundation/HeapArray.h"
#include "foundation/InterfaceIds.h"
#include "foundation/InterfaceNotSupportedException.h"
#include "foundation/MemoryBuffer.h"
#include "foundation/OutOfBoundsException.h"
#include "foundation/TypedMemoryBuffer.h"

namespace foundation_test {
// A variable-length record: a fixed part and text placed behind it.
struct TestRecord {
    UINT32 id;
    LPWSTR name;
};
// The identifier that the typed test buffer answers to; ATypedBufferAnswersOnlyItsOwnIdentifier
// checks that it refuses any other.
const com::KeloVantrix::_InterfaceId IID_TestRecordBuffer = {
    0x5A5A5A5A, 0x0001, 0x0002, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80}};
} // namespace foundation_test

namespace com {
namespace KeloVantrix {
// Specialised for this record type so that the storage-failure case has a constructor frame name
// to expect in the thrown stack trace.
template <>
const char*
TypedMemoryBuffer<foundation_test::TestRecord, foundation_test::IID_TestRecordBuffer>::constructorFrameName() {
    return "com::KeloVantrix::TypedMemoryBuffer<struct foundation_test::TestRecord,&struct "
           "com::KeloVantrix::_InterfaceId const foundation_test::IID_TestRecordBuffer>::TypedMemoryBuffer";
}
} // namespace KeloVantrix
} // namespace com

using namespace com::KeloVantrix;
using namespace foundation_test;

namespace {

using ITestRecordBuffer = ITypedMemoryBuffer<TestRecord, IID_TestRecordBuffer>;
using TestRecordBuffer = TypedMemoryBuffer<TestRecord, IID_TestRecordBuffer>;

class BuffersTest : public ::testing::Test {
  protected:
    // A fresh root per test. It is passed to every call and used as the placement argument of new,
    // and its trace starts with the one frame that thrown traces show as foundation_test::caller.
    TestRoot root;
};

// A zero-size buffer still hands out a non-null pointer, and setting the same size is allowed. Any
// growth throws, reporting the requested size and the current size as the maximum.
TEST_F(BuffersTest, AnEmptyBufferIsValidAndCannotGrow) {
    InterfacePtr<IMemoryBuffer> empty(new (root) MemoryBuffer(root, 0));
    EXPECT_EQ(empty->getSize(root), 0u);
    EXPECT_NE(empty->getBuffer(root), nullptr);
    empty->setSize(root, 0);
    auto caught = thrownBy<OutOfBoundsException>([&] { empty->setSize(root, 1); });
    ASSERT_TRUE(caught.has_value());
    EXPECT_EQ(narrow(caught->getMessage()), "MemoryBuffer::setSize - buffer enlargement not supported");
    EXPECT_EQ(caught->getRequestedValue(), 1u);
    EXPECT_EQ(caught->getMaximumValue(), 0u);
    EXPECT_EQ(frameNames(*caught->getStackTrace()),
              (std::vector<std::string>{"foundation_test::caller", "com::KeloVantrix::MemoryBuffer::setSize"}));
}

// Shrinking lowers the limit itself: after going from 10 to 4, asking for 10 fails with maximum 4.
// The failed call leaves both the size and the bytes past it untouched.
TEST_F(BuffersTest, AShrunkBufferCannotReturnToItsEarlierSize) {
    InterfacePtr<IMemoryBuffer> buffer(new (root) MemoryBuffer(root, 10));
    BYTE* storage = buffer->getBuffer(root);
    for (int i = 0; i < 10; ++i)
        storage[i] = static_cast<BYTE>(i);
    buffer->setSize(root, 4);
    EXPECT_EQ(buffer->getSize(root), 4u);
    EXPECT_EQ(buffer->getBuffer(root), storage) << "the storage is never moved";
    auto caught = thrownBy<OutOfBoundsException>([&] { buffer->setSize(root, 10); });
    ASSERT_TRUE(caught.has_value());
    EXPECT_EQ(caught->getRequestedValue(), 10u);
    EXPECT_EQ(caught->getMaximumValue(), 4u);
    EXPECT_EQ(buffer->getSize(root), 4u);
    EXPECT_EQ(storage[9], 9) << "the storage is untouched";
}

TEST_F(BuffersTest, StorageThatCannotBeHadThrowsAndCreatesNothing) {
    struct Case {
        const char* what;
        std::function<void()> create;
        // The number of allocations that succeed before the refused one: 0 refuses the object
        // itself, and 1 lets the object through and refuses its storage.
        unsigned allowed;
        const char* message;
        UINT32 requestedSize;
        const char* frame;
    };
    const Case cases[] = {
        {"MemoryBuffer object", [&] { new (root) MemoryBuffer(root, 10); }, 0,
         "IRefCounted2::new - failed to allocate memory", sizeof(MemoryBuffer),
         "com::KeloVantrix::IRefCounted2::operator new"},
        {"MemoryBuffer storage", [&] { new (root) MemoryBuffer(root, 10); }, 1,
         "MemoryBuffer constructor could not allocate buffer", 10, "com::KeloVantrix::MemoryBuffer::MemoryBuffer"},
        {"TypedMemoryBuffer storage", [&] { new (root) TestRecordBuffer(root, 64); }, 1,
         "TypedMemoryBuffer constructor could not allocate buffer", 64, TestRecordBuffer::constructorFrameName()},
        {"HeapArray", [&] { HeapArray<void*> array(root, 2); }, 0,
         "HeapArray constructor could not allocate member store", static_cast<UINT32>(2 * sizeof(void*)),
         "com::KeloVantrix::HeapArray<void *>::HeapArray"},
    };
    for (const Case& c : cases) {
        // The object memory a failed constructor leaves is freed; the sanitizer build checks it.
        auto caught = thrownBy<AllocationException>([&] {
            // The scope sits inside the lambda, so thrownBy's own bookkeeping and the checks after
            // it allocate normally.
            AllocationFailureScope failing(c.allowed);
            c.create();
        });
        ASSERT_TRUE(caught.has_value()) << c.what;
        EXPECT_EQ(narrow(caught->getMessage()), c.message) << c.what;
        EXPECT_EQ(caught->getRequestedSize(), c.requestedSize) << c.what;
        EXPECT_EQ(frameNames(*caught->getStackTrace()), (std::vector<std::string>{"foundation_test::caller", c.frame}))
            << c.what;
        // A throw out of a constructor must pop the frame it pushed, leaving the root at its
        // single caller frame.
        EXPECT_EQ(root.getTrace().depth, 1u);
    }
}

TEST_F(BuffersTest, ATypedBufferHandsOutOneStorageAsBytesAndAsTheRecord) {
    // Room for the fixed record plus four WCHARs; the name "ok" and its terminator use three of
    // them.
    InterfacePtr<ITestRecordBuffer> buffer(new (root) TestRecordBuffer(root, sizeof(TestRecord) + 4 * sizeof(WCHAR)));
    BYTE* bytes = buffer->getBuffer(root);
    TestRecord* record = buffer->getRecord(root);
    EXPECT_EQ(static_cast<void*>(bytes), static_cast<void*>(record));
    record->id = 7;
    // The text lives in the same storage, right behind the fixed part, so one buffer carries the
    // whole variable-length record.
    record->name = reinterpret_cast<LPWSTR>(bytes + sizeof(TestRecord));
    record->name[0] = 'o';
    record->name[1] = 'k';
    record->name[2] = 0;
    EXPECT_EQ(narrow(buffer->getRecord(root)->name), "ok");
    EXPECT_TRUE(InterfaceIdOf<ITestRecordBuffer>::get() == IID_TestRecordBuffer);
}

TEST_F(BuffersTest, ATypedBufferAnswersOnlyItsOwnIdentifier) {
    InterfacePtr<ITestRecordBuffer> buffer(new (root) TestRecordBuffer(root, sizeof(TestRecord)));
    InterfacePtr<IRefCounted2> general(buffer);
    // The general pointer added one reference to the same object.
    EXPECT_EQ(referenceCount(buffer.get()), 2);
    using IPrinterInfo1Buffer = ITypedMemoryBuffer<TestRecord, win32api::IID_Managed_PRINTER_INFO_1>;
    // The same object, asked for the typed interface under another identifier, throws an exception
    // that carries the identifier that was asked for.
    auto caught = thrownBy<InterfaceNotSupportedException>([&] { InterfacePtr<IPrinterInfo1Buffer> wrong(general); });
    ASSERT_TRUE(caught.has_value());
    EXPECT_TRUE(*caught->getInterfaceId() == win32api::IID_Managed_PRINTER_INFO_1);
    EXPECT_THROW(InterfacePtr<IMemoryBuffer> notPlain(general), IInterfaceNotSupportedException);
    // Neither failed conversion changed the reference count.
    EXPECT_EQ(referenceCount(buffer.get()), 2);
}

TEST_F(BuffersTest, AHeapArrayHoldsItsElementsForItsOwner) {
    // A stack object whose count equals the requested size and whose elements array is heap
    // storage, sized 2 * sizeof(void*) per the failure case above.
    HeapArray<void*> array(root, 2);
    EXPECT_EQ(array.count, 2u);
    int a = 0;
    int b = 0;
    array.elements[0] = &a;
    array.elements[1] = &b;
    EXPECT_EQ(array.elements[1], &b);
}

} // namespace
