/*
 * A gtest environment that launches two usb_printer_class_host.exe processes, for ports 1 and 2,
 * from the test program's directory. Each gets ready and stop events named after this process ID
 * and its port, plus this process ID, and SetUp waits for each to report ready. TearDown sets each
 * stop event and expects exit code 0. runningHosts lets endedPrinterHosts and HeldPrinterHost
 * reach the hosts between SetUp and TearDown. usbPrinterClassDevicePath finds a printer interface
 * by its "Port Number" value, and transcriptShows polls a file named by an environment variable.
 */
#include "usb_printer_class_host_fixture.h"
#include "wine_library.h"

#include <setupapi.h>
#include <tlhelp32.h>

#include <initguid.h>

#include <usbprint.h>

#include <vector>

namespace wine_tests {

namespace {

// Guards against a hang only: the host sets its event when it is ready, and
// the transcript is read until the line is there.
constexpr DWORD kHostStartMs = 300000;
constexpr DWORD kTranscriptWaitMs = 120000;

// Keeps the running program's path up to and including its last backslash and appends name;
// without a backslash, npos + 1 wraps to 0 and only name remains.
std::wstring besideThisProgram(const std::wstring& name) {
    WCHAR path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring result(path, length);
    return result.substr(0, result.find_last_of(TEXT('\\')) + 1) + name;
}

// Copies each char into a wide char, which matches only for ASCII text such as the addresses.
std::wstring widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

} // namespace

void PrinterHosts::start(Host& host, int portNumber, const char* printer) {
    // The process ID and port in the names keep the events apart between ports and between test
    // runs.
    const std::wstring suffix = std::to_wstring(GetCurrentProcessId()) + TEXT("-") + std::to_wstring(portNumber);
    const std::wstring readyName = TEXT("wirelane-usb-printer-class-ready-") + suffix;
    const std::wstring stopName = TEXT("wirelane-usb-printer-class-stop-") + suffix;
    // Created before the host starts, so the host's CreateEventW with the same names opens these
    // same events.
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, readyName.c_str());
    host.stop = CreateEventW(nullptr, TRUE, FALSE, stopName.c_str());
    ASSERT_TRUE(ready && host.stop) << GetLastError();
    std::wstring command = TEXT("\"") + besideThisProgram(TEXT("usb_printer_class_host.exe")) + TEXT("\" ") +
                           std::to_wstring(portNumber) + TEXT(" ") + widen(printer) + TEXT(" ") + readyName +
                           TEXT(" ") + stopName + TEXT(" ") + std::to_wstring(GetCurrentProcessId());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    const BOOL started =
        CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &host.process);
    if (!started) {
        CloseHandle(ready);
        FAIL() << "usb_printer_class_host.exe did not start: " << GetLastError();
    }
    HANDLE waits[] = {ready, host.process.hProcess};
    // Also waiting on the process ends the wait early if the host exits before getting ready;
    // woken is then WAIT_OBJECT_0 + 1 and the assertion fails.
    const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, kHostStartMs);
    CloseHandle(ready);
    ASSERT_EQ(woken, WAIT_OBJECT_0) << "the printer host for port " << portNumber << " did not get ready";
}

void PrinterHosts::stop(Host& host) {
    if (host.stop)
        SetEvent(host.stop);
    if (host.process.hProcess) {
        EXPECT_EQ(WaitForSingleObject(host.process.hProcess, kHostStartMs), WAIT_OBJECT_0);
        // 99 remains if the exit code cannot be read, and the expectation then reports it.
        DWORD code = 99;
        GetExitCodeProcess(host.process.hProcess, &code);
        EXPECT_EQ(code, 0u) << "the printer host ended with " << code;
        CloseHandle(host.process.hProcess);
        CloseHandle(host.process.hThread);
    }
    if (host.stop)
        CloseHandle(host.stop);
    // Clearing the host makes a second stop do nothing.
    host = Host{};
}

namespace {
const PrinterHosts* runningHosts = nullptr;
} // namespace

std::string endedPrinterHosts() {
    std::string ended;
    if (runningHosts == nullptr)
        return "the printer hosts were not started";
    int port = 1;
    for (const auto* host : {&runningHosts->first_, &runningHosts->second_}) {
        DWORD code = STILL_ACTIVE;
        // A host that was never started, or whose exit code cannot be read, is reported as ended
        // too.
        if (host->process.hProcess == nullptr || !GetExitCodeProcess(host->process.hProcess, &code) ||
            code != STILL_ACTIVE)
            ended += "the printer host for port " + std::to_string(port) + " ended with " + std::to_string(code) + "; ";
        ++port;
    }
    return ended;
}

HeldPrinterHost::HeldPrinterHost(int portNumber) {
    if (runningHosts == nullptr || (portNumber != 1 && portNumber != 2))
        return;
    const DWORD hostId = (portNumber == 1 ? runningHosts->first_ : runningHosts->second_).process.dwProcessId;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    // held_ starts true and is cleared by any thread that cannot be opened or suspended; threads
    // already suspended stay in threads_ for the destructor to resume.
    held_ = true;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != hostId)
            continue;
        HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
        if (thread == nullptr || SuspendThread(thread) == static_cast<DWORD>(-1)) {
            held_ = false;
            if (thread != nullptr)
                CloseHandle(thread);
            continue;
        }
        threads_.push_back(thread);
    }
    CloseHandle(snapshot);
    // A host with no thread found counts as not held.
    held_ = held_ && !threads_.empty();
}

HeldPrinterHost::~HeldPrinterHost() {
    for (HANDLE thread : threads_) {
        ResumeThread(thread);
        CloseHandle(thread);
    }
}

void PrinterHosts::SetUp() {
    // Set first so that endedPrinterHosts can see partly started hosts; an assertion in start
    // returns only from start, so SetUp still goes on to the second host.
    runningHosts = this;
    start(first_, 1, "127.0.17.1:9100");
    start(second_, 2, "127.0.17.2:9100");
}

void PrinterHosts::TearDown() {
    // Cleared before stopping, so nothing reaches hosts that are going away; they stop in the
    // reverse of their start order.
    runningHosts = nullptr;
    stop(second_);
    stop(first_);
}

std::wstring usbPrinterClassDevicePath(DWORD portNumber) {
    HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVINTERFACE_USBPRINT, nullptr, nullptr, DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE)
        return {};
    std::wstring found;
    SP_DEVICE_INTERFACE_DATA printer{};
    printer.cbSize = sizeof printer;
    for (DWORD index = 0;
         found.empty() && SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_USBPRINT, index, &printer);
         ++index) {
        HKEY key = SetupDiOpenDeviceInterfaceRegKey(set, &printer, 0, KEY_READ);
        if (key == INVALID_HANDLE_VALUE)
            continue;
        DWORD value = 0, type = 0, size = sizeof value;
        const LONG read =
            RegQueryValueExW(key, TEXT("Port Number"), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
        RegCloseKey(key);
        // Only a REG_DWORD of exactly four bytes equal to portNumber counts as a match.
        if (read != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value || value != portNumber)
            continue;
        DWORD needed = 0;
        // This first call, without a buffer, only reports the size needed.
        SetupDiGetDeviceInterfaceDetailW(set, &printer, nullptr, 0, &needed, nullptr);
        // DWORD storage keeps the detail struct aligned, and the +1 rounds up: a needed size of 10
        // gives 3 DWORDs, which is 12 bytes.
        std::vector<DWORD> storage(needed / sizeof(DWORD) + 1);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
        // cbSize must be the struct's fixed size, not the buffer size.
        detail->cbSize = sizeof *detail;
        if (needed >= sizeof *detail &&
            SetupDiGetDeviceInterfaceDetailW(set, &printer, detail, needed, nullptr, nullptr))
            found = detail->DevicePath;
    }
    SetupDiDestroyDeviceInfoList(set);
    return found;
}

bool transcriptShows(const std::string& line) {
    WCHAR path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(TEXT("WIRELANE_USB_PRINTER_CLASS_TRANSCRIPT"), path, MAX_PATH);
    // An unset variable, or a path that does not fit in MAX_PATH, returns false at once.
    if (length == 0 || length >= MAX_PATH)
        return false;
    const DWORD start = GetTickCount();
    for (;;) {
        if (fileText(path).find(line) != std::string::npos)
            return true;
        // The unsigned subtraction stays correct when GetTickCount wraps around.
        if (GetTickCount() - start > kTranscriptWaitMs)
            return false;
        Sleep(50);
    }
}

} // namespace wine_tests
