// Narrow <-> wide conversion by the byte rule of the C run time's default
// "C" locale, done by our own code so that every build agrees: the characters
// U+0000..U+00FF become the byte of the same value and back; any other
// character cannot be converted.
#pragma once

#include <windows.h>

namespace com {
namespace KeloVantrix {

const UINT32 conversionFailed = 0xFFFFFFFF;

// Converts text into at most limit bytes, stopping after the terminator.
// Result: the bytes written before the terminator, or conversionFailed when a
// character has no byte. A null destination only measures (limit unused).
UINT32 wideToNarrow(char* destination, LPCWSTR text, UINT32 limit);

// Converts text into at most limit characters, stopping after the
// terminator. Result: the characters written before the terminator. A null
// destination only measures (limit unused).
UINT32 narrowToWide(LPWSTR destination, const char* text, UINT32 limit);

} // namespace KeloVantrix
} // namespace com
