// How port names are compared: the leading characters only, and without the
// case of ASCII letters, so that no other script's case folding can make two
// names meet.
#pragma once

#include <windows.h>

// True when the name begins with prefix, ignoring the case of ASCII letters.
bool hasPrefixIgnoringCase(LPCWSTR name, LPCWSTR prefix);
