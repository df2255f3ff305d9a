// Documents and pages: StartDocPrinterW, StartPagePrinter, WritePrinter,
// EndPagePrinter, EndDocPrinter. One document at a time per handle; its job
// goes to the port when the document ends, unless the queue or job is paused.
#include "spooler.h"

#include <ctime>

using namespace winsim::spool;

namespace {

// Builds a SYSTEMTIME from the current UTC calendar time: std::tm counts years from 1900 and
// months from 0, so tm_year + 1900 and tm_mon + 1 give the calendar year and a 1-based month, and
// wMilliseconds stays zero.
SYSTEMTIME now() {
    const std::time_t seconds = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    SYSTEMTIME time{};
    time.wYear = static_cast<WORD>(parts.tm_year + 1900);
    time.wMonth = static_cast<WORD>(parts.tm_mon + 1);
    time.wDayOfWeek = static_cast<WORD>(parts.tm_wday);
    time.wDay = static_cast<WORD>(parts.tm_mday);
    time.wHour = static_cast<WORD>(parts.tm_hour);
    time.wMinute = static_cast<WORD>(parts.tm_min);
    time.wSecond = static_cast<WORD>(parts.tm_sec);
    return time;
}

// The handle's document, or null with ERROR_SPL_NO_STARTDOC.
Job* documentOf(PrinterHandle& printer) {
    // printer.job is set by StartDocPrinterW, so pages, writes and document ends on a handle
    // without a started document all fail here with ERROR_SPL_NO_STARTDOC.
    if (!printer.job) {
        SetLastError(ERROR_SPL_NO_STARTDOC);
        return nullptr;
    }
    return printer.job.get();
}

// True, with the queue's page failure as last error, when the test panel
// made page and document ends fail.
bool pageFails(const PrinterHandle& printer) {
    // Zero means no failure was set; any other value is returned as the last error as it stands.
    if (printer.queue->pageFailure == 0)
        return false;
    SetLastError(printer.queue->pageFailure);
    return true;
}

} // namespace

// Returns the new job id, or 0 with the last error set. Level and record are checked before the
// lock, so level 2 with a null record reports ERROR_INVALID_LEVEL.
extern "C" DWORD WINAPI StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
    auto printer = printerOf(hPrinter);
    if (!printer)
        return 0;
    if (Level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return 0;
    }
    if (pDocInfo == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::mutex> guard(spooler().lock);
    if (!permits(*printer, PRINTER_ACCESS_USE))
        return 0;
    // Only one open document per handle; a second StartDocPrinterW before EndDocPrinterW is
    // refused.
    if (printer->job) {
        SetLastError(ERROR_INVALID_PRINTER_STATE);
        return 0;
    }
    const auto& info = *reinterpret_cast<const DOC_INFO_1W*>(pDocInfo);
    auto job = std::make_shared<Job>();
    // The counter is shared by every queue and post-incremented under the lock, so this job gets
    // the value before the increment.
    job->id = spooler().nextJobId++;
    job->document = textOf(info.pDocName);
    job->outputFile = optionalText(info.pOutputFile);
    // A null datatype takes the queue's default; a non-null one, even empty, goes through
    // optionalText.
    job->datatype = info.pDatatype != nullptr ? optionalText(info.pDatatype) : printer->queue->datatype;
    job->status = JOB_STATUS_SPOOLING;
    // A queue priority of 0 means none was set, so the job gets DEF_PRIORITY.
    job->priority = printer->queue->defaultPriority != 0 ? printer->queue->defaultPriority : DEF_PRIORITY;
    job->submitted = now();
    // The job is in the queue's jobs, whose order gives its position, and in history; printer->job
    // marks it as this handle's open document.
    printer->queue->jobs.push_back(job);
    printer->queue->history.push_back(job);
    printer->job = job;
    return job->id;
}

extern "C" BOOL WINAPI StartPagePrinter(HANDLE hPrinter) {
    auto printer = printerOf(hPrinter);
    if (!printer)
        return FALSE;
    std::lock_guard<std::mutex> guard(spooler().lock);
    // Starting a page only checks state; nothing is counted until EndPagePrinter.
    return documentOf(*printer) != nullptr && !pageFails(*printer);
}

extern "C" BOOL WINAPI EndPagePrinter(HANDLE hPrinter) {
    auto printer = printerOf(hPrinter);
    if (!printer)
        return FALSE;
    std::lock_guard<std::mutex> guard(spooler().lock);
    Job* job = documentOf(*printer);
    if (job == nullptr || pageFails(*printer))
        return FALSE;
    // Pages are counted when they end, so a page that is started but never ended is not in the
    // total.
    ++job->pages;
    return TRUE;
}

extern "C" BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
    auto printer = printerOf(hPrinter);
    if (!printer)
        return FALSE;
    if (pcWritten == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *pcWritten = 0;
    std::lock_guard<std::mutex> guard(spooler().lock);
    Job* job = documentOf(*printer);
    if (job == nullptr)
        return FALSE;
    // A null buffer with a zero length is accepted and appends nothing.
    if (pBuf == nullptr && cbBuf != 0) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    // Once deletion of the job has been asked, further writes fail with ERROR_PRINT_CANCELLED.
    if (job->deleteAsked) {
        SetLastError(ERROR_PRINT_CANCELLED);
        return FALSE;
    }
    if (printer->queue->writeFailure != 0) {
        SetLastError(printer->queue->writeFailure);
        return FALSE;
    }
    const auto* bytes = static_cast<const BYTE*>(pBuf);
    // The bytes are appended to the job's data, so two writes of 100 bytes leave 200 bytes
    // spooled.
    job->data.insert(job->data.end(), bytes, bytes + cbBuf);
    *pcWritten = cbBuf;
    return TRUE;
}

extern "C" BOOL WINAPI EndDocPrinter(HANDLE hPrinter) {
    auto printer = printerOf(hPrinter);
    if (!printer)
        return FALSE;
    std::lock_guard<std::mutex> guard(spooler().lock);
    // A page failure also makes the document end fail, and printer->job stays set because
    // endDocument is not reached.
    if (documentOf(*printer) == nullptr || pageFails(*printer))
        return FALSE;
    endDocument(*printer);
    return TRUE;
}
