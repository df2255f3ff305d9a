/*
 * Supplies the kernel32 string calls with plain loops. Lengths count units up to the terminating
 * zero, and both lstrcmpW and CompareStringOrdinal compare UTF-16 code units one at a time,
 * folding case through toUpperChar only when asked.
 */
#include "../text/case_mapping.h"

#include <windows.h>

namespace {

template <typename Char> int terminatedLength(const Char* text) {
    // A null string counts as empty, so lstrlenW(nullptr) is 0.
    if (text == nullptr)
        return 0;
    int length = 0;
    while (text[length] != 0)
        ++length;
    return length;
}

} // namespace

extern "C" int WINAPI lstrlenW(LPCWSTR lpString) { return terminatedLength(lpString); }

extern "C" int WINAPI lstrlenA(LPCSTR lpString) { return terminatedLength(lpString); }

extern "C" int WINAPI lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2) {
    int result = CompareStringOrdinal(lpString1 ? lpString1 : u"", -1, lpString2 ? lpString2 : u"", -1, FALSE);
    // CompareStringOrdinal returns CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN (1, 2, 3), so
    // subtracting CSTR_EQUAL gives -1, 0 or 1.
    return result - CSTR_EQUAL;
}

extern "C" LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength) {
    if (lpString1 == nullptr || lpString2 == nullptr || iMaxLength <= 0)
        return lpString1;
    int i = 0;
    for (; i < iMaxLength - 1 && lpString2[i] != 0; ++i)
        lpString1[i] = lpString2[i];
    // The zero always lands inside the buffer: with iMaxLength 4 and the source "hello", three
    // units are copied and the fourth slot gets the terminator.
    lpString1[i] = 0;
    return lpString1;
}

extern "C" int WINAPI CompareStringOrdinal(LPCWSTR lpString1, int cchCount1, LPCWSTR lpString2, int cchCount2,
                                           BOOL bIgnoreCase) {
    if (lpString1 == nullptr || lpString2 == nullptr || cchCount1 < -1 || cchCount2 < -1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int length1 = cchCount1 == -1 ? lstrlenW(lpString1) : cchCount1;
    const int length2 = cchCount2 == -1 ? lstrlenW(lpString2) : cchCount2;
    for (int i = 0; i < length1 && i < length2; ++i) {
        char16_t a = lpString1[i];
        char16_t b = lpString2[i];
        if (bIgnoreCase) {
            a = winsim::toUpperChar(a);
            b = winsim::toUpperChar(b);
        }
        if (a != b)
            return a < b ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
    }
    // When the common prefix is equal, the shorter string sorts first: "ab" against "abc" gives
    // CSTR_LESS_THAN.
    if (length1 == length2)
        return CSTR_EQUAL;
    return length1 < length2 ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
}
