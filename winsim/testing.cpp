#include "testing.h"

#include "kernel32/device_namespace.h"
#include "kernel32/kernel_object.h"
#include "kernel32/object_names.h"
#include "kernel32/serial_device.h"
#include "kernel32/shared_mutex_segment.h"
#include "winspool/spooler.h"
#include "ws2_32/bsd_sockets.h"
#include "ws2_32/option_record.h"
#include "ws2_32/socket_table.h"

namespace winsim::testing {

std::size_t openHandleCount() { return winsim::openHandleCount(); }

std::size_t openSocketCount() { return winsim::ws2::socketCount(); }

std::vector<SocketOptionsSet> socketOptionsTo(const std::string& address, std::uint16_t port) {
    uint32_t parsed = 0;
    if (winsim::bsd::parseDottedIpv4(address.c_str(), parsed) != 1)
        return {};
    return winsim::ws2::optionsOfSocketsConnectedTo(parsed, htons(port));
}

void addPrintQueue(const std::u16string& name, const std::u16string& portName) {
    winsim::addPrintQueue(name, portName);
}

void addPrinterDriver(const std::u16string& name, const std::u16string& monitorName) {
    winsim::addPrinterDriver(name, monitorName);
}

void addPrintQueue(const std::u16string& name, const std::u16string& portName, const std::u16string& driverName) {
    winsim::addPrintQueue(name, portName, driverName);
}

void addPrinterPort(const std::u16string& name) { winsim::addPrinterPort(name); }

void setPrintQueueRights(const std::u16string& queueName, DWORD rights) {
    winsim::setPrintQueueRights(queueName, rights);
}

void failPrintQueueWrites(const std::u16string& queueName, DWORD error) {
    winsim::failPrintQueueWrites(queueName, error);
}

std::vector<PrintJobRecord> printJobs(const std::u16string& queueName) { return winsim::printJobs(queueName); }

std::shared_ptr<SerialLine> addSerialDevice(const std::u16string& name, std::shared_ptr<SerialPeer> peer) {
    auto device = std::make_shared<winsim::SerialDevice>(std::move(peer));
    winsim::plugDevice(name, device);
    return device;
}

void removeSerialDevice(const std::u16string& name) { winsim::unplugDevice(name); }

NamedMutexState namedMutexState(const std::u16string& name) {
    winsim::ObjectName parsed;
    DWORD error = ERROR_SUCCESS;
    if (!winsim::parseObjectName(reinterpret_cast<LPCWSTR>(name.c_str()), parsed, error))
        return {};
    return winsim::SharedMutexSegment::inspect(parsed);
}

void resetMachine() {
    winsim::removeAllPrintQueues();
    winsim::unplugAllDevices();
    winsim::ws2::forgetConnectedOptions();
}

} // namespace winsim::testing
