// Win32Printer and the spooler wrappers against a queue this test adds through
// the spooler's own calls: winsim's spooler natively, Wine's under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "Win32TestSupport.h"
#include "foundation/IFixedString.h"
#include "foundation/InterfaceNotSupportedException.h"
#include "foundation/MemoryBuffer.h"
#include "foundation/OutOfBoundsException.h"
#include "foundation/win32api/PrinterCalls.h"
#include "foundation/win32api/Win32APIException.h"
#include "foundation/win32api/Win32Printer.h"

#ifndef _WIN32
#include <winsim/testing.h>
#endif

using namespace com::KeloVantrix;
using namespace com::KeloVantrix::win32api;
using namespace foundation_test;

namespace {

// Wine's ntdll exports wine_get_version and the Windows one does not; tests use this where Wine's
// spooler answers differently.
bool underWine() {
    HMODULE ntdll = GetModuleHandleW(TEXT("ntdll.dll"));
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Appends the process id, giving for example "Wirelane Printer Test Queue 4242", so runs in
// separate processes add drivers and queues with distinct names. The stem is widened char by char,
// so it must be plain ASCII.
std::u16string unique(const char* stem) {
    std::u16string name(stem, stem + std::char_traits<char>::length(stem));
    WCHAR number[16];
    wsprintfW(number, TEXT(" %u"), static_cast<unsigned>(GetCurrentProcessId()));
    return name + reinterpret_cast<const char16_t*>(number);
}

// Spooler structures take non-const LPWSTR. The pointer aims into text's own buffer, so text must
// outlive the call and must not be resized in the meantime.
LPWSTR writable(std::u16string& text) { return reinterpret_cast<LPWSTR>(&text[0]); }

LPCWSTR wide(const std::u16string& text) { return reinterpret_cast<LPCWSTR>(text.c_str()); }

// A null pointer becomes "(null)", so a failed comparison shows a readable value instead of
// crashing.
std::u16string textOf(LPCWSTR text) {
    return text != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string(u"(null)");
}

// The job as another handle on the queue sees it: true while GetJobW finds it.
bool jobListed(const std::u16string& queue, DWORD job) {
    // OpenPrinterW takes a writable name, hence the copy of queue.
    std::u16string name = queue;
    HANDLE printer = nullptr;
    if (!OpenPrinterW(writable(name), &printer, nullptr))
        return false;
    DWORD needed = 0;
    // With no buffer GetJobW is only a size query: needed is set for a job it finds and stays 0
    // otherwise, so the call's return value is not needed.
    GetJobW(printer, job, 1, nullptr, 0, &needed);
    const bool listed = needed != 0;
    // Closing the extra handle keeps the leak check's counts even.
    ClosePrinter(printer);
    return listed;
}

// This is the frame name a failed write leaves on the exception's trace, checked in
// AFailedWriteDeletesTheJobAndThrows.
const char kWriteFrame[] = "com::KeloVantrix::win32api::Win32Printer::writePrinter";

// A driver and two queues added through the spooler's calls, deleted again at
// the end; no handle may be left open (the leak check).
class Win32PrinterTest : public Win32LeakCheck {
  protected:
    void SetUp() override {
        // The base counts are taken before anything is added, so the driver and both queues must
        // be gone again by TearDown.
        Win32LeakCheck::SetUp();
        driverName = unique("Wirelane Printer Test Driver");
        queueName = unique("Wirelane Printer Test Queue");
        otherQueueName = unique("Wirelane Printer Test Second Queue");
        std::u16string file = u"wineps.drv"; // Wine looks for the driver's files
        std::u16string monitor = u"Kelo Status Monitor";
        DRIVER_INFO_3W driver{};
        driver.cVersion = 3;
        driver.pName = writable(driverName);
        driver.pDriverPath = driver.pDataFile = driver.pConfigFile = writable(file);
        driver.pMonitorName = writable(monitor);
        // Level 3 needs cVersion 3 along with a driver, a data and a config file, and one file
        // serves all three. A failure here is fatal, so the test body is skipped.
        ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver))) << GetLastError();
        // Both queues name the driver added above, so it must exist before they do.
        addQueue(queueName);
        addQueue(otherQueueName);
    }

    void TearDown() override {
        // Queues are deleted before the driver, because the driver is still in use while a queue
        // names it. A test may already have deleted a queue, so a failed open is skipped quietly.
        for (std::u16string* name : {&queueName, &otherQueueName}) {
            HANDLE printer = nullptr;
            if (OpenPrinterW(writable(*name), &printer, nullptr)) {
                DeletePrinter(printer);
                ClosePrinter(printer);
            }
        }
        DeletePrinterDriverW(nullptr, nullptr, writable(driverName));
#ifndef _WIN32
        winsim::testing::resetMachine();
#endif
        Win32LeakCheck::TearDown();
    }

    void addQueue(std::u16string& name) {
        std::u16string port = u"FILE:";
        std::u16string processor = u"WinPrint";
        std::u16string raw = u"RAW";
        std::u16string comment = u"printer test";
        PRINTER_INFO_2W info{};
        info.pPrinterName = writable(name);
        info.pPortName = writable(port);
        info.pDriverName = writable(driverName);
        info.pPrintProcessor = writable(processor);
        info.pDatatype = writable(raw);
        info.pComment = writable(comment);
        // AddPrinterW returns an open handle, and it is closed at once so no test starts with a
        // handle it did not open.
        HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        // This ASSERT only leaves addQueue, but the fatal failure it records still stops the test
        // body after SetUp.
        ASSERT_NE(added, nullptr) << GetLastError();
        ClosePrinter(added);
    }

    InterfacePtr<IWin32Printer> open(StackTraceManager& caller) {
        // The placement form allocates through caller. The constructor opens the queue by name and
        // throws a Win32APIException if it cannot, as
        // OpeningAnUnknownQueueThrowsAndLeavesNothingOpen shows.
        return InterfacePtr<IWin32Printer>(new (caller) Win32Printer(caller, wide(queueName)));
    }

    // Starts a document whose printed copy Wine puts beside this program.
    DWORD startDocument(StackTraceManager& caller, IWin32Printer& printer, const char16_t* name) {
        WCHAR self[MAX_PATH];
        const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::u16string output(reinterpret_cast<const char16_t*>(self), length);
        // The output file goes into the program's directory, which is everything up to and
        // including the last slash or backslash. With no separator, find_last_of gives npos, npos
        // + 1 wraps to 0, and the file name is used on its own.
        output = output.substr(0, output.find_last_of(u"\\/") + 1) + u"wirelane_printer_test.prn";
        std::u16string document = name;
        // The fields are document name, output file and a null datatype. document and output are
        // locals, so they live until startDoc returns.
        DOC_INFO_1W doc{writable(document), writable(output), nullptr};
        // The return value is the job id, and the tests treat 0 as failure.
        return printer.startDoc(caller, 1, reinterpret_cast<LPBYTE>(&doc));
    }

    std::u16string driverName;
    std::u16string queueName;
    std::u16string otherQueueName;
};

TEST_F(Win32PrinterTest, InformationLevelsComeInBuffersOfTheirOwnType) {
    TestRoot root;
    InterfacePtr<IWin32Printer> printer = open(root);

    // Each level comes back as its own managed buffer, and getRecord gives the typed record inside
    // it.
    InterfacePtr<IManagedPrinterInfo1> one = printer->getPrinterInfo1(root);
    EXPECT_EQ(textOf(one->getRecord(root)->pName), queueName);
    EXPECT_EQ(textOf(one->getRecord(root)->pComment), u"printer test");
    InterfacePtr<IManagedPrinterInfo2> two = printer->getPrinterInfo2(root);
    EXPECT_EQ(textOf(two->getRecord(root)->pPrinterName), queueName);
    EXPECT_EQ(textOf(two->getRecord(root)->pPortName), u"FILE:");
    EXPECT_EQ(textOf(two->getRecord(root)->pDriverName), driverName);
    // The wrapper keeps no reference to a buffer it has returned.
    EXPECT_EQ(referenceCount(two.get()), 1) << "the caller holds the only reference";
    EXPECT_EQ(textOf(printer->getPrinterInfo4(root)->getRecord(root)->pPrinterName), queueName);
    EXPECT_EQ(textOf(printer->getPrinterInfo5(root)->getRecord(root)->pPortName), u"FILE:");
    EXPECT_EQ(printer->getPrinterInfo6(root)->getRecord(root)->dwStatus, 0u);
    // A queue that was never published reports DSPRINT_UNPUBLISH as its action.
    EXPECT_EQ(printer->getPrinterInfo7(root)->getRecord(root)->dwAction, static_cast<DWORD>(DSPRINT_UNPUBLISH));
    EXPECT_NE(printer->getPrinterInfo8(root)->getRecord(root)->pDevMode, nullptr);
    EXPECT_NE(printer->getPrinterInfo9(root)->getRecord(root)->pDevMode, nullptr);
    // Each getter pushed and popped its own frame, leaving only the TestRoot's.
    EXPECT_EQ(root.getTrace().depth, 1u) << "every frame closed again";

    // A buffer of one level is not a buffer of another.
    InterfacePtr<IRefCounted2> plain = two;
    // Converting between InterfacePtr types queries the interface, and a level-2 buffer does not
    // answer for level 1.
    EXPECT_TRUE(thrownBy<InterfaceNotSupportedException>([&] { InterfacePtr<IManagedPrinterInfo1> wrong = plain; }));

    if (underWine()) {
        // Wine refuses level 3; the failure is the size query's.
        auto e = thrownBy<Win32APIException>([&] { printer->getPrinterInfo3(root); });
        ASSERT_TRUE(e);
        // 24 is GetPrinterInfoSize: the getter asks for the size first, so the refusal surfaces
        // there. The three frames are the caller, getPrinterInfo3 and the wrapper that threw.
        EXPECT_EQ(e->getApiId(), 24u);
        EXPECT_EQ(e->getLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
        const auto frames = frameNames(*e->getStackTrace());
        ASSERT_EQ(frames.size(), 3u);
        EXPECT_EQ(frames[1], "com::KeloVantrix::win32api::Win32Printer::getPrinterInfo3");
    } else {
        InterfacePtr<IManagedPrinterInfo3> three = printer->getPrinterInfo3(root);
        ASSERT_NE(three->getRecord(root)->pSecurityDescriptor, nullptr);
        // Setting level 3 back unchanged shows that the set path accepts the buffer the get path
        // produced.
        printer->setPrinterInfo3(root, three);
    }
}

TEST_F(Win32PrinterTest, SetOperationsChangeTheQueueAndLetGoOfTheBuffer) {
    TestRoot root;
    InterfacePtr<IWin32Printer> printer = open(root);
    InterfacePtr<IManagedPrinterInfo2> two = printer->getPrinterInfo2(root);
    std::u16string comment = u"set through the wrapper";
    // The record's comment now points into comment, which must outlive setPrinterInfo2.
    two->getRecord(root)->pComment = writable(comment);
    printer->setPrinterInfo2(root, two);
    // After the call the buffer is again held only by two, so the set operation kept no reference.
    EXPECT_EQ(referenceCount(two.get()), 1) << "the operation's reference is gone";
    EXPECT_EQ(textOf(printer->getPrinterInfo2(root)->getRecord(root)->pComment), u"set through the wrapper");

    // No buffer is refused as the spooler would refuse it, without the call.
    auto e = thrownBy<Win32APIException>([&] { printer->setPrinterInfo8(root, InterfacePtr<IManagedPrinterInfo8>()); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->getApiId(), 25u);
    EXPECT_EQ(textOf(e->getApiName()), u"SetPrinter");
    EXPECT_EQ(e->getLastError(), static_cast<UINT32>(ERROR_INVALID_PARAMETER));
    const auto frames = frameNames(*e->getStackTrace());
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1], "com::KeloVantrix::win32api::Win32Printer::setPrinterInfo8");
    EXPECT_EQ(frames[2], "com::KeloVantrix::win32api::Win32API_SetPrinter");
    // The job setter refuses a null buffer in the same way, under its own id 28.
    auto job = thrownBy<Win32APIException>([&] { printer->setJobInfo2(root, 1, InterfacePtr<IManagedJobInfo2>(), 0); });
    ASSERT_TRUE(job);
    EXPECT_EQ(job->getApiId(), 28u);
    EXPECT_EQ(job->getLastError(), static_cast<UINT32>(ERROR_INVALID_PARAMETER));
}

TEST_F(Win32PrinterTest, PrinterDataComesWithItsSizeAndTypeWhereAsked) {
    TestRoot root;
    InterfacePtr<IWin32Printer> printer = open(root);
    HANDLE raw = nullptr;
    // The values are written through a raw handle so the wrapper only has to read them. That
    // handle is closed before reading, which keeps the leak check even.
    ASSERT_TRUE(OpenPrinterW(writable(queueName), &raw, nullptr));
    BYTE pattern[] = {9, 8, 7, 6, 5};
    ASSERT_EQ(SetPrinterDataExW(raw, TEXT("PrinterDriverData"), TEXT("Pattern"), REG_BINARY, pattern, sizeof pattern),
              static_cast<DWORD>(ERROR_SUCCESS));
    DWORD interval = 3;
    ASSERT_EQ(SetPrinterDataExW(raw, TEXT("PrinterDriverData"), TEXT("BackgroundStatusInterval"), REG_DWORD,
                                reinterpret_cast<LPBYTE>(&interval), sizeof interval),
              static_cast<DWORD>(ERROR_SUCCESS));
    ClosePrinter(raw);

    DWORD type = 0;
    // With a type pointer, the registry type comes back as well. The buffer holds exactly the
    // value's bytes, here 5.
    InterfacePtr<IMemoryBuffer> data =
        printer->getPrinterDataEx(root, TEXT("PrinterDriverData"), TEXT("Pattern"), &type);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    ASSERT_EQ(data->getSize(root), sizeof pattern);
    EXPECT_TRUE(std::equal(pattern, pattern + sizeof pattern, data->getBuffer(root)));

    // A null type pointer is accepted and simply skips the type.
    InterfacePtr<IMemoryBuffer> untyped =
        printer->getPrinterDataEx(root, TEXT("PrinterDriverData"), TEXT("BackgroundStatusInterval"), nullptr);
    ASSERT_EQ(untyped->getSize(root), sizeof(DWORD));
    EXPECT_EQ(*reinterpret_cast<const DWORD*>(untyped->getBuffer(root)), 3u);

    auto e = thrownBy<Win32APIException>(
        [&] { printer->getPrinterDataEx(root, TEXT("PrinterDriverData"), TEXT("Missing"), &type); });
    ASSERT_TRUE(e);
    // 20 is GetPrinterDataExSize. That call returns the error code itself, so the result is typed
    // INT32 and its value equals the last error.
    EXPECT_EQ(e->getApiId(), 20u) << "the size query fails first";
    EXPECT_EQ(e->getResult().resultType, static_cast<UINT32>(ResultType_INT32));
    EXPECT_EQ(e->getResult().resultValue, static_cast<UINT32>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(e->getLastError(), static_cast<UINT32>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Win32PrinterTest, EnumPrinterNamesListsEveryQueue) {
    TestRoot root;
    // A static call: it needs no open printer.
    InterfacePtr<IVector> names = IWin32Printer::enumPrinterNames(root);
    std::vector<std::u16string> listed;
    for (UINT32 i = 0; i < names->getCount(root); ++i) {
        InterfacePtr<IFixedString> name = names->getAt(root, i);
        listed.push_back(textOf(name->toString(root)));
    }
    // A real Windows machine may list other printers, so only presence is checked here. winsim's
    // list is exact and keeps the order in which queues were added.
    EXPECT_NE(std::find(listed.begin(), listed.end(), queueName), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), otherQueueName), listed.end());
#ifndef _WIN32
    EXPECT_EQ(listed, (std::vector<std::u16string>{queueName, otherQueueName})) << "in the order they were added";
#endif
    EXPECT_EQ(root.getTrace().depth, 1u);
}

TEST_F(Win32PrinterTest, EnumPrinterNamesWithoutQueuesIsEmpty) {
    // Both queues are deleted up front. TearDown's opens then fail and skip them, and it only
    // removes the driver.
    for (std::u16string* name : {&queueName, &otherQueueName}) {
        HANDLE printer = nullptr;
        ASSERT_TRUE(OpenPrinterW(writable(*name), &printer, nullptr));
        DeletePrinter(printer);
        ClosePrinter(printer);
    }
    DWORD needed = 0;
    DWORD returned = 0;
    // A level-1 size query with no buffer: needed stays 0 only when there is nothing to list.
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 1, nullptr, 0, &needed, &returned);
    if (needed != 0) {
        // The skip is printed in gtest's own style, because an empty list cannot be arranged on a
        // machine that has printers.
        std::printf("[ SKIPPED  ] this machine has printers of its own\n");
        return;
    }
    TestRoot root;
    InterfacePtr<IVector> names = IWin32Printer::enumPrinterNames(root);
    EXPECT_EQ(names->getCount(root), 0u);
}

TEST_F(Win32PrinterTest, ADocumentPrintsPageByPage) {
    TestRoot root;
    InterfacePtr<IWin32Printer> printer = open(root);
    const DWORD job = startDocument(root, *printer.get(), u"receipt");
    ASSERT_NE(job, 0u);
    EXPECT_TRUE(printer->startPage(root));
    char receipt[] = "TOTAL 4.20\n";
    // 11 is the text's length without its terminating zero: "TOTAL 4.20" is ten characters, plus
    // the newline.
    EXPECT_EQ(printer->writePrinter(root, receipt, 11), 11u);
    EXPECT_TRUE(printer->endPage(root));
    // Job records are read while the document is still open, using the id startDoc returned.
    InterfacePtr<IManagedJobInfo1> one = printer->getJobInfo1(root, job);
    EXPECT_EQ(one->getRecord(root)->JobId, job);
    EXPECT_EQ(textOf(one->getRecord(root)->pDocument), u"receipt");
    EXPECT_EQ(textOf(printer->getJobInfo2(root, job)->getRecord(root)->pDocument), u"receipt");
    EXPECT_TRUE(printer->endDoc(root));
    EXPECT_EQ(root.getTrace().depth, 1u);
    // A second endDoc has no document to end. 17 is the endDoc wrapper's id, as the page-failure
    // test also shows, and the spooler reports ERROR_SPL_NO_STARTDOC.
    auto e = thrownBy<Win32APIException>([&] { printer->endDoc(root); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->getApiId(), 17u);
    EXPECT_EQ(e->getLastError(), static_cast<DWORD>(ERROR_SPL_NO_STARTDOC));
#ifndef _WIN32
    // winsim keeps each job with its final state, bytes and page count.
    const auto jobs = winsim::testing::printJobs(queueName);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, winsim::testing::PrintJobState::Printed);
    EXPECT_EQ(std::string(jobs[0].data.begin(), jobs[0].data.end()), "TOTAL 4.20\n");
    EXPECT_EQ(jobs[0].pages, 1u);
#endif
}

TEST_F(Win32PrinterTest, AFailedWriteDeletesTheJobAndThrows) {
    TestRoot root;
    InterfacePtr<IWin32Printer> printer = open(root);
    const DWORD job = startDocument(root, *printer.get(), u"failing write");
    ASSERT_NE(job, 0u);
    char first[] = "kept out";
    // "kept out" is 8 bytes, and a successful write returns the count written.
    EXPECT_EQ(printer->writePrinter(root, first, 8), 8u);
    // A null buffer with a nonzero length makes the write fail. The wrapper throws, and the job is
    // marked to go.
    auto e = thrownBy<Win32APIException>([&] { printer->writePrinter(root, nullptr, 5); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->getApiId(), 18u);
    EXPECT_EQ(e->getLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
    EXPECT_FALSE(systemTextOf(ERROR_INVALID_USER_BUFFER).empty());
    EXPECT_EQ(narrow(e->getLastErrorString()), systemTextOf(ERROR_INVALID_USER_BUFFER));
    const auto frames = frameNames(*e->getStackTrace());
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1], kWriteFrame);
    EXPECT_EQ(frames[2], "com::KeloVantrix::win32api::Win32API_WritePrinter");
#ifndef _WIN32
    // Taken out as soon as the document ends, never printed.
    auto jobs = winsim::testing::printJobs(queueName);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, winsim::testing::PrintJobState::Spooling);
#endif
    // endDoc still succeeds because only the job failed, not the document. Only after it does the
    // job vanish from a second handle's view.
    EXPECT_TRUE(printer->endDoc(root)) << "the document itself is still open";
    EXPECT_FALSE(jobListed(queueName, job));
#ifndef _WIN32
    jobs = winsim::testing::printJobs(queueName);
    EXPECT_EQ(jobs[0].state, winsim::testing::PrintJobState::Deleted);
#endif
}

TEST_F(Win32PrinterTest, DestroyingThePrinterMidDocumentDeletesTheJob) {
    TestRoot root;
    DWORD job = 0;
    {
        InterfacePtr<IWin32Printer> printer = open(root);
        job = startDocument(root, *printer.get(), u"abandoned");
        ASSERT_NE(job, 0u);
        char text[] = "half a receipt";
        // The count is not checked here; 14 is the length of "half a receipt".
        printer->writePrinter(root, text, 14);
        // While the document is open, another handle sees the job.
        EXPECT_TRUE(jobListed(queueName, job));
    }
    // Leaving the block dropped the only reference without an endDoc, and the job is gone rather
    // than printed.
    EXPECT_FALSE(jobListed(queueName, job));
#ifndef _WIN32
    const auto jobs = winsim::testing::printJobs(queueName);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, winsim::testing::PrintJobState::Deleted) << "deleted, not printed";
#endif
}

TEST_F(Win32PrinterTest, JobOperationsReachTheSpooler) {
    TestRoot root;
    InterfacePtr<IWin32Printer> printer = open(root);
    const DWORD job = startDocument(root, *printer.get(), u"job operations");
    ASSERT_NE(job, 0u);
    // Pausing goes through the command form of the job setter, which takes no buffer.
    EXPECT_TRUE(printer->setJobInfoCommand(root, job, JOB_CONTROL_PAUSE));
    // job + 1000 serves as an id that no job on this fresh queue has. 27 is the id of the job-info
    // size query that refuses it.
    auto e = thrownBy<Win32APIException>([&] { printer->getJobInfo1(root, job + 1000); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->getApiId(), 27u) << "the size query refuses an unknown job";
    EXPECT_TRUE(thrownBy<OutOfBoundsException>([&] {
        // A 4-byte buffer is too small for the level-3 setter, which refuses it with
        // OutOfBoundsException.
        InterfacePtr<IMemoryBuffer> small(new (root) MemoryBuffer(root, 4));
        printer->setJobInfo3(root, job, small, 0);
    }));
#ifndef _WIN32
    // Renaming and the paused status are checked only against winsim.
    InterfacePtr<IManagedJobInfo1> one = printer->getJobInfo1(root, job);
    std::u16string renamed = u"renamed";
    one->getRecord(root)->pDocument = writable(renamed);
    printer->setJobInfo1(root, job, one, 0);
    // setJobInfo1 keeps no reference to the buffer either.
    EXPECT_EQ(referenceCount(one.get()), 1);
    EXPECT_EQ(textOf(printer->getJobInfo2(root, job)->getRecord(root)->pDocument), u"renamed");
    EXPECT_EQ(printer->getJobInfo1(root, job)->getRecord(root)->Status & JOB_STATUS_PAUSED,
              static_cast<DWORD>(JOB_STATUS_PAUSED));
#endif
    EXPECT_TRUE(printer->endDoc(root));
}

TEST_F(Win32PrinterTest, OpeningAnUnknownQueueThrowsAndLeavesNothingOpen) {
    TestRoot root;
    std::u16string missing = unique("Wirelane No Such Queue");
    // The constructor throws before an InterfacePtr can own anything, and the leak check then
    // confirms that no handle stayed open.
    auto e = thrownBy<Win32APIException>(
        [&] { InterfacePtr<IWin32Printer> p(new (root) Win32Printer(root, wide(missing))); });
    ASSERT_TRUE(e);
    // 13 is OpenPrinter, and the constructor's frame sits between the caller and the wrapper.
    EXPECT_EQ(e->getApiId(), 13u);
    EXPECT_EQ(e->getLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    const auto frames = frameNames(*e->getStackTrace());
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1], "com::KeloVantrix::win32api::Win32Printer::Win32Printer");
}

TEST_F(Win32PrinterTest, QueryInterfaceAnswersForItsOwnIdentifiersOnly) {
    TestRoot root;
    InterfacePtr<IWin32Printer> printer = open(root);
    void* answered = nullptr;
    // A successful query returns 2 here, which matches the reference printer holds plus the one
    // the query adds, and it writes the object's address. Each success is balanced with a release.
    EXPECT_EQ(printer->queryInterface(IID_IWin32Printer, &answered), 2);
    EXPECT_EQ(answered, static_cast<void*>(printer.get()));
    printer->release();
    EXPECT_EQ(printer->queryInterface(IID_IRefCounted2, &answered), 2);
    printer->release();
    // An unknown identifier throws and clears answered, which still held the printer's address
    // from the previous query.
    EXPECT_TRUE(thrownBy<InterfaceNotSupportedException>([&] { printer->queryInterface(IID_IVector, &answered); }));
    EXPECT_EQ(answered, nullptr);
    // No query left an extra reference behind.
    EXPECT_EQ(referenceCount(printer.get()), 1);
}

TEST_F(Win32PrinterTest, DeletePrinterRemovesTheQueue) {
    TestRoot root;
    InterfacePtr<IWin32Printer> printer = open(root);
    EXPECT_TRUE(printer->deletePrinter(root));
    printer = InterfacePtr<IWin32Printer>();
    HANDLE again = nullptr;
    // The deleted queue can no longer be opened by name; TearDown's open fails in the same way and
    // skips it.
    EXPECT_FALSE(OpenPrinterW(writable(queueName), &again, nullptr));
}

#ifndef _WIN32
// Faults only the simulated spooler can be made to show.
TEST_F(Win32PrinterTest, RefusedRightsThrowTheSpoolersError) {
    TestRoot root;
    InterfacePtr<IWin32Printer> printer = open(root);
    // Removing PRINTER_ACCESS_USE from the queue's rights makes even reads fail. The already open
    // printer's size query (24) is refused, and so is a fresh open (13).
    winsim::testing::setPrintQueueRights(queueName, PRINTER_ALL_ACCESS & ~PRINTER_ACCESS_USE);
    auto read = thrownBy<Win32APIException>([&] { printer->getPrinterInfo2(root); });
    ASSERT_TRUE(read);
    EXPECT_EQ(read->getApiId(), 24u);
    EXPECT_EQ(read->getLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    auto opened = thrownBy<Win32APIException>([&] { open(root); });
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->getApiId(), 13u);
    EXPECT_EQ(opened->getLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// A document whose page or end the spooler refuses is deleted at once: it is
// marked for deletion while still open, and ends deleted, never printed.
TEST_F(Win32PrinterTest, AFailedPageOrDocumentEndDeletesTheJobAndThrows) {
    // call points at one of the three IWin32Printer members that take only the caller, so one loop
    // body covers all three.
    struct Case {
        const char* name;
        UINT32 apiId;
        BOOL (IWin32Printer::*call)(StackTraceManager&);
    };
    const Case cases[] = {
        {"startPage", 15, &IWin32Printer::startPage},
        {"endPage", 16, &IWin32Printer::endPage},
        {"endDoc", 17, &IWin32Printer::endDoc},
    };
    for (const Case& c : cases) {
        // Each case has its own root and printer, and so its own job on the same queue.
        TestRoot root;
        InterfacePtr<IWin32Printer> printer = open(root);
        const DWORD job = startDocument(root, *printer.get(), u"refused page");
        char text[] = "x";
        // One byte is written first, so the job has data when its page or end is refused.
        ASSERT_EQ(printer->writePrinter(root, text, 1), 1u) << c.name;
        winsim::testing::failPrintQueuePages(queueName, ERROR_DISK_FULL);
        auto e = thrownBy<Win32APIException>([&] { (printer.get()->*c.call)(root); });
        // Page failures are switched off right after the call, so the endDoc below, and the later
        // cases, can succeed.
        winsim::testing::failPrintQueuePages(queueName, 0);
        ASSERT_TRUE(e) << c.name;
        EXPECT_EQ(e->getApiId(), c.apiId) << c.name;
        EXPECT_EQ(e->getLastError(), static_cast<DWORD>(ERROR_DISK_FULL)) << c.name;
        // The job already carries JOB_STATUS_DELETING while its document is still open.
        EXPECT_NE(printer->getJobInfo1(root, job)->getRecord(root)->Status & JOB_STATUS_DELETING, 0u) << c.name;
        EXPECT_TRUE(printer->endDoc(root)) << c.name << ": the document itself is still open";
        // back() is this case's job, since each case adds one more job to the queue's list.
        EXPECT_EQ(winsim::testing::printJobs(queueName).back().state, winsim::testing::PrintJobState::Deleted)
            << c.name;
    }
}

TEST_F(Win32PrinterTest, APortThatFailsWritesLeavesNoJob) {
    TestRoot root;
    InterfacePtr<IWin32Printer> printer = open(root);
    startDocument(root, *printer.get(), u"port gone");
    // From here on, every write to the queue fails with ERROR_DEVICE_NOT_CONNECTED.
    winsim::testing::failPrintQueueWrites(queueName, ERROR_DEVICE_NOT_CONNECTED);
    char text[] = "x";
    auto e = thrownBy<Win32APIException>([&] { printer->writePrinter(root, text, 1); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->getLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
    // The printer is dropped without an endDoc, and the job must still end up deleted.
    printer = InterfacePtr<IWin32Printer>();
    EXPECT_EQ(winsim::testing::printJobs(queueName).at(0).state, winsim::testing::PrintJobState::Deleted);
}
#endif

// The wrappers' own rules, beyond what Win32Printer shows.
TEST_F(Win32PrinterTest, SpoolerWrappersReportTheirOwnFailures) {
    TestRoot root;
    HANDLE raw = nullptr;
    // The raw wrappers are called directly, and this handle is closed at the end with
    // ClosePrinter.
    ASSERT_TRUE(Win32API_OpenPrinter(root, writable(queueName), &raw, nullptr));
    DWORD value = 7;
    SetPrinterDataExW(raw, TEXT("PrinterDriverData"), TEXT("Seven"), REG_DWORD, reinterpret_cast<LPBYTE>(&value),
                      sizeof value);
    DWORD type = 0;
    // For the size query, ERROR_MORE_DATA counts as success: it returns the 4 bytes needed and
    // fills the type.
    EXPECT_EQ(Win32API_GetPrinterDataExSize(root, raw, TEXT("PrinterDriverData"), TEXT("Seven"), &type), 4u)
        << "ERROR_MORE_DATA is the size query's answer";
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    BYTE small[2];
    DWORD needed = 0;
    // The data call treats the same ERROR_MORE_DATA as failure when the 2-byte buffer is too
    // small, and the result and the last error both carry the code.
    auto moreData = thrownBy<Win32APIException>([&] {
        Win32API_GetPrinterDataEx(root, raw, TEXT("PrinterDriverData"), TEXT("Seven"), nullptr, small, 2, &needed);
    });
    ASSERT_TRUE(moreData);
    EXPECT_EQ(moreData->getApiId(), 19u);
    EXPECT_EQ(moreData->getResult().resultValue, static_cast<UINT32>(ERROR_MORE_DATA));
    EXPECT_EQ(moreData->getLastError(), static_cast<UINT32>(ERROR_MORE_DATA));

    std::u16string name = u"x";
    DOC_INFO_1W doc{writable(name), nullptr, nullptr};
    // Level 9 is refused. The result is typed UINT32, and its value 0 is the job id of a failed
    // start.
    auto badLevel =
        thrownBy<Win32APIException>([&] { Win32API_StartDocPrinter(root, raw, 9, reinterpret_cast<LPBYTE>(&doc)); });
    ASSERT_TRUE(badLevel);
    EXPECT_EQ(badLevel->getApiId(), 14u);
    EXPECT_EQ(badLevel->getResult().resultType, static_cast<UINT32>(ResultType_UINT32));
    EXPECT_EQ(badLevel->getResult().resultValue, 0u);
    // Ending a page with no document open must throw except under Wine, whose outcome is not
    // checked.
    auto noDocument = thrownBy<Win32APIException>([&] { Win32API_EndPagePrinter(root, raw); });
    if (!underWine()) {
        ASSERT_TRUE(noDocument);
        EXPECT_EQ(noDocument->getApiId(), 16u);
    }
    // With two queues present, the level-1 size query fails with ERROR_INSUFFICIENT_BUFFER, and
    // this wrapper throws instead of treating it as the size answer. value receives the returned
    // count.
    auto badEnum = thrownBy<Win32APIException>(
        [&] { Win32API_EnumPrinters(root, PRINTER_ENUM_LOCAL, nullptr, 1, nullptr, 0, &needed, &value); });
    ASSERT_TRUE(badEnum) << "the size query fails, and the wrapper throws it";
    EXPECT_EQ(badEnum->getApiId(), 30u);
    EXPECT_EQ(badEnum->getLastError(), static_cast<UINT32>(ERROR_INSUFFICIENT_BUFFER));
    // Every wrapper popped its frame, whether it threw or not.
    EXPECT_EQ(root.getTrace().depth, 1u);
    ClosePrinter(raw);
}

} // namespace
