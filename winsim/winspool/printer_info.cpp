// Printer information levels 1 to 9: GetPrinterW and SetPrinterW.
#include "record_packer.h"
#include "spooler.h"

#include <algorithm>

using namespace winsim::spool;

namespace {

// Bit of the control word that marks a descriptor as self-relative. selfRelativeLength checks it
// and emptyDescriptor sets it.
const WORD kSelfRelative = 0x8000;

// The byte count of a self-relative security descriptor: its header and the
// owner, group and access lists it points to. 0 for any other block.
std::size_t selfRelativeLength(const BYTE* descriptor) {
    // Returning 0 here makes both SetPrinterW paths that accept a descriptor fail with
    // ERROR_INVALID_SECURITY_DESCR.
    if (descriptor == nullptr || descriptor[0] != 1)
        return 0;
    // The control word is little-endian at bytes 2 and 3.
    const WORD control = static_cast<WORD>(descriptor[2] | descriptor[3] << 8);
    if ((control & kSelfRelative) == 0)
        return 0;
    // Reads the little-endian 32-bit offset stored at byte `at`; an offset of 0 means that part is
    // absent.
    auto offsetAt = [descriptor](int at) {
        return static_cast<std::size_t>(descriptor[at]) | static_cast<std::size_t>(descriptor[at + 1]) << 8 |
               static_cast<std::size_t>(descriptor[at + 2]) << 16 | static_cast<std::size_t>(descriptor[at + 3]) << 24;
    };
    // The count starts at the 20-byte header, so a descriptor with no owner, group or lists
    // measures 20.
    std::size_t end = 20;
    // Byte 1 of a SID holds its sub-authority count. For example, an owner at offset 20 with 2
    // sub-authorities ends at 20 + 8 + 8 = 36.
    for (int at : {4, 8}) { // owner, group: SIDs of 8 bytes plus 4 per sub-authority
        if (const std::size_t offset = offsetAt(at))
            end = std::max(end, offset + 8 + 4 * static_cast<std::size_t>(descriptor[offset + 1]));
    }
    // An access list keeps its byte size at bytes 2 and 3 of its header, so a list at offset 36 of
    // size 28 ends at 64.
    for (int at : {12, 16}) { // system and discretionary lists carry their size
        if (const std::size_t offset = offsetAt(at))
            end = std::max(end, offset + (static_cast<std::size_t>(descriptor[offset + 2]) |
                                          static_cast<std::size_t>(descriptor[offset + 3]) << 8));
    }
    // The furthest end over all parts, whatever order they are laid out in.
    return end;
}

// A new queue's descriptor: self-relative, with no owner, group or lists.
std::vector<BYTE> emptyDescriptor() {
    // Twenty zero bytes form a header whose four offsets are all 0.
    std::vector<BYTE> descriptor(20, 0);
    descriptor[0] = 1;
    // Byte 3 is the high byte of the control word; selfRelativeLength therefore measures this
    // block as 20.
    descriptor[3] = kSelfRelative >> 8;
    return descriptor;
}

// Fills in an empty descriptor on first read, so reading changes the queue. The callers shown here
// run under the spooler lock.
const std::vector<BYTE>& descriptorOf(Queue& queue) {
    if (queue.securityDescriptor.empty())
        queue.securityDescriptor = emptyDescriptor();
    return queue.securityDescriptor;
}

// Joins name, driver and location with commas; a queue with no location gives "P1,DrvA," with a
// trailing comma.
std::u16string describe(const Queue& queue) {
    return queue.name + u"," + queue.driver + u"," + queue.location.value_or(u"");
}

// Every bit of `right` must be present both in the handle's access and in the queue's rights.
bool mayRead(const PrinterHandle& printer, DWORD right) {
    return (printer.access & printer.queue->rights & right) == right;
}

// packRecords calls each lambda twice, once to measure and once to write, so both passes must lay
// out the same blocks. descriptorOf creates a missing descriptor on the measuring pass, and the
// writing pass then sees that same descriptor.
BOOL getLevel(PrinterHandle& printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed) {
    Queue& queue = *printer.queue;
    switch (level) {
    case 1:
        return packRecords<PRINTER_INFO_1W>(1, buffer, size, needed, [&](RecordPacker& pack, PRINTER_INFO_1W* info) {
            info->Flags = PRINTER_ENUM_ICON8;
            info->pDescription = pack.text(describe(queue));
            info->pName = pack.text(queue.name);
            info->pComment = pack.text(queue.comment);
        });
    case 2:
        return packRecords<PRINTER_INFO_2W>(1, buffer, size, needed, [&](RecordPacker& pack, PRINTER_INFO_2W* info) {
            // A local queue has no server name.
            info->pServerName = nullptr;
            info->pPrinterName = pack.text(queue.name);
            info->pShareName = pack.text(queue.shareName);
            info->pPortName = pack.text(queue.port);
            info->pDriverName = pack.text(queue.driver);
            info->pComment = pack.text(queue.comment);
            info->pLocation = pack.text(queue.location);
            info->pDevMode = static_cast<LPDEVMODEW>(pack.bytes(queue.devMode));
            info->pSepFile = pack.text(queue.sepFile);
            info->pPrintProcessor = pack.text(queue.printProcessor);
            info->pDatatype = pack.text(queue.datatype);
            info->pParameters = pack.text(queue.parameters);
            // The descriptor only for a handle that may read it.
            info->pSecurityDescriptor = mayRead(printer, READ_CONTROL) ? pack.bytes(descriptorOf(queue)) : nullptr;
            info->Attributes = queue.attributes;
            info->Priority = queue.priority;
            info->DefaultPriority = queue.defaultPriority;
            info->StartTime = queue.startTime;
            info->UntilTime = queue.untilTime;
            info->Status = queue.status;
            info->cJobs = static_cast<DWORD>(queue.jobs.size());
            // Pages per minute are reported as 0.
            info->AveragePPM = 0;
        });
    case 3:
        return packRecords<PRINTER_INFO_3>(1, buffer, size, needed, [&](RecordPacker& pack, PRINTER_INFO_3* info) {
            // There is no mayRead check here because getPrinter already demanded READ_CONTROL for
            // level 3.
            info->pSecurityDescriptor = pack.bytes(descriptorOf(queue));
        });
    case 4:
        return packRecords<PRINTER_INFO_4W>(1, buffer, size, needed, [&](RecordPacker& pack, PRINTER_INFO_4W* info) {
            info->pPrinterName = pack.text(queue.name);
            info->pServerName = nullptr;
            info->Attributes = queue.attributes;
        });
    case 5:
        return packRecords<PRINTER_INFO_5W>(1, buffer, size, needed, [&](RecordPacker& pack, PRINTER_INFO_5W* info) {
            info->pPrinterName = pack.text(queue.name);
            info->pPortName = pack.text(queue.port);
            info->Attributes = queue.attributes;
            info->DeviceNotSelectedTimeout = queue.notSelectedTimeout;
            info->TransmissionRetryTimeout = queue.retryTimeout;
        });
    case 6:
        return packRecords<PRINTER_INFO_6>(1, buffer, size, needed,
                                           [&](RecordPacker&, PRINTER_INFO_6* info) { info->dwStatus = queue.status; });
    case 7:
        // No directory service: the queue has no object identifier.
        return packRecords<PRINTER_INFO_7W>(1, buffer, size, needed, [&](RecordPacker&, PRINTER_INFO_7W* info) {
            info->pszObjectGUID = nullptr;
            info->dwAction = queue.publishAction;
        });
    case 8:
        return packRecords<PRINTER_INFO_8W>(1, buffer, size, needed, [&](RecordPacker& pack, PRINTER_INFO_8W* info) {
            // An empty device mode packs as a null pointer, because bytes returns null for no
            // bytes.
            info->pDevMode = static_cast<LPDEVMODEW>(pack.bytes(queue.devMode));
        });
    case 9:
        // The user's own settings, or the queue's while the user has none.
        return packRecords<PRINTER_INFO_9W>(1, buffer, size, needed, [&](RecordPacker& pack, PRINTER_INFO_9W* info) {
            info->pDevMode =
                static_cast<LPDEVMODEW>(pack.bytes(queue.userDevMode ? *queue.userDevMode : queue.devMode));
        });
    default:
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
}

// Sets the last error and returns FALSE, so a caller can fail in one statement.
BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

BOOL runCommand(PrinterHandle& printer, LPBYTE argument, DWORD command) {
    Queue& queue = *printer.queue;
    switch (command) {
    case PRINTER_CONTROL_PAUSE:
        // Pausing only sets the bit; the jobs stay as they are.
        queue.status |= PRINTER_STATUS_PAUSED;
        return TRUE;
    case PRINTER_CONTROL_RESUME:
        // The paused bit is cleared first, and then the waiting jobs are handed to
        // printWaitingJobs.
        queue.status &= ~PRINTER_STATUS_PAUSED;
        printWaitingJobs(queue);
        return TRUE;
    case PRINTER_CONTROL_PURGE: {
        // Iterates over a copy, so deleteJob may change queue.jobs without disturbing the loop.
        const auto jobs = queue.jobs;
        for (const auto& job : jobs)
            deleteJob(queue, job);
        return TRUE;
    }
    case PRINTER_CONTROL_SET_STATUS:
        if (argument == nullptr)
            return fail(ERROR_INVALID_PARAMETER);
        // The whole status is replaced by the DWORD that argument points to.
        queue.status = *reinterpret_cast<const DWORD*>(argument);
        return TRUE;
    default:
        return fail(ERROR_INVALID_PRINTER_COMMAND);
    }
}

// Every check runs before the first assignment, so any failure leaves the queue exactly as it was.
BOOL setLevel2(Queue& queue, const PRINTER_INFO_2W& info) {
    if (info.pPrinterName == nullptr || info.pPortName == nullptr || info.pDriverName == nullptr)
        return fail(ERROR_INVALID_PARAMETER);
    const auto other = findQueue(info.pPrinterName);
    // Finding this same queue is allowed, which lets a caller keep the current name.
    if (other && other.get() != &queue)
        return fail(ERROR_PRINTER_ALREADY_EXISTS);
    if (findDriver(info.pDriverName) == nullptr)
        return fail(ERROR_UNKNOWN_PRINTER_DRIVER);
    if (!portExists(info.pPortName))
        return fail(ERROR_UNKNOWN_PORT);
    // Starts from the current device mode, so a null pDevMode keeps it.
    std::vector<BYTE> devMode = queue.devMode;
    if (info.pDevMode != nullptr && !copyDevMode(info.pDevMode, devMode))
        return fail(ERROR_INVALID_PARAMETER);
    // Only the measured length of the caller's descriptor is copied; a null pointer keeps the
    // current descriptor.
    std::vector<BYTE> descriptor = queue.securityDescriptor;
    if (info.pSecurityDescriptor != nullptr) {
        const auto* bytes = static_cast<const BYTE*>(info.pSecurityDescriptor);
        const std::size_t length = selfRelativeLength(bytes);
        if (length == 0)
            return fail(ERROR_INVALID_SECURITY_DESCR);
        descriptor.assign(bytes, bytes + length);
    }
    if (info.Priority > MAX_PRIORITY || info.DefaultPriority > MAX_PRIORITY)
        return fail(ERROR_INVALID_PARAMETER);
    queue.name = info.pPrinterName;
    queue.shareName = optionalText(info.pShareName);
    queue.port = info.pPortName;
    queue.driver = info.pDriverName;
    queue.comment = optionalText(info.pComment);
    queue.location = optionalText(info.pLocation);
    queue.devMode = std::move(devMode);
    queue.sepFile = optionalText(info.pSepFile);
    queue.printProcessor = optionalText(info.pPrintProcessor);
    queue.datatype = optionalText(info.pDatatype);
    queue.parameters = optionalText(info.pParameters);
    queue.securityDescriptor = std::move(descriptor);
    queue.attributes = info.Attributes;
    // A Priority of 0 keeps the current priority, while a DefaultPriority of 0 is stored as given.
    queue.priority = info.Priority == 0 ? queue.priority : info.Priority;
    queue.defaultPriority = info.DefaultPriority;
    queue.startTime = info.StartTime;
    queue.untilTime = info.UntilTime;
    return TRUE;
}

// Level 3 needs WRITE_DAC and level 9 needs only PRINTER_ACCESS_USE. Every other level needs
// PRINTER_ACCESS_ADMINISTER.
DWORD rightToSet(DWORD level) {
    switch (level) {
    case 3:
        return WRITE_DAC;
    case 9:
        return PRINTER_ACCESS_USE;
    default:
        return PRINTER_ACCESS_ADMINISTER;
    }
}

// The record is read as the structure for `level`. SetPrinterW has already rejected a null record.
BOOL setLevel(PrinterHandle& printer, DWORD level, LPBYTE record) {
    Queue& queue = *printer.queue;
    switch (level) {
    case 2:
        return setLevel2(queue, *reinterpret_cast<const PRINTER_INFO_2W*>(record));
    case 3: {
        const auto* bytes =
            static_cast<const BYTE*>(reinterpret_cast<const PRINTER_INFO_3*>(record)->pSecurityDescriptor);
        // A null descriptor pointer measures 0 and so fails as an invalid descriptor.
        const std::size_t length = selfRelativeLength(bytes);
        if (length == 0)
            return fail(ERROR_INVALID_SECURITY_DESCR);
        queue.securityDescriptor.assign(bytes, bytes + length);
        return TRUE;
    }
    case 4:
        // Level 4 changes only the attributes; any name in the record is ignored.
        queue.attributes = reinterpret_cast<const PRINTER_INFO_4W*>(record)->Attributes;
        return TRUE;
    case 5: {
        const auto& info = *reinterpret_cast<const PRINTER_INFO_5W*>(record);
        // A null port fails as an unknown port, not as an invalid parameter.
        if (info.pPortName == nullptr || !portExists(info.pPortName))
            return fail(ERROR_UNKNOWN_PORT);
        queue.port = info.pPortName;
        queue.attributes = info.Attributes;
        queue.notSelectedTimeout = info.DeviceNotSelectedTimeout;
        queue.retryTimeout = info.TransmissionRetryTimeout;
        return TRUE;
    }
    case 6:
        queue.status = reinterpret_cast<const PRINTER_INFO_6*>(record)->dwStatus;
        return TRUE;
    case 7: {
        const DWORD action = reinterpret_cast<const PRINTER_INFO_7W*>(record)->dwAction;
        // Publish, update and republish are all stored as DSPRINT_PUBLISH, so a later level 7 read
        // reports publish after any of them.
        if (action == DSPRINT_PUBLISH || action == DSPRINT_UPDATE || action == DSPRINT_REPUBLISH)
            queue.publishAction = DSPRINT_PUBLISH;
        else if (action == DSPRINT_UNPUBLISH)
            queue.publishAction = DSPRINT_UNPUBLISH;
        else
            return fail(ERROR_INVALID_PARAMETER);
        return TRUE;
    }
    case 8: {
        std::vector<BYTE> devMode;
        if (!copyDevMode(reinterpret_cast<const PRINTER_INFO_8W*>(record)->pDevMode, devMode))
            return fail(ERROR_INVALID_PARAMETER);
        queue.devMode = std::move(devMode);
        return TRUE;
    }
    case 9: {
        // No device mode takes the user's own settings away.
        const DEVMODEW* given = reinterpret_cast<const PRINTER_INFO_9W*>(record)->pDevMode;
        if (given == nullptr) {
            // Once this is reset, level 9 reads fall back to the queue's device mode.
            queue.userDevMode.reset();
            return TRUE;
        }
        std::vector<BYTE> devMode;
        if (!copyDevMode(given, devMode))
            return fail(ERROR_INVALID_PARAMETER);
        queue.userDevMode = std::move(devMode);
        return TRUE;
    }
    default:
        return fail(ERROR_INVALID_LEVEL);
    }
}

} // namespace

namespace {

// Level 3 needs READ_CONTROL and every other level needs PRINTER_ACCESS_USE.
BOOL getPrinter(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
    auto printer = printerOf(hPrinter);
    if (!printer)
        return FALSE;
    if (pcbNeeded == nullptr)
        return fail(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> guard(spooler().lock);
    // The level is checked before access, so a bad level reports ERROR_INVALID_LEVEL even on a
    // handle without rights.
    if (Level == 0 || Level > 9)
        return fail(ERROR_INVALID_LEVEL);
    if (!permits(*printer, Level == 3 ? READ_CONTROL : PRINTER_ACCESS_USE))
        return FALSE;
    return getLevel(*printer, Level, pPrinter, cbBuf, pcbNeeded);
}

} // namespace

extern "C" BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
    const BOOL result = getPrinter(hPrinter, Level, pPrinter, cbBuf, pcbNeeded);
    // Only an ERROR_INSUFFICIENT_BUFFER failure is passed on to answeredTooSmall.
    if (!result && GetLastError() == ERROR_INSUFFICIENT_BUFFER)
        answeredTooSmall(winsim::testing::SpoolerCall::GetPrinter);
    return result;
}

extern "C" BOOL WINAPI SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
    auto printer = printerOf(hPrinter);
    if (!printer)
        return FALSE;
    std::lock_guard<std::mutex> guard(spooler().lock);
    // Level 0 runs Command instead of reading a record, and pPrinter is only the argument for
    // PRINTER_CONTROL_SET_STATUS.
    if (Level == 0) {
        if (!permits(*printer, PRINTER_ACCESS_ADMINISTER))
            return FALSE;
        return runCommand(*printer, pPrinter, Command);
    }
    // Level 1 can be read but not set.
    if (Level == 1 || Level > 9)
        return fail(ERROR_INVALID_LEVEL);
    // Above level 0 a record is required and Command must be 0.
    if (pPrinter == nullptr || Command != 0)
        return fail(ERROR_INVALID_PARAMETER);
    if (!permits(*printer, rightToSet(Level)))
        return FALSE;
    return setLevel(*printer, Level, pPrinter);
}
