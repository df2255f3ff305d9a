// The immutable wide-character string. Operations that derive a string return
// a new object; characters compare by 16-bit code unit value.
#pragma once

#include "IRefCounted2.h"
#include "InterfacePtr.h"

namespace com {
namespace KeloVantrix {

class IFixedString : public IRefCounted2 {
  public:
    virtual UINT32 length(StackTraceManager& caller) = 0;
    // Valid while the object lives.
    virtual LPCWSTR toString(StackTraceManager& caller) = 0;
    // 1 for null; otherwise -1, 0 or 1 as this text sorts before, equal to or
    // after the argument.
    virtual INT32 compare(StackTraceManager& caller, LPCWSTR text) = 0;
    virtual INT32 compare(StackTraceManager& caller, InterfacePtr<IFixedString> other) = 0;
    // False for null; an empty prefix begins every string.
    virtual bool beginsWith(StackTraceManager& caller, LPCWSTR prefix) = 0;
    virtual bool beginsWith(StackTraceManager& caller, InterfacePtr<IFixedString> prefix) = 0;
    // A range beyond the text throws OutOfBoundsException.
    virtual InterfacePtr<IRefCounted2> substring(StackTraceManager& caller, UINT32 start, UINT32 count) = 0;
    virtual InterfacePtr<IRefCounted2> substring(StackTraceManager& caller, UINT32 start) = 0;
    virtual InterfacePtr<IRefCounted2> substringRemoveLast(StackTraceManager& caller, UINT32 count) = 0;
    virtual InterfacePtr<IRefCounted2> duplicate(StackTraceManager& caller) = 0;
    // A null suffix counts as empty; the result is always a new object.
    virtual InterfacePtr<IRefCounted2> append(StackTraceManager& caller, LPCWSTR suffix) = 0;
    virtual InterfacePtr<IRefCounted2> append(StackTraceManager& caller, InterfacePtr<IFixedString> suffix) = 0;
    // Throws LogicalException for a character beyond U+00FF.
    virtual InterfacePtr<IRefCounted2> toMBCS(StackTraceManager& caller) = 0;

  protected:
    ~IFixedString() = default;
};

template <> struct InterfaceIdOf<IFixedString> {
    static const _InterfaceId& get() { return IID_IFixedString; }
};

} // namespace KeloVantrix
} // namespace com
