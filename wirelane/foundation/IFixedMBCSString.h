// The immutable multibyte string, in the process's ANSI code page.
#pragma once

#include "IRefCounted2.h"
#include "InterfacePtr.h"

namespace com {
namespace KeloVantrix {

class IFixedMBCSString : public IRefCounted2 {
  public:
    // Characters (a double-byte character counts once).
    virtual UINT32 length(StackTraceManager& caller) = 0;
    virtual LPCSTR toString(StackTraceManager& caller) = 0;
    // 1 for null; otherwise less than, equal to or greater than zero, by
    // character value in the code page.
    virtual INT32 compare(StackTraceManager& caller, LPCSTR text) = 0;
    virtual INT32 compare(StackTraceManager& caller, InterfacePtr<IFixedMBCSString> other) = 0;
    // Start and count are characters; a range beyond the text throws
    // OutOfBoundsException.
    virtual InterfacePtr<IRefCounted2> substring(StackTraceManager& caller, UINT32 start, UINT32 count) = 0;
    virtual InterfacePtr<IRefCounted2> duplicate(StackTraceManager& caller) = 0;
    // A null text counts as empty; the result is always a new object.
    virtual InterfacePtr<IRefCounted2> append(StackTraceManager& caller, LPCSTR text) = 0;
    virtual InterfacePtr<IRefCounted2> append(StackTraceManager& caller, InterfacePtr<IFixedMBCSString> other) = 0;
    // Each byte becomes the character of the same value; text with double-byte
    // characters throws LogicalException.
    virtual InterfacePtr<IRefCounted2> toUni(StackTraceManager& caller) = 0;

  protected:
    ~IFixedMBCSString() = default;
};

template <> struct InterfaceIdOf<IFixedMBCSString> {
    static const _InterfaceId& get() { return IID_IFixedMBCSString; }
};

} // namespace KeloVantrix
} // namespace com
