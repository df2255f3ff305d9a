// Byte layouts of the network interface: status blocks with their extension,
// extension-wrapped replies and the probe reply.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "printersim/status.h"

namespace printersim {

// Where the payload length stands in an extension that begins with the two
// identifier bytes `a` `b`; nullopt for an identifier that carries no payload.
std::optional<std::size_t> extensionPayloadOffset(std::uint8_t a, std::uint8_t b);

// A status block as sent on the data connection: the block, the two-byte
// big-endian extension count and the extension (here empty).
Bytes dataPortStatusBlock(const Status& s);

// Largest payload put into one extension.
constexpr std::size_t kMaxExtensionPayload = 200;

// `payload` (at most kMaxExtensionPayload bytes) carried in the extension of
// a status block. `identifier` is two characters with a payload offset d; the
// bytes between the identifier and offset d are ASCII '0'.
Bytes wrappedReply(const Status& s, const std::string& identifier, const Bytes& payload);

// The probe request starts with this text.
constexpr char kProbeTag[] = "KLO_BCAST";
bool isProbeRequest(const std::uint8_t* data, std::size_t size);

struct ProbeInfo {
    std::uint32_t address = 0; // IPv4, host order
    std::uint16_t dataPort = 9100;
    std::uint16_t statusPort = 9101;
    bool inBand = true;
    std::string modelName = "ZQ450 LAN"; // at most 9 characters are sent
    std::string printerName;             // at most 31 characters are sent
};

// Layout (all numbers big-endian):
//   0-15  "KLO_BCAST", zero-padded     16-23 "RP1.0.0", zero
//   24-25 reply length (84)            26    status mode: 1 in-band, 0 status port
//   27    zero                         28-31 IPv4 address
//   32-33 data port                    34-35 status port
//   36-45 model name, zero-padded (byte 45 is always zero)
//   46-51 hardware address 02 00 + the IPv4 address
//   52-83 printer name, zero-padded (byte 83 is always zero)
constexpr std::size_t kProbeReplyLength = 84;
Bytes probeReply(const ProbeInfo& info);

} // namespace printersim
