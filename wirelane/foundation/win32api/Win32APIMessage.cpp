/*
 * Builds the texts a Win32APIException carries: the system's error text, a copy of a given text,
 * and a one-line message made from the API name, the result and the last error. The message is
 * written twice by writeMessage, first with a null buffer to count characters and then into an
 * array of exactly that count plus a terminator, so both passes must produce the same text.
 * Allocation failures give null rather than an exception.
 */
#include "Win32APIMessage.h"

#include <new>

#include "../WideText.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

namespace {

const WCHAR kNull[] = TEXT("(null)");
// This language id is passed to FormatMessageW, so the error text is asked for in this one
// language only.
const DWORD kEnglishUnitedStates = 0x0409;

enum class ValueForm { Unsigned, Signed, Hex };

struct ResultFormat {
    LPCWSTR typeName;
    ValueForm form;
};

// Indexed by Win32APIResultType.
const ResultFormat kFormats[] = {
    {TEXT("UINT32"), ValueForm::Unsigned}, {TEXT("bool"), ValueForm::Unsigned},
    {TEXT("INT32"), ValueForm::Signed},    {TEXT("HRESULT"), ValueForm::Unsigned},
    {TEXT("HANDLE"), ValueForm::Hex},      {TEXT("uintptr_t"), ValueForm::Unsigned},
    {TEXT("ATOM"), ValueForm::Unsigned},   {TEXT("HWND"), ValueForm::Hex},
    {TEXT("LONG_PTR"), ValueForm::Signed}, {TEXT("PVOID"), ValueForm::Hex},
};
// composeMessage refuses any result type at or above this count before kFormats is indexed.
const UINT32 kFormatCount = sizeof kFormats / sizeof kFormats[0];

// Writes into a buffer that may be null, so one pass measures and the next
// one fills.
class TextWriter {
  public:
    explicit TextWriter(LPWSTR target) : buffer(target), length(0) {}

    void text(LPCWSTR value) {
        if (value == nullptr)
            value = kNull;
        for (; *value != 0; ++value)
            put(*value);
    }

    void number(UINT32 value, UINT32 base) {
        // Twelve places hold any 32-bit value, which needs at most ten decimal or eight hex
        // digits.
        WCHAR digits[12];
        UINT32 count = 0;
        // Digits come out least significant first and are put back in reverse. The do-while still
        // writes "0" for zero. Example: 255 in base 16 yields f then f, printed as "ff".
        do {
            const UINT32 digit = value % base;
            digits[count++] = static_cast<WCHAR>(digit < 10 ? '0' + digit : 'a' + (digit - 10));
            value /= base;
        } while (value != 0);
        while (count > 0)
            put(digits[--count]);
    }

    void value(UINT32 value, ValueForm form) {
        switch (form) {
        case ValueForm::Unsigned:
            number(value, 10);
            break;
        case ValueForm::Signed: {
            const INT32 signedValue = static_cast<INT32>(value);
            if (signedValue < 0) {
                put('-');
                // 0u - value gives the magnitude in unsigned arithmetic, which also covers INT32's
                // minimum: 0x80000000 prints as -2147483648.
                number(0u - value, 10);
            } else {
                number(value, 10);
            }
            break;
        }
        case ValueForm::Hex:
            text(TEXT("0x"));
            number(value, 16);
            break;
        }
    }

    UINT32 written() const { return length; }

  private:
    void put(WCHAR c) {
        if (buffer != nullptr)
            buffer[length] = c;
        // The length grows even when nothing is stored, so written() after either pass is the
        // message length without the terminator.
        ++length;
    }

    LPWSTR buffer;
    UINT32 length;
};

void writeMessage(TextWriter& out, LPCWSTR apiName, const Win32APIResult& result, UINT32 lastError,
                  LPCWSTR lastErrorText) {
    // resultType must already be below kFormatCount; composeMessage checks this first. Example: an
    // INT32 result of 0xFFFFFFFF with last error 5 prints "Result Value: -1, Last Error: 0x5 - "
    // followed by the error text.
    const ResultFormat& format = kFormats[result.resultType];
    out.text(TEXT("Win32APIException: API: "));
    out.text(apiName);
    out.text(TEXT(", Result Type: "));
    out.text(format.typeName);
    out.text(TEXT(", Result Value: "));
    out.value(result.resultValue, format.form);
    out.text(TEXT(", Last Error: 0x"));
    out.number(lastError, 16);
    out.text(TEXT(" - "));
    out.text(lastErrorText);
}

} // namespace

LPWSTR systemErrorText(UINT32 lastError) {
    LPWSTR systemText = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, lastError, kEnglishUnitedStates, reinterpret_cast<LPWSTR>(&systemText), 0, nullptr);
    // A zero length means no text was found. The buffer is still freed if FormatMessageW allocated
    // one.
    if (length == 0 || systemText == nullptr) {
        if (systemText != nullptr)
            LocalFree(systemText);
        return nullptr;
    }
    // The system ends its texts with a line break; a text too short to hold
    // one is kept whole.
    const UINT32 kept = length < 2 ? length : length - 2;
    // The copy is taken before LocalFree, and systemText is freed whether or not this allocation
    // succeeds.
    LPWSTR copy = new (std::nothrow) WCHAR[static_cast<size_t>(kept) + 1];
    if (copy != nullptr) {
        wideTextCopy(copy, systemText, kept);
        copy[kept] = 0;
    }
    LocalFree(systemText);
    return copy;
}

LPWSTR composeMessage(LPCWSTR apiName, const Win32APIResult& result, UINT32 lastError, LPCWSTR lastErrorText) {
    if (result.resultType >= kFormatCount)
        return nullptr;
    TextWriter measure(nullptr);
    writeMessage(measure, apiName, result, lastError, lastErrorText);
    LPWSTR message = new (std::nothrow) WCHAR[static_cast<size_t>(measure.written()) + 1];
    if (message == nullptr)
        return nullptr;
    TextWriter fill(message);
    writeMessage(fill, apiName, result, lastError, lastErrorText);
    message[fill.written()] = 0;
    return message;
}

LPWSTR copyOfText(LPCWSTR text) {
    if (text == nullptr)
        return nullptr;
    const UINT32 length = wideTextLength(text);
    LPWSTR copy = new (std::nothrow) WCHAR[static_cast<size_t>(length) + 1];
    if (copy != nullptr)
        wideTextCopy(copy, text, length + 1);
    return copy;
}

} // namespace win32api
} // namespace KeloVantrix
} // namespace com
