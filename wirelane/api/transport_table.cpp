#include "transport_table.h"

// Each transport folder names its description in its CMakeLists.txt; the
// build lists them in transport_list.inc.
#define WIRELANE_TRANSPORT(description) extern const Transport description;
#include "transport_list.inc"
#undef WIRELANE_TRANSPORT

namespace {

const Transport* const kTransports[] = {
#define WIRELANE_TRANSPORT(description) &(description),
#include "transport_list.inc"
#undef WIRELANE_TRANSPORT
};

} // namespace

const Transport* transportFor(int32_t portType) {
    for (const Transport* transport : kTransports) {
        if (transport->portType == portType)
            return transport;
    }
    return nullptr;
}
