/*
 * Maps a port name's transport to its ETB evidence; a null name or any other transport leaves
 * every field at zero.
 */
#include "job/link_evidence.h"

#include "port/port_names.h"

namespace wirelane::job {

LinkEvidence linkEvidenceFor(const WirelaneChar* portName) {
    LinkEvidence e;
    if (portName == nullptr)
        return e;
    switch (choosePortNameRule(reinterpret_cast<LPCWSTR>(portName)).portType) {
    case PortTypeTcp:
        e.ownEtbs = true;
        e.etbSteps = 2;
        e.etbStart = 1;
        break;
    case PortTypeUsbVendor:
        // etbStart stays 0: this driver adds no ETB before the job's first byte.
        e.etbSteps = 2;
        break;
    default:
        break;
    }
    return e;
}

} // namespace wirelane::job
