#include "latency_printers.h"

#include "foundation/win32api/WatcherClassLock.h"

#include <windows.h>

namespace report {

namespace {

std::u16string wide(const std::string& text) {
    std::u16string out;
    for (char c : text)
        out += static_cast<char16_t>(static_cast<unsigned char>(c));
    return out;
}

const wchar_t* w(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// A path of the build tree as Wine sees it, on drive Z:.
std::u16string windowsPath(const std::string& path) {
    std::u16string out = u"Z:";
    for (char c : path)
        out += c == '/' ? u'\\' : static_cast<char16_t>(static_cast<unsigned char>(c));
    return out;
}

// A registry value of the report's, removed again when it goes.
class RegistryValue {
  public:
    RegistryValue(const wchar_t* keyPath, std::u16string name, const std::u16string& text) : name_(std::move(name)) {
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, REG_OPTION_VOLATILE, KEY_SET_VALUE, nullptr, &key_,
                            nullptr) != ERROR_SUCCESS) {
            key_ = nullptr;
            return;
        }
        RegSetValueExW(key_, w(name_), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
    }
    ~RegistryValue() {
        if (key_ != nullptr) {
            RegDeleteValueW(key_, w(name_));
            RegCloseKey(key_);
        }
    }
    RegistryValue(const RegistryValue&) = delete;
    RegistryValue& operator=(const RegistryValue&) = delete;

  private:
    HKEY key_ = nullptr;
    std::u16string name_;
};

// The printer host of the Windows tests: a USB printer-class interface whose
// "Port Number" is kUsbPortNumber, relayed to a printersim network printer.
constexpr int kUsbPortNumber = 9;

class PrinterHost {
  public:
    PrinterHost(const std::string& exe, const std::string& printer) {
        const std::u16string suffix = wide(std::to_string(GetCurrentProcessId()));
        const std::u16string readyName = u"wirelane-bench-usb-ready-" + suffix;
        const std::u16string stopName = u"wirelane-bench-usb-stop-" + suffix;
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, w(readyName));
        stop_ = CreateEventW(nullptr, TRUE, FALSE, w(stopName));
        std::u16string command = u"\"" + windowsPath(exe) + u"\" " + wide(std::to_string(kUsbPortNumber)) + u" " +
                                 wide(printer) + u" " + readyName + u" " + stopName + u" " + suffix;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (ready != nullptr && stop_ != nullptr &&
            CreateProcessW(nullptr, reinterpret_cast<wchar_t*>(&command[0]), nullptr, nullptr, FALSE, 0, nullptr,
                           nullptr, &startup, &process_)) {
            HANDLE waits[] = {ready, process_.hProcess};
            // Bounded against a hang only: the host sets the event once ready.
            ready_ = WaitForMultipleObjects(2, waits, FALSE, 300000) == WAIT_OBJECT_0;
        }
        if (ready != nullptr)
            CloseHandle(ready);
    }
    ~PrinterHost() {
        if (stop_ != nullptr)
            SetEvent(stop_);
        if (process_.hProcess != nullptr) {
            WaitForSingleObject(process_.hProcess, 300000);
            CloseHandle(process_.hProcess);
            CloseHandle(process_.hThread);
        }
        if (stop_ != nullptr)
            CloseHandle(stop_);
    }
    PrinterHost(const PrinterHost&) = delete;
    PrinterHost& operator=(const PrinterHost&) = delete;
    bool ready() const { return ready_; }

  private:
    HANDLE stop_ = nullptr;
    PROCESS_INFORMATION process_{};
    bool ready_ = false;
};

} // namespace

struct LatencyPrinters::Printers {
    // The report links the library's layers, not the library: what its load
    // would make for the USB port's power watcher is made here.
    struct WatcherClassLock {
        WatcherClassLock() { com::KeloVantrix::win32api::createWatcherClassLock(); }
        ~WatcherClassLock() { com::KeloVantrix::win32api::releaseWatcherClassLock(); }
    } watcherClassLock;
    std::unique_ptr<RegistryValue> vendorRegistration;
    HMODULE sharedLibrary = nullptr;
    std::unique_ptr<RegistryValue> relayRegistration;
    std::unique_ptr<PrinterHost> usbHost;
    ~Printers() {
        relayRegistration.reset();
        if (sharedLibrary != nullptr)
            FreeLibrary(sharedLibrary);
    }
};

// Floors as on Linux (latency_printers_linux.cpp): the pauses only. The
// serial, vendor-USB and parallel printers are printersim's on
// pseudo-terminals the prefix sees as COM and LPT ports; the vendor's printer
// is the COM port listed under SERIALCOMM here, as its driver would list it;
// the external row relays through the trace plug-in to the serial printer;
// the USB printer class goes through the Windows tests' printer host.
LatencyPrinters::LatencyPrinters(const Options& options)
    : printers_(std::make_unique<Printers>()), targets_{{"TCP in-band (loopback)",
                                                         u"TCP:" + wide(options.inBandAddress), u"9100", 0, 200},
                                                        {"TCP status port (loopback)",
                                                         u"TCP:" + wide(options.statusAddress), u"9101", 0, 200}} {
    if (!options.serialPort.empty()) {
        targets_.push_back({"serial (" + options.serialPort + " on a pseudo-terminal)", wide(options.serialPort),
                            u"9600,n,8,1,n", 0, 100});
        // The plug-in finds the library by name once it is loaded.
        printers_->sharedLibrary = LoadLibraryW(w(windowsPath(WIRELANE_SHARED_LIBRARY)));
        printers_->relayRegistration = std::make_unique<RegistryValue>(L"SOFTWARE\\KeloVantrix\\Wirelane",
                                                                       u"BENCHRELAY", windowsPath(TRACE_PLUGIN));
        char temp[MAX_PATH];
        const DWORD length = GetTempPathA(MAX_PATH, temp);
        const std::string traceFile = std::string(temp, length) + "wirelane-bench.trace";
        targets_.push_back({"external (trace plug-in > " + options.serialPort + ")",
                            u"BENCHRELAY:" + wide(options.serialPort), wide(traceFile) + u"|9600,n,8,1,n", 0, 100, 0,
                            "the serial port's pauses; the plug-in's load and its trace file"});
    }
    if (!options.parallelPort.empty())
        targets_.push_back(
            parallelTarget("parallel (" + options.parallelPort + " on a pseudo-terminal)", wide(options.parallelPort)));
    if (!options.vendorPort.empty()) {
        char name[64];
        wsprintfA(name, "\\??\\USB#VID_%04X&PID_0002#BENCHW01#{86e0d1e0}",
                  static_cast<unsigned>(WIRELANE_USB_VENDOR_ID));
        printers_->vendorRegistration =
            std::make_unique<RegistryValue>(L"HARDWARE\\DEVICEMAP\\SERIALCOMM", wide(name), wide(options.vendorPort));
        targets_.push_back({"vendor USB (" + options.vendorPort + " on a pseudo-terminal, registered)",
                            u"USBVEN:BENCHW01", u"", 100, 400, 50,
                            "a status call's pause after asking; three status calls in a begin, one in an end", 1});
    }
    if (!options.usbPrinter.empty()) {
        printers_->usbHost = std::make_unique<PrinterHost>(USB_PRINTER_CLASS_HOST, options.usbPrinter);
        if (printers_->usbHost->ready())
            targets_.push_back({"USB printer class (the printer host's USB009)", u"USB009", u"", 200, 300, 100,
                                "the status query's pauses before the two replies; the end's pause", 1});
        else
            targets_.push_back({"USB printer class (the printer host did not start)", u"USB009", u"", 200, 300, 100});
    }
}

LatencyPrinters::~LatencyPrinters() = default;

} // namespace report
