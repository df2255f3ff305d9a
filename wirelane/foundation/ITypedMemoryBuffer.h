// A reference-counted block holding one variable-length structure of type T
// and the data placed behind it; the instance answers to the identifier Id.
#pragma once

#include "IRefCounted2.h"
#include "InterfacePtr.h"

namespace com {
namespace KeloVantrix {

template <class T, const _InterfaceId& Id> class ITypedMemoryBuffer : public IRefCounted2 {
  public:
    // The storage, for the call that fills it.
    virtual BYTE* getBuffer(StackTraceManager& caller) = 0;
    // The same storage, for the reader of the structure.
    virtual T* getRecord(StackTraceManager& caller) = 0;

  protected:
    ~ITypedMemoryBuffer() = default;
};

template <class T, const _InterfaceId& Id> struct InterfaceIdOf<ITypedMemoryBuffer<T, Id>> {
    static const _InterfaceId& get() { return Id; }
};

} // namespace KeloVantrix
} // namespace com
