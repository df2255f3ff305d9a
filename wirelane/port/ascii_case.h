// ASCII case: port names and lock names ignore the case of ASCII letters only,
// so that no other script's case folding can make two names meet.
#pragma once

// The upper case of an ASCII letter; every other character as it is.
template <typename Char> constexpr Char asciiUpper(Char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<Char>(c - 'a' + 'A') : c;
}
