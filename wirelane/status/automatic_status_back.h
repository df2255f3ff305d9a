// The four-byte automatic status back a printer sends on its own.
#pragma once

#include "parsed_status.h"

// Looks for the status back nearest the end of the bytes. Returns 1 and sets
// the flags it carries (never clearing one) when found, else returns 0.
int scanAutomaticStatusBack(uint32_t count, const uint8_t* bytes, ParsedStatus& status);
