// Jobs of a queue: GetJobW (levels 1 to 3) and SetJobW (levels 0 to 3).
#include "record_packer.h"
#include "spooler.h"

using namespace winsim::spool;

namespace {

// Reported as both user and notify name in every job record.
const char16_t kUserName[] = u"User";

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Gives the job's 1-based place in queue.jobs, or 0 when the job is not in that list.
DWORD positionOf(const Queue& queue, const Job& job) {
    for (std::size_t i = 0; i < queue.jobs.size(); ++i) {
        if (queue.jobs[i].get() == &job)
            return static_cast<DWORD>(i + 1);
    }
    return 0;
}

void moveTo(Queue& queue, const std::shared_ptr<Job>& job, DWORD position) {
    // Position 0 or a position past the end leaves the order unchanged. With [A,B,C], moving C to
    // 1 erases index 2 to give [A,B], then inserts at index 0 to give [C,A,B].
    if (position == 0 || position > queue.jobs.size())
        return;
    auto& jobs = queue.jobs;
    jobs.erase(jobs.begin() + (positionOf(queue, *job) - 1));
    jobs.insert(jobs.begin() + (position - 1), job);
}

// Pause only sets the flag. Resume clears it and calls printWaitingJobs so the job can be printed.
// Cancel and delete both call deleteJob. Restart and the two printer notifications are accepted
// and change nothing.
BOOL runCommand(Queue& queue, const std::shared_ptr<Job>& job, DWORD command) {
    switch (command) {
    case JOB_CONTROL_PAUSE:
        job->status |= JOB_STATUS_PAUSED;
        return TRUE;
    case JOB_CONTROL_RESUME:
        job->status &= ~JOB_STATUS_PAUSED;
        printWaitingJobs(queue);
        return TRUE;
    case JOB_CONTROL_CANCEL:
    case JOB_CONTROL_DELETE:
        deleteJob(queue, job);
        return TRUE;
    case JOB_CONTROL_RESTART:
    case JOB_CONTROL_SENT_TO_PRINTER:
    case JOB_CONTROL_LAST_PAGE_EJECTED:
        return TRUE;
    default:
        return fail(ERROR_INVALID_PARAMETER);
    }
}

// The fields a caller may change at levels 1 and 2; the others are ignored.
BOOL setFields(Queue& queue, const std::shared_ptr<Job>& job, LPCWSTR document, LPCWSTR datatype, DWORD priority,
               DWORD position) {
    // A priority of 0 means unchanged; any other value must lie within MIN_PRIORITY to
    // MAX_PRIORITY.
    if (priority != 0 && (priority < MIN_PRIORITY || priority > MAX_PRIORITY))
        return fail(ERROR_INVALID_PARAMETER);
    // Position 0 means unchanged. Both checks come before any assignment, so a rejected call
    // changes no field.
    if (position > queue.jobs.size())
        return fail(ERROR_INVALID_PARAMETER);
    if (document != nullptr)
        job->document = document;
    if (datatype != nullptr)
        job->datatype = std::u16string(datatype);
    if (priority != 0)
        job->priority = priority;
    moveTo(queue, job, position);
    return TRUE;
}

BOOL setLevel(Queue& queue, const std::shared_ptr<Job>& job, DWORD level, LPBYTE record) {
    // The record is read as the structure of the given level; levels 1 and 2 share the same
    // changeable fields.
    switch (level) {
    case 1: {
        const auto& info = *reinterpret_cast<const JOB_INFO_1W*>(record);
        return setFields(queue, job, info.pDocument, info.pDatatype, info.Priority, info.Position);
    }
    case 2: {
        const auto& info = *reinterpret_cast<const JOB_INFO_2W*>(record);
        return setFields(queue, job, info.pDocument, info.pDatatype, info.Priority, info.Position);
    }
    case 3: {
        // Links the job to the one printed after it.
        const auto& info = *reinterpret_cast<const JOB_INFO_3*>(record);
        // The record must name this job. A NextJobId of 0 clears the link; any other value must
        // name a job in the same queue.
        if (info.JobId != job->id || (info.NextJobId != 0 && !findJob(queue, info.NextJobId)))
            return fail(ERROR_INVALID_PARAMETER);
        job->nextJobId = info.NextJobId;
        return TRUE;
    }
    default:
        return fail(ERROR_INVALID_LEVEL);
    }
}

} // namespace

namespace {

BOOL getJob(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded) {
    auto printer = printerOf(hPrinter);
    if (!printer)
        return FALSE;
    if (pcbNeeded == nullptr)
        return fail(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> guard(spooler().lock);
    if (!permits(*printer, PRINTER_ACCESS_USE))
        return FALSE;
    Queue& queue = *printer->queue;
    // A job id that this queue does not hold fails with ERROR_INVALID_PARAMETER, as in SetJobW.
    const auto job = findJob(queue, JobId);
    if (!job)
        return fail(ERROR_INVALID_PARAMETER);
    const std::u16string user = kUserName;
    switch (Level) {
    case 1:
        // Asks for one record; each string is copied through pack.text, and machine name and
        // status text are left null.
        return packRecords<JOB_INFO_1W>(1, pJob, cbBuf, pcbNeeded, [&](RecordPacker& pack, JOB_INFO_1W* info) {
            info->JobId = job->id;
            info->pPrinterName = pack.text(queue.name);
            info->pMachineName = nullptr;
            info->pUserName = pack.text(user);
            info->pDocument = pack.text(job->document);
            info->pDatatype = pack.text(job->datatype);
            info->pStatus = nullptr;
            info->Status = job->status;
            info->Priority = job->priority;
            info->Position = positionOf(queue, *job);
            info->TotalPages = job->pages;
            // No printing progress is tracked, so the count stays 0.
            info->PagesPrinted = 0;
            info->Submitted = job->submitted;
        });
    case 2:
        return packRecords<JOB_INFO_2W>(1, pJob, cbBuf, pcbNeeded, [&](RecordPacker& pack, JOB_INFO_2W* info) {
            info->JobId = job->id;
            info->pPrinterName = pack.text(queue.name);
            info->pMachineName = nullptr;
            info->pUserName = pack.text(user);
            info->pDocument = pack.text(job->document);
            info->pNotifyName = pack.text(user);
            info->pDatatype = pack.text(job->datatype);
            info->pPrintProcessor = pack.text(queue.printProcessor);
            info->pParameters = nullptr;
            info->pDriverName = pack.text(queue.driver);
            // The queue's device mode is copied into the caller's buffer with the record.
            info->pDevMode = static_cast<LPDEVMODEW>(pack.bytes(queue.devMode));
            info->pStatus = nullptr;
            info->pSecurityDescriptor = nullptr;
            info->Status = job->status;
            info->Priority = job->priority;
            info->Position = positionOf(queue, *job);
            info->TotalPages = job->pages;
            // The size is the number of bytes written to the job so far.
            info->Size = static_cast<DWORD>(job->data.size());
            info->Submitted = job->submitted;
        });
    case 3:
        // Level 3 carries no strings, so the packer goes unused.
        return packRecords<JOB_INFO_3>(1, pJob, cbBuf, pcbNeeded, [&](RecordPacker&, JOB_INFO_3* info) {
            info->JobId = job->id;
            info->NextJobId = job->nextJobId;
        });
    default:
        return fail(ERROR_INVALID_LEVEL);
    }
}

} // namespace

extern "C" BOOL WINAPI GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded) {
    const BOOL result = getJob(hPrinter, JobId, Level, pJob, cbBuf, pcbNeeded);
    // A failure caused by a buffer that is too small is also reported to answeredTooSmall as a
    // GetJob call.
    if (!result && GetLastError() == ERROR_INSUFFICIENT_BUFFER)
        answeredTooSmall(winsim::testing::SpoolerCall::GetJob);
    return result;
}

extern "C" BOOL WINAPI SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command) {
    auto printer = printerOf(hPrinter);
    if (!printer)
        return FALSE;
    std::lock_guard<std::mutex> guard(spooler().lock);
    if (!permits(*printer, PRINTER_ACCESS_USE))
        return FALSE;
    Queue& queue = *printer->queue;
    const auto job = findJob(queue, JobId);
    if (!job)
        return fail(ERROR_INVALID_PARAMETER);
    // The level is checked after the job lookup, so an unknown job is reported before a bad level.
    if (Level > 3)
        return fail(ERROR_INVALID_LEVEL);
    // Level 0 ignores pJob; any other level needs a record.
    if (Level != 0) {
        if (pJob == nullptr)
            return fail(ERROR_INVALID_PARAMETER);
        if (!setLevel(queue, job, Level, pJob))
            return FALSE;
    }
    // Command 0 changes fields only. The fields are applied before the command, so a rejected
    // command still leaves them changed.
    return Command == 0 ? TRUE : runCommand(queue, job, Command);
}
