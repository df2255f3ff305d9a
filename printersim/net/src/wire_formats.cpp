/*
 * Builds the byte layouts of the network interface. Status replies are statusBlock(s) followed by
 * a two-byte big-endian extension length and then the extension. The probe reply is a zero-filled
 * 84-byte buffer with fields written at fixed offsets.
 */
#include "printersim/wire_formats.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace printersim {
namespace {

// Writes the low 16 bits high byte first, so 84 becomes 00 54; any higher bits are lost.
void putBigEndian16(Bytes& out, std::size_t at, std::size_t value) {
    out[at] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
    out[at + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

// No terminator is written; the caller's zero-filled buffer supplies the padding.
void putText(Bytes& out, std::size_t at, const std::string& text, std::size_t maxChars) {
    const std::size_t n = std::min(text.size(), maxChars);
    std::memcpy(out.data() + at, text.data(), n);
}

} // namespace

// Gives the offset of the length field for each known identifier pair. For example, "14" gives 5
// and "A0" gives 6, while unlisted pairs give nullopt, which wrappedReply rejects.
std::optional<std::size_t> extensionPayloadOffset(std::uint8_t a, std::uint8_t b) {
    switch (a) {
    case '0':
        if (b == '1' || b == '2')
            return 4;
        break;
    case '1':
        if (b == '1' || b == '6' || b == '9')
            return 4;
        if (b == '4')
            return 5;
        if (b == '0' || b == '2' || b == '3' || b == '5' || b == '7' || b == '8')
            return 6;
        break;
    case '2':
    case '6':
        if (b == '1' || b == '2')
            return 6;
        break;
    case '5':
        if (b == '0')
            return 4;
        if (b == '1')
            return 6;
        break;
    case 'A':
        if (b == '0')
            return 6;
        break;
    default:
        break;
    }
    return std::nullopt;
}

Bytes dataPortStatusBlock(const Status& s) {
    const auto block = statusBlock(s);
    Bytes out(block.begin(), block.end());
    // These two zeros are the extension length: an empty extension.
    out.push_back(0x00);
    out.push_back(0x00);
    return out;
}

Bytes wrappedReply(const Status& s, const std::string& identifier, const Bytes& payload) {
    if (identifier.size() != 2)
        throw std::invalid_argument("extension identifier must be two characters");
    const auto d =
        extensionPayloadOffset(static_cast<std::uint8_t>(identifier[0]), static_cast<std::uint8_t>(identifier[1]));
    if (!d)
        throw std::invalid_argument("extension identifier carries no payload: " + identifier);
    if (payload.size() > kMaxExtensionPayload)
        throw std::invalid_argument("extension payload too long");

    // For "14" and a 3-byte payload, the extension is '1' '4' '0' '0' '0' 00 03 followed by the
    // payload, 10 bytes in all. That total length is what goes after the block.
    Bytes extension(*d + 2, '0');
    extension[0] = static_cast<std::uint8_t>(identifier[0]);
    extension[1] = static_cast<std::uint8_t>(identifier[1]);
    putBigEndian16(extension, *d, payload.size());
    extension.insert(extension.end(), payload.begin(), payload.end());

    const auto block = statusBlock(s);
    Bytes out(block.begin(), block.end());
    out.resize(out.size() + 2);
    putBigEndian16(out, block.size(), extension.size());
    out.insert(out.end(), extension.begin(), extension.end());
    return out;
}

bool isProbeRequest(const std::uint8_t* data, std::size_t size) {
    const std::size_t tagLength = sizeof kProbeTag - 1;
    return size >= tagLength && std::memcmp(data, kProbeTag, tagLength) == 0;
}

Bytes probeReply(const ProbeInfo& info) {
    Bytes out(kProbeReplyLength, 0);
    // Capping at 15 characters keeps byte 15 zero; the tag itself has 9.
    putText(out, 0, kProbeTag, 15);
    putText(out, 16, "RP1.0.0", 7);
    putBigEndian16(out, 24, kProbeReplyLength);
    out[26] = info.inBand ? 1 : 0;
    for (int i = 0; i < 4; ++i)
        out[28 + i] = static_cast<std::uint8_t>(info.address >> (24 - 8 * i));
    putBigEndian16(out, 32, info.dataPort);
    putBigEndian16(out, 34, info.statusPort);
    putText(out, 36, info.modelName, 9);
    out[46] = 0x02;
    out[47] = 0x00;
    std::copy(out.begin() + 28, out.begin() + 32, out.begin() + 48);
    putText(out, 52, info.printerName, 31);
    return out;
}

} // namespace printersim
