/*
 * Converts command-line bytes to the UTF-16 the library takes, converts UTF-16 back to UTF-8 for
 * output, and turns system error codes into one-line text. Both conversions first ask the API for
 * the size needed, then convert into a buffer of exactly that size.
 */
#include "text.h"

namespace {

// Windows passes arguments in the ANSI code page; Linux in UTF-8.
UINT argumentCodePage() {
#if defined(_WIN32)
    return CP_ACP;
#else
    return CP_UTF8;
#endif
}

} // namespace

bool argumentToWide(const std::string& argument, WideString& wide) {
    wide.clear();
    // An empty argument is valid and becomes an empty string without calling the API.
    if (argument.empty())
        return true;
    const int length = static_cast<int>(argument.size());
    const int needed =
        MultiByteToWideChar(argumentCodePage(), MB_ERR_INVALID_CHARS, argument.data(), length, nullptr, 0);
    // With MB_ERR_INVALID_CHARS, bytes not valid in the code page make the size query return 0,
    // which rejects the argument.
    if (needed <= 0)
        return false;
    wide.resize(static_cast<size_t>(needed));
    // The explicit length excludes a terminator, so wide holds just the characters.
    return MultiByteToWideChar(argumentCodePage(), MB_ERR_INVALID_CHARS, argument.data(), length, &wide[0], needed) ==
           needed;
}

std::string toUtf8(const WCHAR* text, size_t length) {
    std::string out;
    if (length == 0)
        return out;
    const int count = static_cast<int>(length);
    const int needed = WideCharToMultiByte(CP_UTF8, 0, text, count, nullptr, 0, nullptr, nullptr);
    if (needed > 0) {
        out.resize(static_cast<size_t>(needed));
        if (WideCharToMultiByte(CP_UTF8, 0, text, count, &out[0], needed, nullptr, nullptr) == needed)
            return out;
    }
    // Character by character: ASCII stays, the rest is shown as '?'.
    out.clear();
    // Each UTF-16 unit is taken alone, so a character encoded as a surrogate pair becomes two '?'.
    for (size_t i = 0; i < length; ++i)
        out += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    return out;
}

std::string toUtf8(const WideString& text) { return toUtf8(text.data(), text.size()); }

std::string systemErrorText(DWORD code) {
    WCHAR buffer[1024];
    // length counts the characters written and is 0 when the system has no text, which gives an
    // empty string.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        buffer, sizeof buffer / sizeof buffer[0], nullptr);
    std::string text = toUtf8(buffer, length);
    // Removes the trailing line break and spaces the system text ends with.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}
