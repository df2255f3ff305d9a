// The multibyte string: its bytes and terminator live in a MemoryBuffer; the
// character count is counted once, at construction.
#pragma once

#include "IFixedMBCSString.h"
#include "IMemoryBuffer.h"
#include "RefCountedObject.h"

namespace com {
namespace KeloVantrix {

class FixedMBCSString : public RefCountedObject<IFixedMBCSString> {
  public:
    // Copies the text; null throws LogicalException.
    FixedMBCSString(StackTraceManager& caller, LPCSTR text);
    // Adopts a buffer whose size is the text's bytes and its terminator; null
    // throws LogicalException.
    FixedMBCSString(StackTraceManager& caller, const InterfacePtr<IMemoryBuffer>& buffer);

    INT32 queryInterface(const _InterfaceId& interfaceId, void** object) override;
    UINT32 length(StackTraceManager& caller) override;
    LPCSTR toString(StackTraceManager& caller) override;
    INT32 compare(StackTraceManager& caller, LPCSTR text) override;
    INT32 compare(StackTraceManager& caller, InterfacePtr<IFixedMBCSString> other) override;
    InterfacePtr<IRefCounted2> substring(StackTraceManager& caller, UINT32 start, UINT32 count) override;
    InterfacePtr<IRefCounted2> duplicate(StackTraceManager& caller) override;
    InterfacePtr<IRefCounted2> append(StackTraceManager& caller, LPCSTR text) override;
    InterfacePtr<IRefCounted2> append(StackTraceManager& caller, InterfacePtr<IFixedMBCSString> other) override;
    InterfacePtr<IRefCounted2> toUni(StackTraceManager& caller) override;

    // Bytes of the text including the terminator.
    UINT32 getByteSize() const { return byteSize; }

  private:
    ~FixedMBCSString() override;

    LPCSTR text(StackTraceManager& caller) const;

    UINT32 characterCount;
    UINT32 byteSize;
    InterfacePtr<IMemoryBuffer> buffer;
};

} // namespace KeloVantrix
} // namespace com
