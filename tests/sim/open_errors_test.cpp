// The last error of every failed open, one row per line of the table in
// docs/api.md ("Last error after a failed open"), in the same order. Each row
// is opened through OpenPortW, OpenPortA and OpenPort, with a junk last error
// set before the call.
#include <wirelane.h>

// Windows Sockets 2 (for its error codes) before anything that includes <windows.h>.
#include <winsock2.h>

#include "printersim/net_server.h"
#include "printersim/printer_model.h"

#include <winsim/testing.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Set as the last error just before every open, so a row passes only if the failed open writes its
// own last error; since no row expects this value, this holds for the rows expecting 0 too.
constexpr DWORD kJunkError = 0x4A554E4B;

// Names no other suite uses: port locks are shared by every process.
const std::u16string kSerialPort = u"COM47";
// The full five-field settings; the "settings that do not fit" row passes the same text with its
// last field dropped.
const std::u16string kSerialSettings = u"9600,n,8,1,n";
// SetUp registers this queue on port USB047, so "USBPRN:Receipt47" names a queue on a USB port for
// which no printer-class device exists.
const std::u16string kUsbQueue = u"Receipt47";
// SetUp registers this queue on FILE:, so it exists but is not on a USB port.
const std::u16string kOtherQueue = u"Kitchen47";
const char kSilentPrinterAddress[] = "127.0.13.2";
const std::u16string kExistingLock = u"Global\\KeloVantrix.Wirelane.dll.PRINTER47";

// What stands before the call.
enum class Given {
    Nothing,
    PortOpenOnAnotherThread, // kSerialPort, until the call has returned
    PortLeftByEndedThread,   // kSerialPort, opened by a thread that ended without closing it
    PortHeldOutsideWirelane, // kSerialPort's device, opened by CreateFileW
    PortOpenOnThisThread,    // kSerialPort
    SilentInBandPrinter,     // a network printer that sends nothing on its data connection
    LockExists,              // the lock of PRINTER47, open but not held
};

// One Wirelane port open on a thread of its own until the object goes.
class PortOnAnotherThread {
  public:
    // Returns only once the worker has tried the open and set ready_, so opened() is settled and,
    // on success, the port is held by a thread other than the caller's.
    PortOnAnotherThread() {
        // The lambda captures this, so copying is deleted and the destructor joins the thread
        // before any member goes.
        thread_ = std::thread([this] {
            WirelanePort port = OpenPortW(kSerialPort.c_str(), kSerialSettings.c_str(), 1000);
            // The lock is taken after the open, so the constructor's wait cannot see ready_ before
            // opened_ is written.
            std::unique_lock<std::mutex> lock(mutex_);
            opened_ = port != nullptr;
            ready_ = true;
            changed_.notify_all();
            // The port stays open while the worker waits for release_, and ClosePort then runs on
            // the thread that opened it.
            changed_.wait(lock, [this] { return release_; });
            if (port != nullptr)
                ClosePort(port);
        });
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate covers a notify that comes before this wait starts.
        changed_.wait(lock, [this] { return ready_; });
    }
    // release_ is set under the mutex, then the notify wakes the worker; join waits for its
    // ClosePort, so the port is free again before the next Scene.
    ~PortOnAnotherThread() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            release_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    PortOnAnotherThread(const PortOnAnotherThread&) = delete;
    PortOnAnotherThread& operator=(const PortOnAnotherThread&) = delete;
    bool opened() const { return opened_; }

  private:
    // Guards ready_, release_ and opened_, which both threads wait on through changed_.
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false, release_ = false, opened_ = false;
    std::thread thread_;
};

// Sets up what a row is given and takes it down again.
class Scene {
  public:
    // Setup failures are EXPECTs, not ASSERTs, so the row's open still runs and its last error is
    // still checked.
    explicit Scene(Given given) {
        switch (given) {
        case Given::Nothing:
            break;
        case Given::PortOpenOnAnotherThread:
            holder_ = std::make_unique<PortOnAnotherThread>();
            EXPECT_TRUE(holder_->opened());
            break;
        case Given::PortLeftByEndedThread:
            // The thread is joined at once, so the port stays locked by a thread that has ended;
            // leftOpen_ keeps the handle so the destructor can close it, expecting ClosePort to
            // return 1.
            std::thread([this] { leftOpen_ = OpenPortW(kSerialPort.c_str(), kSerialSettings.c_str(), 1000); }).join();
            EXPECT_NE(leftOpen_, nullptr);
            break;
        case Given::PortHeldOutsideWirelane:
            // Share mode 0 holds the device exclusively; the row expects Wirelane's own open of it
            // to end in ERROR_ACCESS_DENIED.
            file_ = CreateFileW((u"\\\\.\\" + kSerialPort).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            EXPECT_NE(file_, INVALID_HANDLE_VALUE);
            break;
        case Given::PortOpenOnThisThread:
            // Opened on the test thread, the same thread that then makes the row's call.
            leftOpen_ = OpenPortW(kSerialPort.c_str(), kSerialSettings.c_str(), 1000);
            EXPECT_NE(leftOpen_, nullptr);
            break;
        case Given::SilentInBandPrinter: {
            printer_ = std::make_unique<printersim::PrinterModel>();
            printersim::NetConfig config;
            config.address = kSilentPrinterAddress;
            // StatusPort mode here, while the second test serves the same address in InBand mode
            // and expects port 9100 to open.
            config.mode = printersim::StatusMode::StatusPort;
            server_ = std::make_unique<printersim::NetServer>(*printer_, config);
            break;
        }
        case Given::LockExists:
            // Cleared first so that GetLastError afterwards tells a fresh mutex (0) from one whose
            // name already existed.
            SetLastError(0);
            lock_ = CreateMutexW(nullptr, FALSE, kExistingLock.c_str());
            EXPECT_NE(lock_, nullptr);
            EXPECT_EQ(GetLastError(), 0u) << "the lock existed before the test made it";
            break;
        }
    }
    // Everything is released before the handle and socket counts are compared again; holder_ goes
    // first so its thread has closed its port, and server_ before printer_ because the server was
    // given *printer_.
    ~Scene() {
        holder_.reset();
        if (leftOpen_ != nullptr) {
            EXPECT_EQ(ClosePort(leftOpen_), 1);
        }
        if (file_ != INVALID_HANDLE_VALUE)
            CloseHandle(file_);
        server_.reset();
        printer_.reset();
        if (lock_ != nullptr)
            CloseHandle(lock_);
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

  private:
    std::unique_ptr<PortOnAnotherThread> holder_;
    WirelanePort leftOpen_ = nullptr;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    std::unique_ptr<printersim::PrinterModel> printer_;
    std::unique_ptr<printersim::NetServer> server_;
    HANDLE lock_ = nullptr;
};

using Text = std::optional<std::u16string>; // nullopt: a NULL argument

// One row: every name is tried through every entry with the same settings, time-out and scene, and
// each must fail with lastError.
struct OpenErrorCase {
    const char* situation; // the line of the docs' table
    std::vector<Text> names;
    Text settings;
    uint32_t timeoutMs;
    Given given;
    DWORD lastError;
};

const std::vector<OpenErrorCase>& openErrorCases() {
    // Built once on first use. The ERROR_FILENAME_EXCED_RANGE row's serial name is 3 + 226 = 229
    // characters, one past the 228 its situation names. Rows expecting 0 require the failed open
    // to clear the last error, not leave kJunkError.
    static const std::vector<OpenErrorCase> cases = {
        {"a NULL port name", {std::nullopt}, kSerialSettings, 100, Given::Nothing, ERROR_INVALID_PARAMETER},
        {"a NULL settings string",
         {kSerialPort, u"TCP:127.0.13.1"},
         std::nullopt,
         100,
         Given::Nothing,
         ERROR_INVALID_PARAMETER},
        {"the port is open on another thread",
         {kSerialPort, u"com47", u"SERIAL:KELO_NONSPOOLED_COM47"},
         kSerialSettings,
         100,
         Given::PortOpenOnAnotherThread,
         ERROR_ALREADY_EXISTS},
        {"a thread that has ended left the port open: the first open after that",
         {kSerialPort},
         kSerialSettings,
         1000,
         Given::PortLeftByEndedThread,
         ERROR_ALREADY_EXISTS},
        {"a \"locked as\" name longer than 228 characters",
         {u"COM" + std::u16string(226, u'9'), u"TCP:" + std::u16string(229, u'1')},
         kSerialSettings,
         100,
         Given::Nothing,
         ERROR_FILENAME_EXCED_RANGE},
        {"serial: settings that do not fit",
         {kSerialPort},
         u"9600,n,8,1",
         100,
         Given::Nothing,
         ERROR_INVALID_PARAMETER},
        {"serial: no such port",
         {u"COM48", u"SERIAL:KELO_NONSPOOLED_COM47"},
         kSerialSettings,
         100,
         Given::Nothing,
         ERROR_FILE_NOT_FOUND},
        {"serial: a program that does not use Wirelane has the port open",
         {kSerialPort},
         kSerialSettings,
         100,
         Given::PortHeldOutsideWirelane,
         ERROR_ACCESS_DENIED},
        {"serial: the same thread has the port open already",
         {kSerialPort},
         kSerialSettings,
         100,
         Given::PortOpenOnThisThread,
         ERROR_ACCESS_DENIED},
        {"network: the connection is refused (nothing listens)",
         {u"TCP:127.0.13.1"},
         u"9101",
         200,
         Given::Nothing,
         WSAECONNREFUSED},
        {"network, in-band status (9100): the printer sends nothing within the time-out after the connect",
         {u"TCP:127.0.13.2"},
         u"9100",
         200,
         Given::SilentInBandPrinter,
         WSAEWOULDBLOCK},
        {"network: an address that is not a numeric IPv4 address",
         {u"TCP:printer47", u"TCP:127.1", u"TCP:127.0.13.1.1"},
         u"9101",
         200,
         Given::Nothing,
         0},
        {"network: an address that is not a numeric IPv4 address, when the lock of its \"locked as\" name existed "
         "already",
         {u"TCP:printer47", u"tcp:Printer47"},
         u"9101",
         200,
         Given::LockExists,
         0},
        {"parallel (LPT..., PARALLEL:KELO_NONSPOOLED_...): no such port",
         {u"LPT47", u"PARALLEL:KELO_NONSPOOLED_LPT47"},
         u"",
         100,
         Given::Nothing,
         ERROR_FILE_NOT_FOUND},
        {"USB printer class (USB..., or a USBPRN: queue on a USB port): no printer-class device with that port "
         "number (the device search ends in calls that succeed)",
         {u"USB047", u"USBPRN:" + kUsbQueue},
         u"",
         100,
         Given::Nothing,
         0},
        {"USB vendor class (USBVEN:...): a name of a length no form has",
         {u"USBVEN:KELO_NONSPOOLED_COM4789", u"usbven:abc"},
         u"",
         100,
         Given::Nothing,
         0},
        {"a USBPRN: print queue that does not exist or is not on a USB port",
         {u"USBPRN:NoSuchQueue47", u"USBPRN:" + kOtherQueue},
         u"",
         100,
         Given::Nothing,
         0},
        {"an external-library port (any other name), not built",
         {u"SOMELIB:printer", u"nocolon", u""},
         u"",
         100,
         Given::Nothing,
         0},
    };
    return cases;
}

enum class Entry { Wide, Ansi, Plain };

// The return after the switch covers values outside the three enumerators.
const char* entryName(Entry entry) {
    switch (entry) {
    case Entry::Wide:
        return "OpenPortW";
    case Entry::Ansi:
        return "OpenPortA";
    case Entry::Plain:
        return "OpenPort";
    }
    return "?";
}

// The ASCII text of a name, for the narrow entries and for messages.
std::string narrowed(const std::u16string& text) {
    std::string narrow;
    // Each UTF-16 unit is cut to its low byte, so only ASCII comes through unchanged; every name
    // in the table is ASCII.
    for (char16_t c : text)
        narrow += static_cast<char>(c);
    return narrow;
}

// An absent Text becomes a null pointer for every entry, never an empty string, so the NULL rows
// reach the library as NULL while u"" rows pass an empty name.
WirelanePort openThrough(Entry entry, const Text& name, const Text& settings, uint32_t timeoutMs) {
    if (entry == Entry::Wide)
        return OpenPortW(name ? name->c_str() : nullptr, settings ? settings->c_str() : nullptr, timeoutMs);
    // The narrowed strings live until the function returns, so the pointers taken from them stay
    // valid through the open.
    const std::string narrowName = name ? narrowed(*name) : "";
    const std::string narrowSettings = settings ? narrowed(*settings) : "";
    const char* namePointer = name ? narrowName.c_str() : nullptr;
    const char* settingsPointer = settings ? narrowSettings.c_str() : nullptr;
    // OpenPortA and OpenPort get the same narrow arguments; only the entry differs.
    return entry == Entry::Ansi ? OpenPortA(namePointer, settingsPointer, timeoutMs)
                                : OpenPort(namePointer, settingsPointer, timeoutMs);
}

class OpenErrors : public testing::Test {
  protected:
    // Adds COM47 and the two queues to the simulated machine before each test; TearDown resets the
    // machine so none of it reaches the next test.
    void SetUp() override {
        winsim::testing::addSerialDevice(kSerialPort, nullptr);
        winsim::testing::addPrintQueue(kUsbQueue, u"USB047");
        winsim::testing::addPrintQueue(kOtherQueue, u"FILE:");
    }
    void TearDown() override { winsim::testing::resetMachine(); }
};

// Every row runs each of its names through all three entries, each time in a fresh Scene.
TEST_F(OpenErrors, EachSituationLeavesItsDocumentedLastError) {
    for (const OpenErrorCase& c : openErrorCases()) {
        for (const Text& name : c.names) {
            for (Entry entry : {Entry::Wide, Entry::Ansi, Entry::Plain}) {
                SCOPED_TRACE(std::string(c.situation) + ": " + entryName(entry) + " of " +
                             (name ? "\"" + narrowed(*name).substr(0, 40) + "\"" : "NULL"));
                // Taken before the Scene is built and compared after it is gone, so the scene's
                // own handles cancel out and only what the failed open kept shows.
                const size_t handlesBefore = winsim::testing::openHandleCount();
                const size_t socketsBefore = winsim::testing::openSocketCount();
                {
                    Scene scene(c.given);
                    // Set after the scene is built, since setup calls such as CreateMutexW change
                    // the last error.
                    SetLastError(kJunkError);
                    WirelanePort port = openThrough(entry, name, c.settings, c.timeoutMs);
                    // Read at once, before ClosePort or the EXPECT macros can change it.
                    const DWORD error = GetLastError();
                    EXPECT_EQ(port, nullptr);
                    // An open that succeeded against expectation is closed, so its lock and
                    // handles do not spill into later rows or the counts.
                    if (port != nullptr)
                        ClosePort(port);
                    EXPECT_EQ(error, c.lastError);
                }
                // A failed open keeps nothing: no lock, device, socket or event.
                EXPECT_EQ(winsim::testing::openHandleCount(), handlesBefore);
                EXPECT_EQ(winsim::testing::openSocketCount(), socketsBefore);
            }
        }
    }
}

// The rows above fail for the documented reason and not for one the names
// share: the same serial port and network printer open when nothing stands
// in the way.
TEST_F(OpenErrors, TheRowsPortsOpenWhenNothingStandsInTheWay) {
    // The same port, settings and 100 ms time-out as the serial rows, with no scene in the way.
    WirelanePort serial = OpenPortW(kSerialPort.c_str(), kSerialSettings.c_str(), 100);
    EXPECT_NE(serial, nullptr) << "last error " << GetLastError();
    if (serial != nullptr) {
        EXPECT_EQ(ClosePort(serial), 1);
    }

    printersim::PrinterModel printer;
    printersim::NetConfig config;
    config.address = kSilentPrinterAddress;
    config.mode = printersim::StatusMode::InBand;
    printersim::NetServer server(printer, config);
    // The server and printer model outlive the port, which is closed before the test ends.
    WirelanePort network = OpenPortW(u"TCP:127.0.13.2", u"9100", 1000);
    EXPECT_NE(network, nullptr) << "last error " << GetLastError();
    if (network != nullptr) {
        EXPECT_EQ(ClosePort(network), 1);
    }
}

} // namespace
