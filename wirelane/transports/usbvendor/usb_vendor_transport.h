// The vendor-USB transport as the core sees it.
#pragma once

#include "../../port/transport.h"

extern const Transport usbVendorTransport;
