/*
 * Builds the one-line summary of a printer that the command prints. It starts with the name and
 * appends a part for each link the printer has: network ports and status mode, the pseudo-terminal
 * and its link, the socket, and the registry file.
 */
#include "sim_printer.h"

namespace printersim {

std::string SimPrinter::describe() const {
    std::string s = name;
    if (net) {
        s += " net " + net->config().address + " data " + std::to_string(net->dataPort()) + " status " +
             std::to_string(net->statusPort()) + " probe " + std::to_string(net->probePort()) + " mode " +
             (net->config().mode == StatusMode::InBand ? "inband" : "status");
    }
    if (pty) {
        s += " pty " + pty->slavePath();
        if (!pty->linkPath().empty())
            s += " link " + pty->linkPath();
    }
    if (socketLink)
        s += " " + socketKind + " socket " + socketLink->socketPath();
    // The registry part shows only when a registry file was written, because it depends on the
    // file's path alone.
    if (!registryFile.path().empty())
        s += " registry " + registryFile.path() + " port " + comPort + " serial " + serialNumber;
    return s;
}

} // namespace printersim
