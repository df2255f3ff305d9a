/*
 * Helpers that accept null for the raw wide strings found in spooler records.
 */
#include "wide_text.h"

namespace statuspacer {

bool sameText(LPCWSTR left, LPCWSTR right) {
    if (left == nullptr || right == nullptr)
        return false;
    while (*left != 0 && *left == *right) {
        ++left;
        ++right;
    }
    // True only when the loop stopped on two terminators together.
    return *left == *right;
}

WideText textOf(LPCWSTR text) { return text != nullptr ? WideText(text) : WideText(); }

} // namespace statuspacer
