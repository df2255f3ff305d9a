#include "port_name_prefix.h"

namespace {

WCHAR asciiUpper(WCHAR c) { return (c >= 'a' && c <= 'z') ? static_cast<WCHAR>(c - 'a' + 'A') : c; }

} // namespace

bool hasPrefixIgnoringCase(LPCWSTR name, LPCWSTR prefix) {
    for (int i = 0; prefix[i] != 0; ++i) {
        if (name[i] == 0 || asciiUpper(name[i]) != asciiUpper(prefix[i]))
            return false;
    }
    return true;
}
