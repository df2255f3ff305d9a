// The storage of one variable-length structure. Each instance names its own
// constructor frame: define TypedMemoryBuffer<T, Id>::constructorFrameName()
// as an explicit specialisation, and declare it next to the instance.
#pragma once

#include <new>

#include "AllocationException.h"
#include "ITypedMemoryBuffer.h"
#include "RefCountedObject.h"
#include "StackTraceManager.h"

namespace com {
namespace KeloVantrix {

template <class T, const _InterfaceId& Id>
class TypedMemoryBuffer : public RefCountedObject<ITypedMemoryBuffer<T, Id>> {
  public:
    // byteSize is the structure with everything behind it, as the system
    // reported it. Throws AllocationException when the storage cannot be had.
    TypedMemoryBuffer(StackTraceManager& caller, UINT32 byteSize) : data(nullptr) {
        try {
            data = reinterpret_cast<T*>(new BYTE[byteSize]);
        } catch (const std::bad_alloc&) {
            StackTraceManager frame(caller, constructorFrameName(), __LINE__);
            throw AllocationException(frame.getTrace(), TEXT("TypedMemoryBuffer constructor could not allocate buffer"),
                                      false, byteSize);
        }
    }

    INT32 queryInterface(const _InterfaceId& interfaceId, void** object) override {
        if (interfaceId == IID_IRefCounted2)
            return this->answer(static_cast<IRefCounted2*>(this), object);
        if (interfaceId == Id)
            return this->answer(static_cast<ITypedMemoryBuffer<T, Id>*>(this), object);
        this->refuse(interfaceId, object);
    }

    BYTE* getBuffer(StackTraceManager&) override { return reinterpret_cast<BYTE*>(data); }
    T* getRecord(StackTraceManager&) override { return data; }

    // The constructor's frame name, with the template arguments spelled out.
    static const char* constructorFrameName();

  private:
    ~TypedMemoryBuffer() override { delete[] reinterpret_cast<BYTE*>(data); }

    T* data;
};

} // namespace KeloVantrix
} // namespace com
