/*
 * Tries every four-byte window, from the last one back to the first, against a fixed bit pattern.
 * Only the first window that fits sets flags.
 */
#include "automatic_status_back.h"

int scanAutomaticStatusBack(uint32_t count, const uint8_t* bytes, ParsedStatus& status) {
    if (count < 4)
        return 0;
    // The first start is count - 4. With count 6, windows 2, 1 and 0 are tried in that order.
    for (uint32_t start = count - 4 + 1; start-- > 0;) {
        const uint8_t* group = bytes + start;
        if ((group[0] & 0x93) != 0x10 || (group[1] & 0x90) != 0 || (group[2] & 0x90) != 0 || (group[3] & 0x90) != 0)
            continue;
        if (group[0] & 0x08)
            status.offline = 1;
        if (group[0] & 0x20)
            status.coverOpen = 1;
        if (group[2] & 0x0C)
            status.receiptPaperEmpty = 1;
        return 1;
    }
    return 0;
}
