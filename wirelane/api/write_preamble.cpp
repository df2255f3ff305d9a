/*
 * Builds the write preamble from a time-seeded generator: three fixed bytes, five drawn bytes,
 * then a drawn body whose length those drawn bytes fix.
 */
#include "write_preamble.h"

#include <cstdlib>
#include <ctime>

namespace {

// A draw modulo 224 plus 32 gives 32 to 255, so no byte falls below 32.
uint8_t drawByte(PreambleRandom& random) { return static_cast<uint8_t>(random.next() % 224 + 32); }

} // namespace

int hasNoPreambleFlag(LPCWSTR settings) {
    LPCWSTR p = settings;
    for (int commas = 0; commas < 5; ++commas) {
        while (*p != 0 && *p != ',')
            ++p;
        if (*p == 0)
            return 0;
        ++p;
    }
    return (p[0] == 'n' && p[1] == 'p') ? 1 : 0;
}

uint32_t buildWritePreambleFrom(PreambleRandom& random, uint8_t** buffer) {
    uint8_t header[8] = {0x1B, 0x1D, 0x21};
    uint32_t n = 0;
    do {
        for (int i = 3; i < 8; ++i)
            header[i] = drawByte(random);
        // Three header bytes fix the body length, e.g. 100+100+100 is 300, modulo 256 gives 44; a
        // result over 192 is redrawn, keeping the total at most 200.
        n = (header[4] + header[5] + header[6]) % 256u;
    } while (n > 192);
    auto* bytes = static_cast<uint8_t*>(std::malloc(n + 9));
    if (bytes == nullptr)
        return 0;
    for (int i = 0; i < 8; ++i)
        bytes[i] = header[i];
    // One byte more is drawn than the preamble keeps.
    for (uint32_t i = 8; i <= n + 8; ++i)
        bytes[i] = drawByte(random);
    *buffer = bytes;
    return n + 8;
}

uint32_t buildWritePreamble(uint8_t** buffer) {
    PreambleRandom random(static_cast<uint32_t>(std::time(nullptr)));
    return buildWritePreambleFrom(random, buffer);
}
