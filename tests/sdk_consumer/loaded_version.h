#pragma once

#include <cstddef>

// The loaded library's version as "MAJOR.MINOR.PATCH" in text; false when
// the library or its version cannot be found.
bool wirelaneLoadedVersion(char* text, size_t size);
