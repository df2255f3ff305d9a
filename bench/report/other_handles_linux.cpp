/*
 * Opens simulated winsim serial devices as the extra handles and the measured port. growTo adds
 * and opens one COM device per missing handle, numbered up from 20000, so handle i always sits on
 * COM(20000+i) and the destructor can close and remove each by its index. The measured port is
 * COM19999; it is added on open and removed on destruction even when the open failed.
 */
#include "other_handles.h"

#include <winsim/testing.h>

namespace report {
namespace {

// Builds the name from the number's decimal digits, e.g. 20003 gives "COM20003".
std::u16string comName(int number) {
    std::u16string name = u"COM";
    for (char c : std::to_string(number))
        name += static_cast<char16_t>(c);
    return name;
}

constexpr int kFirstOther = 20000;
const std::u16string kMeasured = u"COM19999";

} // namespace

OtherHandles::~OtherHandles() {
    for (size_t i = 0; i < handles_.size(); ++i) {
        ClosePort(handles_[i]);
        winsim::testing::removeSerialDevice(comName(kFirstOther + static_cast<int>(i)));
    }
}

void OtherHandles::growTo(int count) {
    while (static_cast<int>(handles_.size()) < count) {
        const std::u16string name = comName(kFirstOther + static_cast<int>(handles_.size()));
        winsim::testing::addSerialDevice(name, nullptr);
        handles_.push_back(OpenPortW(name.c_str(), u"9600,n,8,1,n", 100));
    }
}

MeasuredPort::~MeasuredPort() {
    if (port_ != nullptr)
        ClosePort(port_);
    winsim::testing::removeSerialDevice(kMeasured);
}

bool MeasuredPort::open() {
    winsim::testing::addSerialDevice(kMeasured, nullptr);
    port_ = OpenPortW(kMeasured.c_str(), u"9600,n,8,1,n", 100);
    return port_ != nullptr;
}

std::string MeasuredPort::describe() const { return "serial, winsim"; }

} // namespace report
