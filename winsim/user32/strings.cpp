/*
 * Implements user32's counted case conversion and wsprintfW. The case functions run each character
 * through the shared case tables, in place. wsprintfW walks the format once and builds each
 * conversion into a field. pad then right- or left-justifies that field into the output, and at
 * most the system's limit is copied to the caller.
 */
#include "../text/case_mapping.h"

#include <windows.h>

#include <cstdarg>
#include <string>

// Maps exactly cchLength characters in place, including any zeros in that range, and returns that
// count; a null buffer returns 0.
extern "C" DWORD WINAPI CharUpperBuffW(LPWSTR lpsz, DWORD cchLength) {
    if (lpsz == nullptr)
        return 0;
    for (DWORD i = 0; i < cchLength; ++i)
        lpsz[i] = winsim::toUpperChar(lpsz[i]);
    return cchLength;
}

// The same walk as CharUpperBuffW, using the lower-case table.
extern "C" DWORD WINAPI CharLowerBuffW(LPWSTR lpsz, DWORD cchLength) {
    if (lpsz == nullptr)
        return 0;
    for (DWORD i = 0; i < cchLength; ++i)
        lpsz[i] = winsim::toLowerChar(lpsz[i]);
    return cchLength;
}

namespace {

constexpr size_t kWsprintfLimit = 1024; // the system call's output limit, terminator included

// Collects digits least significant first, then appends them reversed: 255 in base 16 upper case
// gives "FF". Zero still yields "0" because the do loop runs once.
void appendNumber(std::u16string& out, unsigned long long value, unsigned base, bool upper) {
    char16_t digits[32];
    int count = 0;
    do {
        unsigned digit = static_cast<unsigned>(value % base);
        digits[count++] = static_cast<char16_t>(digit < 10 ? u'0' + digit : (upper ? u'A' : u'a') + digit - 10);
        value /= base;
    } while (value != 0);
    while (count > 0)
        out += digits[--count];
}

// With zero fill a leading minus goes before the zeros: "-42" at width 6 gives "-00042". Left
// justification always pads with spaces after the field, whatever the fill.
void pad(std::u16string& out, const std::u16string& field, int width, bool left, char16_t fill) {
    const int missing = width - static_cast<int>(field.size());
    if (!left && missing > 0) {
        if (fill == u'0' && !field.empty() && field[0] == u'-') {
            out += u'-';
            out.append(static_cast<size_t>(missing), u'0');
            out.append(field, 1);
            return;
        }
        out.append(static_cast<size_t>(missing), fill);
    }
    out += field;
    if (left && missing > 0)
        out.append(static_cast<size_t>(missing), u' ');
}

} // namespace

extern "C" int WINAPIV wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...) {
    va_list args;
    va_start(args, lpFmt);
    std::u16string out;
    for (const char16_t* p = lpFmt; *p != 0; ++p) {
        if (*p != u'%') {
            out += *p;
            continue;
        }
        ++p;
        bool left = false;
        char16_t fill = u' ';
        bool hash = false;
        // Flags come in any order; '-' wins over '0' because pad ignores the fill when left is
        // set.
        for (;; ++p) {
            if (*p == u'-')
                left = true;
            else if (*p == u'0')
                fill = u'0';
            else if (*p == u'#')
                hash = true;
            else
                break;
        }
        int width = 0;
        while (*p >= u'0' && *p <= u'9')
            width = width * 10 + (*p++ - u'0');
        // -1 means no precision; only the string conversions apply it, cutting the text at that
        // many characters.
        int precision = -1;
        if (*p == u'.') {
            ++p;
            precision = 0;
            while (*p >= u'0' && *p <= u'9')
                precision = precision * 10 + (*p++ - u'0');
        }
        // 'h' makes %s read a narrow string; 'l' is accepted and then ignored.
        bool narrow = false;
        bool longForm = false;
        if (*p == u'h') {
            narrow = true;
            ++p;
        } else if (*p == u'l') {
            longForm = true;
            ++p;
        }
        (void)longForm;
        std::u16string field;
        switch (*p) {
        case u's':
        case u'S': {
            const bool narrowString = narrow || (*p == u'S');
            if (narrowString) {
                const char* text = va_arg(args, const char*);
                if (text == nullptr)
                    text = "(null)";
                // Each byte widens to the code unit of the same value.
                for (const char* c = text; *c != 0 && (precision < 0 || field.size() < size_t(precision)); ++c)
                    field += static_cast<char16_t>(static_cast<unsigned char>(*c));
            } else {
                const char16_t* text = va_arg(args, const char16_t*);
                if (text == nullptr)
                    text = u"(null)";
                for (const char16_t* c = text; *c != 0 && (precision < 0 || field.size() < size_t(precision)); ++c)
                    field += *c;
            }
            pad(out, field, width, left, u' ');
            break;
        }
        case u'c':
        case u'C':
            field += static_cast<char16_t>(va_arg(args, int));
            pad(out, field, width, left, u' ');
            break;
        case u'd':
        case u'i': {
            // Widened to long long so that negating the smallest int, -2147483648, does not
            // overflow.
            long long value = va_arg(args, int);
            if (value < 0) {
                field += u'-';
                appendNumber(field, static_cast<unsigned long long>(-value), 10, false);
            } else {
                appendNumber(field, static_cast<unsigned long long>(value), 10, false);
            }
            pad(out, field, width, left, fill);
            break;
        }
        case u'u':
            appendNumber(field, va_arg(args, unsigned int), 10, false);
            pad(out, field, width, left, fill);
            break;
        case u'x':
        case u'X':
            if (hash)
                field += (*p == u'x') ? u"0x" : u"0X";
            appendNumber(field, va_arg(args, unsigned int), 16, *p == u'X');
            pad(out, field, width, left, fill);
            break;
        // The format ended inside a conversion; stepping back lets the loop's increment land on
        // the terminator and stop.
        case 0:
            --p;
            break;
        // An unknown conversion character is copied as it is, so "%%" writes "%".
        default:
            out += *p;
            break;
        }
    }
    va_end(args);
    // Keeps at most 1023 characters; lpOut must hold that many plus the terminator, and the return
    // value counts characters without it.
    if (out.size() > kWsprintfLimit - 1)
        out.resize(kWsprintfLimit - 1);
    out.copy(lpOut, out.size());
    lpOut[out.size()] = 0;
    return static_cast<int>(out.size());
}
