// Queue names as the spooler and the dialog hand them over.
#pragma once

#include <windows.h>

#include <string>

namespace statuspacer {

using WideText = std::basic_string<WCHAR>;

// Exact comparison, letter case included; a missing text equals nothing.
bool sameText(LPCWSTR left, LPCWSTR right);

// The text, or an empty one for a missing text.
WideText textOf(LPCWSTR text);

} // namespace statuspacer
