/*
 * Implements the multibyte string over a MemoryBuffer that holds the text bytes and a terminator.
 * Each constructor fixes byteSize and counts the characters once, and later operations read those
 * fields without counting again. Operations that derive a string build a new buffer and give it to
 * the adopting constructor, which counts the new text's characters. Character positions become
 * byte offsets through multibyteCharactersLength, so a double-byte character moves one position
 * but two bytes. Each method opens a StackTraceManager frame from its caller, and any exception it
 * throws carries that frame's trace.
 */
#include "FixedMBCSString.h"

#include "CLocaleConversion.h"
#include "FixedString.h"
#include "LogicalException.h"
#include "MemoryBuffer.h"
#include "MultibyteText.h"
#include "OutOfBoundsException.h"
#include "StackTraceManager.h"

namespace com {
namespace KeloVantrix {

namespace {

// Frame names recorded by each method's StackTraceManager; overloads of one method, and both
// constructors, share a name.
const char kConstructorFrame[] = "com::KeloVantrix::FixedMBCSString::FixedMBCSString";
const char kToStringFrame[] = "com::KeloVantrix::FixedMBCSString::toString";
const char kCompareFrame[] = "com::KeloVantrix::FixedMBCSString::compare";
const char kSubstringFrame[] = "com::KeloVantrix::FixedMBCSString::substring";
const char kDuplicateFrame[] = "com::KeloVantrix::FixedMBCSString::duplicate";
const char kAppendFrame[] = "com::KeloVantrix::FixedMBCSString::append";
const char kToUniFrame[] = "com::KeloVantrix::FixedMBCSString::toUni";

// The process's ANSI code page, which the C run time's multibyte functions use.
const UINT kCodePage = CP_ACP;

void copyBytes(BYTE* destination, const char* source, UINT32 count) {
    for (UINT32 i = 0; i < count; ++i)
        destination[i] = static_cast<BYTE>(source[i]);
}

// Builds a string from byteCount bytes of text and a terminator.
InterfacePtr<IRefCounted2> newString(StackTraceManager& frame, const char* source, UINT32 byteCount) {
    // The buffer is byteCount plus one bytes so the terminator written below fits, and the
    // adopting constructor reads that size as byteSize; the bytes "bc" give a three-byte buffer
    // and byteSize 3.
    InterfacePtr<IMemoryBuffer> bytes(new (frame) MemoryBuffer(frame, byteCount + 1));
    BYTE* data = bytes->getBuffer(frame);
    copyBytes(data, source, byteCount);
    data[byteCount] = 0;
    return InterfacePtr<IRefCounted2>(new (frame) FixedMBCSString(frame, bytes));
}

} // namespace

FixedMBCSString::FixedMBCSString(StackTraceManager& caller, LPCSTR source) : characterCount(0), byteSize(0) {
    StackTraceManager frame(caller, kConstructorFrame, __LINE__);
    // Refused like a null wide text: there is nothing to copy.
    if (source == nullptr)
        throw LogicalException(frame.getTrace(), TEXT("The fixedString parameter must not be NULL."), false);
    // Measures the whole text in bytes, with the largest UINT32 as the character limit; the
    // terminator is then copied with it, so "ab" gives textBytes 2 and a three-byte buffer.
    const UINT32 textBytes = multibyteCharactersLength(kCodePage, source, 0xFFFFFFFF);
    buffer = InterfacePtr<IMemoryBuffer>(new (frame) MemoryBuffer(frame, textBytes + 1));
    copyBytes(buffer->getBuffer(frame), source, textBytes + 1);
    byteSize = textBytes + 1;
    characterCount = countMultibyteCharacters(kCodePage, source);
}

FixedMBCSString::FixedMBCSString(StackTraceManager& caller, const InterfacePtr<IMemoryBuffer>& adopted)
    : characterCount(0), byteSize(0), buffer(adopted) {
    StackTraceManager frame(caller, kConstructorFrame, __LINE__);
    // Refused like a null buffer of the wide string, rather than read through.
    if (buffer.get() == nullptr)
        throw LogicalException(frame.getTrace(), TEXT("The buffer parameter must not be NULL."), false);
    // byteSize is taken from the buffer, so duplicate and append, which treat byteSize minus one
    // as the text's bytes, depend on the buffer holding exactly the text and its terminator.
    byteSize = buffer->getSize(frame);
    characterCount = countMultibyteCharacters(kCodePage, text(frame));
}

FixedMBCSString::~FixedMBCSString() {}

INT32 FixedMBCSString::queryInterface(const _InterfaceId& interfaceId, void** object) {
    if (interfaceId == IID_IRefCounted2)
        return answer(static_cast<IRefCounted2*>(this), object);
    if (interfaceId == IID_IFixedMBCSString)
        return answer(static_cast<IFixedMBCSString*>(this), object);
    refuse(interfaceId, object);
}

LPCSTR FixedMBCSString::text(StackTraceManager& caller) const {
    return reinterpret_cast<LPCSTR>(buffer->getBuffer(caller));
}

UINT32 FixedMBCSString::length(StackTraceManager&) { return characterCount; }

LPCSTR FixedMBCSString::toString(StackTraceManager& caller) {
    StackTraceManager frame(caller, kToStringFrame, __LINE__);
    return text(frame);
}

INT32 FixedMBCSString::compare(StackTraceManager& caller, LPCSTR other) {
    StackTraceManager frame(caller, kCompareFrame, __LINE__);
    if (other == nullptr)
        return 1;
    return compareMultibyte(kCodePage, text(frame), other);
}

INT32 FixedMBCSString::compare(StackTraceManager& caller, InterfacePtr<IFixedMBCSString> other) {
    StackTraceManager frame(caller, kCompareFrame, __LINE__);
    if (other.get() == nullptr)
        return 1;
    // Compares against the other string's text; a null pointer sorts this string after it, as a
    // null text does.
    return compare(frame, other->toString(frame));
}

InterfacePtr<IRefCounted2> FixedMBCSString::substring(StackTraceManager& caller, UINT32 start, UINT32 count) {
    StackTraceManager frame(caller, kSubstringFrame, __LINE__);
    // Widening to UINT64 keeps a start plus count that wraps in 32 bits from slipping under
    // characterCount.
    if (static_cast<UINT64>(start) + count > characterCount)
        throw OutOfBoundsException(frame.getTrace(), TEXT("FixedString::substring - requested substring is not legal"),
                                   false, start + count, characterCount);
    const LPCSTR own = text(frame);
    // Character positions become bytes: first is the byte offset of character start, bytes the
    // length of the next count characters. For "a", a double-byte character and "c", start 1 and
    // count 1 give first 1 and bytes 2.
    const UINT32 first = multibyteCharactersLength(kCodePage, own, start);
    const UINT32 bytes = multibyteCharactersLength(kCodePage, own + first, count);
    return newString(frame, own + first, bytes);
}

InterfacePtr<IRefCounted2> FixedMBCSString::duplicate(StackTraceManager& caller) {
    StackTraceManager frame(caller, kDuplicateFrame, __LINE__);
    // byteSize minus one leaves out the terminator, which newString writes itself.
    return newString(frame, text(frame), byteSize - 1);
}

InterfacePtr<IRefCounted2> FixedMBCSString::append(StackTraceManager& caller, LPCSTR other) {
    StackTraceManager frame(caller, kAppendFrame, __LINE__);
    const UINT32 ownBytes = byteSize - 1;
    // A null text adds zero bytes, so the result is a copy of this string in a new object.
    const UINT32 otherBytes = other == nullptr ? 0 : multibyteCharactersLength(kCodePage, other, 0xFFFFFFFF);
    InterfacePtr<IMemoryBuffer> bytes(new (frame) MemoryBuffer(frame, ownBytes + otherBytes + 1));
    BYTE* data = bytes->getBuffer(frame);
    copyBytes(data, text(frame), ownBytes);
    if (otherBytes != 0)
        copyBytes(data + ownBytes, other, otherBytes);
    data[ownBytes + otherBytes] = 0;
    // The adopting constructor counts the joined text's characters, which the byte counts alone
    // cannot give.
    return InterfacePtr<IRefCounted2>(new (frame) FixedMBCSString(frame, bytes));
}

InterfacePtr<IRefCounted2> FixedMBCSString::append(StackTraceManager& caller, InterfacePtr<IFixedMBCSString> other) {
    StackTraceManager frame(caller, kAppendFrame, __LINE__);
    if (other.get() == nullptr)
        return duplicate(frame);
    return append(frame, other->toString(frame));
}

InterfacePtr<IRefCounted2> FixedMBCSString::toUni(StackTraceManager& caller) {
    StackTraceManager frame(caller, kToUniFrame, __LINE__);
    const UINT32 limit = characterCount + 1;
    // Room for characterCount characters and a terminator, in bytes; "abc" gives limit 4, an
    // eight-byte buffer and an expected produced count of 3.
    InterfacePtr<IMemoryBuffer> wide(new (frame) MemoryBuffer(frame, limit * static_cast<UINT32>(sizeof(WCHAR))));
    const UINT32 produced = narrowToWide(reinterpret_cast<LPWSTR>(wide->getBuffer(frame)), text(frame), limit);
    // Each byte makes one character, so a double-byte character makes the
    // count come out higher than the character count.
    if (produced != characterCount)
        throw LogicalException(frame.getTrace(), TEXT("MBCS to Unicode conversion failed"), false);
    return InterfacePtr<IRefCounted2>(new (frame) FixedString(frame, wide));
}

} // namespace KeloVantrix
} // namespace com
