// The reference count and the query answers every concrete reference-counted
// class shares. A class derives from RefCountedObject<its interface> and
// answers queryInterface with answer() and refuse().
#pragma once

#include <atomic>

#include "IRefCounted2.h"
#include "InterfaceNotSupportedException.h"

namespace com {
namespace KeloVantrix {

template <class Interface> class RefCountedObject : public Interface {
  public:
    RefCountedObject(const RefCountedObject&) = delete;
    RefCountedObject& operator=(const RefCountedObject&) = delete;

    INT32 addRef() override { return ++referenceCount; }

    INT32 release() override {
        const INT32 count = --referenceCount;
        if (count == 0)
            delete this;
        return count;
    }

  protected:
    RefCountedObject() : referenceCount(1) {}
    // Follows every operation of the interfaces; release destroys through it.
    virtual ~RefCountedObject() {}

    INT32 answer(void* asInterface, void** object) {
        *object = asInterface;
        return addRef();
    }

    [[noreturn]] static void refuse(const _InterfaceId& askedId, void** object) {
        *object = nullptr;
        throw InterfaceNotSupportedException(askedId);
    }

  private:
    std::atomic<INT32> referenceCount;
};

} // namespace KeloVantrix
} // namespace com
