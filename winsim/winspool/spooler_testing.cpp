// The spooler's side of the testing panel: seeding drivers, ports and queues,
// rights and faults, and reading back what became of the jobs.
#include "spooler.h"

namespace winsim {

using namespace spool;

namespace {

// Called with the spooler lock held. A driver with the same name, ignoring case, is replaced whole
// and takes the new spelling; an empty monitor name leaves monitorName without a value. The three
// file paths share one name.
void addDriverRecord(const std::u16string& name, const std::u16string& monitorName) {
    Driver driver;
    driver.name = name;
    driver.environment = u"Windows NT x86";
    driver.driverPath = driver.dataFile = driver.configFile = u"winsim.drv";
    if (!monitorName.empty())
        driver.monitorName = monitorName;
    driver.defaultDataType = std::u16string(u"RAW");
    if (Driver* known = findDriver(name))
        *known = std::move(driver);
    else
        spooler().drivers.push_back(std::move(driver));
}

// Deleted, and any value outside the four listed, falls out of the switch to the final return and
// maps to Deleted.
testing::PrintJobState stateOf(JobState state) {
    switch (state) {
    case JobState::Spooling:
        return testing::PrintJobState::Spooling;
    case JobState::Waiting:
        return testing::PrintJobState::Waiting;
    case JobState::Printed:
        return testing::PrintJobState::Printed;
    case JobState::Deleted:
        break;
    }
    return testing::PrintJobState::Deleted;
}

} // namespace

void addPrinterDriver(const std::u16string& name, const std::u16string& monitorName) {
    std::lock_guard<std::mutex> guard(spooler().lock);
    addDriverRecord(name, monitorName);
}

void addPrintQueue(const std::u16string& name, const std::u16string& portName, const std::u16string& driverName) {
    // The two-argument overload takes and releases the lock itself, so it runs before this guard;
    // locking the mutex a second time on the same thread would deadlock. A driver that is not yet
    // known is created without a monitor.
    addPrintQueue(name, portName);
    std::lock_guard<std::mutex> guard(spooler().lock);
    if (findDriver(driverName) == nullptr)
        addDriverRecord(driverName, u"");
    // The queue was created or updated by this name just above.
    findQueue(name)->driver = driverName;
}

void forgetPrinterDriver(const std::u16string& name) {
    std::lock_guard<std::mutex> guard(spooler().lock);
    auto& drivers = spooler().drivers;
    // Removes every driver matching the name, ignoring case; queues that name the driver keep that
    // name.
    for (auto it = drivers.begin(); it != drivers.end();) {
        if (sameName(it->name, name))
            it = drivers.erase(it);
        else
            ++it;
    }
}

void addPrinterPort(const std::u16string& name) {
    std::lock_guard<std::mutex> guard(spooler().lock);
    addPort(name);
}

// A queue name that matches nothing is ignored here and by the two fault setters below. permits
// reads the rights on every call, so handles already open are affected too.
void setPrintQueueRights(const std::u16string& queueName, DWORD rights) {
    std::lock_guard<std::mutex> guard(spooler().lock);
    if (auto queue = findQueue(queueName))
        queue->rights = rights;
}

void failPrintQueueWrites(const std::u16string& queueName, DWORD error) {
    std::lock_guard<std::mutex> guard(spooler().lock);
    if (auto queue = findQueue(queueName))
        queue->writeFailure = error;
}

void failPrintQueuePages(const std::u16string& queueName, DWORD error) {
    std::lock_guard<std::mutex> guard(spooler().lock);
    if (auto queue = findQueue(queueName))
        queue->pageFailure = error;
}

namespace spool {
namespace {

// A lock of its own, apart from the spooler's, so the hook can be read and set without holding the
// spooler lock.
std::mutex& tooSmallHookLock() {
    static std::mutex lock;
    return lock;
}
std::function<void(testing::SpoolerCall)>& tooSmallHook() {
    static std::function<void(testing::SpoolerCall)> hook;
    return hook;
}

} // namespace

void answeredTooSmall(testing::SpoolerCall call) {
    std::function<void(testing::SpoolerCall)> change;
    {
        std::lock_guard<std::mutex> guard(tooSmallHookLock());
        // Copied under the lock and called after it is released, so the hook may itself call
        // onSpoolerBufferTooSmall or the spooler without deadlocking.
        change = tooSmallHook();
    }
    if (!change)
        return;
    // The last error is saved around the hook so the caller still reports its buffer-too-small
    // error after the hook's own calls.
    const DWORD error = GetLastError();
    change(call);
    SetLastError(error);
}

} // namespace spool

void onSpoolerBufferTooSmall(std::function<void(testing::SpoolerCall)> change) {
    std::lock_guard<std::mutex> guard(spool::tooSmallHookLock());
    spool::tooSmallHook() = std::move(change);
}

// Reads history, not jobs, so printed and deleted jobs are reported as well; an unknown queue
// gives an empty list.
std::vector<testing::PrintJobRecord> printJobs(const std::u16string& queueName) {
    std::lock_guard<std::mutex> guard(spooler().lock);
    std::vector<testing::PrintJobRecord> records;
    auto queue = findQueue(queueName);
    if (!queue)
        return records;
    for (const auto& job : queue->history) {
        testing::PrintJobRecord record;
        record.id = job->id;
        record.document = job->document;
        record.data.assign(job->data.begin(), job->data.end());
        record.pages = job->pages;
        record.state = stateOf(job->state);
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace winsim
