// Simple upper/lower case mapping of the characters the product meets:
// ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic.
#pragma once

namespace winsim {
char16_t toUpperChar(char16_t c);
char16_t toLowerChar(char16_t c);
} // namespace winsim
