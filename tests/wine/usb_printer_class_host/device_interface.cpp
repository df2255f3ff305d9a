/*
 * Registers a printer-class device interface for the test host and removes it again. The
 * constructor first removes any leftover device of our own with the same port number. It then
 * builds a root device with a generated instance ID, gives it a GUID_DEVINTERFACE_USBPRINT
 * interface, writes the port number into the interface's registry key and reads back the device
 * path. The info set and device record stay in the object until the destructor removes the device.
 * Each failing step throws through `fail`, which must run before another API call changes the last
 * error.
 */
#include "device_interface.h"

#include <cfgmgr32.h>
#include <initguid.h>

#include <usbprint.h>

#include <stdexcept>
#include <vector>

namespace usb_printer_class_host {

namespace {

// The printer setup class; the interface class is what the transport looks for.
const GUID kPrinterClass = {0x4d36e979, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
// With DICD_GENERATE_ID this name becomes the middle part of the instance ID, which is why
// kInstancePrefix recognises devices made here.
const WCHAR kDeviceName[] = TEXT("WIRELANE_USB_PRINTER_CLASS");
const WCHAR kInstancePrefix[] = TEXT("ROOT\\WIRELANE_USB_PRINTER_CLASS\\");

[[noreturn]] void fail(const char* call) {
    throw std::runtime_error(std::string(call) + " failed with " + std::to_string(GetLastError()));
}

struct KeyHandle {
    HKEY key;
    ~KeyHandle() {
        // SetupDi returns INVALID_HANDLE_VALUE, not null, when the key cannot be opened or made,
        // so that is the value checked.
        if (key != INVALID_HANDLE_VALUE)
            RegCloseKey(key);
    }
};

struct InfoSet {
    HDEVINFO set;
    ~InfoSet() {
        if (set != INVALID_HANDLE_VALUE)
            SetupDiDestroyDeviceInfoList(set);
    }
};

// Compares the first `prefix` characters case-insensitively and requires more after them. For
// example "ROOT\WIRELANE_USB_PRINTER_CLASS\0000" matches, but the bare prefix or another
// enumerator's device does not.
bool isOurs(HDEVINFO set, SP_DEVINFO_DATA& device) {
    WCHAR id[MAX_DEVICE_ID_LEN];
    if (!SetupDiGetDeviceInstanceIdW(set, &device, id, MAX_DEVICE_ID_LEN, nullptr))
        return false;
    const int prefix = lstrlenW(kInstancePrefix);
    return lstrlenW(id) > prefix && CompareStringOrdinal(id, prefix, kInstancePrefix, prefix, TRUE) == CSTR_EQUAL;
}

} // namespace

void removeLeftoverPrinters(DWORD portNumber) {
    InfoSet all{SetupDiGetClassDevsW(&GUID_DEVINTERFACE_USBPRINT, nullptr, nullptr, DIGCF_DEVICEINTERFACE)};
    if (all.set == INVALID_HANDLE_VALUE)
        return;
    SP_DEVICE_INTERFACE_DATA printer{};
    printer.cbSize = sizeof printer;
    // Every interface of the class on the machine is listed here, so a port number alone is not
    // enough. The instance ID check below keeps other devices on the same port.
    for (DWORD index = 0; SetupDiEnumDeviceInterfaces(all.set, nullptr, &GUID_DEVINTERFACE_USBPRINT, index, &printer);
         ++index) {
        // These are reset on each pass, so a short or failed read of "Port Number" in one entry
        // never carries over into the next.
        DWORD number = 0, type = 0, size = sizeof number;
        {
            // The key is closed when this block ends, also on `continue`, before the device is
            // looked up or removed.
            KeyHandle key{SetupDiOpenDeviceInterfaceRegKey(all.set, &printer, 0, KEY_READ)};
            if (key.key == INVALID_HANDLE_VALUE ||
                RegQueryValueExW(key.key, TEXT("Port Number"), nullptr, &type, reinterpret_cast<BYTE*>(&number),
                                 &size) != ERROR_SUCCESS ||
                type != REG_DWORD || number != portNumber)
                continue;
        }
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        DWORD needed = 0;
        // Called only for the device record it fills in. The path buffer is left out, so the call
        // reports a too-small buffer. A DevInst still 0 means no record came back, and the entry
        // is skipped.
        SetupDiGetDeviceInterfaceDetailW(all.set, &printer, nullptr, 0, &needed, &device);
        if (device.DevInst != 0 && isOurs(all.set, device))
            SetupDiRemoveDevice(all.set, &device);
    }
}

PrinterInterface::PrinterInterface(DWORD portNumber) {
    removeLeftoverPrinters(portNumber);
    // The list is created for the printer setup class, so the device made below belongs to it.
    set_ = SetupDiCreateDeviceInfoList(&kPrinterClass, nullptr);
    if (set_ == INVALID_HANDLE_VALUE)
        fail("SetupDiCreateDeviceInfoList");
    device_.cbSize = sizeof device_;
    try {
        if (!SetupDiCreateDeviceInfoW(set_, kDeviceName, &kPrinterClass, nullptr, nullptr, DICD_GENERATE_ID, &device_))
            fail("SetupDiCreateDeviceInfoW");
        // Registering makes the device persist beyond this info set; that is why leftovers can
        // survive a killed host.
        if (!SetupDiRegisterDeviceInfo(set_, &device_, 0, nullptr, nullptr, nullptr))
            fail("SetupDiRegisterDeviceInfo");
        SP_DEVICE_INTERFACE_DATA printer{};
        printer.cbSize = sizeof printer;
        if (!SetupDiCreateDeviceInterfaceW(set_, &device_, &GUID_DEVINTERFACE_USBPRINT, nullptr, 0, &printer))
            fail("SetupDiCreateDeviceInterfaceW");
        {
            KeyHandle key{SetupDiCreateDeviceInterfaceRegKeyW(set_, &printer, 0, KEY_SET_VALUE, nullptr, nullptr)};
            if (key.key == INVALID_HANDLE_VALUE)
                fail("SetupDiCreateDeviceInterfaceRegKeyW");
            // RegSetValueExW returns its error instead of setting the last error, so the code is
            // copied into it for `fail` to report.
            const LONG written = RegSetValueExW(key.key, TEXT("Port Number"), 0, REG_DWORD,
                                                reinterpret_cast<const BYTE*>(&portNumber), sizeof portNumber);
            if (written != ERROR_SUCCESS) {
                SetLastError(static_cast<DWORD>(written));
                fail("RegSetValueExW");
            }
        }
        DWORD size = 0;
        // The first call only asks for the size; its failure is expected. A size below the fixed
        // header means the query itself failed.
        SetupDiGetDeviceInterfaceDetailW(set_, &printer, nullptr, 0, &size, nullptr);
        if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
            fail("SetupDiGetDeviceInterfaceDetailW");
        // DWORD storage keeps the structure aligned, and the extra element covers the rounding
        // down. For example, size 130 gives 33 DWORDs, or 132 bytes.
        std::vector<DWORD> storage(size / sizeof(DWORD) + 1);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
        // cbSize is the fixed structure size, not the buffer size; the buffer size goes separately
        // as `size`.
        detail->cbSize = sizeof *detail;
        if (!SetupDiGetDeviceInterfaceDetailW(set_, &printer, detail, size, nullptr, nullptr))
            fail("SetupDiGetDeviceInterfaceDetailW");
        devicePath_ = detail->DevicePath;
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the device and list are
        // released here before the exception goes on.
        SetupDiRemoveDevice(set_, &device_);
        SetupDiDestroyDeviceInfoList(set_);
        throw;
    }
}

PrinterInterface::~PrinterInterface() {
    SetupDiRemoveDevice(set_, &device_);
    SetupDiDestroyDeviceInfoList(set_);
}

} // namespace usb_printer_class_host
