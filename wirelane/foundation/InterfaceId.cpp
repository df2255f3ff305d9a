/*
 * Equality of interface identifiers, compared field by field and then byte by byte; inequality is
 * defined as its negation, so the two operators can never disagree.
 */
#include "InterfaceId.h"

namespace com {
namespace KeloVantrix {

bool operator==(const _InterfaceId& left, const _InterfaceId& right) {
    if (left.data1 != right.data1 || left.data2 != right.data2 || left.data3 != right.data3)
        return false;
    // All eight bytes of data4 must match as well.
    for (int i = 0; i < 8; ++i) {
        if (left.data4[i] != right.data4[i])
            return false;
    }
    return true;
}

bool operator!=(const _InterfaceId& left, const _InterfaceId& right) { return !(left == right); }

} // namespace KeloVantrix
} // namespace com
