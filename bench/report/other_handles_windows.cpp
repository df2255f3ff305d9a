/*
 * Grows the handle list without any device: each extra handle is a zeroed PortHandle record
 * registered as an open would register it, and the destructor unregisters each record before
 * freeing it. growTo stops at the first allocation or registration that fails, leaving fewer
 * handles than asked. The measured port is a real TCP in-band open of the options' address,
 * settings "9100", with a 3000 ms time-out.
 */
#include "other_handles.h"

#include "port/handle_list.h"
#include "port/port_handle.h"

#include <cstdlib>

namespace report {

OtherHandles::~OtherHandles() {
    for (void* handle : handles_) {
        unregisterHandle(static_cast<PortHandle*>(handle));
        std::free(handle);
    }
}

void OtherHandles::growTo(int count) {
    while (static_cast<int>(handles_.size()) < count) {
        auto* record = static_cast<PortHandle*>(std::calloc(1, sizeof(PortHandle)));
        if (record == nullptr || !registerHandle(record)) {
            std::free(record);
            return;
        }
        handles_.push_back(record);
    }
}

MeasuredPort::~MeasuredPort() {
    if (port_ != nullptr)
        ClosePort(port_);
}

bool MeasuredPort::open() {
    std::u16string name = u"TCP:";
    for (char c : options_.inBandAddress)
        name += static_cast<char16_t>(c);
    port_ = OpenPortW(reinterpret_cast<const WirelaneChar*>(name.c_str()),
                      reinterpret_cast<const WirelaneChar*>(u"9100"), 3000);
    return port_ != nullptr;
}

std::string MeasuredPort::describe() const { return "TCP in-band, printersim " + options_.inBandAddress; }

} // namespace report
