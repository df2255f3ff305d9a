// What this printer reports over this link: which requests it answers, how
// long a status round trip takes, and which status fields the link's status
// replies carry at all (the others are always 0, whatever the printer's state).
#pragma once

#include "json.h"
#include "port_kind.h"

#include <wirelane.h>

#include <cstdint>
#include <string>
#include <vector>

struct CapabilityReport {
    std::string summary;            // one line
    std::vector<std::string> lines; // one per capability, then the fields
    JsonObject fields;              // the step's own JSON keys
    std::vector<std::string> alwaysZero;
};

// Asks the printer on an open port. Every request it writes leaves the
// printer as it was (the automatic status back is switched off again).
CapabilityReport probeCapabilities(WirelanePort port, const PortFacts& facts, uint32_t timeoutMs);

// The status fields a status reply of this form carries: the printer's own
// status block carries every flag (the ETB counter and presenter state from
// 9 bytes on); the real-time replies, the automatic status back, the short
// status and the port status byte carry off line, cover open and paper end.
std::vector<std::string> fieldsCarriedBy(const std::vector<uint8_t>& raw);
