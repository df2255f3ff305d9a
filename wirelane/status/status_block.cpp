/*
 * Maps a status block's header byte to the block's length and decodes bytes 2 to 8 of a block held
 * in the record's raw bytes into its flags. A zero length marks an unknown header, which a caller
 * cannot parse.
 */
#include "status_block.h"

namespace {

uint32_t bit(uint8_t byte, int index) { return (byte >> index) & 1u; }

} // namespace

// 0x0F gives the 7-byte block; the odd headers 0x21 to 0x2F give 8 to 15 bytes. For example, 0x25
// gives 10.
uint32_t statusBlockLength(uint8_t header) {
    switch (header) {
    case 0x0F:
        return 7;
    case 0x21:
        return 8;
    case 0x23:
        return 9;
    case 0x25:
        return 10;
    case 0x27:
        return 11;
    case 0x29:
        return 12;
    case 0x2B:
        return 13;
    case 0x2D:
        return 14;
    case 0x2F:
        return 15;
    default:
        return 0;
    }
}

void parseStatusBlock(ParsedStatus& status) {
    // Bytes 7 and 8 are read even from a shorter block: they are then the
    // zero bytes of the zero-filled record.
    const uint8_t* b = status.raw;
    status.coverOpen = bit(b[2], 5);
    status.offline = bit(b[2], 3);
    status.compulsionSwitch = bit(b[2], 2);
    status.overTemp = bit(b[3], 6);
    status.unrecoverableError = bit(b[3], 5);
    status.cutterError = bit(b[3], 3);
    status.mechError = bit(b[3], 2);
    status.headThermistorError = bit(b[3], 2);
    status.receiveBufferOverflow = bit(b[4], 6);
    status.pageModeCmdError = bit(b[4], 5);
    status.blackMarkError = bit(b[4], 3);
    status.presenterPaperJamError = bit(b[4], 2);
    status.headUpError = bit(b[4], 1);
    status.voltageError = bit(b[4], 1);
    status.receiptBlackMarkDetection = bit(b[5], 5);
    status.receiptPaperEmpty = bit(b[5], 3);
    status.receiptPaperNearEmptyInner = bit(b[5], 2);
    status.receiptPaperNearEmptyOuter = bit(b[5], 1);
    status.presenterPaperPresent = bit(b[6], 1);
    status.peelerPaperPresent = bit(b[6], 1);
    status.stackerFull = bit(b[6], 1);
    // The three slip flags are inverted, so a clear bit reads as 1.
    status.slipTOF = bit(b[6], 1) ^ 1u;
    status.slipCOF = bit(b[6], 2) ^ 1u;
    status.slipBOF = bit(b[6], 3) ^ 1u;
    const uint32_t bit6 = bit(b[6], 6);
    const uint32_t bit5 = bit(b[6], 5);
    // With bit 6 clear, the slip is present. With bit 6 set and bit 5 clear, validation paper is
    // present. With both bits set, neither is present.
    status.slipPaperPresent = bit6 == 0 ? 1u : 0u;
    status.validationPaperPresent = (bit6 == 1 && bit5 == 0) ? 1u : 0u;
    // A block of at least 9 bytes carries byte 8, so etbAvailable marks that etbCounter and
    // presenterState come from the printer.
    status.etbAvailable = status.rawLength >= 9 ? 1u : 0u;
    // Takes bits 1 to 3 and bits 5 and 6 of byte 7 as a five-bit count, skipping bit 4. For
    // example, 0x6E gives 0x30 | 0x0E = 0x3E, shifted to 31.
    status.etbCounter = static_cast<uint8_t>((((b[7] >> 1) & 0x30) | (b[7] & 0x0E)) >> 1);
    // presenterState is bits 1 to 3 of byte 8, from 0 to 7.
    status.presenterState = static_cast<uint8_t>((b[8] >> 1) & 0x07);
}
