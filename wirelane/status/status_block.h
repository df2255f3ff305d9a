// The printer's own multi-byte status block (7 to 15 bytes), as it arrives on
// the network and vendor-USB links.
#pragma once

#include "parsed_status.h"

// Total length of the block that starts with this header byte; 0 for a header
// that is not known.
uint32_t statusBlockLength(uint8_t header);

// Sets every flag of the record from the block in its raw bytes. The caller
// makes sure at least 7 bytes are there and rawLength is set.
void parseStatusBlock(ParsedStatus& status);
