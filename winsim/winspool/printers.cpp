// Print queues of the simulated machine: a name and the port it prints to.
// A printer handle is a kernel-table entry that names its queue.
#include "spooler.h"

#include "../kernel32/kernel_object.h"

#include <winspool.h>

#include <cstring>
#include <map>

namespace winsim {
namespace {

struct Queues {
    std::mutex lock;
    std::map<std::u16string, std::u16string> portByName;
};

Queues& queues() {
    static auto* instance = new Queues;
    return *instance;
}

class PrinterHandle : public KernelObject {
  public:
    explicit PrinterHandle(std::u16string name) : name(std::move(name)) {}
    const std::u16string name;
};

} // namespace

void addPrintQueue(const std::u16string& name, const std::u16string& portName) {
    std::lock_guard<std::mutex> guard(queues().lock);
    queues().portByName[name] = portName;
}

void removeAllPrintQueues() {
    std::lock_guard<std::mutex> guard(queues().lock);
    queues().portByName.clear();
}

} // namespace winsim

extern "C" BOOL WINAPI OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW) {
    if (phPrinter == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string name = pPrinterName ? pPrinterName : u"";
    {
        std::lock_guard<std::mutex> guard(winsim::queues().lock);
        if (winsim::queues().portByName.count(name) == 0) {
            SetLastError(ERROR_INVALID_PRINTER_NAME);
            return FALSE;
        }
    }
    *phPrinter = winsim::insertHandle(std::make_shared<winsim::PrinterHandle>(name));
    return TRUE;
}

extern "C" BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
    auto printer = winsim::lookupHandleAs<winsim::PrinterHandle>(hPrinter);
    if (!printer) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (Level != 5) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    std::u16string port;
    {
        std::lock_guard<std::mutex> guard(winsim::queues().lock);
        auto found = winsim::queues().portByName.find(printer->name);
        if (found == winsim::queues().portByName.end()) {
            SetLastError(ERROR_INVALID_PRINTER_NAME);
            return FALSE;
        }
        port = found->second;
    }
    const DWORD strings = static_cast<DWORD>((printer->name.size() + 1 + port.size() + 1) * sizeof(char16_t));
    const DWORD needed = sizeof(PRINTER_INFO_5W) + strings;
    if (pcbNeeded != nullptr)
        *pcbNeeded = needed;
    if (pPrinter == nullptr || cbBuf < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* info = reinterpret_cast<PRINTER_INFO_5W*>(pPrinter);
    auto* text = reinterpret_cast<char16_t*>(pPrinter + sizeof(PRINTER_INFO_5W));
    std::memcpy(text, printer->name.c_str(), (printer->name.size() + 1) * sizeof(char16_t));
    info->pPrinterName = text;
    text += printer->name.size() + 1;
    std::memcpy(text, port.c_str(), (port.size() + 1) * sizeof(char16_t));
    info->pPortName = text;
    info->Attributes = 0;
    info->DeviceNotSelectedTimeout = 15000;
    info->TransmissionRetryTimeout = 45000;
    return TRUE;
}

extern "C" BOOL WINAPI ClosePrinter(HANDLE hPrinter) {
    if (!winsim::lookupHandleAs<winsim::PrinterHandle>(hPrinter)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(hPrinter);
}
