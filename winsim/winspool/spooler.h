// The simulated machine's print spooler: ports, drivers, queues with their
// printer data, and the jobs printed through them. Everything is guarded by
// one lock; the calls take it for their whole work.
#pragma once

#include <winspool.h>

#include "../kernel32/kernel_object.h"
#include "../testing/spooler.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace winsim {
namespace spool {

using Text = std::optional<std::u16string>;

// A job's place in its life, for tests: written to, waiting for the printer
// (paused), sent to the port, or taken out without printing.
enum class JobState { Spooling, Waiting, Printed, Deleted };

struct Job {
    DWORD id = 0;
    std::u16string document;
    Text datatype;
    Text outputFile;
    DWORD status = 0;
    DWORD priority = DEF_PRIORITY;
    DWORD pages = 0;
    DWORD nextJobId = 0;
    std::vector<BYTE> data;
    SYSTEMTIME submitted{};
    bool deleteAsked = false;
    JobState state = JobState::Spooling;
};

struct PrinterValue {
    std::u16string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
};

struct PrinterKey {
    std::u16string name;
    std::vector<PrinterValue> values;
};

struct Driver {
    DWORD version = 3;
    std::u16string name;
    std::u16string environment;
    std::u16string driverPath;
    std::u16string dataFile;
    std::u16string configFile;
    Text helpFile;
    // The list of file names with the zero after each, without the final zero.
    std::u16string dependentFiles;
    Text monitorName;
    Text defaultDataType;
};

struct Queue {
    std::u16string name;
    Text shareName;
    std::u16string port;
    std::u16string driver;
    Text comment;
    Text location;
    Text sepFile;
    Text printProcessor;
    Text datatype;
    Text parameters;
    std::vector<BYTE> devMode;
    std::optional<std::vector<BYTE>> userDevMode;
    std::vector<BYTE> securityDescriptor;
    DWORD attributes = 0;
    DWORD priority = DEF_PRIORITY;
    DWORD defaultPriority = 0;
    DWORD startTime = 0;
    DWORD untilTime = 0;
    DWORD status = 0;
    DWORD publishAction = DSPRINT_UNPUBLISH;
    DWORD notSelectedTimeout = 15000;
    DWORD retryTimeout = 45000;
    std::vector<PrinterKey> data;
    // Jobs in the queue, oldest first; and every job it ever had, for tests.
    std::vector<std::shared_ptr<Job>> jobs;
    std::vector<std::shared_ptr<Job>> history;
    // What the queue's security grants the user; checked at every call.
    DWORD rights = PRINTER_ALL_ACCESS;
    // An error every write to the queue's port fails with (0: none).
    DWORD writeFailure = 0;
    // An error every page start, page end and document end on the queue fails
    // with (0: none).
    DWORD pageFailure = 0;
    bool deleted = false;
};

struct Spooler {
    std::mutex lock;
    std::vector<std::shared_ptr<Queue>> queues;
    std::vector<Driver> drivers;
    std::vector<std::u16string> ports;
    DWORD nextJobId = 1;
};

Spooler& spooler();

// An open printer: its queue, the rights it was opened with and the document
// it is printing.
class PrinterHandle : public KernelObject {
  public:
    PrinterHandle(std::shared_ptr<Queue> queue, DWORD access) : queue(std::move(queue)), access(access) {}
    const std::shared_ptr<Queue> queue;
    const DWORD access;
    std::shared_ptr<Job> job;
};

// The rest is called with the spooler's lock held.

bool sameName(const std::u16string& left, const std::u16string& right);
std::u16string textOf(LPCWSTR text);
Text optionalText(LPCWSTR text);

std::shared_ptr<Queue> findQueue(const std::u16string& name);
Driver* findDriver(const std::u16string& name);
bool portExists(const std::u16string& name);
void addPort(const std::u16string& name);

// The printer behind a handle, or null with ERROR_INVALID_HANDLE.
std::shared_ptr<PrinterHandle> printerOf(HANDLE handle);
// True when both the handle and the queue's present rights allow `right`;
// otherwise ERROR_ACCESS_DENIED (ERROR_PRINTER_DELETED for a deleted queue).
bool permits(const PrinterHandle& printer, DWORD right);

// Rights asked for, with the generic ones mapped to the printer's.
DWORD mapPrinterRights(DWORD desired);

// The device mode a new queue starts with.
std::vector<BYTE> defaultDevMode(const std::u16string& printerName);
// Copies a caller's device mode; false for one whose sizes make no sense.
bool copyDevMode(const DEVMODEW* devMode, std::vector<BYTE>& into);

// The jobs' lifecycle.
std::shared_ptr<Job> findJob(Queue& queue, DWORD id);
void endDocument(PrinterHandle& printer);
void deleteJob(Queue& queue, const std::shared_ptr<Job>& job);
// Sends waiting jobs to the port unless the queue or the job is paused.
void printWaitingJobs(Queue& queue);

void resetSpooler();

// Called, without the lock, after `call` answered that the caller's buffer is
// too small: the test's change, if any, with the last error kept.
void answeredTooSmall(testing::SpoolerCall call);

} // namespace spool

// For winsim's testing panel.
void addPrintQueue(const std::u16string& name, const std::u16string& portName);
void addPrintQueue(const std::u16string& name, const std::u16string& portName, const std::u16string& driverName);
void addPrinterDriver(const std::u16string& name, const std::u16string& monitorName);
void addPrinterPort(const std::u16string& name);
void forgetPrinterDriver(const std::u16string& name);
void setPrintQueueRights(const std::u16string& queueName, DWORD rights);
void failPrintQueueWrites(const std::u16string& queueName, DWORD error);
void failPrintQueuePages(const std::u16string& queueName, DWORD error);
std::vector<testing::PrintJobRecord> printJobs(const std::u16string& queueName);
void onSpoolerBufferTooSmall(std::function<void(testing::SpoolerCall)> change);
void removeAllPrintQueues();

} // namespace winsim
