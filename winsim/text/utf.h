// UTF-16 <-> UTF-8 for handing names to Linux calls.
#pragma once

#include <string>

namespace winsim {
std::string toUtf8(const std::u16string& text);
std::u16string fromUtf8(const std::string& text);
} // namespace winsim
