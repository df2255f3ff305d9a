// The base interface of every reference-counted foundation object, and the
// allocation operators all of them share.
#pragma once

#include <cstddef>

#include <windows.h>

#include "InterfaceIds.h"
#include "StackTraceManager.h"

namespace com {
namespace KeloVantrix {

class IRefCounted2 {
  public:
    // Stores the object as the asked interface and adds a reference (the
    // result is the new count), or stores null and throws
    // InterfaceNotSupportedException.
    virtual INT32 queryInterface(const _InterfaceId& interfaceId, void** object) = 0;
    virtual INT32 addRef() = 0;
    // 0 means the object is gone.
    virtual INT32 release() = 0;

    // Objects are created on the C heap with the caller's trace, which is
    // passed on to the constructor as well. Throws AllocationException.
    static void* operator new(std::size_t size, StackTraceManager& caller);
    // Called when the constructor throws.
    static void operator delete(void* memory, StackTraceManager& caller);
    static void operator delete(void* memory);

  protected:
    // Objects end through release, never through this interface.
    ~IRefCounted2() = default;
};

// The identifier of each interface, for InterfacePtr. Every interface
// specialises it next to its declaration.
template <class Interface> struct InterfaceIdOf;

template <> struct InterfaceIdOf<IRefCounted2> {
    static const _InterfaceId& get() { return IID_IRefCounted2; }
};

} // namespace KeloVantrix
} // namespace com
