// A reference-counted block of bytes whose logical size can only shrink.
#pragma once

#include "IRefCounted2.h"
#include "InterfacePtr.h"

namespace com {
namespace KeloVantrix {

class IMemoryBuffer : public IRefCounted2 {
  public:
    virtual UINT32 getSize(StackTraceManager& caller) = 0;
    // Throws OutOfBoundsException for a size above the current one.
    virtual void setSize(StackTraceManager& caller, UINT32 size) = 0;
    virtual BYTE* getBuffer(StackTraceManager& caller) = 0;

  protected:
    ~IMemoryBuffer() = default;
};

template <> struct InterfaceIdOf<IMemoryBuffer> {
    static const _InterfaceId& get() { return IID_IMemoryBuffer; }
};

} // namespace KeloVantrix
} // namespace com
