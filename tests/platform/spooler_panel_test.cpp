// The simulated spooler as winsim's testing panel drives it (Linux build
// only): rights that refuse an open or a read, a port whose writes fail, and
// what became of each job.
#include "conformance.h"

#include <winsim/testing.h>

#include <winspool.h>

#include <string>
#include <vector>

namespace {

using winsim::testing::PrintJobState;

// Name of the queue that SetUp adds and that open(), startDocument() and every winsim::testing
// call in these tests refer to.
const char16_t kQueue[] = u"Panel Queue";

// The Win32 calls take a non-const LPWSTR, so this hands out the string's own buffer reinterpreted
// as wide characters; the pointer is only good while text lives and is not resized.
LPWSTR writable(std::u16string& text) { return reinterpret_cast<LPWSTR>(&text[0]); }

// Fixture: each test starts with the queue "Panel Queue" on port USB003, and TearDown checks that
// the handle count is back where SetUp found it.
class SpoolerPanel : public ::testing::Test {
  protected:
    void SetUp() override {
        // Saved before the queue is added so TearDown can compare against the count from before
        // the test.
        handlesBefore = winsim::testing::openHandleCount();
        winsim::testing::addPrintQueue(kQueue, u"USB003", u"Panel Driver");
    }
    void TearDown() override {
        // The machine is reset first and the handle count compared afterwards with the count SetUp
        // saw; a test that does not close its printer handle is reported here.
        winsim::testing::resetMachine();
        EXPECT_EQ(winsim::testing::openHandleCount(), handlesBefore) << "a printer handle was left open";
    }

    // Opens the panel queue with no defaults; a failure is recorded as an expectation and whatever
    // printer then holds (nullptr unless the call set it) is returned.
    HANDLE open() {
        std::u16string name = kQueue;
        HANDLE printer = nullptr;
        EXPECT_TRUE(CALL(OpenPrinterW(writable(name), &printer, nullptr))) << GetLastError();
        return printer;
    }

    // Starts a level-1 document with only a name (no output file, no datatype) and returns the job
    // id, which StartDocPrinterW gives as 0 on failure.
    DWORD startDocument(HANDLE printer, const char16_t* name) {
        std::u16string document = name;
        DOC_INFO_1W doc{writable(document), nullptr, nullptr};
        return CALL(StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc)));
    }

    std::size_t handlesBefore = 0;
};

TEST_F(SpoolerPanel, QueueRightsRefuseAnOpenOrARead) {
    // Only administer rights on the queue: an open that asks for no particular access is expected
    // to fail with ERROR_ACCESS_DENIED.
    winsim::testing::setPrintQueueRights(kQueue, PRINTER_ACCESS_ADMINISTER);
    std::u16string name = kQueue;
    HANDLE printer = nullptr;
    EXPECT_FALSE(CALL(OpenPrinterW(writable(name), &printer, nullptr)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // Asking for PRINTER_ACCESS_ADMINISTER alone matches the queue's rights, so this open
    // succeeds.
    PRINTER_DEFAULTSW administer{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
    ASSERT_TRUE(CALL(OpenPrinterW(writable(name), &printer, &administer)));
    DWORD needed = 0;
    // Even the size query with no buffer is refused, because level 2 needs the use right the
    // handle lacks.
    EXPECT_FALSE(CALL(GetPrinterW(printer, 2, nullptr, 0, &needed)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << "the handle may not print, so not read";
    EXPECT_TRUE(ClosePrinter(printer));

    // Rights taken away from an open handle's queue refuse its next read.
    winsim::testing::setPrintQueueRights(kQueue, PRINTER_ALL_ACCESS);
    // With all rights back, the same size query fails only for the usual reason, the missing
    // buffer.
    printer = open();
    EXPECT_FALSE(CALL(GetPrinterW(printer, 2, nullptr, 0, &needed)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The use right is removed while the handle is still open, and the next read checks the
    // queue's current rights rather than those at open time.
    winsim::testing::setPrintQueueRights(kQueue, PRINTER_ALL_ACCESS & ~PRINTER_ACCESS_USE);
    EXPECT_FALSE(CALL(GetPrinterW(printer, 2, nullptr, 0, &needed)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    DWORD type = 0;
    // GetPrinterDataExW returns its error code directly instead of a BOOL, so the code itself is
    // compared.
    EXPECT_EQ(CALL(GetPrinterDataExW(printer, TEXT("PrinterDriverData"), TEXT("Any"), &type, nullptr, 0, &needed)),
              static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(ClosePrinter(printer));
}

TEST_F(SpoolerPanel, JobsEndPrintedOrDeletedWithWhatWasWritten) {
    HANDLE printer = open();
    const DWORD printed = startDocument(printer, u"printed");
    ASSERT_NE(printed, 0u);
    DWORD written = 0;
    // Four bytes are written below, so the string's terminating NUL never reaches the job.
    char receipt[] = "abc\n";
    // One StartPagePrinter/EndPagePrinter pair, which is where the page count of 1 checked below
    // comes from.
    EXPECT_TRUE(StartPagePrinter(printer));
    EXPECT_TRUE(WritePrinter(printer, receipt, 4, &written));
    EXPECT_TRUE(EndPagePrinter(printer));
    EXPECT_TRUE(EndDocPrinter(printer));

    const DWORD deleted = startDocument(printer, u"deleted");
    ASSERT_NE(deleted, 0u);
    // Two bytes go into the second job without a page, then the job is deleted while its document
    // is still open.
    EXPECT_TRUE(WritePrinter(printer, receipt, 2, &written));
    EXPECT_TRUE(SetJobW(printer, deleted, 0, nullptr, JOB_CONTROL_DELETE));
    // Once its job is deleted, a write through the same handle fails with ERROR_PRINT_CANCELLED.
    EXPECT_FALSE(CALL(WritePrinter(printer, receipt, 2, &written)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_CANCELLED));
    EXPECT_TRUE(ClosePrinter(printer));

    // Jobs are listed in the order they were started: the printed job first with its 4 bytes and 1
    // page, the deleted one second.
    const auto jobs = winsim::testing::printJobs(kQueue);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].id, printed);
    EXPECT_EQ(jobs[0].state, PrintJobState::Printed);
    EXPECT_EQ(jobs[0].data, (std::vector<std::uint8_t>{'a', 'b', 'c', '\n'}));
    EXPECT_EQ(jobs[0].pages, 1u);
    EXPECT_EQ(jobs[1].id, deleted);
    EXPECT_EQ(jobs[1].document, u"deleted");
    EXPECT_EQ(jobs[1].state, PrintJobState::Deleted);
}

TEST_F(SpoolerPanel, APausedQueueHoldsJobsUntilResumed) {
    HANDLE printer = open();
    // Level 0 with a null buffer carries only a command, here pausing the queue.
    EXPECT_TRUE(CALL(SetPrinterW(printer, 0, nullptr, PRINTER_CONTROL_PAUSE)));
    const DWORD job = startDocument(printer, u"held");
    ASSERT_NE(job, 0u);
    // Ending the document of a paused queue leaves the job Waiting instead of printing it.
    EXPECT_TRUE(EndDocPrinter(printer));
    EXPECT_EQ(winsim::testing::printJobs(kQueue).at(0).state, PrintJobState::Waiting);
    PRINTER_INFO_6 status{};
    DWORD needed = 0;
    // PRINTER_INFO_6 holds only a status word, so it is read straight into a stack struct of that
    // size.
    ASSERT_TRUE(GetPrinterW(printer, 6, reinterpret_cast<LPBYTE>(&status), sizeof status, &needed));
    EXPECT_EQ(status.dwStatus, static_cast<DWORD>(PRINTER_STATUS_PAUSED));
    // Resuming prints the held job straight away, before the next check.
    EXPECT_TRUE(CALL(SetPrinterW(printer, 0, nullptr, PRINTER_CONTROL_RESUME)));
    EXPECT_EQ(winsim::testing::printJobs(kQueue).at(0).state, PrintJobState::Printed);
    // 99 is not a command the panel accepts, and SetPrinterW refuses it with
    // ERROR_INVALID_PRINTER_COMMAND.
    EXPECT_FALSE(CALL(SetPrinterW(printer, 0, nullptr, 99)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_COMMAND));
    EXPECT_TRUE(ClosePrinter(printer));
}

TEST_F(SpoolerPanel, AFailingPortFailsWrites) {
    // Every write to this queue's port is to fail with this error code.
    winsim::testing::failPrintQueueWrites(kQueue, ERROR_DEVICE_NOT_CONNECTED);
    HANDLE printer = open();
    ASSERT_NE(startDocument(printer, u"lost"), 0u);
    // Preset to 9 so that the check for 0 below shows the failing write cleared it.
    DWORD written = 9;
    char byte = 'x';
    EXPECT_FALSE(CALL(WritePrinter(printer, &byte, 1, &written)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(ClosePrinter(printer));
    // The job still exists after the failed write, with none of the byte stored.
    EXPECT_TRUE(winsim::testing::printJobs(kQueue).at(0).data.empty());
}

TEST_F(SpoolerPanel, SettableLevelsChangeWhatIsRead) {
    HANDLE printer = open();
    // The port must be known before level 5 may move the queue to it.
    winsim::testing::addPrinterPort(u"USB004");
    std::u16string name = kQueue;
    std::u16string port = u"USB004";
    // Port, attributes and the two timeouts (1000 and 2000) are set in one level-5 call and read
    // back below.
    PRINTER_INFO_5W five{writable(name), writable(port), PRINTER_ATTRIBUTE_RAW_ONLY, 1000, 2000};
    EXPECT_TRUE(CALL(SetPrinterW(printer, 5, reinterpret_cast<LPBYTE>(&five), 0)));
    std::u16string unknownPort = u"USB099";
    PRINTER_INFO_5W badPort{writable(name), writable(unknownPort), 0, 0, 0};
    // USB099 was never added, so the change is refused with ERROR_UNKNOWN_PORT and the values from
    // the first call stay.
    EXPECT_FALSE(CALL(SetPrinterW(printer, 5, reinterpret_cast<LPBYTE>(&badPort), 0)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PORT));

    DWORD needed = 0;
    // Only needed matters here; the size query's result is not checked.
    GetPrinterW(printer, 5, nullptr, 0, &needed);
    std::vector<BYTE> read(needed);
    ASSERT_TRUE(GetPrinterW(printer, 5, read.data(), needed, &needed));
    const auto* info = reinterpret_cast<const PRINTER_INFO_5W*>(read.data());
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info->pPortName)), u"USB004");
    EXPECT_EQ(info->Attributes, static_cast<DWORD>(PRINTER_ATTRIBUTE_RAW_ONLY));
    EXPECT_EQ(info->DeviceNotSelectedTimeout, 1000u);
    EXPECT_EQ(info->TransmissionRetryTimeout, 2000u);

    // The user's own device mode stands in front of the queue's until removed.
    GetPrinterW(printer, 8, nullptr, 0, &needed);
    // Level 8 gives the queue's device mode; the test copies it and sets the copy, with 4 copies,
    // as the user's own at level 9.
    std::vector<BYTE> eight(needed);
    ASSERT_TRUE(GetPrinterW(printer, 8, eight.data(), needed, &needed));
    // Plain assignment copies only the DEVMODEW struct itself, not any bytes that follow it in the
    // buffer.
    DEVMODEW mine = *reinterpret_cast<const PRINTER_INFO_8W*>(eight.data())->pDevMode;
    mine.dmCopies = 4;
    PRINTER_INFO_9W nine{&mine};
    EXPECT_TRUE(CALL(SetPrinterW(printer, 9, reinterpret_cast<LPBYTE>(&nine), 0)));
    GetPrinterW(printer, 9, nullptr, 0, &needed);
    std::vector<BYTE> user(needed);
    ASSERT_TRUE(GetPrinterW(printer, 9, user.data(), needed, &needed));
    EXPECT_EQ(reinterpret_cast<const PRINTER_INFO_9W*>(user.data())->pDevMode->dmCopies, 4);
    // A null pDevMode at level 9 removes the user's device mode, so the read falls back to the
    // queue's, with 1 copy.
    nine.pDevMode = nullptr;
    EXPECT_TRUE(CALL(SetPrinterW(printer, 9, reinterpret_cast<LPBYTE>(&nine), 0)));
    // The buffer sized for the user's mode is reused; the assertion needs the queue's mode to fit
    // in the same size.
    ASSERT_TRUE(GetPrinterW(printer, 9, user.data(), needed, &needed));
    EXPECT_EQ(reinterpret_cast<const PRINTER_INFO_9W*>(user.data())->pDevMode->dmCopies, 1);

    // Level 7 with DSPRINT_PUBLISH is accepted; the action 0x40 that follows is refused with
    // ERROR_INVALID_PARAMETER.
    PRINTER_INFO_7W seven{nullptr, DSPRINT_PUBLISH};
    EXPECT_TRUE(CALL(SetPrinterW(printer, 7, reinterpret_cast<LPBYTE>(&seven), 0)));
    seven.dwAction = 0x40;
    EXPECT_FALSE(CALL(SetPrinterW(printer, 7, reinterpret_cast<LPBYTE>(&seven), 0)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // Level 1 is not settable here, whatever buffer is passed, so the call fails with
    // ERROR_INVALID_LEVEL.
    EXPECT_FALSE(CALL(SetPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&seven), 0)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
    EXPECT_TRUE(ClosePrinter(printer));
}

TEST_F(SpoolerPanel, JobFieldsCanBeChanged) {
    HANDLE printer = open();
    const DWORD job = startDocument(printer, u"first name");
    ASSERT_NE(job, 0u);
    DWORD needed = 0;
    // Size query; the level-1 read that follows fills a buffer of exactly that size.
    GetJobW(printer, job, 1, nullptr, 0, &needed);
    std::vector<BYTE> info(needed);
    ASSERT_TRUE(GetJobW(printer, job, 1, info.data(), needed, &needed));
    auto* one = reinterpret_cast<JOB_INFO_1W*>(info.data());
    std::u16string renamed = u"second name";
    // The read's other fields are sent back unchanged; only the document name and the priority
    // differ.
    one->pDocument = writable(renamed);
    one->Priority = 7;
    EXPECT_TRUE(CALL(SetJobW(printer, job, 1, info.data(), 0)));
    // The test expects priority 100 to be refused with ERROR_INVALID_PARAMETER, leaving the 7 from
    // the call before.
    one->Priority = 100;
    EXPECT_FALSE(CALL(SetJobW(printer, job, 1, info.data(), 0)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    GetJobW(printer, job, 2, nullptr, 0, &needed);
    std::vector<BYTE> two(needed);
    ASSERT_TRUE(GetJobW(printer, job, 2, two.data(), needed, &needed));
    const auto* info2 = reinterpret_cast<const JOB_INFO_2W*>(two.data());
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info2->pDocument)), u"second name");
    EXPECT_EQ(info2->Priority, 7u);
    // The only job in the queue stands at position 1.
    EXPECT_EQ(info2->Position, 1u);
    EXPECT_TRUE(ClosePrinter(printer));
}

TEST_F(SpoolerPanel, ResetLeavesNoQueue) {
    winsim::testing::resetMachine();
    // Both start at 5 so that the zeros checked below show the call wrote them; enumerating an
    // empty machine succeeds.
    DWORD needed = 5;
    DWORD returned = 5;
    EXPECT_TRUE(CALL(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 1, nullptr, 0, &needed, &returned)));
    EXPECT_EQ(needed, 0u);
    EXPECT_EQ(returned, 0u);
}

} // namespace
