/*
 * Converts between wide and narrow text by taking each code unit as its byte value, so only units
 * up to 0xFF survive narrowing. With a null destination each function only counts; otherwise it
 * stops at limit, possibly without a terminator.
 */
#include "CLocaleConversion.h"

namespace com {
namespace KeloVantrix {

UINT32 wideToNarrow(char* destination, LPCWSTR text, UINT32 limit) {
    UINT32 written = 0;
    for (UINT32 i = 0;; ++i) {
        const UINT32 c = static_cast<UINT32>(text[i]) & 0xFFFFu;
        // A unit above 0xFF fails the whole conversion, even when only counting.
        if (c > 0xFF)
            return conversionFailed;
        if (destination != nullptr) {
            if (i >= limit)
                return written;
            destination[i] = static_cast<char>(static_cast<unsigned char>(c));
        }
        if (c == 0)
            return written;
        ++written;
    }
}

UINT32 narrowToWide(LPWSTR destination, const char* text, UINT32 limit) {
    UINT32 written = 0;
    for (UINT32 i = 0;; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (destination != nullptr) {
            if (i >= limit)
                return written;
            destination[i] = static_cast<WCHAR>(c);
        }
        if (c == 0)
            return written;
        ++written;
    }
}

} // namespace KeloVantrix
} // namespace com
