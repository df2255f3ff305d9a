// The list behind IVector: one contiguous array of references that grows by
// half its capacity when full.
#pragma once

#include <vector>

#include "IVector.h"
#include "RefCountedObject.h"

namespace com {
namespace KeloVantrix {

class Vector : public RefCountedObject<IVector> {
  public:
    static const UINT32 maximumCount = 0x3FFFFFFF;

    // Starts empty.
    explicit Vector(StackTraceManager& caller);

    INT32 queryInterface(const _InterfaceId& interfaceId, void** object) override;
    bool insertAt(StackTraceManager& caller, UINT32 index, InterfacePtr<IRefCounted2> item) override;
    bool insertFirst(StackTraceManager& caller, InterfacePtr<IRefCounted2> item) override;
    bool insertLast(StackTraceManager& caller, InterfacePtr<IRefCounted2> item) override;
    InterfacePtr<IRefCounted2> getAt(StackTraceManager& caller, UINT32 index) override;
    InterfacePtr<IRefCounted2> getFirst(StackTraceManager& caller) override;
    InterfacePtr<IRefCounted2> getLast(StackTraceManager& caller) override;
    InterfacePtr<IRefCounted2> removeAt(StackTraceManager& caller, UINT32 index) override;
    InterfacePtr<IRefCounted2> removeFirst(StackTraceManager& caller) override;
    InterfacePtr<IRefCounted2> removeLast(StackTraceManager& caller) override;
    void removeAll(StackTraceManager& caller) override;
    UINT32 getCount(StackTraceManager& caller) override;

    // Slots the array has room for; for tests of the growth rule.
    UINT32 getCapacity() const { return static_cast<UINT32>(items.capacity()); }

  private:
    ~Vector() override;

    // Inserts at position (at most the count); the frame and message name
    // the operation that asked.
    bool insert(StackTraceManager& frame, UINT32 position, const InterfacePtr<IRefCounted2>& item,
                LPCWSTR noSlotMessage);

    std::vector<InterfacePtr<IRefCounted2>> items;
};

} // namespace KeloVantrix
} // namespace com
