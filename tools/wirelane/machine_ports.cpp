/*
 * Gathers the machine's ports from the registry, SetupAPI and the spooler into one MachinePorts
 * value. Serial ports and vendor USB printers come from the serial device map, parallel ports from
 * theirs, and USB printer-class ports from device interface keys. The spooler supplies the local
 * queues on USB ports, and the product's registry key supplies the port-library prefixes.
 * findMachinePorts then orders the ports by kind and name and drops repeated names. A source that
 * cannot be opened adds nothing, so a missing key gives a shorter list rather than an error.
 */
#include "machine_ports.h"

#include "text.h"

#include "port/ascii_case.h"

#include <windows.h>

#include <setupapi.h>
#include <winspool.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The interface class of USB printer-class ports.
const GUID kUsbPrinterClassInterface = {0x28D78FAD, 0x5A12, 0x11D1, {0xAE, 0x5B, 0x00, 0x00, 0xF8, 0x03, 0xA8, 0xC2}};

std::string upper(std::string text) {
    for (char& c : text)
        c = asciiUpper(c);
    return text;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The text values of a key under HKEY_LOCAL_MACHINE: name and data.
std::vector<std::pair<std::string, std::string>> textValues(LPCWSTR keyName) {
    std::vector<std::pair<std::string, std::string>> values;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return values;
    for (DWORD index = 0;; ++index) {
        WCHAR name[261] = {};
        WCHAR data[261] = {};
        // The sizes are reset on each pass because the call writes back the sizes it used.
        DWORD nameLength = 260;
        DWORD dataSize = sizeof data - sizeof(WCHAR); // keeps a terminating zero
        DWORD type = 0;
        const LSTATUS status =
            RegEnumValueW(key, index, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize);
        if (status == ERROR_MORE_DATA)
            continue;
        if (status != ERROR_SUCCESS)
            break;
        if (type == REG_SZ)
            values.emplace_back(toUtf8(WideString(name)), toUtf8(WideString(data)));
    }
    RegCloseKey(key);
    return values;
}

// "\??\USB#VID_2F6B&PID_0002#SERIAL01#{...}": the serial number of the
// vendor's printer, or empty for any other device.
std::string vendorSerialNumber(const std::string& instancePath, unsigned vendorId) {
    // The prefix is matched against the upper-cased path, so lower-case text still matches.
    // Upper-casing keeps the length, so '#' positions found in the original path line up. The
    // serial is the text between the '#' after the product id and the next '#', or the end of the
    // path; for the example above that is SERIAL01.
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "\\??\\USB#VID_%04X&PID_", vendorId);
    if (!startsWith(upper(instancePath), prefix))
        return std::string();
    const size_t first = instancePath.find('#', std::strlen(prefix));
    if (first == std::string::npos)
        return std::string();
    const size_t second = instancePath.find('#', first + 1);
    return instancePath.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

// Each SERIALCOMM value holds a device path as its name and a COM port as its data. Every COM port
// is listed as serial. A COM port whose device is the vendor's USB printer is listed a second time
// as USBVEN:<serial>, locked through the same COM port and detailed as "on COMn".
void addSerialPorts(MachinePorts& found, unsigned vendorId) {
    for (const auto& value : textValues(TEXT("HARDWARE\\DEVICEMAP\\SERIALCOMM"))) {
        const std::string com = upper(value.second);
        const std::string serial = vendorSerialNumber(value.first, vendorId);
        found.ports.push_back({com, "serial", com, ""});
        if (!serial.empty())
            found.ports.push_back({"USBVEN:" + serial, "usbVendor", com, "on " + com});
    }
}

void addParallelPorts(MachinePorts& found) {
    // "\DosDevices\LPT1": the port's name is the last part.
    for (const auto& value : textValues(TEXT("HARDWARE\\DEVICEMAP\\PARALLEL PORTS"))) {
        const size_t slash = value.second.find_last_of('\\');
        // Data without a backslash is taken whole, and an empty last part is skipped.
        const std::string lpt = upper(slash == std::string::npos ? value.second : value.second.substr(slash + 1));
        if (!lpt.empty())
            found.ports.push_back({lpt, "parallel", lpt, ""});
    }
}

// Walks the USB printer-class device interfaces and lists each one whose registry key has a DWORD
// "Port Number" from 1 to 999, named USB plus three digits; for example, 3 gives USB003. Keys that
// cannot be opened, or that lack a valid number, are passed over.
void addUsbPrinterClassPorts(MachinePorts& found) {
    HDEVINFO set = SetupDiGetClassDevsW(&kUsbPrinterClassInterface, nullptr, nullptr, DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE)
        return;
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA interfaceData;
        std::memset(&interfaceData, 0, sizeof interfaceData);
        interfaceData.cbSize = sizeof interfaceData;
        if (!SetupDiEnumDeviceInterfaces(set, nullptr, &kUsbPrinterClassInterface, index, &interfaceData))
            break;
        HKEY key = SetupDiOpenDeviceInterfaceRegKey(set, &interfaceData, 0, KEY_READ);
        if (key == reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE))
            continue;
        DWORD type = 0, number = 0, size = sizeof number;
        if (RegQueryValueExW(key, TEXT("Port Number"), nullptr, &type, reinterpret_cast<BYTE*>(&number), &size) ==
                ERROR_SUCCESS &&
            type == REG_DWORD && number > 0 && number < 1000) {
            char name[8];
            // Eight bytes hold the longest name, USB999, and its terminator.
            std::snprintf(name, sizeof name, "USB%03u", static_cast<unsigned>(number));
            found.ports.push_back({name, "usbPrinterClass", name, ""});
        }
        RegCloseKey(key);
    }
    SetupDiDestroyDeviceInfoList(set);
}

// The first EnumPrintersW call only reports the buffer size, and zero means there is nothing to
// list. The second fills the buffer and the count. Queues whose upper-cased port name starts with
// USB are kept, with their own names as given.
std::vector<MachineQueue> listUsbQueues() {
    std::vector<MachineQueue> queues;
    DWORD needed = 0, count = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    if (needed == 0)
        return queues;
    std::vector<BYTE> buffer(needed);
    if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count))
        return queues;
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        if (info[i].pPrinterName == nullptr || info[i].pPortName == nullptr)
            continue;
        const std::string port = upper(toUtf8(WideString(info[i].pPortName)));
        if (startsWith(port, "USB"))
            queues.push_back({toUtf8(WideString(info[i].pPrinterName)), port});
    }
    return queues;
}

// The kind's position in kOrder; an unknown kind gets 4 and sorts after all known kinds.
int kindRank(const std::string& kind) {
    static const char* const kOrder[] = {"serial", "parallel", "usbPrinterClass", "usbVendor"};
    int rank = 0;
    while (rank < 4 && kind != kOrder[rank])
        ++rank;
    return rank;
}

} // namespace

MachinePorts findMachinePorts() {
    MachinePorts found;
    addSerialPorts(found, WIRELANE_USB_VENDOR_ID);
    addParallelPorts(found);
    addUsbPrinterClassPorts(found);
    found.usbQueues = listUsbQueues();
    for (const auto& value : textValues(TEXT("SOFTWARE\\KeloVantrix\\Wirelane")))
        found.libraries.push_back({value.first, value.second});
    // Serial ports first, each kind in name order; a port listed twice once.
    std::stable_sort(found.ports.begin(), found.ports.end(), [](const MachinePort& a, const MachinePort& b) {
        return kindRank(a.kind) < kindRank(b.kind) || (a.kind == b.kind && a.name < b.name);
    });
    // std::unique removes only neighbours. After the sort above, equal names of one kind sit next
    // to each other, and only the first of them is kept.
    found.ports.erase(std::unique(found.ports.begin(), found.ports.end(),
                                  [](const MachinePort& a, const MachinePort& b) { return a.name == b.name; }),
                      found.ports.end());
    return found;
}

// Enumerates the queues afresh on each call and matches the queue name exactly, case included,
// returning the first match's port.
std::string usbQueuePort(const std::string& queue) {
    for (const MachineQueue& found : listUsbQueues())
        if (found.queue == queue)
            return found.port;
    return std::string();
}
