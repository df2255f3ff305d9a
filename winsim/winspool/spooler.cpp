// The spooler's state and the rules its calls share: names, rights, device
// modes and the end of a job.
#include "spooler.h"

#include "../text/case_mapping.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace winsim {
namespace spool {
namespace {

// The ports the spooler starts with; resetSpooler clears the port list and then puts these back.
const char16_t* const kBuiltInPorts[] = {u"LPT1:", u"LPT2:", u"LPT3:", u"COM1:",
                                         u"COM2:", u"COM3:", u"COM4:", u"FILE:"};

void addBuiltInPorts(Spooler& state) {
    for (const char16_t* port : kBuiltInPorts)
        state.ports.emplace_back(port);
}

} // namespace

Spooler& spooler() {
    // Built on first use by a thread-safe static initializer, with the built-in ports added once;
    // the object is never freed, so it stays usable while other statics are destroyed at exit.
    static auto* instance = [] {
        auto* state = new Spooler;
        addBuiltInPorts(*state);
        return state;
    }();
    return *instance;
}

// Case-insensitive equality that maps one UTF-16 unit against one through toUpperChar; lengths
// must match first, so "lpt1:" equals "LPT1:" but "LPT1" does not equal "LPT1:".
bool sameName(const std::u16string& left, const std::u16string& right) {
    if (left.size() != right.size())
        return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (toUpperChar(left[i]) != toUpperChar(right[i]))
            return false;
    }
    return true;
}

// A null pointer gives an empty string here, whereas optionalText keeps null apart from empty as a
// missing value.
std::u16string textOf(LPCWSTR text) { return text != nullptr ? std::u16string(text) : std::u16string(); }

Text optionalText(LPCWSTR text) {
    if (text == nullptr)
        return std::nullopt;
    return std::u16string(text);
}

// Linear scans with sameName, so lookups ignore case and return the first match in list order, or
// null or false when nothing matches.
std::shared_ptr<Queue> findQueue(const std::u16string& name) {
    for (auto& queue : spooler().queues) {
        if (sameName(queue->name, name))
            return queue;
    }
    return nullptr;
}

Driver* findDriver(const std::u16string& name) {
    for (auto& driver : spooler().drivers) {
        if (sameName(driver.name, name))
            return &driver;
    }
    return nullptr;
}

bool portExists(const std::u16string& name) {
    for (const auto& port : spooler().ports) {
        if (sameName(port, name))
            return true;
    }
    return false;
}

// Keeps the list free of names that differ only in case; the first spelling added is the one
// stored.
void addPort(const std::u16string& name) {
    if (!portExists(name))
        spooler().ports.push_back(name);
}

std::shared_ptr<PrinterHandle> printerOf(HANDLE handle) {
    auto printer = lookupHandleAs<PrinterHandle>(handle);
    if (!printer)
        SetLastError(ERROR_INVALID_HANDLE);
    return printer;
}

// The deleted check comes first, so a handle to a removed queue reports ERROR_PRINTER_DELETED even
// when its rights would also fail. Every bit of right must be in both the handle's access and the
// queue's current rights: asking for A|B where the queue grants only A masks to A, which differs
// from A|B, so access is denied. Because queue->rights is read on each call, changing it affects
// handles already open.
bool permits(const PrinterHandle& printer, DWORD right) {
    if (printer.queue->deleted) {
        SetLastError(ERROR_PRINTER_DELETED);
        return false;
    }
    if ((printer.access & printer.queue->rights & right) != right) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

DWORD mapPrinterRights(DWORD desired) {
    // Generic bits are stripped and replaced by their printer equivalents, and all other bits pass
    // through; GENERIC_READ | SYNCHRONIZE becomes PRINTER_READ | SYNCHRONIZE.
    DWORD mapped = desired & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
    if (desired & GENERIC_READ)
        mapped |= PRINTER_READ;
    if (desired & GENERIC_WRITE)
        mapped |= PRINTER_WRITE;
    if (desired & GENERIC_EXECUTE)
        mapped |= PRINTER_EXECUTE;
    if (desired & GENERIC_ALL)
        mapped |= PRINTER_ALL_ACCESS;
    return mapped;
}

std::vector<BYTE> defaultDevMode(const std::u16string& printerName) {
    DEVMODEW mode{};
    // At most CCHDEVICENAME - 1 characters go into the zeroed record, so the name keeps a
    // terminating zero; a 40-character name keeps its first 31.
    const std::size_t length = std::min<std::size_t>(printerName.size(), CCHDEVICENAME - 1);
    std::memcpy(mode.dmDeviceName, printerName.data(), length * sizeof(WCHAR));
    mode.dmSpecVersion = DM_SPECVERSION;
    mode.dmSize = sizeof(DEVMODEW);
    mode.dmFields = DM_ORIENTATION | DM_COPIES;
    mode.dmOrientation = DMORIENT_PORTRAIT;
    mode.dmCopies = 1;
    // The result holds only the public record, with no driver-private bytes after it.
    std::vector<BYTE> bytes(sizeof(DEVMODEW));
    std::memcpy(bytes.data(), &mode, sizeof mode);
    return bytes;
}

bool copyDevMode(const DEVMODEW* devMode, std::vector<BYTE>& into) {
    // The record must reach at least its field mask, and no further than the
    // record this system knows.
    const std::size_t minimum = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);
    if (devMode == nullptr || devMode->dmSize < minimum || devMode->dmSize > sizeof(DEVMODEW))
        return false;
    const auto* bytes = reinterpret_cast<const BYTE*>(devMode);
    // The copy covers the public part plus the dmDriverExtra bytes that follow it, so the caller's
    // memory must hold dmSize + dmDriverExtra bytes.
    into.assign(bytes, bytes + devMode->dmSize + devMode->dmDriverExtra);
    return true;
}

// Only jobs still in the queue are found; printed or deleted ones have already been taken out of
// queue.jobs.
std::shared_ptr<Job> findJob(Queue& queue, DWORD id) {
    for (auto& job : queue.jobs) {
        if (job->id == id)
            return job;
    }
    return nullptr;
}

namespace {

// Removes the job by pointer identity, then overwrites status instead of adding to it, so bits
// such as paused or deleting are dropped.
void takeOut(Queue& queue, const std::shared_ptr<Job>& job, JobState end, DWORD status) {
    queue.jobs.erase(std::remove(queue.jobs.begin(), queue.jobs.end(), job), queue.jobs.end());
    job->state = end;
    job->status = status;
}

bool spooling(const Job& job) { return job.state == JobState::Spooling; }

} // namespace

void printWaitingJobs(Queue& queue) {
    if (queue.status & PRINTER_STATUS_PAUSED)
        return;
    // Iterates a copy because takeOut erases from queue.jobs, which would invalidate iterators
    // over the live vector. Spooling jobs and paused jobs stay in the queue.
    const auto waiting = queue.jobs;
    for (const auto& job : waiting) {
        if (job->state == JobState::Waiting && (job->status & JOB_STATUS_PAUSED) == 0)
            takeOut(queue, job, JobState::Printed, JOB_STATUS_PRINTED);
    }
}

void deleteJob(Queue& queue, const std::shared_ptr<Job>& job) {
    // A job still being written to is taken out when its document ends.
    if (spooling(*job)) {
        // endDocument checks this flag and takes the job out at that point.
        job->deleteAsked = true;
        job->status |= JOB_STATUS_DELETING;
        return;
    }
    takeOut(queue, job, JobState::Deleted, JOB_STATUS_DELETED);
}

void endDocument(PrinterHandle& printer) {
    // Detaches the job from the handle first, so a second call on the same handle finds no job and
    // does nothing.
    const std::shared_ptr<Job> job = std::move(printer.job);
    printer.job.reset();
    if (!job)
        return;
    Queue& queue = *printer.queue;
    if (job->deleteAsked) {
        takeOut(queue, job, JobState::Deleted, JOB_STATUS_DELETED);
        return;
    }
    // A finished job becomes waiting and is printed at once through printWaitingJobs unless the
    // queue or the job is paused.
    job->state = JobState::Waiting;
    job->status &= ~JOB_STATUS_SPOOLING;
    printWaitingJobs(queue);
}

void resetSpooler() {
    Spooler& state = spooler();
    // Open handles still hold their queues; marking them deleted makes permits fail on those
    // handles with ERROR_PRINTER_DELETED. Drivers and ports are dropped too, and only the built-in
    // ports come back.
    for (auto& queue : state.queues)
        queue->deleted = true;
    state.queues.clear();
    state.drivers.clear();
    state.ports.clear();
    addBuiltInPorts(state);
}

} // namespace spool

void addPrintQueue(const std::u16string& name, const std::u16string& portName) {
    std::lock_guard<std::mutex> guard(spool::spooler().lock);
    // An unknown port is added to the spooler's list before the queue refers to it.
    spool::addPort(portName);
    // A queue whose name matches an existing one, ignoring case, only gets the new port; its other
    // settings and its jobs are kept.
    if (auto queue = spool::findQueue(name)) {
        queue->port = portName;
        return;
    }
    auto queue = std::make_shared<spool::Queue>();
    queue->name = name;
    queue->port = portName;
    queue->printProcessor = std::u16string(u"WinPrint");
    queue->datatype = std::u16string(u"RAW");
    queue->devMode = spool::defaultDevMode(name);
    spool::spooler().queues.push_back(std::move(queue));
}

void removeAllPrintQueues() {
    // Clears the test's buffer-too-small hook under that hook's own lock before the spooler lock
    // is taken, so this call never holds both locks together.
    onSpoolerBufferTooSmall(nullptr);
    std::lock_guard<std::mutex> guard(spool::spooler().lock);
    spool::resetSpooler();
}

} // namespace winsim
