/*
 * Wraps an open printer handle and the print job started on it. startDoc records the job id that
 * the page, write and end methods work on. If any of those throws, the job is deleted and the id
 * cleared; endDoc also clears it on success, so the destructor deletes only a job that was started
 * but never ended. Reads first ask the spooler for a size and then fill a buffer through
 * readGrowing, while the setJobInfo methods pass a record from recordToSet to SetJob. Every method
 * pushes a frame named after itself onto the caller's trace.
 */
#include "Win32Printer.h"

#include "../MemoryBuffer.h"
#include "../OutOfBoundsException.h"
#include "PrinterCalls.h"
#include "SpoolerReads.h"
#include "SpoolerRecord.h"
#include "Win32APIException.h"
#include "Win32APIFunction.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

namespace {
const char kConstructorFrame[] = "com::KeloVantrix::win32api::Win32Printer::Win32Printer";
const char kStartDocFrame[] = "com::KeloVantrix::win32api::Win32Printer::startDoc";
const char kStartPageFrame[] = "com::KeloVantrix::win32api::Win32Printer::startPage";
const char kWritePrinterFrame[] = "com::KeloVantrix::win32api::Win32Printer::writePrinter";
const char kEndPageFrame[] = "com::KeloVantrix::win32api::Win32Printer::endPage";
const char kEndDocFrame[] = "com::KeloVantrix::win32api::Win32Printer::endDoc";
const char kGetJobInfo1Frame[] = "com::KeloVantrix::win32api::Win32Printer::getJobInfo1";
const char kGetJobInfo2Frame[] = "com::KeloVantrix::win32api::Win32Printer::getJobInfo2";
const char kSetJobInfo1Frame[] = "com::KeloVantrix::win32api::Win32Printer::setJobInfo1";
const char kSetJobInfo2Frame[] = "com::KeloVantrix::win32api::Win32Printer::setJobInfo2";
const char kSetJobInfo3Frame[] = "com::KeloVantrix::win32api::Win32Printer::setJobInfo3";
const char kSetJobInfoCommandFrame[] = "com::KeloVantrix::win32api::Win32Printer::setJobInfoCommand";
const char kGetPrinterDataExFrame[] = "com::KeloVantrix::win32api::Win32Printer::getPrinterDataEx";
const char kDeletePrinterFrame[] = "com::KeloVantrix::win32api::Win32Printer::deletePrinter";
// This is given to recordToSet together with API_SetJob, the same pair of wrapper frame and
// function id that throwWin32APIFailure takes.
const char kSetJobWrapperFrame[] = "com::KeloVantrix::win32api::Win32API_SetJob";

// A job's information at a level, in a buffer of the size the spooler asked for.
template <class Buffer, class Interface>
InterfacePtr<Interface> readJobInfo(StackTraceManager& frame, HANDLE printer, DWORD jobId, DWORD level) {
    const DWORD size = Win32API_GetJobInfoSize(frame, printer, jobId, level);
    // The size query comes first. readGrowing is given the error code that marks a buffer as too
    // small, and the lambda reports the bytes the spooler needed through needed.
    return readGrowing<Buffer, Interface>(
        frame, size, ERROR_INSUFFICIENT_BUFFER, [&](InterfacePtr<Interface>& info, DWORD bytes, DWORD& needed) {
            Win32API_GetJob(frame, printer, jobId, level, info->getBuffer(frame), bytes, &needed);
        });
}

} // namespace

Win32Printer::Win32Printer(StackTraceManager& caller, LPCWSTR printerName) : printer(nullptr), jobId(0) {
    StackTraceManager frame(caller, kConstructorFrame, __LINE__);
    // The const_cast only matches the wrapper's LPWSTR parameter. printer stays null if the open
    // throws, so the destructor skips ClosePrinter.
    Win32API_OpenPrinter(frame, const_cast<LPWSTR>(printerName), &printer, nullptr);
}

Win32Printer::~Win32Printer() {
    deleteOpenJob();
    if (printer != nullptr)
        ClosePrinter(printer);
}

void Win32Printer::deleteOpenJob() {
    // jobId 0 means no job is open. The delete's result is ignored because this runs on error and
    // destruction paths, where nothing more can be reported.
    if (jobId != 0)
        SetJobW(printer, jobId, 0, nullptr, JOB_CONTROL_DELETE);
    jobId = 0;
}

INT32 Win32Printer::queryInterface(const _InterfaceId& interfaceId, void** object) {
    if (interfaceId == IID_IRefCounted2)
        return answer(static_cast<IRefCounted2*>(this), object);
    if (interfaceId == IID_IWin32Printer)
        return answer(static_cast<IWin32Printer*>(this), object);
    refuse(interfaceId, object);
}

DWORD Win32Printer::startDoc(StackTraceManager& caller, DWORD level, LPBYTE docInfo) {
    StackTraceManager frame(caller, kStartDocFrame, __LINE__);
    // The returned id becomes the open job that the page, write and end methods delete if they
    // fail.
    jobId = Win32API_StartDocPrinter(frame, printer, level, docInfo);
    return jobId;
}

BOOL Win32Printer::startPage(StackTraceManager& caller) {
    StackTraceManager frame(caller, kStartPageFrame, __LINE__);
    try {
        return Win32API_StartPagePrinter(frame, printer);
    } catch (const Win32APIException&) {
        // The whole job is deleted and jobId cleared before the exception moves on, so the
        // destructor does not try to delete it again.
        deleteOpenJob();
        throw;
    }
}

DWORD Win32Printer::writePrinter(StackTraceManager& caller, LPVOID bytes, DWORD count) {
    StackTraceManager frame(caller, kWritePrinterFrame, __LINE__);
    // written stays 0 if the call throws; otherwise it holds the byte count the spooler reports.
    DWORD written = 0;
    try {
        Win32API_WritePrinter(frame, printer, bytes, count, &written);
    } catch (const Win32APIException&) {
        deleteOpenJob();
        throw;
    }
    return written;
}

BOOL Win32Printer::endPage(StackTraceManager& caller) {
    StackTraceManager frame(caller, kEndPageFrame, __LINE__);
    try {
        return Win32API_EndPagePrinter(frame, printer);
    } catch (const Win32APIException&) {
        deleteOpenJob();
        throw;
    }
}

BOOL Win32Printer::endDoc(StackTraceManager& caller) {
    StackTraceManager frame(caller, kEndDocFrame, __LINE__);
    BOOL result = FALSE;
    try {
        result = Win32API_EndDocPrinter(frame, printer);
    } catch (const Win32APIException&) {
        deleteOpenJob();
        throw;
    }
    // jobId is cleared only after a successful end, so the destructor leaves a finished job alone.
    jobId = 0;
    return result;
}

InterfacePtr<IManagedJobInfo1> Win32Printer::getJobInfo1(StackTraceManager& caller, DWORD job) {
    StackTraceManager frame(caller, kGetJobInfo1Frame, __LINE__);
    return readJobInfo<ManagedJobInfo1, IManagedJobInfo1>(frame, printer, job, 1);
}

InterfacePtr<IManagedJobInfo2> Win32Printer::getJobInfo2(StackTraceManager& caller, DWORD job) {
    StackTraceManager frame(caller, kGetJobInfo2Frame, __LINE__);
    return readJobInfo<ManagedJobInfo2, IManagedJobInfo2>(frame, printer, job, 2);
}

void Win32Printer::setJobInfo1(StackTraceManager& caller, DWORD job, InterfacePtr<IManagedJobInfo1> info,
                               DWORD command) {
    StackTraceManager frame(caller, kSetJobInfo1Frame, __LINE__);
    InterfacePtr<IManagedJobInfo1> held;
    // The reference is moved into held and the parameter cleared, leaving one local reference that
    // keeps the record alive through SetJob.
    held = info;
    info = InterfacePtr<IManagedJobInfo1>();
    Win32API_SetJob(frame, printer, job, 1, recordToSet(frame, held, kSetJobWrapperFrame, API_SetJob), command);
}

void Win32Printer::setJobInfo2(StackTraceManager& caller, DWORD job, InterfacePtr<IManagedJobInfo2> info,
                               DWORD command) {
    StackTraceManager frame(caller, kSetJobInfo2Frame, __LINE__);
    InterfacePtr<IManagedJobInfo2> held;
    held = info;
    info = InterfacePtr<IManagedJobInfo2>();
    Win32API_SetJob(frame, printer, job, 2, recordToSet(frame, held, kSetJobWrapperFrame, API_SetJob), command);
}

void Win32Printer::setJobInfo3(StackTraceManager& caller, DWORD job, InterfacePtr<IMemoryBuffer> info, DWORD command) {
    StackTraceManager frame(caller, kSetJobInfo3Frame, __LINE__);
    InterfacePtr<IMemoryBuffer> held;
    held = info;
    info = InterfacePtr<IMemoryBuffer>();
    LPBYTE record = recordToSet(frame, held, kSetJobWrapperFrame, API_SetJob);
    // The size is checked after recordToSet, so any failure there is reported first. A buffer
    // shorter than JOB_INFO_3 is refused before SetJob reads it.
    if (held->getSize(frame) < sizeof(JOB_INFO_3))
        throw OutOfBoundsException(frame.getTrace(), TEXT("Win32Printer::setJobInfo3 - buffer smaller than JOB_INFO_3"),
                                   false, static_cast<UINT32>(sizeof(JOB_INFO_3)), held->getSize(frame));
    Win32API_SetJob(frame, printer, job, 3, record, command);
}

BOOL Win32Printer::setJobInfoCommand(StackTraceManager& caller, DWORD job, DWORD command) {
    StackTraceManager frame(caller, kSetJobInfoCommandFrame, __LINE__);
    // Level 0 with a null record sends only the command to the job.
    return Win32API_SetJob(frame, printer, job, 0, nullptr, command);
}

InterfacePtr<IMemoryBuffer> Win32Printer::getPrinterDataEx(StackTraceManager& caller, LPCWSTR keyName,
                                                           LPCWSTR valueName, LPDWORD type) {
    StackTraceManager frame(caller, kGetPrinterDataExFrame, __LINE__);
    const DWORD size = Win32API_GetPrinterDataExSize(frame, printer, keyName, valueName, type);
    return readGrowing<MemoryBuffer, IMemoryBuffer>(
        frame, size, ERROR_MORE_DATA, [&](InterfacePtr<IMemoryBuffer>& data, DWORD bytes, DWORD& needed) {
            Win32API_GetPrinterDataEx(frame, printer, keyName, valueName, type, data->getBuffer(frame), bytes, &needed);
            // setSize cuts the buffer down to the bytes the spooler actually returned, which may
            // be fewer than were allocated.
            data->setSize(frame, needed);
        });
}

BOOL Win32Printer::deletePrinter(StackTraceManager& caller) {
    StackTraceManager frame(caller, kDeletePrinterFrame, __LINE__);
    // The handle stays open after this call, and the destructor still closes it.
    return Win32API_DeletePrinter(frame, printer);
}

} // namespace win32api
} // namespace KeloVantrix
} // namespace com
