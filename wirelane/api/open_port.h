// Opening a port: transport choice, the port lock and the transport's open.
#pragma once

#include "../port/port_handle.h"

PortHandle* openPort(LPCWSTR portName, LPCWSTR settings, DWORD timeoutMs);
