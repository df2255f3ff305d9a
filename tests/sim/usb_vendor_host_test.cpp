// Vendor-USB printers on the machine's own USB serial devices: their COM
// ports listed from a sysfs tree (a made-up one here) under SERIALCOMM, with
// the serial numbers of their USB devices, so that the serial-number name
// finds the tty the device map gives the COM name.
#include "host_devices.h"
#include "sim_support.h"

#include "printersim/pty_link.h"

#include <winsim/testing.h>

#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Widens each char to one UTF-16 unit, which is right only for ASCII text.
std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

class HostUsbVendorTest : public testing::Test {
  protected:
    void SetUp() override {
        winsim::testing::resetMachine();
        // mkdtemp fills in the Xs of this buffer in place, so root_ is copied from it afterwards.
        char dir[] = "/tmp/wirelane-sysfs-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        root_ = dir;
        // An ACM printer of the vendor, a USB serial adapter of another
        // maker, and a serial port on the board.
        char vendor[5];
        // Four lowercase hex digits, as a sysfs idVendor file holds them, plus the terminator. The
        // test below formats the same id with %04X because the instance path spells it in
        // capitals.
        std::snprintf(vendor, sizeof vendor, "%04x", static_cast<unsigned>(WIRELANE_USB_VENDOR_ID));
        usbDevice("devices/usb1/1-1", vendor, "0004", "AB12CD34");
        // ttyACM0's device link points at the interface directory, whose parent holds the USB
        // device's files.
        ttyClass("ttyACM0", "devices/usb1/1-1/1-1:1.0");
        usbDevice("devices/usb1/1-2", "0403", "6001", "FT000001");
        // ttyUSB0's device path goes one level deeper, so its USB device is two directories up.
        ttyClass("ttyUSB0", "devices/usb1/1-2/1-2:1.0/ttyUSB0");
        // ttyS0 sits under a platform device with no idVendor or serial files, so it has no USB
        // device to report.
        ttyClass("ttyS0", "devices/platform/serial8250/tty/ttyS0");

        model_ = fastPrinter();
        link_ = std::make_unique<printersim::PtyLink>(*model_);
        made("dev");
        // All three ttys link to the one pty slave, so whichever tty a port opens, its bytes reach
        // model_.
        for (const char* tty : {"ttyACM0", "ttyUSB0", "ttyS0"})
            ASSERT_EQ(::symlink(link_->slavePath().c_str(), (root_ + "/dev/" + tty).c_str()), 0);
        acm_ = narrow(processDeviceName("WIRELANE_SIM_HOST_VENDOR_COM", "COM73"));
        // The device map ties acm_ to ttyACM0, and COM74 and COM75 to the other two ttys.
        map_ = std::make_unique<DeviceMapScope>(acm_ + " = " + root_ + "/dev/ttyACM0\n" + "COM74 = " + root_ +
                                                "/dev/ttyUSB0\n" + "COM75 = " + root_ + "/dev/ttyS0\n");
        // Reads the made-up tree under root_ once the tree, the dev links and the device map are
        // all in place.
        winsim::testing::registerHostSerialPorts(root_.c_str());
    }
    void TearDown() override {
        // Ports close before the device map and the pty they reach go away.
        ports_.closeAll();
        map_.reset();
        link_.reset();
        winsim::testing::resetMachine();
        // root_ is quoted for the shell; the mkdtemp name holds no quote.
        ASSERT_EQ(std::system(("rm -rf '" + root_ + "'").c_str()), 0);
    }

    void made(const std::string& path) { ASSERT_EQ(std::system(("mkdir -p '" + root_ + "/" + path + "'").c_str()), 0); }
    // Each value ends in a newline, as sysfs attribute files do.
    void write(const std::string& path, const std::string& text) { std::ofstream(root_ + "/" + path) << text << "\n"; }
    void usbDevice(const std::string& path, const char* vendor, const char* product, const char* serial) {
        made(path);
        write(path + "/idVendor", vendor);
        write(path + "/idProduct", product);
        write(path + "/serial", serial);
    }
    void ttyClass(const std::string& tty, const std::string& devicePath) {
        made(devicePath);
        made("class/tty/" + tty);
        // The device link is absolute and points into root_.
        ASSERT_EQ(::symlink((root_ + "/" + devicePath).c_str(), (root_ + "/class/tty/" + tty + "/device").c_str()), 0);
    }
    // SERIALCOMM's values: name and text.
    std::vector<std::pair<std::u16string, std::u16string>> serialComm() const {
        std::vector<std::pair<std::u16string, std::u16string>> values;
        HKEY key = nullptr;
        // Without a SERIALCOMM key the list is empty.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key) != 0)
            return values;
        // Stops at the first index RegEnumValueW fails on.
        for (DWORD i = 0;; ++i) {
            char16_t name[256];
            // Both lengths are reset every pass because the call overwrites them; size counts
            // bytes, 128 for 64 UTF-16 units.
            DWORD nameLength = 256;
            // Zeroed so a shorter value still ends in a terminator for the u16string built from
            // it.
            char16_t text[64] = {};
            DWORD size = sizeof text;
            DWORD type = 0;
            if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != 0)
                break;
            values.emplace_back(name, text);
        }
        RegCloseKey(key);
        return values;
    }

    std::string root_;
    std::string acm_;
    std::unique_ptr<printersim::PrinterModel> model_;
    std::unique_ptr<printersim::PtyLink> link_;
    std::unique_ptr<DeviceMapScope> map_;
    OpenPorts ports_;
};

TEST_F(HostUsbVendorTest, UsbSerialDevicesAreListedWithTheirSerialNumbers) {
    char vendor[5];
    std::snprintf(vendor, sizeof vendor, "%04X", static_cast<unsigned>(WIRELANE_USB_VENDOR_ID));
    const std::u16string comPorts = u"{86E0D1E0-8089-11D0-9CE4-08003E301F73}";
    auto values = serialComm();
    // Sorted so the check does not depend on the enumeration order.
    std::sort(values.begin(), values.end());
    // Only the two USB ttys are expected, each named by its USB instance path with vendor, product
    // and serial, and valued with the COM name the device map gives it.
    const std::vector<std::pair<std::u16string, std::u16string>> expected = {
        {u"\\??\\USB#VID_0403&PID_6001#FT000001#" + comPorts, u"COM74"},
        {u"\\??\\USB#VID_" + wide(vendor) + u"&PID_0004#AB12CD34#" + comPorts, wide(acm_)},
    };
    EXPECT_EQ(values, expected) << "the board's serial port has no USB device; it is not the vendor's driver's";
}

TEST_F(HostUsbVendorTest, TheSerialNumberFindsTheTty) {
    // The ACM device's serial number, not a COM name, picks the port; the device map then leads to
    // ttyACM0.
    WirelanePort port = ports_.open(u"USBVEN:AB12CD34", u"", 1000);
    ASSERT_NE(port, nullptr) << GetLastError();
    writeAll(port, "VENDOR OVER THE TTY\n");
    // Waits up to 60 s for the model to print the line.
    EXPECT_TRUE(printedEventually(*model_, "VENDOR OVER THE TTY", 60s));
}

} // namespace
