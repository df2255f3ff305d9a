// The transports this build does not contain yet, as the core sees them.
#pragma once

#include "../port/transport.h"

extern const Transport usbVendorTransport;
