// The transport table: the transport of a port type. Which port type a port
// name is, and what its port lock is taken on, are the port-name rules
// (port/port_names.h); the table joins them to the transports built in.
#pragma once

#include "../port/port_names.h"
#include "../port/transport.h"

// The transport of a port type; null for a type no transport has.
const Transport* transportFor(int32_t portType);
