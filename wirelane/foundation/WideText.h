// Small helpers on null-terminated wide text, by 16-bit code unit, with no
// locale, case folding or normalisation.
#pragma once

#include <windows.h>

namespace com {
namespace KeloVantrix {

// Characters before the terminator.
UINT32 wideTextLength(LPCWSTR text);
// -1, 0 or 1 as left sorts before, equal to or after right (unsigned code units).
INT32 wideTextCompare(LPCWSTR left, LPCWSTR right);
// Copies count characters; writes no terminator.
void wideTextCopy(LPWSTR destination, LPCWSTR source, UINT32 count);

} // namespace KeloVantrix
} // namespace com
