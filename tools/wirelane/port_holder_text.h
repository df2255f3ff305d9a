// Who holds a port, as the command tells it: read from the record the holder
// leaves beside the port lock (wirelane/port/port_holder.h).
#pragma once

#include "port/port_holder.h"

#include <string>

// "pos.exe (pid 1234) since 2026-12-16 11:50:31", and for a holder that
// ended without giving the port back, that it is stale.
std::string holderText(const PortHolder& holder);
// The program's file name without its folder, its whole path, and the time
// it took the port as "YYYY-MM-DD hh:mm:ss".
std::string programName(const PortHolder& holder);
std::string programPath(const PortHolder& holder);
std::string sinceText(const SYSTEMTIME& since);

// Keeps the record of a lock name open around an open that may find the port
// held, so the record of a holder that died is still there to be read.
class HolderWatch {
  public:
    // `lockName`: the upper-cased lock name part; empty watches nothing.
    explicit HolderWatch(const std::string& lockName);
    // The holder named now; false when none is named.
    bool read(PortHolder& holder) const;

  private:
    PortHolderRecord record_;
};

// The holder of a lock name part, read once.
bool readHolder(const std::string& lockName, PortHolder& holder);
