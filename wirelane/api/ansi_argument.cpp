/*
 * Makes a freshly allocated wide copy of an ANSI code-page text.
 */
#include "ansi_argument.h"

#include <cstdlib>

LPWSTR wideCopyOfAnsi(const char* text) {
    const int length = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, -1, nullptr, 0);
    // Zeroed with eight spare characters, so a failed measure still gives an empty, terminated
    // text.
    auto* wide = static_cast<LPWSTR>(std::calloc(static_cast<size_t>(length) + 8, sizeof(WCHAR)));
    if (wide != nullptr && length > 0)
        MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, -1, wide, length);
    return wide;
}
