// The wide string: its text and terminator live in a MemoryBuffer. The length
// is not stored but counted up to the terminator.
#pragma once

#include "IFixedString.h"
#include "IMemoryBuffer.h"
#include "RefCountedObject.h"

namespace com {
namespace KeloVantrix {

class FixedString : public RefCountedObject<IFixedString> {
  public:
    // Copies the text; null throws LogicalException.
    FixedString(StackTraceManager& caller, LPCWSTR text);
    // Room for length characters and the terminator, handed out through
    // writableText; the caller fills both before the string is used.
    FixedString(StackTraceManager& caller, UINT32 length, LPWSTR* writableText);
    // Adopts a buffer that holds a null-terminated wide text; null throws
    // LogicalException.
    FixedString(StackTraceManager& caller, const InterfacePtr<IMemoryBuffer>& buffer);

    INT32 queryInterface(const _InterfaceId& interfaceId, void** object) override;
    UINT32 length(StackTraceManager& caller) override;
    LPCWSTR toString(StackTraceManager& caller) override;
    INT32 compare(StackTraceManager& caller, LPCWSTR text) override;
    INT32 compare(StackTraceManager& caller, InterfacePtr<IFixedString> other) override;
    bool beginsWith(StackTraceManager& caller, LPCWSTR prefix) override;
    bool beginsWith(StackTraceManager& caller, InterfacePtr<IFixedString> prefix) override;
    InterfacePtr<IRefCounted2> substring(StackTraceManager& caller, UINT32 start, UINT32 count) override;
    InterfacePtr<IRefCounted2> substring(StackTraceManager& caller, UINT32 start) override;
    InterfacePtr<IRefCounted2> substringRemoveLast(StackTraceManager& caller, UINT32 count) override;
    InterfacePtr<IRefCounted2> duplicate(StackTraceManager& caller) override;
    InterfacePtr<IRefCounted2> append(StackTraceManager& caller, LPCWSTR suffix) override;
    InterfacePtr<IRefCounted2> append(StackTraceManager& caller, InterfacePtr<IFixedString> suffix) override;
    InterfacePtr<IRefCounted2> toMBCS(StackTraceManager& caller) override;

  private:
    ~FixedString() override;

    LPCWSTR text(StackTraceManager& caller) const;

    InterfacePtr<IMemoryBuffer> buffer;
};

} // namespace KeloVantrix
} // namespace com
