/*
 * Forwards each test-panel call to the part of the simulated machine that owns the state, such as
 * the registry hive, spooler, device namespace, sockets, windows or device tree. Most functions
 * are one-line pass-throughs. The registry setters encode a value into raw bytes and write it into
 * the hive under its lock. resetMachine tears down each part's state in one place, so tests start
 * from an empty machine.
 */
#include "testing.h"

#include "advapi32/registry_hive.h"
#include "kernel32/device_namespace.h"
#include "kernel32/kernel_object.h"
#include "kernel32/modules.h"
#include "kernel32/object_names.h"
#include "kernel32/parallel_device.h"
#include "kernel32/serial_device.h"
#include "kernel32/shared_mutex_segment.h"
#include "kernel32/thread_termination.h"
#include "setupapi/device_interfaces.h"
#include "setupapi/device_tree.h"
#include "user32/window_manager.h"
#include "winspool/spooler.h"
#include "ws2_32/bsd_sockets.h"
#include "ws2_32/option_record.h"
#include "ws2_32/socket_table.h"

#include <cstring>

namespace winsim::testing {

std::size_t openHandleCount() { return winsim::openHandleCount(); }

std::size_t openSocketCount() { return winsim::ws2::socketCount(); }

// The address must parse as dotted IPv4 (the parser returning 1); anything else yields an empty
// list, not an error. The port is handed on in network byte order.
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

void forgetPrinterDriver(const std::u16string& name) { winsim::forgetPrinterDriver(name); }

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

void failPrintQueuePages(const std::u16string& queueName, DWORD error) {
    winsim::failPrintQueuePages(queueName, error);
}

std::vector<PrintJobRecord> printJobs(const std::u16string& queueName) { return winsim::printJobs(queueName); }

void onSpoolerBufferTooSmall(std::function<void(SpoolerCall)> change) {
    winsim::onSpoolerBufferTooSmall(std::move(change));
}

// The same device object is both plugged under `name` and returned as its line, so the test's
// pointer keeps the object alive after an unplug.
std::shared_ptr<SerialLine> addSerialDevice(const std::u16string& name, std::shared_ptr<SerialPeer> peer) {
    auto device = std::make_shared<winsim::SerialDevice>(std::move(peer));
    winsim::plugDevice(name, device);
    return device;
}

void removeSerialDevice(const std::u16string& name) { winsim::unplugDevice(name); }

std::shared_ptr<ParallelLine> addParallelDevice(const std::u16string& name, std::shared_ptr<ParallelPeer> peer) {
    auto device = std::make_shared<winsim::ParallelDevice>(std::move(peer));
    winsim::plugDevice(name, device);
    return device;
}

void removeParallelDevice(const std::u16string& name) { winsim::unplugDevice(name); }

// The name goes through the same parsing as a kernel object name; a name that fails to parse gives
// a default state with `exists` false.
NamedMutexState namedMutexState(const std::u16string& name) {
    winsim::ObjectName parsed;
    DWORD error = ERROR_SUCCESS;
    if (!winsim::parseObjectName(reinterpret_cast<LPCWSTR>(name.c_str()), parsed, error))
        return {};
    return winsim::SharedMutexSegment::inspect(parsed);
}

// The hive lock covers the root lookup, key creation and value write together. An unknown root is
// silently ignored. The key is created if needed and is reused when it already exists.
void setRegistryValue(HKEY root, const std::u16string& keyPath, const std::u16string& name, DWORD type,
                      const std::vector<std::uint8_t>& data) {
    std::lock_guard<std::mutex> guard(winsim::registry::hiveLock());
    std::shared_ptr<winsim::registry::Key> from = winsim::registry::rootKey(root);
    if (from == nullptr)
        return;
    bool created = false;
    winsim::registry::setValue(*winsim::registry::createKey(from, keyPath, created), name, type, data);
}

void setRegistryString(HKEY root, const std::u16string& keyPath, const std::u16string& name,
                       const std::u16string& text) {
    // REG_SZ data carries its terminating null: "AB" gives (2+1)*2 = 6 bytes, the last two zero.
    // The characters are copied in the host's byte order.
    std::vector<std::uint8_t> data((text.size() + 1) * sizeof(char16_t), 0);
    std::memcpy(data.data(), text.data(), text.size() * sizeof(char16_t));
    setRegistryValue(root, keyPath, name, REG_SZ, data);
}

void setRegistryDword(HKEY root, const std::u16string& keyPath, const std::u16string& name, DWORD value) {
    // The DWORD is stored as its 4 bytes, in the host's byte order.
    std::vector<std::uint8_t> data(sizeof value);
    std::memcpy(data.data(), &value, sizeof value);
    setRegistryValue(root, keyPath, name, REG_DWORD, data);
}

std::string loadRegistryFile(const std::string& path) { return winsim::registry::loadFile(path); }

std::size_t openRegistryKeyCount() { return winsim::registry::openHandleCount(); }

std::size_t loadedLibraryReferences() { return winsim::loadedModuleReferences(); }

void resetMachine() {
    {
        // The hive lock is scoped to the clear alone and is released before the other parts are
        // torn down.
        std::lock_guard<std::mutex> guard(winsim::registry::hiveLock());
        winsim::registry::clearHive();
    }
    onSleep(nullptr);
    winsim::removeAllPrintQueues();
    winsim::unplugAllDevices();
    winsim::ws2::forgetConnectedOptions();
    // The device tree keeps only its root node, so earlier DEVINST values no longer name the nodes
    // they did.
    winsim::cfgmgr32::removeAllDeviceNodes();
    winsim::setupapi::removeAllInterfaces();
}

void forgetSocketOptions() { winsim::ws2::forgetConnectedOptions(); }

std::size_t openWindowCount() { return winsim::user32::windowCount(); }

std::size_t windowClassCount() { return winsim::user32::windowClassCount(); }

// Each top-level window gets WM_POWERBROADCAST with lParam 0 through SendMessageW, so it runs
// synchronously. The answers come back in the order the windows are listed.
std::vector<LONG_PTR> broadcastPowerEvent(WPARAM event) {
    std::vector<LONG_PTR> answers;
    for (HWND window : winsim::user32::topLevelWindows())
        answers.push_back(SendMessageW(window, WM_POWERBROADCAST, event, 0));
    return answers;
}

std::size_t runningThreadCount() { return winsim::runningThreadCount(); }

std::size_t terminatedThreadCount() { return winsim::terminatedThreadCount(); }

void failPostMessages(unsigned count, DWORD error) { winsim::user32::failPostMessages(count, error); }

// Re-adding an existing id only moves it under the new parent. The root is never moved. The call
// returns false only when the parent id is absent.
bool addDeviceNode(const std::u16string& instanceId, const std::u16string& parentInstanceId) {
    return winsim::cfgmgr32::addDeviceNode(instanceId, parentInstanceId);
}

} // namespace winsim::testing
