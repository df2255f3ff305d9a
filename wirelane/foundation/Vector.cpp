/*
 * Keeps IVector's items as references in one std::vector and reports each failure with a frame on
 * the caller's trace. Every insert operation goes through the private insert, which grows the
 * array by its own rule before inserting, so the capacity follows that rule rather than the
 * library's. The First and Last operations open their own frame and then call the At operations,
 * so a failing getFirst shows both frames. removeAt reads through getAt before erasing, so getAt's
 * bounds check also guards removals.
 */
#include "Vector.h"

#include <new>
#include <stdexcept>

#include "AllocationException.h"
#include "OutOfBoundsException.h"
#include "StackTraceManager.h"

namespace com {
namespace KeloVantrix {

namespace {

// Frame names the public operations push on the trace; each operation always passes the same
// pointer, so a repeat of the same frame at the same line is recognised.
const char kInsertAtFrame[] = "com::KeloVantrix::Vector::insertAt";
const char kInsertFirstFrame[] = "com::KeloVantrix::Vector::insertFirst";
const char kInsertLastFrame[] = "com::KeloVantrix::Vector::insertLast";
const char kGetAtFrame[] = "com::KeloVantrix::Vector::getAt";
const char kGetFirstFrame[] = "com::KeloVantrix::Vector::getFirst";
const char kGetLastFrame[] = "com::KeloVantrix::Vector::getLast";
const char kRemoveAtFrame[] = "com::KeloVantrix::Vector::removeAt";
const char kRemoveFirstFrame[] = "com::KeloVantrix::Vector::removeFirst";
const char kRemoveLastFrame[] = "com::KeloVantrix::Vector::removeLast";

// Passed into insert, so an allocation failure names the operation the caller asked for and not
// insert.
const WCHAR kInsertAtNoSlot[] = TEXT("Vector::insertAt - a new slot for the insertion item could not be allocated");
const WCHAR kInsertFirstNoSlot[] =
    TEXT("Vector::insertFirst - a new slot for the insertion item could not be allocated");
const WCHAR kInsertLastNoSlot[] = TEXT("Vector::insertLast - a new slot for the insertion item could not be allocated");

} // namespace

Vector::Vector(StackTraceManager&) {}

Vector::~Vector() {}

INT32 Vector::queryInterface(const _InterfaceId& interfaceId, void** object) {
    if (interfaceId == IID_IRefCounted2)
        return answer(static_cast<IRefCounted2*>(this), object);
    if (interfaceId == IID_IVector)
        return answer(static_cast<IVector*>(this), object);
    refuse(interfaceId, object);
}

bool Vector::insert(StackTraceManager& frame, UINT32 position, const InterfacePtr<IRefCounted2>& item,
                    LPCWSTR noSlotMessage) {
    const size_t count = items.size();
    // Grows only when full; otherwise the insertion uses spare capacity. Example: count 4 and
    // capacity 4 give 4 + 2 = 6 slots; count 0 gives 0, raised to 1; count 1 gives 1, raised to 2.
    if (count == items.capacity()) {
        // At the limit the array cannot grow, and this throws std::length_error rather than
        // AllocationException.
        if (count >= maximumCount)
            throw std::length_error("vector too long");
        // Grows by half the capacity, or to the needed size if that is more.
        size_t grown = count + count / 2;
        if (grown < count + 1)
            grown = count + 1;
        if (grown > maximumCount)
            grown = maximumCount;
        try {
            items.reserve(grown);
        } catch (const std::bad_alloc&) {
            // The reported size is the bytes of one slot, not of the grown array.
            throw AllocationException(frame.getTrace(), noSlotMessage, false,
                                      static_cast<UINT32>(sizeof(InterfacePtr<IRefCounted2>)));
        }
    }
    // There is room now, so the insertion itself cannot fail.
    items.insert(items.begin() + position, item);
    // True only when the item went into an empty vector.
    return items.size() == 1;
}

bool Vector::insertAt(StackTraceManager& caller, UINT32 index, InterfacePtr<IRefCounted2> item) {
    StackTraceManager frame(caller, kInsertAtFrame, __LINE__);
    // An index past the end appends instead of failing; the call opens insertLast's frame under
    // this one.
    if (index > items.size())
        return insertLast(frame, item);
    return insert(frame, index, item, kInsertAtNoSlot);
}

bool Vector::insertFirst(StackTraceManager& caller, InterfacePtr<IRefCounted2> item) {
    StackTraceManager frame(caller, kInsertFirstFrame, __LINE__);
    return insert(frame, 0, item, kInsertFirstNoSlot);
}

bool Vector::insertLast(StackTraceManager& caller, InterfacePtr<IRefCounted2> item) {
    StackTraceManager frame(caller, kInsertLastFrame, __LINE__);
    return insert(frame, static_cast<UINT32>(items.size()), item, kInsertLastNoSlot);
}

InterfacePtr<IRefCounted2> Vector::getAt(StackTraceManager& caller, UINT32 index) {
    const UINT32 count = static_cast<UINT32>(items.size());
    // The frame is opened only on the failing path.
    if (index < count)
        return items[index];
    StackTraceManager frame(caller, kGetAtFrame, __LINE__);
    throw OutOfBoundsException(frame.getTrace(), TEXT("Vector::getAt - element access beyond vector size"), false,
                               index, count - 1);
}

InterfacePtr<IRefCounted2> Vector::getFirst(StackTraceManager& caller) {
    StackTraceManager frame(caller, kGetFirstFrame, __LINE__);
    return getAt(frame, 0);
}

InterfacePtr<IRefCounted2> Vector::getLast(StackTraceManager& caller) {
    StackTraceManager frame(caller, kGetLastFrame, __LINE__);
    // On an empty vector the index wraps to 0xFFFFFFFF, which getAt rejects with
    // OutOfBoundsException; removeFirst and removeLast fail the same way on an empty vector.
    return getAt(frame, static_cast<UINT32>(items.size()) - 1);
}

InterfacePtr<IRefCounted2> Vector::removeAt(StackTraceManager& caller, UINT32 index) {
    StackTraceManager frame(caller, kRemoveAtFrame, __LINE__);
    // getAt throws for an index at or past the count before erase is reached, so erase only sees
    // valid positions.
    InterfacePtr<IRefCounted2> removed = getAt(frame, index);
    items.erase(items.begin() + index);
    return removed;
}

InterfacePtr<IRefCounted2> Vector::removeFirst(StackTraceManager& caller) {
    StackTraceManager frame(caller, kRemoveFirstFrame, __LINE__);
    return removeAt(frame, 0);
}

InterfacePtr<IRefCounted2> Vector::removeLast(StackTraceManager& caller) {
    StackTraceManager frame(caller, kRemoveLastFrame, __LINE__);
    return removeAt(frame, static_cast<UINT32>(items.size()) - 1);
}

void Vector::removeAll(StackTraceManager&) { items.clear(); }

UINT32 Vector::getCount(StackTraceManager&) { return static_cast<UINT32>(items.size()); }

} // namespace KeloVantrix
} // namespace com
