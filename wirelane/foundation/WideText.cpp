#include "WideText.h"

namespace com {
namespace KeloVantrix {

UINT32 wideTextLength(LPCWSTR text) {
    UINT32 length = 0;
    while (text[length] != 0)
        ++length;
    return length;
}

INT32 wideTextCompare(LPCWSTR left, LPCWSTR right) {
    for (UINT32 i = 0;; ++i) {
        // WCHAR is unsigned in both builds; widen so the order is by value.
        const UINT32 l = static_cast<UINT32>(left[i]) & 0xFFFFu;
        const UINT32 r = static_cast<UINT32>(right[i]) & 0xFFFFu;
        if (l != r)
            return l < r ? -1 : 1;
        if (l == 0)
            return 0;
    }
}

void wideTextCopy(LPWSTR destination, LPCWSTR source, UINT32 count) {
    for (UINT32 i = 0; i < count; ++i)
        destination[i] = source[i];
}

} // namespace KeloVantrix
} // namespace com
