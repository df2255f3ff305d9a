// The narrow opens' arguments: port names and settings in the ANSI code page.
#pragma once

#include <windows.h>

// A wide copy of a narrow argument in the ANSI code page, with room to spare
// (a text the code page cannot convert gives an empty one); null when out of
// memory. Freed with std::free.
LPWSTR wideCopyOfAnsi(const char* text);
