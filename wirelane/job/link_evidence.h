// What evidence of a finished job a link offers besides the end answer.
#pragma once

#include "wirelane.h"

namespace wirelane::job {

struct LinkEvidence {
    // The layer puts an ETB before and after the job's bytes.
    bool ownEtbs = false;
    // ETBs that mark the job's end once processed, counted from the count
    // read after the begin (0: the link gives no count).
    int etbSteps = 0;
    // ETBs before the job's first byte.
    int etbStart = 0;
};

// By port name: a network printer's status carries the ETB count, so the
// layer brackets each job with its own ETBs; the vendor USB driver's checked
// block already ends with two ETBs (its begin clears the count) but marks no
// start. The other links report status without the count.
LinkEvidence linkEvidenceFor(const WirelaneChar* portName);

} // namespace wirelane::job
