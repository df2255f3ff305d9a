// What a status call or a checked block reports when the printer could not be
// reached or did not confirm: off line, and the call itself succeeds.
#pragma once

#include "../../status/parsed_status.h"

inline int failureOutcome(ParsedStatus* status) {
    status->offline = 1;
    return 1;
}
