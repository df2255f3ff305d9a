/*
 * Walks NUL-terminated multibyte text one character at a time. nextCharacter uses the system's
 * lead-byte test to decide whether a character takes one byte or two. The three exported functions
 * build on it to count characters, measure a prefix in bytes and compare two strings by character
 * value.
 */
#include "MultibyteText.h"

namespace com {
namespace KeloVantrix {

namespace {

// Bytes of the character at text (0 at the terminator) and its value.
UINT32 nextCharacter(UINT codePage, const unsigned char* text, UINT32& value) {
    if (text[0] == 0) {
        value = 0;
        return 0;
    }
    // A lead byte followed by the terminator is taken as a one-byte character, so the walk never
    // steps over the terminator.
    if (IsDBCSLeadByteEx(codePage, text[0]) && text[1] != 0) {
        // For example, the bytes 0x81 0x40 give the value 0x8140.
        value = (static_cast<UINT32>(text[0]) << 8) | text[1];
        return 2;
    }
    value = text[0];
    return 1;
}

const unsigned char* bytesOf(const char* text) { return reinterpret_cast<const unsigned char*>(text); }

} // namespace

UINT32 countMultibyteCharacters(UINT codePage, const char* text) {
    const unsigned char* bytes = bytesOf(text);
    UINT32 characters = 0;
    UINT32 value = 0;
    for (UINT32 step; (step = nextCharacter(codePage, bytes, value)) != 0; bytes += step)
        ++characters;
    return characters;
}

UINT32 multibyteCharactersLength(UINT codePage, const char* text, UINT32 count) {
    const unsigned char* bytes = bytesOf(text);
    UINT32 length = 0;
    UINT32 value = 0;
    for (UINT32 i = 0; i < count; ++i) {
        // Reads at the offset of the bytes already counted. For example, a count of 2 over one
        // double-byte and one single-byte character gives a length of 3.
        const UINT32 step = nextCharacter(codePage, bytes + length, value);
        if (step == 0)
            break;
        length += step;
    }
    return length;
}

INT32 compareMultibyte(UINT codePage, const char* left, const char* right) {
    const unsigned char* l = bytesOf(left);
    const unsigned char* r = bytesOf(right);
    for (;;) {
        UINT32 lv = 0;
        UINT32 rv = 0;
        const UINT32 ls = nextCharacter(codePage, l, lv);
        const UINT32 rs = nextCharacter(codePage, r, rv);
        // A shorter string compares lower, because its terminator has the value 0, which is below
        // any character.
        if (lv != rv)
            return lv < rv ? -1 : 1;
        // The values are equal here, and only the terminator yields the value 0, so both strings
        // end together.
        if (ls == 0)
            return 0;
        l += ls;
        r += rs;
    }
}

} // namespace KeloVantrix
} // namespace com
