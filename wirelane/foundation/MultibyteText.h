// Multibyte text in a code page: a lead byte and the byte after it form one
// character. Lead bytes are told by the system; the strings pass CP_ACP, the
// process's ANSI code page.
#pragma once

#include <windows.h>

namespace com {
namespace KeloVantrix {

// Characters before the terminator. A lead byte right before the terminator
// counts as a character of its own; the terminator is never passed.
UINT32 countMultibyteCharacters(UINT codePage, const char* text);

// Bytes taken by the first count characters (fewer when the text ends first).
UINT32 multibyteCharactersLength(UINT codePage, const char* text, UINT32 count);

// -1, 0 or 1 by character value, a double-byte character being worth its
// lead byte times 256 plus its trail byte.
INT32 compareMultibyte(UINT codePage, const char* left, const char* right);

} // namespace KeloVantrix
} // namespace com
