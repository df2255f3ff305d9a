// A reference-counted ordered list of reference-counted objects.
#pragma once

#include "IRefCounted2.h"
#include "InterfacePtr.h"

namespace com {
namespace KeloVantrix {

class IVector : public IRefCounted2 {
  public:
    // Each insertion keeps its own reference to the item and returns true
    // exactly when the vector was empty before it. An index beyond the count
    // appends.
    virtual bool insertAt(StackTraceManager& caller, UINT32 index, InterfacePtr<IRefCounted2> item) = 0;
    virtual bool insertFirst(StackTraceManager& caller, InterfacePtr<IRefCounted2> item) = 0;
    virtual bool insertLast(StackTraceManager& caller, InterfacePtr<IRefCounted2> item) = 0;
    // Each returns the element with a reference of its own; a bad index
    // throws OutOfBoundsException.
    virtual InterfacePtr<IRefCounted2> getAt(StackTraceManager& caller, UINT32 index) = 0;
    virtual InterfacePtr<IRefCounted2> getFirst(StackTraceManager& caller) = 0;
    virtual InterfacePtr<IRefCounted2> getLast(StackTraceManager& caller) = 0;
    // Each returns the removed element, holding the vector's former reference
    // transferred to the caller.
    virtual InterfacePtr<IRefCounted2> removeAt(StackTraceManager& caller, UINT32 index) = 0;
    virtual InterfacePtr<IRefCounted2> removeFirst(StackTraceManager& caller) = 0;
    virtual InterfacePtr<IRefCounted2> removeLast(StackTraceManager& caller) = 0;
    virtual void removeAll(StackTraceManager& caller) = 0;
    virtual UINT32 getCount(StackTraceManager& caller) = 0;

  protected:
    ~IVector() = default;
};

template <> struct InterfaceIdOf<IVector> {
    static const _InterfaceId& get() { return IID_IVector; }
};

} // namespace KeloVantrix
} // namespace com
