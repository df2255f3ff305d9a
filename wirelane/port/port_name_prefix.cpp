/*
 * Walks the prefix to its end; a shorter name fails and an empty prefix matches any name.
 */
#include "port_name_prefix.h"

#include "ascii_case.h"

bool hasPrefixIgnoringCase(LPCWSTR name, LPCWSTR prefix) {
    for (int i = 0; prefix[i] != 0; ++i) {
        if (name[i] == 0 || asciiUpper(name[i]) != asciiUpper(prefix[i]))
            return false;
    }
    return true;
}
