// EnumPrintersW: the local queues at levels 1 and 2, in the order they were added.
#include "record_packer.h"
#include "spooler.h"

using namespace winsim::spool;

namespace {

// Same text as the level 1 description in GetPrinterW: name, driver and location joined by commas.
std::u16string describe(const Queue& queue) {
    return queue.name + u"," + queue.driver + u"," + queue.location.value_or(u"");
}

// The arguments, server name and level are checked before the spooler lock is taken. A caller with
// valid pointers always sees pcReturned as 0 on failure.
BOOL enumPrinters(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded,
                  LPDWORD pcReturned) {
    if (pcbNeeded == nullptr || pcReturned == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *pcReturned = 0;
    // Only this machine's own queues: a server name names another machine.
    if (Name != nullptr && Name[0] != 0) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    // Only levels 1 and 2 are listed.
    if (Level != 1 && Level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(spooler().lock);
    std::vector<std::shared_ptr<Queue>> listed;
    // Without PRINTER_ENUM_LOCAL or PRINTER_ENUM_NAME the list stays empty. packRecords then
    // measures 0, sets pcbNeeded to 0 and succeeds with no records.
    if (Flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_NAME)) {
        // Copies the queue pointers while holding the lock, so both packing passes walk the same
        // list.
        listed = spooler().queues;
    }
    BOOL packed = FALSE;
    if (Level == 1) {
        // One packRecords call lays out every record first and the strings behind them; each
        // lambda steps info forward one record per queue.
        packed = packRecords<PRINTER_INFO_1W>(listed.size(), pPrinterEnum, cbBuf, pcbNeeded,
                                              [&](RecordPacker& pack, PRINTER_INFO_1W* info) {
                                                  for (const auto& queue : listed) {
                                                      info->Flags = PRINTER_ENUM_ICON8;
                                                      info->pDescription = pack.text(describe(*queue));
                                                      info->pName = pack.text(queue->name);
                                                      info->pComment = pack.text(queue->comment);
                                                      ++info;
                                                  }
                                              });
    } else {
        packed = packRecords<PRINTER_INFO_2W>(
            listed.size(), pPrinterEnum, cbBuf, pcbNeeded, [&](RecordPacker& pack, PRINTER_INFO_2W* info) {
                for (const auto& queue : listed) {
                    info->pPrinterName = pack.text(queue->name);
                    info->pShareName = pack.text(queue->shareName);
                    info->pPortName = pack.text(queue->port);
                    info->pDriverName = pack.text(queue->driver);
                    info->pComment = pack.text(queue->comment);
                    info->pLocation = pack.text(queue->location);
                    info->pDevMode = static_cast<LPDEVMODEW>(pack.bytes(queue->devMode));
                    info->pSepFile = pack.text(queue->sepFile);
                    info->pPrintProcessor = pack.text(queue->printProcessor);
                    info->pDatatype = pack.text(queue->datatype);
                    info->pParameters = pack.text(queue->parameters);
                    // Level 2 enumeration never includes a security descriptor, unlike level 2 of
                    // GetPrinterW.
                    info->pSecurityDescriptor = nullptr;
                    info->Attributes = queue->attributes;
                    info->Priority = queue->priority;
                    info->DefaultPriority = queue->defaultPriority;
                    info->StartTime = queue->startTime;
                    info->UntilTime = queue->untilTime;
                    info->Status = queue->status;
                    info->cJobs = static_cast<DWORD>(queue->jobs.size());
                    ++info;
                }
            });
    }
    // pcReturned changes only on success, so a buffer that is too small leaves it at 0 while
    // pcbNeeded gives the size.
    if (packed)
        *pcReturned = static_cast<DWORD>(listed.size());
    return packed;
}

} // namespace

extern "C" BOOL WINAPI EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                                     LPDWORD pcbNeeded, LPDWORD pcReturned) {
    const BOOL result = enumPrinters(Flags, Name, Level, pPrinterEnum, cbBuf, pcbNeeded, pcReturned);
    // Only an ERROR_INSUFFICIENT_BUFFER failure is passed on to answeredTooSmall.
    if (!result && GetLastError() == ERROR_INSUFFICIENT_BUFFER)
        answeredTooSmall(winsim::testing::SpoolerCall::EnumPrinters);
    return result;
}
