// The test panel of the print spooler: seeding drivers, ports and queues,
// their rights and faults, and what became of the jobs.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace winsim::testing {

// A queue name and the port it prints to, without a driver.
void addPrintQueue(const std::u16string& name, const std::u16string& portName);
// A driver as AddPrinterDriverW level 3 would add it, with its language monitor
// (empty: none).
void addPrinterDriver(const std::u16string& name, const std::u16string& monitorName);
// A queue on a port with a driver (both added when unknown).
void addPrintQueue(const std::u16string& name, const std::u16string& portName, const std::u16string& driverName);
// Takes every driver entry of the name away, even one a queue still names, as
// an uninstall that left its queues behind does.
void forgetPrinterDriver(const std::u16string& name);
// A port AddPrinterW and SetPrinterW accept; LPT1: to LPT3:, COM1: to COM4:
// and FILE: are there from the start.
void addPrinterPort(const std::u16string& name);
// The rights the queue's security grants the user (PRINTER_ALL_ACCESS at
// first). winsim checks them at every call, not only at the open: taking
// PRINTER_ACCESS_USE away from an open handle's queue makes its reads fail
// with ERROR_ACCESS_DENIED; an open without defaults needs PRINTER_ACCESS_USE.
void setPrintQueueRights(const std::u16string& queueName, DWORD rights);
// Every WritePrinter to the queue fails with this error (0: none), as when its
// port has gone.
void failPrintQueueWrites(const std::u16string& queueName, DWORD error);
// Every StartPagePrinter, EndPagePrinter and EndDocPrinter with a document
// open on the queue fails with this error (0: none) and changes nothing, as
// when the spooler cannot store the job.
void failPrintQueuePages(const std::u16string& queueName, DWORD error);

// The spooler calls a caller makes twice, first for the size and then to read.
enum class SpoolerCall { GetPrinter, GetJob, EnumPrinters, GetPrinterDataEx };
// Runs `change` each time one of those calls answers that the caller's buffer
// is too small (the size query's answer included), after the answer and
// outside the spooler's lock: another program changing the spooler between a
// caller's two calls. The last error stays the call's. Empty: none; a machine
// reset clears it.
void onSpoolerBufferTooSmall(std::function<void(SpoolerCall)> change);

enum class PrintJobState { Spooling, Waiting, Printed, Deleted };
struct PrintJobRecord {
    DWORD id = 0;
    std::u16string document;
    std::vector<std::uint8_t> data;
    DWORD pages = 0;
    PrintJobState state = PrintJobState::Spooling;
};
// Every job the queue ever had, oldest first; empty for an unknown queue.
std::vector<PrintJobRecord> printJobs(const std::u16string& queueName);

} // namespace winsim::testing
