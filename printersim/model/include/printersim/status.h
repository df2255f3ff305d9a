// The printer's status state and the ways it reports it on the wire.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace printersim {

using Bytes = std::vector<std::uint8_t>;

// Conditions a test can switch on and off. `Offline` is the printer's own
// off-line state (as if taken off line at the panel); the reported off-line
// condition also follows from cover open, paper end and unrecoverable error.
enum class Flag {
    CoverOpen,
    PaperEnd,
    PaperNearEndInner,
    PaperNearEndOuter,
    Offline,
    UnrecoverableError,
    CutterError,
    MechanicalError,
    CompulsionSwitch,
    OverTemperature,
    HeadUp,
    PresenterJam,
    PresenterPaper,
    // Reported in the status block only.
    SlipPaper,       // a slip form is inserted (wins over validation paper)
    ValidationPaper, // a validation form is inserted
    SlipFormCenter,  // the slip's center-of-form sensor sees paper
    SlipFormBottom,  // the slip's bottom-of-form sensor sees paper
    ReceiveBufferOverflow,
    PageModeError, // a page-mode command error
    BlackMarkError,
    BlackMark, // a black mark under the receipt sensor
};
constexpr int kFlagCount = static_cast<int>(Flag::BlackMark) + 1;

// Command-line names of the flags ("cover", "paper-end", ...).
const char* flagName(Flag flag);
std::optional<Flag> flagFromName(const std::string& name);

struct Status {
    std::array<bool, kFlagCount> flags{};
    std::uint8_t presenterState = 0; // 0..7
    std::uint8_t etbCounter = 0;     // 0..31

    bool has(Flag f) const { return flags[static_cast<int>(f)]; }
    void set(Flag f, bool on) { flags[static_cast<int>(f)] = on; }

    // Off line as the printer reports it.
    bool offline() const;
    // Any paper near-end sensor.
    bool paperNearEnd() const;
    // Errors the printer clears by itself once the cause is gone.
    bool autoRecoverableError() const;

    bool operator==(const Status& o) const {
        return flags == o.flags && presenterState == o.presenterState && etbCounter == o.etbCounter;
    }
    bool operator!=(const Status& o) const { return !(*this == o); }
};

// Reply byte to the real-time request DLE EOT n (n = 1..4); nullopt for an n
// the printer does not answer.
std::optional<std::uint8_t> realTimeStatus(const Status& s, std::uint8_t n);

// The four bytes of automatic status back (also the short status of the
// network status port).
std::array<std::uint8_t, 4> automaticStatus(const Status& s);

// Which bytes/bits of the automatic status a `GS a n` setting watches.
std::array<std::uint8_t, 4> automaticStatusWatchMask(std::uint8_t n);

// The nine-byte status block (header 0x23). Byte 1 bit 7 is always set: on the
// network data connection an extension (a two-byte count and its bytes)
// follows every block.
constexpr std::size_t kStatusBlockLength = 9;
std::array<std::uint8_t, kStatusBlockLength> statusBlock(const Status& s);

} // namespace printersim
