// The ANSI code page of the simulated machine is Windows-1252, the code page
// of Western-European Windows installations. UTF-8 is supported as well.
#include "ansi_code_page.h"
#include "kernel_object.h"

namespace {

// Windows-1252 bytes 0x80..0x9F; the five unassigned ones map to the C1
// control of the same value, as the system's table does.
constexpr char16_t kHighControls1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes outside 0x80..0x9F are Latin-1 and map to the code unit of the same value. For example,
// 0x80 gives 0x20AC from the table's first slot and 0xE9 gives 0x00E9.
char16_t byteTo1252(unsigned char byte) {
    return (byte >= 0x80 && byte <= 0x9F) ? kHighControls1252[byte - 0x80] : static_cast<char16_t>(byte);
}

// Inverse of byteTo1252: code units below 0x80 or in 0xA0..0xFF are their own byte, and any other
// unit is searched in the table, so 0x20AC gives 0x80 and 0x0081 gives 0x81. Returns false for a
// character the code page lacks and leaves byte unchanged.
bool wideTo1252(char16_t c, unsigned char& byte) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        byte = static_cast<unsigned char>(c);
        return true;
    }
    for (int i = 0; i < 32; ++i) {
        if (kHighControls1252[i] == c) {
            byte = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    }
    return false;
}

// CP_ACP becomes the current simulated code page; every other value, CP_UTF8 included, passes
// through unchanged.
UINT resolve(UINT codePage) { return codePage == CP_ACP ? winsim::ansiCodePage() : codePage; }

// Decodes one UTF-8 sequence; false for a malformed one.
bool decodeUtf8(const unsigned char* bytes, int count, int& used, uint32_t& code) {
    unsigned char lead = bytes[0];
    // The lead byte fixes how many continuation bytes follow: 0xxxxxxx none, 110xxxxx one,
    // 1110xxxx two, 11110xxx three. A stray continuation byte, or a byte of 0xF8 and above, gives
    // -1.
    int extra = lead < 0x80             ? 0
                : (lead & 0xE0) == 0xC0 ? 1
                : (lead & 0xF0) == 0xE0 ? 2
                : (lead & 0xF8) == 0xF0 ? 3
                                        : -1;
    // A bad lead byte, or a sequence cut off by the end of the input, consumes only the lead byte,
    // so the caller resumes at the next byte.
    if (extra < 0 || 1 + extra > count) {
        used = 1;
        return false;
    }
    // Keeps only the lead byte's payload bits. For E2 82 AC the lead gives 0x2, then 0x82, then
    // 0x20AC after the two continuation bytes.
    code = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        if ((bytes[k] & 0xC0) != 0x80) {
            // Stops before the byte that is not a continuation, so that byte is decoded afresh as
            // a new lead.
            used = k;
            return false;
        }
        code = (code << 6) | (bytes[k] & 0x3F);
    }
    used = 1 + extra;
    static const uint32_t minimum[4] = {0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms (C0 80 builds 0 but needs at least 0x80), values past 0x10FFFF and
    // encoded surrogates.
    return code >= minimum[extra] && code <= 0x10FFFF && !(code >= 0xD800 && code < 0xE000);
}

} // namespace

extern "C" UINT WINAPI GetACP(void) { return winsim::ansiCodePage(); }

extern "C" BOOL WINAPI IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar) {
    // Code page 932 has lead-byte ranges, while 1252 and UTF-8 have none. Any other code page is
    // an invalid parameter and also answers FALSE.
    switch (resolve(CodePage)) {
    case 932:
        return (TestChar >= 0x81 && TestChar <= 0x9F) || (TestChar >= 0xE0 && TestChar <= 0xFC);
    case 1252:
    case CP_UTF8:
        return FALSE;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
}

extern "C" BOOL WINAPI IsDBCSLeadByte(BYTE TestChar) { return IsDBCSLeadByteEx(CP_ACP, TestChar); }

extern "C" int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                                          LPWSTR lpWideCharStr, int cchWideChar) {
    const UINT codePage = resolve(CodePage);
    // A length of -1 means a NUL-terminated string, and a zero output size means count only.
    if (lpMultiByteStr == nullptr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && lpWideCharStr == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Only Windows-1252 and UTF-8 are converted, checked after CP_ACP has been resolved.
    if (codePage != 1252 && codePage != CP_UTF8) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // UTF-8 accepts only MB_ERR_INVALID_CHARS; 1252 also accepts MB_PRECOMPOSED, which changes
    // nothing in its conversion.
    if ((codePage == CP_UTF8 && (dwFlags & ~MB_ERR_INVALID_CHARS) != 0) ||
        (dwFlags & ~(MB_PRECOMPOSED | MB_ERR_INVALID_CHARS)) != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
    // With -1 the terminating NUL is converted too and counted in the result.
    const int count = cbMultiByte == -1 ? lstrlenA(lpMultiByteStr) + 1 : cbMultiByte;
    int produced = 0;
    // With no output buffer each character is only counted, which gives the required size. With a
    // buffer, a character that would overrun it makes emit fail.
    auto emit = [&](char16_t c) -> bool {
        if (cchWideChar > 0) {
            if (produced >= cchWideChar)
                return false;
            lpWideCharStr[produced] = c;
        }
        ++produced;
        return true;
    };
    for (int i = 0; i < count;) {
        bool fits = true;
        if (codePage == 1252) {
            fits = emit(byteTo1252(bytes[i]));
            ++i;
        } else {
            int used = 1;
            uint32_t code = 0;
            if (!decodeUtf8(bytes + i, count - i, used, code)) {
                if (dwFlags & MB_ERR_INVALID_CHARS) {
                    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                    return 0;
                }
                // Without MB_ERR_INVALID_CHARS, each malformed stretch that decodeUtf8 rejects
                // becomes one U+FFFD.
                fits = emit(0xFFFD);
            } else if (code >= 0x10000) {
                // A character above U+FFFF becomes a surrogate pair: U+1F600 leaves 0xF600 after
                // subtracting 0x10000, giving 0xD83D and 0xDE00. If only the first unit fits, the
                // conversion fails.
                fits = emit(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10))) &&
                       emit(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
            } else {
                fits = emit(static_cast<char16_t>(code));
            }
            i += used;
        }
        if (!fits) {
            // The characters already written stay in the buffer, but the result is 0.
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
    }
    return produced;
}

extern "C" int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                                          LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                                          LPBOOL lpUsedDefaultChar) {
    const UINT codePage = resolve(CodePage);
    if (lpWideCharStr == nullptr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && lpMultiByteStr == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (codePage != 1252 && codePage != CP_UTF8) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Default characters apply only to 1252; passing either pointer with UTF-8 is an invalid
    // parameter.
    if (codePage == CP_UTF8 && (lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    (void)dwFlags;
    const int count = cchWideChar == -1 ? lstrlenW(lpWideCharStr) + 1 : cchWideChar;
    // A character that 1252 lacks becomes the first byte of lpDefaultChar, or '?' when no default
    // is given.
    const char fallback = lpDefaultChar ? lpDefaultChar[0] : '?';
    if (lpUsedDefaultChar)
        *lpUsedDefaultChar = FALSE;
    int produced = 0;
    auto emit = [&](unsigned char byte) -> bool {
        if (cbMultiByte > 0) {
            if (produced >= cbMultiByte)
                return false;
            lpMultiByteStr[produced] = static_cast<char>(byte);
        }
        ++produced;
        return true;
    };
    for (int i = 0; i < count; ++i) {
        char16_t c = lpWideCharStr[i];
        bool fits = true;
        if (codePage == 1252) {
            unsigned char byte = 0;
            if (!wideTo1252(c, byte)) {
                byte = static_cast<unsigned char>(fallback);
                if (lpUsedDefaultChar)
                    *lpUsedDefaultChar = TRUE;
            }
            fits = emit(byte);
        } else {
            uint32_t code = c;
            // A high surrogate followed by a low one combines into one code point and consumes
            // both units: 0xD83D 0xDE00 gives 0x1F600.
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && lpWideCharStr[i + 1] >= 0xDC00 &&
                lpWideCharStr[i + 1] < 0xE000) {
                code = 0x10000 + ((c - 0xD800) << 10) + (lpWideCharStr[i + 1] - 0xDC00);
                ++i;
            } else if (c >= 0xD800 && c < 0xE000) {
                // A lone surrogate of either half is written as U+FFFD, that is, EF BF BD.
                code = 0xFFFD;
            }
            // Uses the UTF-8 lengths: one byte below 0x80, two below 0x800, three below 0x10000
            // and four above. For example, 0x20AC gives E2 82 AC.
            if (code < 0x80) {
                fits = emit(static_cast<unsigned char>(code));
            } else if (code < 0x800) {
                fits = emit(static_cast<unsigned char>(0xC0 | (code >> 6))) &&
                       emit(static_cast<unsigned char>(0x80 | (code & 0x3F)));
            } else if (code < 0x10000) {
                fits = emit(static_cast<unsigned char>(0xE0 | (code >> 12))) &&
                       emit(static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F))) &&
                       emit(static_cast<unsigned char>(0x80 | (code & 0x3F)));
            } else {
                fits = emit(static_cast<unsigned char>(0xF0 | (code >> 18))) &&
                       emit(static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F))) &&
                       emit(static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F))) &&
                       emit(static_cast<unsigned char>(0x80 | (code & 0x3F)));
            }
        }
        if (!fits) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
    }
    return produced;
}
