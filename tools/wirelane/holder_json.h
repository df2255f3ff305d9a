// The holder of a port as a JSON object of the command's results.
#pragma once

#include "port_holder_text.h"

#include <string>

// {"program":..., "path":..., "pid":..., "since":..., "stale":...}
std::string holderJson(const PortHolder& holder);
