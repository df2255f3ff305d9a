/*
 * Implements the wide string over a MemoryBuffer holding the text and a terminator; only the
 * buffer is stored, so length, substring and append walk the text to its terminator on each call.
 * Derived strings come either from the copying constructor or from the constructor that hands back
 * writable room, which the caller fills and terminates before returning the result. Every buffer
 * size passes through bufferBytesFor, which refuses lengths whose byte size would not fit 32 bits.
 * Conversion to multibyte measures first, then converts into a buffer of exactly that size plus
 * the terminator.
 */
#include "FixedString.h"

#include "AllocationException.h"
#include "CLocaleConversion.h"
#include "FixedMBCSString.h"
#include "LogicalException.h"
#include "MemoryBuffer.h"
#include "OutOfBoundsException.h"
#include "StackTraceManager.h"
#include "WideText.h"

namespace com {
namespace KeloVantrix {

namespace {

// Frame names the methods' StackTraceManager frames record; overloads of a method share one.
const char kConstructorFrame[] = "com::KeloVantrix::FixedString::FixedString";
const char kLengthFrame[] = "com::KeloVantrix::FixedString::length";
const char kToStringFrame[] = "com::KeloVantrix::FixedString::toString";
const char kCompareFrame[] = "com::KeloVantrix::FixedString::compare";
const char kBeginsWithFrame[] = "com::KeloVantrix::FixedString::beginsWith";
const char kSubstringFrame[] = "com::KeloVantrix::FixedString::substring";
const char kSubstringRemoveLastFrame[] = "com::KeloVantrix::FixedString::substringRemoveLast";
const char kDuplicateFrame[] = "com::KeloVantrix::FixedString::duplicate";
const char kAppendFrame[] = "com::KeloVantrix::FixedString::append";
const char kToMBCSFrame[] = "com::KeloVantrix::FixedString::toMBCS";

// One message shared by the three substring methods' OutOfBoundsException.
const WCHAR kSubstringNotLegal[] = TEXT("FixedString::substring - requested substring is not legal");

// The longest text whose buffer size, terminator included, fits 32 bits.
const UINT64 kLongestText = 0x7FFFFFFE;

// The check comes before the multiplication: length 0x7FFFFFFE gives (0x7FFFFFFE + 1) * 2 =
// 0xFFFFFFFE bytes, while one character more would need 0x100000000, which wraps to zero in a
// UINT32.
UINT32 bufferBytesFor(StackTraceManager& frame, UINT64 length) {
    if (length > kLongestText)
        throw AllocationException(frame.getTrace(), TEXT("MemoryBuffer constructor could not allocate buffer"), false,
                                  0xFFFFFFFF);
    return static_cast<UINT32>((length + 1) * sizeof(WCHAR));
}

InterfacePtr<IMemoryBuffer> newBuffer(StackTraceManager& frame, UINT64 length) {
    const UINT32 bytes = bufferBytesFor(frame, length);
    return InterfacePtr<IMemoryBuffer>(new (frame) MemoryBuffer(frame, bytes));
}

} // namespace

FixedString::FixedString(StackTraceManager& caller, LPCWSTR source) {
    StackTraceManager frame(caller, kConstructorFrame, __LINE__);
    if (source == nullptr)
        throw LogicalException(frame.getTrace(), TEXT("The fixedString parameter must not be NULL."), false);
    const UINT32 length = wideTextLength(source);
    buffer = newBuffer(frame, length);
    // Copies length plus one characters so the terminator comes along.
    wideTextCopy(reinterpret_cast<LPWSTR>(buffer->getBuffer(frame)), source, length + 1);
}

FixedString::FixedString(StackTraceManager& caller, UINT32 length, LPWSTR* writableText) {
    StackTraceManager frame(caller, kConstructorFrame, __LINE__);
    // The buffer's contents are left as MemoryBuffer provides them; the pointer handed out is the
    // caller's only way to fill them.
    buffer = newBuffer(frame, length);
    *writableText = reinterpret_cast<LPWSTR>(buffer->getBuffer(frame));
}

FixedString::FixedString(StackTraceManager& caller, const InterfacePtr<IMemoryBuffer>& adopted) : buffer(adopted) {
    StackTraceManager frame(caller, kConstructorFrame, __LINE__);
    if (buffer.get() == nullptr)
        throw LogicalException(frame.getTrace(), TEXT("The buffer parameter must not be NULL."), false);
}

FixedString::~FixedString() {}

INT32 FixedString::queryInterface(const _InterfaceId& interfaceId, void** object) {
    if (interfaceId == IID_IRefCounted2)
        return answer(static_cast<IRefCounted2*>(this), object);
    if (interfaceId == IID_IFixedString)
        return answer(static_cast<IFixedString*>(this), object);
    refuse(interfaceId, object);
}

LPCWSTR FixedString::text(StackTraceManager& caller) const {
    return reinterpret_cast<LPCWSTR>(buffer->getBuffer(caller));
}

UINT32 FixedString::length(StackTraceManager& caller) {
    StackTraceManager frame(caller, kLengthFrame, __LINE__);
    return wideTextLength(text(frame));
}

LPCWSTR FixedString::toString(StackTraceManager& caller) {
    StackTraceManager frame(caller, kToStringFrame, __LINE__);
    return text(frame);
}

INT32 FixedString::compare(StackTraceManager& caller, LPCWSTR other) {
    StackTraceManager frame(caller, kCompareFrame, __LINE__);
    if (other == nullptr)
        return 1;
    return wideTextCompare(text(frame), other);
}

INT32 FixedString::compare(StackTraceManager& caller, InterfacePtr<IFixedString> other) {
    StackTraceManager frame(caller, kCompareFrame, __LINE__);
    if (other.get() == nullptr)
        return 1;
    return compare(frame, other->toString(frame));
}

bool FixedString::beginsWith(StackTraceManager& caller, LPCWSTR prefix) {
    StackTraceManager frame(caller, kBeginsWithFrame, __LINE__);
    if (prefix == nullptr)
        return false;
    const LPCWSTR own = text(frame);
    const UINT32 prefixLength = wideTextLength(prefix);
    // Checking lengths first keeps the loop from reading past this text's terminator; an empty
    // prefix skips the loop and returns true.
    if (wideTextLength(own) < prefixLength)
        return false;
    for (UINT32 i = 0; i < prefixLength; ++i) {
        if (own[i] != prefix[i])
            return false;
    }
    return true;
}

bool FixedString::beginsWith(StackTraceManager& caller, InterfacePtr<IFixedString> prefix) {
    StackTraceManager frame(caller, kBeginsWithFrame, __LINE__);
    if (prefix.get() == nullptr)
        return false;
    return beginsWith(frame, prefix->toString(frame));
}

InterfacePtr<IRefCounted2> FixedString::substring(StackTraceManager& caller, UINT32 start, UINT32 count) {
    StackTraceManager frame(caller, kSubstringFrame, __LINE__);
    const LPCWSTR own = text(frame);
    const UINT32 length = wideTextLength(own);
    // The sum is taken in 64 bits: a range that wraps around is still too long.
    if (static_cast<UINT64>(start) + count > length)
        throw OutOfBoundsException(frame.getTrace(), kSubstringNotLegal, false, start + count, length);
    LPWSTR writable = nullptr;
    // Room for count characters; the copy fills them and the terminator goes after, so "hello"
    // with start 1 and count 3 yields "ell" in an eight-byte buffer.
    InterfacePtr<IRefCounted2> result(new (frame) FixedString(frame, count, &writable));
    wideTextCopy(writable, own + start, count);
    writable[count] = 0;
    return result;
}

InterfacePtr<IRefCounted2> FixedString::substring(StackTraceManager& caller, UINT32 start) {
    StackTraceManager frame(caller, kSubstringFrame, __LINE__);
    const UINT32 length = wideTextLength(text(frame));
    // start equal to the length is allowed and gives an empty string.
    if (start > length)
        throw OutOfBoundsException(frame.getTrace(), kSubstringNotLegal, false, start, length);
    return substring(frame, start, length - start);
}

InterfacePtr<IRefCounted2> FixedString::substringRemoveLast(StackTraceManager& caller, UINT32 count) {
    StackTraceManager frame(caller, kSubstringRemoveLastFrame, __LINE__);
    const UINT32 length = wideTextLength(text(frame));
    if (length < count)
        throw OutOfBoundsException(frame.getTrace(), kSubstringNotLegal, false, count, length);
    // Keeps the first length minus count characters: "hello" with count 2 gives "hel", and a count
    // equal to the length gives an empty string.
    return substring(frame, 0, length - count);
}

InterfacePtr<IRefCounted2> FixedString::duplicate(StackTraceManager& caller) {
    StackTraceManager frame(caller, kDuplicateFrame, __LINE__);
    // A full copy through the copying constructor, always a different object.
    return InterfacePtr<IRefCounted2>(new (frame) FixedString(frame, text(frame)));
}

InterfacePtr<IRefCounted2> FixedString::append(StackTraceManager& caller, LPCWSTR suffix) {
    StackTraceManager frame(caller, kAppendFrame, __LINE__);
    const LPCWSTR own = text(frame);
    const UINT32 ownLength = wideTextLength(own);
    const UINT32 suffixLength = suffix == nullptr ? 0 : wideTextLength(suffix);
    const UINT64 total = static_cast<UINT64>(ownLength) + suffixLength;
    // The check runs before the cast below, so a total too large for 32 bits throws instead of
    // being cut short; "ab" and "cd" give total 4 and a ten-byte buffer.
    bufferBytesFor(frame, total);
    LPWSTR writable = nullptr;
    InterfacePtr<IRefCounted2> result(new (frame) FixedString(frame, static_cast<UINT32>(total), &writable));
    wideTextCopy(writable, own, ownLength);
    if (suffixLength != 0)
        wideTextCopy(writable + ownLength, suffix, suffixLength);
    // Indexing by total puts the terminator right after the suffix, or after this text when the
    // suffix is null or empty.
    writable[total] = 0;
    return result;
}

InterfacePtr<IRefCounted2> FixedString::append(StackTraceManager& caller, InterfacePtr<IFixedString> suffix) {
    StackTraceManager frame(caller, kAppendFrame, __LINE__);
    // A null string is passed on as a null text, which append treats as empty.
    return append(frame, suffix.get() == nullptr ? static_cast<LPCWSTR>(nullptr) : suffix->toString(frame));
}

InterfacePtr<IRefCounted2> FixedString::toMBCS(StackTraceManager& caller) {
    StackTraceManager frame(caller, kToMBCSFrame, __LINE__);
    const LPCWSTR own = text(frame);
    // This first pass only measures, so the buffer can be sized exactly; "hi" measures 2 and gets
    // a three-byte buffer.
    const UINT32 measured = wideToNarrow(nullptr, own, 0);
    if (measured == conversionFailed)
        throw LogicalException(frame.getTrace(), TEXT("Unicode to MBCS conversion failed"), false);
    InterfacePtr<IMemoryBuffer> bytes(new (frame) MemoryBuffer(frame, measured + 1));
    const UINT32 written = wideToNarrow(reinterpret_cast<char*>(bytes->getBuffer(frame)), own, measured + 1);
    // The second pass must write the measured count; the limit of measured plus one leaves room
    // for the terminator.
    if (written != measured)
        throw LogicalException(frame.getTrace(), TEXT("Unicode to MBCS conversion failed"), false);
    // The buffer's size is the text bytes plus one, which FixedMBCSString reads as its byteSize.
    return InterfacePtr<IRefCounted2>(new (frame) FixedMBCSString(frame, bytes));
}

} // namespace KeloVantrix
} // namespace com
