/*
 * Turns the Status flags into the printer's reply bytes: the real-time status byte, the four-byte
 * automatic status with its change mask, and the status block, plus a name table for flags. Each
 * encoder reads flags through Status::has and the derived off-line, near-end and auto-recoverable
 * checks. A single flag can therefore show in several replies at different bit positions.
 */
#include "printersim/status.h"

namespace printersim {
namespace {

// Names are in Flag order and indexed by the enum's value. flagFromName searches them linearly and
// returns nullopt for any name that is not an exact match.
constexpr const char* kFlagNames[kFlagCount] = {
    "cover",           "paper-end",
    "near-end-inner",  "near-end-outer",
    "offline",         "unrecoverable",
    "cutter",          "mechanical",
    "compulsion",      "over-temperature",
    "head-up",         "presenter-jam",
    "presenter-paper", "slip",
    "validation",      "slip-cof",
    "slip-bof",        "buffer-overflow",
    "page-mode-error", "black-mark-error",
    "black-mark",
};

// bit(true, 3) is 0x08; false gives 0 whatever n is.
std::uint8_t bit(bool on, int n) { return on ? static_cast<std::uint8_t>(1u << n) : 0; }

} // namespace

const char* flagName(Flag flag) { return kFlagNames[static_cast<int>(flag)]; }

std::optional<Flag> flagFromName(const std::string& name) {
    for (int i = 0; i < kFlagCount; ++i) {
        if (name == kFlagNames[i])
            return static_cast<Flag>(i);
    }
    return std::nullopt;
}

bool Status::offline() const {
    // The model stops taking commands while any of these four holds; the near-end flags and
    // auto-recoverable errors do not stop it.
    return has(Flag::Offline) || has(Flag::CoverOpen) || has(Flag::PaperEnd) || has(Flag::UnrecoverableError);
}

bool Status::paperNearEnd() const { return has(Flag::PaperNearEndInner) || has(Flag::PaperNearEndOuter); }

bool Status::autoRecoverableError() const { return has(Flag::OverTemperature) || has(Flag::HeadUp); }

std::optional<std::uint8_t> realTimeStatus(const Status& s, std::uint8_t n) {
    const std::uint8_t fixed = 0x12; // bits 1 and 4 are always set
    // Example: n 1 with only Offline set gives 0x12 | 0x08 = 0x1A. Any n outside 1 to 4 gives no
    // byte.
    switch (n) {
    case 1: // printer status
        return fixed | bit(s.has(Flag::CompulsionSwitch), 2) | bit(s.offline(), 3);
    case 2: { // off-line cause
        const bool error = s.has(Flag::UnrecoverableError) || s.has(Flag::CutterError) ||
                           s.has(Flag::MechanicalError) || s.autoRecoverableError();
        return fixed | bit(s.has(Flag::CoverOpen), 2) | bit(s.has(Flag::PaperEnd), 5) | bit(error, 6);
    }
    case 3: // error status; bit 6 stays 0 in this family's reply, so an
            // auto-recoverable error shows only in the off-line cause
        return fixed | bit(s.has(Flag::MechanicalError), 2) | bit(s.has(Flag::CutterError), 3) |
               bit(s.has(Flag::UnrecoverableError), 5);
    case 4: // paper roll sensor
        // Either near-end sensor sets bits 2 and 3, and paper end sets bits 5 and 6.
        return fixed | (s.paperNearEnd() ? 0x0C : 0) | (s.has(Flag::PaperEnd) ? 0x60 : 0);
    default:
        return std::nullopt;
    }
}

std::array<std::uint8_t, 4> automaticStatus(const Status& s) {
    // The fourth byte is always 0.
    return {
        static_cast<std::uint8_t>(0x10 | bit(s.has(Flag::CompulsionSwitch), 2) | bit(s.offline(), 3) |
                                  bit(s.has(Flag::CoverOpen), 5)),
        static_cast<std::uint8_t>(bit(s.has(Flag::MechanicalError), 2) | bit(s.has(Flag::CutterError), 3) |
                                  bit(s.has(Flag::UnrecoverableError), 5) | bit(s.autoRecoverableError(), 6)),
        static_cast<std::uint8_t>((s.paperNearEnd() ? 0x03 : 0) | (s.has(Flag::PaperEnd) ? 0x0C : 0)),
        0,
    };
}

std::array<std::uint8_t, 4> automaticStatusWatchMask(std::uint8_t n) {
    // Example: n 0x06 watches bits 3 and 5 of byte 0 and all of byte 1; n 0 watches nothing. The
    // fourth byte is never watched.
    std::array<std::uint8_t, 4> mask{};
    if (n & 0x01)
        mask[0] |= 0x04; // drawer / compulsion switch
    if (n & 0x02)
        mask[0] |= 0x28; // on line / off line, cover
    if (n & 0x04)
        mask[1] = 0xFF; // errors
    if (n & 0x08)
        mask[2] = 0xFF; // paper roll sensors
    return mask;
}

std::array<std::uint8_t, kStatusBlockLength> statusBlock(const Status& s) {
    std::array<std::uint8_t, kStatusBlockLength> b{};
    b[0] = 0x23;
    b[1] = 0x80;
    b[2] = bit(s.has(Flag::CoverOpen), 5) | bit(s.offline(), 3) | bit(s.has(Flag::CompulsionSwitch), 2);
    b[3] = bit(s.has(Flag::OverTemperature), 6) | bit(s.has(Flag::UnrecoverableError), 5) |
           bit(s.has(Flag::CutterError), 3) | bit(s.has(Flag::MechanicalError), 2);
    b[4] = bit(s.has(Flag::ReceiveBufferOverflow), 6) | bit(s.has(Flag::PageModeError), 5) |
           bit(s.has(Flag::BlackMarkError), 3) | bit(s.has(Flag::PresenterJam), 2) | bit(s.has(Flag::HeadUp), 1);
    b[5] = bit(s.has(Flag::BlackMark), 5) | bit(s.has(Flag::PaperEnd), 3) | bit(s.has(Flag::PaperNearEndInner), 2) |
           bit(s.has(Flag::PaperNearEndOuter), 1);
    // Bit 6 clear: slip paper; else bit 5 clear: validation paper. Bits 3 and
    // 2 clear: the slip's bottom and center sensors see a form. Bit 1: paper
    // in the presenter. With none of these, 0x6C.
    b[6] = bit(!s.has(Flag::SlipPaper), 6) | bit(!s.has(Flag::ValidationPaper), 5) |
           bit(!s.has(Flag::SlipFormBottom), 3) | bit(!s.has(Flag::SlipFormCenter), 2) |
           bit(s.has(Flag::PresenterPaper), 1);
    const std::uint8_t etb = s.etbCounter & 0x1F;
    // Counter bits 0 to 2 move to bits 1 to 3, and counter bits 3 and 4 to bits 5 and 6. Example:
    // 13 gives 0x0A | 0x20 = 0x2A.
    b[7] = static_cast<std::uint8_t>(((etb & 0x07) << 1) | ((etb & 0x18) << 2));
    // The presenter state, 0 to 7, fills bits 1 to 3.
    b[8] = static_cast<std::uint8_t>((s.presenterState & 0x07) << 1);
    return b;
}

} // namespace printersim
