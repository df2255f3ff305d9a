// Ports served by external port libraries, as the core sees them.
#pragma once

#include "../../port/transport.h"

extern const Transport externalTransport;
