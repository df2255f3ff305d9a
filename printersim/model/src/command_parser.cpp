/*
 * Splits the host's byte stream into printer commands. append adds bytes to a buffer, and next
 * returns one command at a time. next returns nullopt while the buffer holds only part of a
 * command and leaves those bytes in place for a later call. When a command has a known data
 * length, only its header is consumed, and the length goes into skip_; next then discards the data
 * bytes as they arrive, even across several appends, without parsing them. unread puts bytes back
 * at the front, and clear drops both the buffer and any pending skip.
 */
#include "command_parser.h"

#include <algorithm>

namespace printersim {
namespace {

constexpr std::uint8_t ESC = 0x1B;
constexpr std::uint8_t GS = 0x1D;
constexpr std::uint8_t FS = 0x1C;
constexpr std::uint8_t DLE = 0x10;
constexpr std::uint8_t RS = 0x1E;
constexpr std::uint8_t ETB = 0x17;

// Longest barcode data accepted when it ends with a NUL byte.
constexpr std::size_t kMaxBarcodeData = 255;

Command make(Command::Kind kind, int value = 0) {
    Command c;
    c.kind = kind;
    c.value = value;
    return c;
}

Command graphic(std::string description) {
    Command c;
    c.kind = Command::Kind::Graphic;
    c.text = std::move(description);
    return c;
}

} // namespace

void CommandParser::append(const std::uint8_t* data, std::size_t size) { buf_.insert(buf_.end(), data, data + size); }

// The bytes go ahead of anything already buffered, so they are parsed first.
void CommandParser::unread(const std::uint8_t* data, std::size_t size) { buf_.insert(buf_.begin(), data, data + size); }

void CommandParser::clear() {
    buf_.clear();
    skip_ = 0;
}

// Drops the first n bytes and passes c through, so each parse path can return its command in one
// expression.
Command CommandParser::consume(std::size_t n, Command c) {
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(n));
    return c;
}

// skip_ is always zero here, because next parses only after an earlier skip has finished.
Command CommandParser::consumeAndSkip(std::size_t n, std::size_t skip, Command c) {
    consume(n, Command{});
    skip_ = skip;
    return c;
}

std::optional<Command> CommandParser::next() {
    // Data of an earlier command is discarded first. For example, skip_ 100 with 40 bytes buffered
    // leaves skip_ 60 and returns nullopt.
    if (skip_ > 0) {
        const std::size_t n = std::min(skip_, buf_.size());
        buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(n));
        skip_ -= n;
        if (skip_ > 0)
            return std::nullopt;
    }
    if (buf_.empty())
        return std::nullopt;

    switch (at(0)) {
    case 0x0A:
        return consume(1, make(Command::Kind::LineFeed));
    case 0x09:
        return consume(1, make(Command::Kind::Tab));
    case ETB:
        return consume(1, make(Command::Kind::Etb));
    case ESC:
        return parseEsc();
    case GS:
        return parseGs();
    case DLE:
        return parseDle();
    case FS:
        return parseFs();
    default:
        // Every byte from 0x20 up, including 0x80..0xFF, starts text.
        if (at(0) >= 0x20)
            return parseText();
        // NUL, CR, FF and other control bytes do nothing on a receipt.
        return consume(1, make(Command::Kind::Ignored));
    }
}

// Text stops at the first control byte or at the end of the buffer, so a line split across two
// appends comes out as two Text commands.
std::optional<Command> CommandParser::parseText() {
    Command c;
    c.kind = Command::Kind::Text;
    std::size_t n = 0;
    while (n < buf_.size() && at(n) >= 0x20)
        c.text.push_back(static_cast<char>(at(n++)));
    return consume(n, std::move(c));
}

std::optional<Command> CommandParser::parseEsc() {
    // Each parse function consumes nothing when the command is incomplete, so after more bytes
    // arrive the command is parsed again from its first byte.
    if (!have(2))
        return std::nullopt;
    const std::uint8_t cmd = at(1);
    switch (cmd) {
    case '@':
        return consume(2, make(Command::Kind::Initialize));
    case 'i':
    // ESC i and ESC m are both recorded as partial cuts.
    case 'm': {
        Command c = make(Command::Kind::Cut);
        c.partial = true;
        return consume(2, c);
    }
    case '2':
    case '<':
        return consume(2, make(Command::Kind::Ignored));
    case 'a':
    case 'E':
    case 'd':
    case '!':
        // The parameter byte goes into value unchanged.
        if (!have(3))
            return std::nullopt;
        switch (cmd) {
        case 'a':
            return consume(3, make(Command::Kind::Align, at(2)));
        case 'E':
            return consume(3, make(Command::Kind::Emphasize, at(2)));
        case 'd':
            return consume(3, make(Command::Kind::FeedLines, at(2)));
        default:
            return consume(3, make(Command::Kind::PrintMode, at(2)));
        }
    case 'p': // drawer kick: m t1 t2
        if (!have(5))
            return std::nullopt;
        return consume(5, make(Command::Kind::Ignored));
    case '*': { // bit image: m nL nH d1..dk
        if (!have(5))
            return std::nullopt;
        // The dot count is nL + 256 nH. Modes 32 and 33 take three bytes per column and the others
        // take one. For example, m 33, nL 0x80, nH 1 gives 384 dots and skips 1152 bytes.
        const std::size_t dots = at(3) + 256u * at(4);
        const std::size_t bytesPerColumn = (at(2) == 32 || at(2) == 33) ? 3 : 1;
        return consumeAndSkip(5, dots * bytesPerColumn, graphic("[bit image " + std::to_string(dots) + " dots]"));
    }
    case GS: { // ESC GS x ...
        if (!have(3))
            return std::nullopt;
        // The three parameter bytes are copied into params unchanged.
        if (at(2) == 0x03) { // completion protocol
            if (!have(6))
                return std::nullopt;
            Command c = make(Command::Kind::Completion);
            c.params[0] = at(3);
            c.params[1] = at(4);
            c.params[2] = at(5);
            return consume(6, c);
        }
        if (at(2) == 0x21) { // write preamble: 5 header bytes, then n bytes
            if (!have(8))
                return std::nullopt;
            // The data length is the sum of the header bytes at offsets 4 to 6, modulo 256. For
            // example, 0x10 + 0x20 + 0xF0 is 288, so 32 bytes are skipped after the eight-byte
            // header.
            const std::size_t n = (at(4) + at(5) + at(6)) % 256;
            return consumeAndSkip(8, n, make(Command::Kind::Ignored));
        }
        // Other ESC GS forms consume three bytes, so any further bytes they carry are parsed as
        // ordinary input.
        return consume(3, make(Command::Kind::Ignored));
    }
    case RS: { // ESC RS x n
        if (!have(4))
            return std::nullopt;
        // Only ESC RS E 0 and ESC RS a 2 become commands; any other four-byte ESC RS form is
        // ignored.
        if (at(2) == 'E' && at(3) == 0x00)
            return consume(4, make(Command::Kind::EtbClear));
        if (at(2) == 'a' && at(3) == 0x32)
            return consume(4, make(Command::Kind::StatusRequest));
        return consume(4, make(Command::Kind::Ignored));
    }
    default:
        // ESC commands with one parameter byte that change nothing we record:
        // underline, line spacing, font, code table, country, rotation, ...
        if (std::string("-3MtR{GV UJr").find(static_cast<char>(cmd)) != std::string::npos) {
            if (!have(3))
                return std::nullopt;
            return consume(3, make(Command::Kind::Ignored));
        }
        // Any other ESC pair is dropped as two bytes.
        return consume(2, make(Command::Kind::Ignored));
    }
}

std::optional<Command> CommandParser::parseGs() {
    if (!have(2))
        return std::nullopt;
    const std::uint8_t cmd = at(1);
    switch (cmd) {
    case '!':
        if (!have(3))
            return std::nullopt;
        return consume(3, make(Command::Kind::CharacterSize, at(2)));
    case 'a':
        if (!have(3))
            return std::nullopt;
        return consume(3, make(Command::Kind::AutoStatus, at(2)));
    case 'V': {
        if (!have(3))
            return std::nullopt;
        const std::uint8_t m = at(2);
        Command c = make(Command::Kind::Cut);
        // m 1, 49, 66, 98 and 104 give partial cuts, and every other m gives a full cut. m 65, 66,
        // 97, 98, 103 and 104 carry one more byte, which is kept in value. For example, GS V 66 n
        // is a four-byte partial cut.
        c.partial = (m == 1 || m == 49 || m == 66 || m == 98 || m == 104);
        if (m == 65 || m == 66 || m == 97 || m == 98 || m == 103 || m == 104) {
            if (!have(4))
                return std::nullopt;
            c.value = at(3);
            return consume(4, c);
        }
        return consume(3, c);
    }
    case 'k':
        return parseBarcode();
    case '(': { // GS ( fn pL pH ...: a parameter block of pL + 256 pH bytes
        if (!have(5))
            return std::nullopt;
        // at(2) is the function byte. Function 'k' becomes a Graphic, and every other function is
        // ignored; in both cases the pL + 256 pH bytes after the header are skipped.
        const std::size_t n = at(3) + 256u * at(4);
        Command c = at(2) == 'k' ? graphic("[2D code]") : make(Command::Kind::Ignored);
        return consumeAndSkip(5, n, c);
    }
    case 'v': { // GS v 0 m xL xH yL yH d...
        if (!have(8))
            return std::nullopt;
        // The width counts bytes of eight dots. For example, xL 48 and yL 100 describe a 384x100
        // image and skip 4800 bytes.
        const std::size_t widthBytes = at(4) + 256u * at(5);
        const std::size_t height = at(6) + 256u * at(7);
        return consumeAndSkip(8, widthBytes * height,
                              graphic("[image " + std::to_string(widthBytes * 8) + "x" + std::to_string(height) + "]"));
    }
    case '8': { // GS 8 L p1 p2 p3 p4 ...
        if (!have(7))
            return std::nullopt;
        // The length is four little-endian bytes. For example, 0x10 0x00 0x01 0x00 skips 16 +
        // 65536 = 65552 bytes.
        const std::size_t n =
            at(3) + (std::size_t{at(4)} << 8) + (std::size_t{at(5)} << 16) + (std::size_t{at(6)} << 24);
        return consumeAndSkip(7, n, make(Command::Kind::Ignored));
    }
    case 'L':
    case 'W':
    case 'P':
        // GS L, GS W and GS P each take two parameter bytes.
        if (!have(4))
            return std::nullopt;
        return consume(4, make(Command::Kind::Ignored));
    default:
        // GS commands with one parameter byte: barcode height/width/text
        // position/font, reverse, smoothing, status transmission, ID, ...
        if (std::string("BHIbfhrw").find(static_cast<char>(cmd)) != std::string::npos) {
            if (!have(3))
                return std::nullopt;
            return consume(3, make(Command::Kind::Ignored));
        }
        // Any other GS pair is dropped as two bytes.
        return consume(2, make(Command::Kind::Ignored));
    }
}

std::optional<Command> CommandParser::parseBarcode() {
    if (!have(3))
        return std::nullopt;
    const std::uint8_t m = at(2);
    std::string data;
    std::size_t used = 0;
    // Modes 0 to 6 scan for the NUL but stop after 255 data bytes. In that case the byte that
    // stopped the scan is not a NUL, so it stays in the buffer for the next call.
    if (m <= 6) { // data ends with NUL
        std::size_t i = 3;
        while (i < buf_.size() && at(i) != 0 && i - 3 < kMaxBarcodeData)
            ++i;
        // The buffer ran out before a NUL or the limit, so the command waits for more bytes.
        if (i == buf_.size())
            return std::nullopt;
        data.assign(buf_.begin() + 3, buf_.begin() + static_cast<std::ptrdiff_t>(i));
        used = at(i) == 0 ? i + 1 : i;
    } else { // GS k m n d1..dn
        // have(4) is checked first so that at(3), the data length, can be read. For example, GS k
        // 73 5 with five data bytes uses 9 bytes.
        if (!have(4) || !have(4 + std::size_t{at(3)}))
            return std::nullopt;
        data.assign(buf_.begin() + 4, buf_.begin() + 4 + at(3));
        used = 4 + std::size_t{at(3)};
    }
    return consume(used, graphic("[barcode " + data + "]"));
}

std::optional<Command> CommandParser::parseDle() {
    if (!have(2))
        return std::nullopt;
    switch (at(1)) {
    case 0x04: // DLE EOT n: answered on arrival, nothing left to do here
    case 0x05: // DLE ENQ n
        if (!have(3))
            return std::nullopt;
        return consume(3, make(Command::Kind::Ignored));
    // DLE DC4 fn m t is consumed whole as five bytes.
    case 0x14: // DLE DC4 fn m t
        if (!have(5))
            return std::nullopt;
        return consume(5, make(Command::Kind::Ignored));
    default:
        // Only the DLE is consumed, so the byte after it is parsed on its own.
        return consume(1, make(Command::Kind::Ignored));
    }
}

std::optional<Command> CommandParser::parseFs() {
    if (!have(2))
        return std::nullopt;
    if (at(1) == 'p') { // FS p n m: stored logo
        if (!have(4))
            return std::nullopt;
        // at(2) names the logo, and the m byte is consumed but not used.
        return consume(4, graphic("[logo " + std::to_string(at(2)) + "]"));
    }
    // Any other FS pair is dropped as two bytes.
    return consume(2, make(Command::Kind::Ignored));
}

} // namespace printersim
