// The print spooler: a driver and a queue added through the API, printer
// information levels, printer data, documents and jobs. Each test adds its
// own driver and queue and deletes them again.
#include "conformance.h"

#include <winspool.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Same helper as in the panel tests: lends the string's buffer as the non-const LPWSTR the spooler
// calls take.
LPWSTR writable(std::u16string& text) { return reinterpret_cast<LPWSTR>(&text[0]); }

// A null pointer comes out as the text "(null)", so a comparison against an expected name fails
// with a readable value instead of crashing.
std::u16string textOf(LPCWSTR text) {
    return text != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string(u"(null)");
}

// Makes wide text fit a gtest message: characters below 0x80 are kept and every other one becomes
// '?', e.g. u"Zé" gives "Z?".
std::string narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// GetModuleFileNameW with a null module gives this program's path; everything up to and including
// the last '\' or '/' is kept and fileName appended, e.g. "C:\t\run.exe" gives "C:\t\" + fileName;
// a path with no slash gives fileName alone.
std::u16string besideThisProgram(const char16_t* fileName) {
    WCHAR self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::u16string path(reinterpret_cast<const char16_t*>(self), length);
    const std::size_t slash = path.find_last_of(u"\\/");
    return path.substr(0, slash == std::u16string::npos ? 0 : slash + 1) + fileName;
}

// Fixture: each test gets a freshly added driver and queue and a handle on the queue in printer;
// TearDown deletes the queue, then the driver.
class Spooler : public ::testing::Test {
  protected:
    void SetUp() override {
        driverName = uniqueName("Wirelane Conformance Driver");
        queueName = uniqueName("Wirelane Conformance Queue");
        // Wine looks for the driver's files; its own PostScript driver is there.
        std::u16string driverFile = u"wineps.drv";
        std::u16string monitor = u"Kelo Status Monitor";
        std::u16string raw = u"RAW";
        // Version-3 driver whose driver, data and config files all name the same file; the monitor
        // name is checked later by the driver listing test.
        DRIVER_INFO_3W driver{};
        driver.cVersion = 3;
        driver.pName = writable(driverName);
        driver.pDriverPath = driver.pDataFile = driver.pConfigFile = writable(driverFile);
        driver.pMonitorName = writable(monitor);
        driver.pDefaultDataType = writable(raw);
        ASSERT_TRUE(CALL(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver)))) << GetLastError();
        // Set only once the driver exists; an ASSERT failure above returns from SetUp first, so
        // TearDown never deletes a driver it did not add.
        driverAdded = true;

        std::u16string port = u"FILE:";
        std::u16string processor = u"WinPrint";
        std::u16string comment = u"conformance queue";
        std::u16string location = u"bench";
        // Queue on the FILE: port with the WinPrint processor and RAW data; the comment and
        // location are read back by the information-level tests.
        PRINTER_INFO_2W queue{};
        queue.pPrinterName = writable(queueName);
        queue.pPortName = writable(port);
        queue.pDriverName = writable(driverName);
        queue.pPrintProcessor = writable(processor);
        queue.pDatatype = writable(raw);
        queue.pComment = writable(comment);
        queue.pLocation = writable(location);
        // The handle AddPrinterW returns is closed at once; the fixture's handle comes from the
        // OpenPrinterW call after it, and printer stays nullptr if SetUp stops before then.
        HANDLE added = CALL(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&queue)));
        ASSERT_NE(added, nullptr) << GetLastError();
        EXPECT_TRUE(ClosePrinter(added));
        ASSERT_TRUE(CALL(OpenPrinterW(writable(queueName), &printer, nullptr))) << GetLastError();
    }

    void TearDown() override {
        // The queue is deleted through the still-open handle and only then closed, and it goes
        // before the driver it uses; a test that closed the handle itself sets printer to nullptr
        // to skip this.
        if (printer != nullptr) {
            EXPECT_TRUE(CALL(DeletePrinter(printer))) << GetLastError();
            EXPECT_TRUE(ClosePrinter(printer));
        }
        if (driverAdded) {
            EXPECT_TRUE(CALL(DeletePrinterDriverW(nullptr, nullptr, writable(driverName)))) << GetLastError();
        }
    }

    // GetPrinterW's size query, then the read; empty when either fails.
    std::vector<BYTE> printerInfo(DWORD level) {
        // The size query must fail with ERROR_INSUFFICIENT_BUFFER; a needed of 0 gives an empty
        // vector, but a failing second read still returns the full-size buffer, so only the
        // expectations report it.
        DWORD needed = 0;
        EXPECT_FALSE(CALL(GetPrinterW(printer, level, nullptr, 0, &needed))) << "level " << level;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER)) << "level " << level;
        if (needed == 0)
            return {};
        std::vector<BYTE> info(needed);
        DWORD again = 0;
        EXPECT_TRUE(CALL(GetPrinterW(printer, level, info.data(), needed, &again))) << "level " << level;
        // The read must report the same size the query asked for.
        EXPECT_EQ(again, needed) << "level " << level;
        return info;
    }

    DWORD startDocument(const char16_t* name) {
        std::u16string document = name;
        // Wine copies a printed job to the file the document names: one
        // beside this program.
        std::u16string output = besideThisProgram(u"wirelane_spooler_test.prn");
        std::u16string raw = u"RAW";
        DOC_INFO_1W doc{writable(document), writable(output), writable(raw)};
        return CALL(StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc)));
    }

    // GetJobW's size query at the level; 0 when the job is not there.
    DWORD jobInfoSize(DWORD job, DWORD level) {
        DWORD needed = 0;
        // A size query that succeeds with no buffer also counts as 0; only
        // ERROR_INSUFFICIENT_BUFFER yields the size.
        if (CALL(GetJobW(printer, job, level, nullptr, 0, &needed)))
            return 0;
        return GetLastError() == ERROR_INSUFFICIENT_BUFFER ? needed : 0;
    }

    std::u16string driverName;
    std::u16string queueName;
    bool driverAdded = false;
    // Handle on the test's queue; nullptr means TearDown has no queue to delete.
    HANDLE printer = nullptr;
};

TEST_F(Spooler, AddedDriverIsListedWithItsLanguageMonitor) {
    DWORD needed = 0;
    DWORD returned = 0;
    EXPECT_FALSE(CALL(EnumPrinterDriversW(nullptr, nullptr, 3, nullptr, 0, &needed, &returned)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The strings are packed after the structs, so one driver's worth of data is already more than
    // sizeof(DRIVER_INFO_3W).
    ASSERT_GT(needed, sizeof(DRIVER_INFO_3W));
    std::vector<BYTE> list(needed);
    ASSERT_TRUE(CALL(EnumPrinterDriversW(nullptr, nullptr, 3, list.data(), needed, &needed, &returned)));
    const auto* drivers = reinterpret_cast<const DRIVER_INFO_3W*>(list.data());
    bool found = false;
    // The structs form an array at the start of the buffer, one for each of the returned drivers;
    // the fixture's driver must be among them.
    for (DWORD i = 0; i < returned; ++i) {
        if (textOf(drivers[i].pName) == driverName) {
            found = true;
            EXPECT_EQ(textOf(drivers[i].pMonitorName), u"Kelo Status Monitor");
            EXPECT_EQ(drivers[i].cVersion, 3u);
        }
    }
    EXPECT_TRUE(found) << narrow(driverName) << " among " << returned << " drivers";
}

TEST_F(Spooler, AddingAQueueNeedsAKnownDriver) {
    std::u16string name = uniqueName("Wirelane Queue Without Driver");
    std::u16string port = u"FILE:";
    std::u16string driver = u"No Such Driver";
    std::u16string processor = u"WinPrint";
    std::u16string raw = u"RAW";
    PRINTER_INFO_2W queue{};
    queue.pPrinterName = writable(name);
    queue.pPortName = writable(port);
    queue.pDriverName = writable(driver);
    queue.pPrintProcessor = writable(processor);
    queue.pDatatype = writable(raw);
    // AddPrinterW gives a null handle here, so there is nothing to close.
    EXPECT_EQ(CALL(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&queue))), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER));
}

TEST_F(Spooler, OpenFindsQueuesWithoutRegardToCaseAndRefusesUnknownOnes) {
    std::u16string upper = queueName;
    // Only ASCII a–z are raised, by subtracting 32 ('q' to 'Q'); the open must still find the
    // queue.
    for (auto& c : upper)
        c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    HANDLE other = nullptr;
    ASSERT_TRUE(CALL(OpenPrinterW(writable(upper), &other, nullptr))) << GetLastError();
    // Only the second handle is closed; the fixture's handle stays open for TearDown.
    EXPECT_TRUE(CALL(ClosePrinter(other)));

    std::u16string unknown = uniqueName("Wirelane No Such Queue");
    other = nullptr;
    EXPECT_FALSE(CALL(OpenPrinterW(writable(unknown), &other, nullptr)));
    // An unknown name fails with ERROR_INVALID_PRINTER_NAME, the same error a deleted queue gives
    // later.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
}

TEST_F(Spooler, InformationLevelsDescribeTheQueue) {
    const std::vector<BYTE> one = printerInfo(1);
    ASSERT_FALSE(one.empty());
    const auto* info1 = reinterpret_cast<const PRINTER_INFO_1W*>(one.data());
    EXPECT_EQ(textOf(info1->pName), queueName);
    EXPECT_EQ(textOf(info1->pComment), u"conformance queue");

    const std::vector<BYTE> two = printerInfo(2);
    ASSERT_FALSE(two.empty());
    const auto* info2 = reinterpret_cast<const PRINTER_INFO_2W*>(two.data());
    EXPECT_EQ(textOf(info2->pPrinterName), queueName);
    EXPECT_EQ(textOf(info2->pPortName), u"FILE:");
    EXPECT_EQ(textOf(info2->pDriverName), driverName);
    EXPECT_EQ(textOf(info2->pComment), u"conformance queue");
    EXPECT_EQ(textOf(info2->pLocation), u"bench");
    EXPECT_EQ(textOf(info2->pDatatype), u"RAW");
    // A new queue holds no jobs.
    EXPECT_EQ(info2->cJobs, 0u);
    ASSERT_NE(info2->pDevMode, nullptr);
    EXPECT_GE(info2->pDevMode->dmSize, 68u);

    const std::vector<BYTE> four = printerInfo(4);
    ASSERT_FALSE(four.empty());
    EXPECT_EQ(textOf(reinterpret_cast<const PRINTER_INFO_4W*>(four.data())->pPrinterName), queueName);

    const std::vector<BYTE> five = printerInfo(5);
    ASSERT_FALSE(five.empty());
    EXPECT_EQ(textOf(reinterpret_cast<const PRINTER_INFO_5W*>(five.data())->pPrinterName), queueName);
    EXPECT_EQ(textOf(reinterpret_cast<const PRINTER_INFO_5W*>(five.data())->pPortName), u"FILE:");

    const std::vector<BYTE> six = printerInfo(6);
    // Level 6 carries no strings, so its size is exactly the struct; status 0 means the queue is
    // neither paused nor in error.
    ASSERT_EQ(six.size(), sizeof(PRINTER_INFO_6));
    EXPECT_EQ(reinterpret_cast<const PRINTER_INFO_6*>(six.data())->dwStatus, 0u);

    const std::vector<BYTE> seven = printerInfo(7);
    ASSERT_FALSE(seven.empty());
    // A newly added queue reads as unpublished.
    EXPECT_EQ(reinterpret_cast<const PRINTER_INFO_7W*>(seven.data())->dwAction, static_cast<DWORD>(DSPRINT_UNPUBLISH));

    // Levels 8 and 9 both start with a single DEVMODEW pointer, so one cast serves both.
    for (DWORD level : {8u, 9u}) {
        const std::vector<BYTE> mode = printerInfo(level);
        ASSERT_FALSE(mode.empty()) << "level " << level;
        const DEVMODEW* devMode = reinterpret_cast<const PRINTER_INFO_8W*>(mode.data())->pDevMode;
        ASSERT_NE(devMode, nullptr) << "level " << level;
        EXPECT_GE(devMode->dmSize, 68u) << "level " << level;
    }
}

TEST_F(Spooler, LevelThreeCarriesTheSecurityDescriptor) {
    KNOWN_WINE_DIFFERENCE("Wine's GetPrinterW refuses level 3 with ERROR_INVALID_LEVEL");
    const std::vector<BYTE> three = printerInfo(3);
    ASSERT_FALSE(three.empty());
    const auto* descriptor =
        static_cast<const BYTE*>(reinterpret_cast<const PRINTER_INFO_3*>(three.data())->pSecurityDescriptor);
    ASSERT_NE(descriptor, nullptr);
    // The first byte of a security descriptor is its revision, expected to be 1.
    EXPECT_EQ(descriptor[0], 1) << "revision";
}

TEST_F(Spooler, UnknownLevelsAndShortBuffersAreRefused) {
    // Levels 0 and 10 are refused with ERROR_INVALID_LEVEL even when a buffer is supplied.
    for (DWORD level : {0u, 10u}) {
        DWORD needed = 0;
        BYTE buffer[64];
        EXPECT_FALSE(CALL(GetPrinterW(printer, level, buffer, sizeof buffer, &needed))) << "level " << level;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL)) << "level " << level;
    }
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    ASSERT_GT(needed, 10u);
    // One byte short of the size the query reported; the call must fail and report the full size
    // again in again.
    std::vector<BYTE> shortBuffer(needed - 1);
    DWORD again = 0;
    EXPECT_FALSE(CALL(GetPrinterW(printer, 2, shortBuffer.data(), needed - 1, &again)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(again, needed);
}

TEST_F(Spooler, SetPrinterLevelTwoChangesTheComment) {
    // Read, change only the comment, write back: the rest of level 2 is sent unchanged, which the
    // port check afterwards confirms.
    std::vector<BYTE> two = printerInfo(2);
    ASSERT_FALSE(two.empty());
    std::u16string comment = u"changed comment";
    reinterpret_cast<PRINTER_INFO_2W*>(two.data())->pComment = writable(comment);
    EXPECT_TRUE(CALL(SetPrinterW(printer, 2, two.data(), 0))) << GetLastError();
    const std::vector<BYTE> after = printerInfo(2);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(textOf(reinterpret_cast<const PRINTER_INFO_2W*>(after.data())->pComment), u"changed comment");
    EXPECT_EQ(textOf(reinterpret_cast<const PRINTER_INFO_2W*>(after.data())->pPortName), u"FILE:");
}

// One printer-data value: the key, the value name, its registry type, and the exact bytes it is
// set to and expected back.
struct DataCase {
    const char16_t* key;
    const char16_t* value;
    DWORD type;
    std::vector<BYTE> bytes;
};

TEST_F(Spooler, PrinterDataKeepsItsTypeAndBytesByKey) {
    // A REG_DWORD 3 in little-endian order, a two-character UTF-16 string with its terminator (6
    // bytes), and 3 binary bytes under a key that contains a backslash.
    const DataCase cases[] = {
        {u"PrinterDriverData", u"BackgroundStatusInterval", REG_DWORD, {3, 0, 0, 0}},
        {u"PrinterDriverData", u"Model", REG_SZ, {'Z', 0, 'Q', 0, 0, 0}},
        {u"Kelo\\Status", u"Pattern", REG_BINARY, {1, 2, 3}},
    };
    for (const DataCase& c : cases) {
        // Copied because SetPrinterDataExW takes a non-const LPBYTE.
        std::vector<BYTE> bytes = c.bytes;
        EXPECT_EQ(CALL(SetPrinterDataExW(printer, reinterpret_cast<LPCWSTR>(c.key), reinterpret_cast<LPCWSTR>(c.value),
                                         c.type, bytes.data(), static_cast<DWORD>(bytes.size()))),
                  static_cast<DWORD>(ERROR_SUCCESS))
            << narrow(c.value);
    }
    for (const DataCase& c : cases) {
        const std::string label = narrow(c.key) + "/" + narrow(c.value);
        DWORD type = 0;
        DWORD needed = 0;
        // The size query with no buffer returns ERROR_MORE_DATA and still reports the type and the
        // size.
        EXPECT_EQ(CALL(GetPrinterDataExW(printer, reinterpret_cast<LPCWSTR>(c.key), reinterpret_cast<LPCWSTR>(c.value),
                                         &type, nullptr, 0, &needed)),
                  static_cast<DWORD>(ERROR_MORE_DATA))
            << label;
        EXPECT_EQ(type, c.type) << label;
        EXPECT_EQ(needed, c.bytes.size()) << label;
        // Four bytes larger than the value and filled with 0xEE; e.g. for the DWORD, needed is 4,
        // the buffer 8, and read[4] must still be 0xEE.
        std::vector<BYTE> read(needed + 4, 0xEE);
        type = 0;
        EXPECT_EQ(CALL(GetPrinterDataExW(printer, reinterpret_cast<LPCWSTR>(c.key), reinterpret_cast<LPCWSTR>(c.value),
                                         &type, read.data(), static_cast<DWORD>(read.size()), &needed)),
                  static_cast<DWORD>(ERROR_SUCCESS))
            << label;
        EXPECT_EQ(type, c.type) << label;
        EXPECT_EQ(std::vector<BYTE>(read.begin(), read.begin() + needed), c.bytes) << label;
        EXPECT_EQ(read[needed], 0xEE) << label << ": nothing written past the value";
    }
}

TEST_F(Spooler, PrinterDataNamesIgnoreCaseAndMissingOnesAreNotFound) {
    DWORD interval = 3;
    ASSERT_EQ(CALL(SetPrinterDataExW(printer, TEXT("PrinterDriverData"), TEXT("BackgroundStatusInterval"), REG_DWORD,
                                     reinterpret_cast<LPBYTE>(&interval), sizeof interval)),
              static_cast<DWORD>(ERROR_SUCCESS));
    DWORD read = 0;
    DWORD needed = 0;
    // Key and value names in different case still find the value, and a null type pointer is
    // accepted.
    EXPECT_EQ(CALL(GetPrinterDataExW(printer, TEXT("printerdriverdata"), TEXT("BACKGROUNDSTATUSINTERVAL"), nullptr,
                                     reinterpret_cast<LPBYTE>(&read), sizeof read, &needed)),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(read, 3u);
    // A missing value and a missing key both return ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(CALL(GetPrinterDataExW(printer, TEXT("PrinterDriverData"), TEXT("NoSuchValue"), nullptr,
                                     reinterpret_cast<LPBYTE>(&read), sizeof read, &needed)),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(CALL(GetPrinterDataExW(printer, TEXT("NoSuchKey"), TEXT("BackgroundStatusInterval"), nullptr,
                                     reinterpret_cast<LPBYTE>(&read), sizeof read, &needed)),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // A handle no OpenPrinterW call returned is refused with ERROR_INVALID_HANDLE.
    EXPECT_EQ(CALL(GetPrinterDataExW(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(0x1234)), TEXT("PrinterDriverData"),
                                     TEXT("BackgroundStatusInterval"), nullptr, reinterpret_cast<LPBYTE>(&read),
                                     sizeof read, &needed)),
              static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Spooler, ADocumentIsAJobUntilItEnds) {
    const DWORD job = startDocument(u"conformance document");
    ASSERT_NE(job, 0u) << GetLastError();
    EXPECT_TRUE(CALL(StartPagePrinter(printer)));
    DWORD written = 0;
    char text[] = "hello";
    EXPECT_TRUE(CALL(WritePrinter(printer, text, 5, &written)));
    EXPECT_EQ(written, 5u);

    // While its document is open the job can be queried, and its level-1 size exceeds the struct
    // because the strings follow it.
    const DWORD size = jobInfoSize(job, 1);
    ASSERT_GT(size, sizeof(JOB_INFO_1W));
    std::vector<BYTE> info(size);
    DWORD needed = 0;
    ASSERT_TRUE(CALL(GetJobW(printer, job, 1, info.data(), size, &needed)));
    EXPECT_EQ(reinterpret_cast<const JOB_INFO_1W*>(info.data())->JobId, job);
    EXPECT_EQ(textOf(reinterpret_cast<const JOB_INFO_1W*>(info.data())->pDocument), u"conformance document");
    EXPECT_GT(jobInfoSize(job, 2), sizeof(JOB_INFO_2W));

    EXPECT_TRUE(CALL(EndPagePrinter(printer)));
    EXPECT_TRUE(CALL(EndDocPrinter(printer))) << GetLastError();
    // Once the document has ended, a second EndDocPrinter and a further write both fail with
    // ERROR_SPL_NO_STARTDOC.
    EXPECT_FALSE(CALL(EndDocPrinter(printer)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SPL_NO_STARTDOC));
    EXPECT_FALSE(CALL(WritePrinter(printer, text, 5, &written)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SPL_NO_STARTDOC));
}

TEST_F(Spooler, WritingFromNoBufferFails) {
    ASSERT_NE(startDocument(u"no buffer"), 0u);
    // Preset to 7 so the check for 0 shows the failed write reset it; the document can still be
    // ended afterwards.
    DWORD written = 7;
    EXPECT_FALSE(CALL(WritePrinter(printer, nullptr, 5, &written)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(CALL(EndDocPrinter(printer))) << GetLastError();
}

TEST_F(Spooler, ADeletedJobStaysUntilItsDocumentEnds) {
    const DWORD job = startDocument(u"to be deleted");
    ASSERT_NE(job, 0u);
    // Deleting an open document's job succeeds, but the job stays queryable until the document
    // ends.
    EXPECT_TRUE(CALL(SetJobW(printer, job, 0, nullptr, JOB_CONTROL_DELETE))) << GetLastError();
    EXPECT_NE(jobInfoSize(job, 1), 0u) << "the job is still being written";
    EXPECT_TRUE(CALL(EndDocPrinter(printer)));
    DWORD needed = 0;
    EXPECT_FALSE(CALL(GetJobW(printer, job, 1, nullptr, 0, &needed)));
    // Read straight after the failing GetJobW so the value checked is the one that call left.
    const DWORD error = GetLastError();
    KNOWN_WINE_DIFFERENCE("Wine's GetJobW leaves the last error as it was for a job it does not know");
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Spooler, ClosingAfterDeletingTheJobLeavesNoJob) {
    const DWORD job = startDocument(u"closed mid-document");
    ASSERT_NE(job, 0u);
    EXPECT_TRUE(CALL(SetJobW(printer, job, 0, nullptr, JOB_CONTROL_DELETE)));
    // Closing mid-document is what removes the deleted job here; printer is cleared so it is not
    // closed twice if the reopen fails.
    EXPECT_TRUE(CALL(ClosePrinter(printer)));
    printer = nullptr;
    // Reopened so TearDown can still delete the queue through printer.
    ASSERT_TRUE(CALL(OpenPrinterW(writable(queueName), &printer, nullptr)));
    DWORD needed = 0;
    EXPECT_FALSE(CALL(GetJobW(printer, job, 1, nullptr, 0, &needed)));
    const DWORD error = GetLastError();
    KNOWN_WINE_DIFFERENCE("Wine's GetJobW leaves the last error as it was for a job it does not know");
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Spooler, UnknownJobsAreRefused) {
    DWORD needed = 0;
    // 0x7FFF0000 was never returned as a job id in this test, so both GetJobW and SetJobW are
    // expected to fail with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(CALL(GetJobW(printer, 0x7FFF0000, 1, nullptr, 0, &needed)));
    const DWORD getError = GetLastError();
    EXPECT_FALSE(CALL(SetJobW(printer, 0x7FFF0000, 0, nullptr, JOB_CONTROL_DELETE)));
    const DWORD setError = GetLastError();
    KNOWN_WINE_DIFFERENCE("Wine's GetJobW and SetJobW leave the last error as it was for a job they do not know");
    EXPECT_EQ(getError, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(setError, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Spooler, StartingAPageNeedsADocument) {
    KNOWN_WINE_DIFFERENCE("Wine's StartPagePrinter succeeds without a document");
    // No document is open in the fixture, so the page is refused with ERROR_SPL_NO_STARTDOC.
    EXPECT_FALSE(CALL(StartPagePrinter(printer)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SPL_NO_STARTDOC));
}

TEST_F(Spooler, EnumPrintersListsTheQueueAtLevelsOneAndTwo) {
    for (DWORD level : {1u, 2u}) {
        DWORD needed = 0;
        DWORD returned = 0;
        EXPECT_FALSE(CALL(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, level, nullptr, 0, &needed, &returned)));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER)) << "level " << level;
        ASSERT_GT(needed, 0u) << "level " << level;
        std::vector<BYTE> list(needed);
        ASSERT_TRUE(CALL(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, level, list.data(), needed, &needed, &returned)));
        bool found = false;
        for (DWORD i = 0; i < returned; ++i) {
            // The buffer is indexed as the array of whichever struct the level uses; the name
            // field differs between level 1 and level 2.
            const std::u16string name =
                level == 1 ? textOf(reinterpret_cast<const PRINTER_INFO_1W*>(list.data())[i].pName)
                           : textOf(reinterpret_cast<const PRINTER_INFO_2W*>(list.data())[i].pPrinterName);
            if (name == queueName) {
                found = true;
                if (level == 2) {
                    EXPECT_EQ(textOf(reinterpret_cast<const PRINTER_INFO_2W*>(list.data())[i].pPortName), u"FILE:");
                }
            }
        }
        EXPECT_TRUE(found) << "level " << level;
    }
}

TEST_F(Spooler, ADeletedQueueNoLongerOpens) {
    // The queue is deleted and its handle closed here; printer is cleared so TearDown skips the
    // queue and only deletes the driver.
    ASSERT_TRUE(CALL(DeletePrinter(printer)));
    EXPECT_TRUE(ClosePrinter(printer));
    printer = nullptr;
    HANDLE again = nullptr;
    EXPECT_FALSE(CALL(OpenPrinterW(writable(queueName), &again, nullptr)));
    // A deleted queue fails to open with the same ERROR_INVALID_PRINTER_NAME as a name that never
    // existed.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
}

} // namespace
