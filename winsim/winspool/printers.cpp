// Opening, adding, closing and deleting print queues. A printer handle is a
// kernel-table entry, so the handle count of a test shows a printer left open.
#include "spooler.h"

using namespace winsim::spool;

namespace {

// A queue added through AddPrinterW level 2: every name it needs must be given,
// its driver and port must be known, and its name must be free.
bool addQueue(const PRINTER_INFO_2W& info, std::shared_ptr<Queue>& added) {
    if (info.pPrinterName == nullptr || info.pPrinterName[0] == 0 || info.pPortName == nullptr ||
        info.pDriverName == nullptr || info.pPrintProcessor == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const std::u16string name = info.pPrinterName;
    if (findQueue(name)) {
        SetLastError(ERROR_PRINTER_ALREADY_EXISTS);
        return false;
    }
    if (findDriver(info.pDriverName) == nullptr) {
        SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
        return false;
    }
    if (!portExists(info.pPortName)) {
        SetLastError(ERROR_UNKNOWN_PORT);
        return false;
    }
    auto queue = std::make_shared<Queue>();
    queue->name = name;
    queue->shareName = optionalText(info.pShareName);
    queue->port = info.pPortName;
    queue->driver = info.pDriverName;
    queue->comment = optionalText(info.pComment);
    queue->location = optionalText(info.pLocation);
    queue->sepFile = optionalText(info.pSepFile);
    queue->printProcessor = optionalText(info.pPrintProcessor);
    queue->datatype = info.pDatatype != nullptr ? optionalText(info.pDatatype) : Text(u"RAW");
    queue->parameters = optionalText(info.pParameters);
    if (info.pDevMode == nullptr)
        queue->devMode = defaultDevMode(name);
    else if (!copyDevMode(info.pDevMode, queue->devMode)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    queue->attributes = info.Attributes;
    queue->priority = info.Priority == 0 ? DEF_PRIORITY : info.Priority;
    queue->defaultPriority = info.DefaultPriority;
    queue->startTime = info.StartTime;
    queue->untilTime = info.UntilTime;
    spooler().queues.push_back(queue);
    added = std::move(queue);
    return true;
}

} // namespace

extern "C" BOOL WINAPI OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault) {
    if (phPrinter == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::shared_ptr<Queue> queue;
    DWORD access = 0;
    {
        std::lock_guard<std::mutex> guard(spooler().lock);
        queue = findQueue(textOf(pPrinterName));
        if (!queue) {
            SetLastError(ERROR_INVALID_PRINTER_NAME);
            return FALSE;
        }
        // Without defaults the handle gets what the queue grants, as long as
        // that includes printing.
        const DWORD asked = pDefault != nullptr ? mapPrinterRights(pDefault->DesiredAccess) : 0;
        const DWORD needed = asked != 0 ? asked : PRINTER_ACCESS_USE;
        if ((queue->rights & needed) != needed) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        access = asked != 0 ? asked : queue->rights;
    }
    *phPrinter = winsim::insertHandle(std::make_shared<PrinterHandle>(queue, access));
    return TRUE;
}

extern "C" BOOL WINAPI ClosePrinter(HANDLE hPrinter) {
    auto printer = printerOf(hPrinter);
    if (!printer)
        return FALSE;
    {
        // A document still open ends as if its end had been called.
        std::lock_guard<std::mutex> guard(spooler().lock);
        endDocument(*printer);
    }
    return CloseHandle(hPrinter);
}

extern "C" HANDLE WINAPI AddPrinterW(LPWSTR pName, DWORD Level, LPBYTE pPrinter) {
    if (pName != nullptr && pName[0] != 0) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    if (Level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return nullptr;
    }
    if (pPrinter == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<Queue> queue;
    {
        std::lock_guard<std::mutex> guard(spooler().lock);
        if (!addQueue(*reinterpret_cast<const PRINTER_INFO_2W*>(pPrinter), queue))
            return nullptr;
    }
    return winsim::insertHandle(std::make_shared<PrinterHandle>(queue, PRINTER_ALL_ACCESS));
}

extern "C" BOOL WINAPI DeletePrinter(HANDLE hPrinter) {
    auto printer = printerOf(hPrinter);
    if (!printer)
        return FALSE;
    std::lock_guard<std::mutex> guard(spooler().lock);
    if (!permits(*printer, DELETE))
        return FALSE;
    // Handles still open keep the queue's record; their calls fail from now on.
    auto& queues = spooler().queues;
    for (auto it = queues.begin(); it != queues.end(); ++it) {
        if (*it == printer->queue) {
            queues.erase(it);
            break;
        }
    }
    printer->queue->deleted = true;
    return TRUE;
}
