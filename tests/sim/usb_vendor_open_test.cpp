// Which printer a "USBVEN:" name reaches, under which port lock.
#include "usb_vendor_fixture.h"

#include <functional>
#include <future>
#include <string>
#include <thread>
#include <utility>

namespace {

const std::u16string kShortCom = u"COM6";

// One byte to a port, and whether it reached `model`.
bool reaches(WirelanePort port, printersim::PrinterModel& model) {
    const uint64_t before = model.bytesReceived();
    const uint8_t byte = '\n';
    uint32_t written = 0;
    if (WritePort(port, &byte, 1, &written) != 1 || written != 1)
        return false;
    return model.bytesReceived() == before + 1;
}

std::u16string wideNumber(int n) {
    const std::string text = std::to_string(n);
    return std::u16string(text.begin(), text.end());
}

std::u16string lockName(const std::u16string& comName) { return u"Global\\KeloVantrix.Wirelane.dll." + comName; }

bool lockOwned(const std::u16string& comName) {
    return winsim::testing::namedMutexState(lockName(comName)).ownerThread != 0;
}

// An open from another thread (the port lock lets its owner's thread pass),
// with the last error it left.
std::pair<bool, DWORD> opensElsewhere(const std::u16string& name, uint32_t timeoutMs) {
    std::pair<bool, DWORD> result{false, 0};
    std::thread other([&] {
        SetLastError(0xDEAD);
        WirelanePort port = OpenPortW(name.c_str(), u"9600,n,8,1,n", timeoutMs);
        result = {port != nullptr, GetLastError()};
        if (port != nullptr)
            ClosePort(port);
    });
    other.join();
    return result;
}

} // namespace

struct NameCase {
    std::u16string name;
    bool opens;
    int printer; // 0: the five-character COM name's, 1: the four-character one's
};

TEST_F(UsbVendorTest, NameFormsByLength) {
    printersim::PrinterModel& shortPrinter = addPrinter(kShortCom, u"");
    const std::u16string com = comName();
    const std::u16string filler(16, u'X'); // "USBVEN:" and this: as long as the non-spooled prefix
    const NameCase cases[] = {
        {u"USBVEN:", true, 0},                               // 7: the first registered device
        {u"USBVEN:" + kShortCom, true, 1},                   // 11
        {u"USBVEN:" + com, true, 0},                         // 12
        {u"usbven:" + com, true, 0},                         // the prefix in any case
        {u"USBVEN:" + serialNumber(), true, 0},              // 15
        {u"USBVEN:KELO_NONSPOOLED_" + kShortCom, true, 1},   // 27
        {u"USBVEN:KELO_NONSPOOLED_" + com, true, 0},         // 28
        {u"USBVEN:" + filler + kShortCom, true, 1},          // 27 without the non-spooled prefix
        {u"USBVEN:COM", false, 0},                           // 10
        {u"USBVEN:" + com + u"X", false, 0},                 // 13
        {u"USBVEN:" + serialNumber() + u"9", false, 0},      // 16: nine characters after the prefix
        {u"USBVEN:KELO_NONSPOOLED_COM", false, 0},           // 26
        {u"USBVEN:KELO_NONSPOOLED_" + com + u"9", false, 0}, // 29
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(narrow(c.name));
        SetLastError(0xDEAD);
        WirelanePort port = open(c.name);
        if (!c.opens) {
            EXPECT_EQ(port, nullptr);
            EXPECT_EQ(GetLastError(), 0u);
            continue;
        }
        ASSERT_NE(port, nullptr) << GetLastError();
        EXPECT_TRUE(reaches(port, c.printer == 0 ? model() : shortPrinter));
        close(port);
    }
}

TEST_F(UsbVendorTest, FirstDeviceSkipsOthersAndDevicesThatDoNotOpen) {
    // Ahead of the printer: another vendor's device, a registered device that
    // is not plugged in and one that refuses opens.
    link().unplug();
    printersim::PrinterModel& otherVendor = addPrinter(u"COM61", u"\\??\\USB#VID_1234&PID_0002#OTHER001#{x}");
    winsim::testing::setRegistryString(HKEY_LOCAL_MACHINE, u"HARDWARE\\DEVICEMAP\\SERIALCOMM",
                                       instancePath(0x0004, u"GONE0001"), u"COM62");
    ScriptedUsbVendorPeer& refusing = useScriptedPeer(u"COM63", instancePath(0x0006, u"BUSY0001"));
    scriptedLine().failOpens(ERROR_GEN_FAILURE);
    link().replug();

    WirelanePort port = open(u"USBVEN:");
    ASSERT_NE(port, nullptr) << GetLastError();
    EXPECT_TRUE(reaches(port, model()));
    EXPECT_EQ(otherVendor.bytesReceived(), 0u);
    EXPECT_TRUE(refusing.bytes().empty());
    // Only the lock of the device in use is held.
    EXPECT_TRUE(lockOwned(comName()));
    EXPECT_FALSE(lockOwned(u"COM62"));
    EXPECT_FALSE(lockOwned(u"COM63"));
    EXPECT_FALSE(lockOwned(u"COM61"));
    close(port);
    EXPECT_FALSE(lockOwned(comName()));
}

struct SerialCase {
    uint16_t product;
    std::u16string registered; // the serial number as the driver registered it
    bool found;
};

TEST_F(UsbVendorTest, SerialNumberSearchByProductInAnyCase) {
    link().unplug();
    const SerialCase cases[] = {
        {0x0002, u"WL000001", true}, {0x0004, u"wl000001", true},  {0x0006, u"Wl000001", true},
        {0x000A, u"wL000001", true}, {0x0008, u"WL000001", false}, {0x0002, u"WL000002", false},
    };
    for (const SerialCase& c : cases) {
        SCOPED_TRACE(narrow(c.registered) + " product " + std::to_string(c.product));
        printersim::PrinterModel registered;
        printersim::WinsimUsbVendorLink printer(registered, comName(), instancePath(c.product, c.registered));
        WirelanePort port = open(u"USBVEN:wl000001");
        ASSERT_NE(port, nullptr) << GetLastError();
        EXPECT_EQ(reaches(port, registered), c.found);
        EXPECT_EQ(lockOwned(comName()), c.found);
        close(port);
    }
}

TEST_F(UsbVendorTest, OpenWithoutPrinterThenEveryCallFailsUntilItComes) {
    link().unplug();
    for (const std::u16string& name :
         {std::u16string(u"USBVEN:"), u"USBVEN:" + serialNumber(), u"USBVEN:" + comName()}) {
        SCOPED_TRACE(narrow(name));
        WirelanePort port = open(name);
        ASSERT_NE(port, nullptr) << GetLastError();
        uint8_t buffer[8] = {};
        uint32_t count = 99;
        StatusRecord status;
        uint32_t online = 7;
        EXPECT_EQ(WritePort(port, buffer, 1, &count), 0);
        EXPECT_EQ(ReadPort(port, buffer, sizeof buffer, &count), 0);
        EXPECT_EQ(GetParsedStatusEx(port, &status.v2, 2), 0);
        EXPECT_EQ(GetOnlineStatus(port, &online), 0);
        EXPECT_EQ(ResetDevice(port), 0);

        link().replug();
        EXPECT_TRUE(reaches(port, model()));
        ASSERT_EQ(GetOnlineStatus(port, &online), 1);
        EXPECT_EQ(online, 1u);
        close(port);
        link().unplug();
    }
}

TEST_F(UsbVendorTest, UnpluggedAndPluggedInAgainWhileOpen) {
    WirelanePort port = open(u"USBVEN:" + serialNumber());
    ASSERT_NE(port, nullptr) << GetLastError();
    ASSERT_TRUE(reaches(port, model()));
    link().unplug();
    EXPECT_FALSE(reaches(port, model()));
    EXPECT_FALSE(reaches(port, model()));
    link().replug();
    EXPECT_TRUE(reaches(port, model()));
    EXPECT_EQ(link().line().openCount(), 1u); // the new device, opened once
    // The lock was kept across the searches, and given back once.
    EXPECT_TRUE(lockOwned(comName()));
    close(port);
    EXPECT_FALSE(lockOwned(comName()));
}

TEST_F(UsbVendorTest, PortLockSharedWithTheSerialName) {
    const std::u16string com = comName();
    for (const std::u16string& name : {u"USBVEN:" + com, u"USBVEN:KELO_NONSPOOLED_" + com, u"USBVEN:" + serialNumber(),
                                       std::u16string(u"USBVEN:")}) {
        SCOPED_TRACE(narrow(name));
        WirelanePort port = open(name);
        ASSERT_NE(port, nullptr) << GetLastError();
        for (const std::u16string& other :
             {com, u"SERIAL:KELO_NONSPOOLED_" + com, u"USBVEN:" + com, std::u16string(u"USBVEN:")}) {
            SCOPED_TRACE(narrow(other));
            EXPECT_EQ(opensElsewhere(other, 0), std::make_pair(false, static_cast<DWORD>(ERROR_ALREADY_EXISTS)));
        }
        close(port);
    }
    // Free again once closed: the vendor name opens from another thread.
    EXPECT_EQ(opensElsewhere(u"USBVEN:" + com, 0).first, true);
}

// An operation on another thread finds the printer and takes its lock; the
// close on this thread gives it back, and that thread's end leaves nothing
// abandoned behind.
TEST_F(UsbVendorTest, LockTakenOnAnotherThreadIsGivenBackByTheClose) {
    link().unplug();
    WirelanePort port = open(u"USBVEN:");
    ASSERT_NE(port, nullptr) << GetLastError();
    EXPECT_FALSE(lockOwned(comName()));
    link().replug();
    std::promise<bool> wrote;
    std::promise<void> closed;
    std::thread worker([&] {
        wrote.set_value(reaches(port, model()));
        closed.get_future().wait();
    });
    EXPECT_TRUE(wrote.get_future().get());
    EXPECT_TRUE(lockOwned(comName()));
    // A program waiting for the port keeps the lock's mutex in being.
    HANDLE waiting = CreateMutexW(nullptr, FALSE, lockName(comName()).c_str());
    ASSERT_NE(waiting, nullptr);
    close(port);
    EXPECT_FALSE(lockOwned(comName())) << describePortLock(comName());
    EXPECT_EQ(opensElsewhere(u"USBVEN:" + comName(), 0).first, true);
    closed.set_value();
    worker.join();
    EXPECT_EQ(opensElsewhere(u"USBVEN:" + comName(), 0).first, true) << describePortLock(comName());
    CloseHandle(waiting);
}

struct RegistryCase {
    const char* name;
    std::function<void()> seed; // values made ahead of the printer's
    bool reached;
    DWORD openError = 0; // 0: the open succeeds
};

// What the driver's key may hold ahead of the printer: the search reads up to
// the first value it cannot take and never past 256 values.
TEST_F(UsbVendorTest, SerialCommValuesTheSearchCannotTake) {
    const std::u16string key = u"HARDWARE\\DEVICEMAP\\SERIALCOMM";
    const auto text = [](const std::u16string& s, bool terminated) {
        Bytes data;
        for (char16_t c : s) {
            data.push_back(static_cast<uint8_t>(c));
            data.push_back(static_cast<uint8_t>(c >> 8));
        }
        if (terminated)
            data.insert(data.end(), {0, 0});
        return data;
    };
    const RegistryCase cases[] = {
        {"nothing ahead", [] {}, true},
        {"a number", [&] { winsim::testing::setRegistryDword(HKEY_LOCAL_MACHINE, key, u"\\Device\\Number", 5); },
         false},
        {"a name of 300 characters",
         [&] { winsim::testing::setRegistryString(HKEY_LOCAL_MACHINE, key, std::u16string(300, u'N'), u"COM1"); },
         false},
        {"a text of 600 bytes",
         [&] {
             winsim::testing::setRegistryString(HKEY_LOCAL_MACHINE, key, u"\\Device\\Long", std::u16string(299, u'C'));
         },
         false},
        {"a text without its zero",
         [&] {
             winsim::testing::setRegistryValue(HKEY_LOCAL_MACHINE, key, u"\\Device\\Bare", REG_SZ,
                                               text(u"COM1", false));
         },
         true},
        {"an odd number of bytes",
         [&] {
             winsim::testing::setRegistryValue(HKEY_LOCAL_MACHINE, key, u"\\Device\\Odd", REG_SZ, {'C', 0, 'O'});
         },
         true},
        {"the vendor's device with an empty COM name",
         [&] { winsim::testing::setRegistryString(HKEY_LOCAL_MACHINE, key, instancePath(0x0004, u"EMPTY001"), u""); },
         true},
        {"the vendor's device with a COM name of 260 characters",
         [&] {
             winsim::testing::setRegistryString(HKEY_LOCAL_MACHINE, key, instancePath(0x0004, u"LONG0001"),
                                                std::u16string(260, u'C'));
         },
         false},
        // 520 bytes with its zero: read whole, but no port lock can be named after it.
        {"the vendor's device with a COM name of 259 characters",
         [&] {
             winsim::testing::setRegistryString(HKEY_LOCAL_MACHINE, key, instancePath(0x0004, u"LONG0002"),
                                                std::u16string(259, u'C'));
         },
         false, ERROR_FILENAME_EXCED_RANGE},
        {"256 devices of another vendor",
         [&] {
             for (int i = 0; i < 256; ++i)
                 winsim::testing::setRegistryString(HKEY_LOCAL_MACHINE, key,
                                                    u"\\??\\USB#VID_1234&PID_0002#A" + wideNumber(i), u"COM1");
         },
         false},
    };
    for (const RegistryCase& c : cases) {
        SCOPED_TRACE(c.name);
        link().unplug();
        winsim::testing::resetMachine();
        c.seed();
        link().replug(); // registered last
        SetLastError(0xDEAD);
        WirelanePort port = open(u"USBVEN:");
        if (c.openError != 0) {
            EXPECT_EQ(port, nullptr);
            EXPECT_EQ(GetLastError(), c.openError);
            continue;
        }
        ASSERT_NE(port, nullptr) << GetLastError();
        EXPECT_EQ(reaches(port, model()), c.reached);
        close(port);
    }
}
