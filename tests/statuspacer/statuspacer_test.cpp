// The queue list and the interval writes of the setting dialog, against
// winsim's spooler seeded through the spooler's own calls.
#include <gtest/gtest.h>

#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <winsim/testing.h>

#include "pacer/interval_writer.h"
#include "pacer/monitored_queues.h"
#include "pacer/spooler_listing.h"

using statuspacer::WideText;

namespace {

const char16_t kMonitor[] = u"Kelo Vantrix Language Monitor Host for ZQ450";

// Copies the text one code unit at a time through the iterator-range constructor, so `wide` and
// `narrowed` undo each other exactly.
WideText wide(const std::u16string& text) { return WideText(text.begin(), text.end()); }
std::u16string narrowed(const WideText& text) { return std::u16string(text.begin(), text.end()); }

// Sorts the listed names so comparisons do not depend on the order in which the spooler returns
// them. Duplicates are kept, which the test for two matching driver entries relies on.
std::vector<std::u16string> listed() {
    std::vector<std::u16string> names;
    for (const WideText& name : statuspacer::monitoredQueues())
        names.push_back(narrowed(name));
    std::sort(names.begin(), names.end());
    return names;
}

// The outcome of one read: `result` is the open's error or the read's status; `type` and `size`
// are what the read reported. `bytes` is the buffer the read filled.
struct PrinterData {
    DWORD result = ERROR_SUCCESS;
    DWORD type = 0;
    DWORD size = 0;
    std::vector<BYTE> bytes;
};

// Every test starts from a freshly reset machine and records the open handle count. TearDown
// checks that each spooler handle the test opened was closed again, then resets the machine for
// the next test.
class StatusPacerSpooler : public ::testing::Test {
  protected:
    void SetUp() override {
        winsim::testing::resetMachine();
        handlesBefore_ = winsim::testing::openHandleCount();
    }
    void TearDown() override {
        EXPECT_EQ(winsim::testing::openHandleCount(), handlesBefore_) << "a spooler handle was left open";
        winsim::testing::resetMachine();
    }

    // The DRIVER_INFO_3W fields take non-const pointers, so they point into local copies that
    // outlive the AddPrinterDriverW call. A null `monitor` leaves pMonitorName null rather than
    // pointing at an empty string. `version` lets one driver name be added as several entries.
    static void addDriver(const std::u16string& name, const char16_t* monitor, DWORD version = 3) {
        std::u16string driverName = name;
        std::u16string path = u"pacer.drv";
        std::u16string monitorName = monitor != nullptr ? monitor : u"";
        DRIVER_INFO_3W info = {};
        info.cVersion = version;
        info.pName = &driverName[0];
        info.pDriverPath = info.pDataFile = info.pConfigFile = &path[0];
        info.pMonitorName = monitor != nullptr ? &monitorName[0] : nullptr;
        ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) << GetLastError();
    }

    // Every queue gets the same LPT1: port, WinPrint processor and RAW datatype. Only the driver
    // differs from queue to queue. The handle from AddPrinterW is closed at once so that
    // TearDown's handle count balances.
    static void addQueue(const std::u16string& name, const std::u16string& driver) {
        std::u16string queueName = name, driverName = driver, port = u"LPT1:", processor = u"WinPrint",
                       dataType = u"RAW";
        PRINTER_INFO_2W info = {};
        info.pPrinterName = &queueName[0];
        info.pPortName = &port[0];
        info.pDriverName = &driverName[0];
        info.pPrintProcessor = &processor[0];
        info.pDatatype = &dataType[0];
        HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        ASSERT_NE(printer, nullptr) << GetLastError();
        ClosePrinter(printer);
    }

    // DeletePrinter needs a handle opened with full access. The handle still has to be closed
    // after the delete.
    static void removeQueue(const std::u16string& name) {
        std::u16string queueName = name;
        PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
        HANDLE printer = nullptr;
        ASSERT_TRUE(OpenPrinterW(&queueName[0], &printer, &defaults)) << GetLastError();
        EXPECT_TRUE(DeletePrinter(printer)) << GetLastError();
        ClosePrinter(printer);
    }

    // The interval as another reader of the queue's printer data sees it,
    // through a buffer filled with 0xFF first.
    static PrinterData intervalOf(const std::u16string& queue) {
        std::u16string queueName = queue;
        PrinterData data;
        HANDLE printer = nullptr;
        // The queue is opened with no defaults, as a plain reader would open it. When the open
        // fails, only `result` is set, and `type` and `size` stay zero.
        if (!OpenPrinterW(&queueName[0], &printer, nullptr)) {
            data.result = GetLastError();
            return data;
        }
        // Eight bytes of 0xFF let a test see that a four-byte value left byte 4 untouched.
        data.bytes.assign(8, 0xFF);
        // The literal "\\\\" is two backslash characters, the key the writer is expected to use.
        data.result = GetPrinterDataExW(printer, TEXT("\\\\"), TEXT("BackgroundStatusInterval"), &data.type,
                                        data.bytes.data(), static_cast<DWORD>(data.bytes.size()), &data.size);
        ClosePrinter(printer);
        return data;
    }

  private:
    std::size_t handlesBefore_ = 0;
};

// A queue is listed only when a driver entry has exactly its driver name and exactly kMonitor as
// its monitor. Every other case in this test fails one of those two comparisons.
TEST_F(StatusPacerSpooler, ListsExactlyTheQueuesWhoseDriverNamesTheMonitor) {
    struct Case {
        const char16_t* queue;
        const char16_t* driver;
        bool listed;
    };
    addDriver(u"ZQ450 Receipt", kMonitor);
    addDriver(u"Other Receipt", u"Some Other Language Monitor");
    addDriver(u"Plain Receipt", nullptr);
    addDriver(u"Folded Receipt", u"kelo vantrix language monitor host for zq450");
    addDriver(u"Gone Receipt", kMonitor);
    // A monitor name with a space more or less is another monitor.
    addDriver(u"Spaced Receipt", u"Kelo Vantrix Language Monitor Host for ZQ450 ");
    const Case cases[] = {
        {u"Counter 1", u"ZQ450 Receipt", true},
        {u"Counter 2", u"ZQ450 Receipt", true},
        {u"Kitchen", u"Other Receipt", false},
        {u"No Monitor", u"Plain Receipt", false},
        {u"Folded Monitor", u"Folded Receipt", false},
        {u"Spaced Monitor", u"Spaced Receipt", false},
        // The spooler accepts the driver name in any case; the list does not.
        {u"Folded Driver Name", u"zq450 receipt", false},
        {u"Orphan", u"Gone Receipt", false},
    };
    for (const Case& c : cases)
        addQueue(c.queue, c.driver);
    // The queue stays while its driver entry has gone.
    winsim::testing::forgetPrinterDriver(u"Gone Receipt");

    // The expected names are built from the `listed` flags and sorted the same way `listed()`
    // sorts, so only membership and multiplicity are compared.
    std::vector<std::u16string> expected;
    for (const Case& c : cases) {
        if (c.listed)
            expected.push_back(c.queue);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed(), expected);
}

// "Twice" matches both entries of "ZQ450 Receipt" and so appears twice. "Once" matches only the
// version 3 entry of "Mixed Receipt", because the version 2 entry names another monitor.
TEST_F(StatusPacerSpooler, AQueueComesOnceForEachMatchingDriverEntry) {
    // Two versions of one driver are two entries of the driver list.
    addDriver(u"ZQ450 Receipt", kMonitor, 3);
    addDriver(u"ZQ450 Receipt", kMonitor, 2);
    addDriver(u"Mixed Receipt", kMonitor, 3);
    addDriver(u"Mixed Receipt", u"Some Other Language Monitor", 2);
    addQueue(u"Twice", u"ZQ450 Receipt");
    addQueue(u"Once", u"Mixed Receipt");
    EXPECT_EQ(listed(), (std::vector<std::u16string>{u"Once", u"Twice", u"Twice"}));
}

// An empty spooler yields an empty list, not a failure.
TEST_F(StatusPacerSpooler, NothingIsListedWithoutQueuesOrWithoutDrivers) {
    EXPECT_TRUE(statuspacer::monitoredQueues().empty());
    // Drivers without a queue.
    addDriver(u"ZQ450 Receipt", kMonitor);
    EXPECT_TRUE(statuspacer::monitoredQueues().empty());
    // A queue without any driver entry.
    addQueue(u"Counter", u"ZQ450 Receipt");
    winsim::testing::forgetPrinterDriver(u"ZQ450 Receipt");
    EXPECT_TRUE(statuspacer::monitoredQueues().empty());
}

// Each call to monitoredQueues reads the spooler anew, so queues and drivers added or removed
// between calls show up in the next list.
TEST_F(StatusPacerSpooler, ReloadingFollowsDriversAndQueuesAddedAndRemoved) {
    addDriver(u"ZQ450 Receipt", kMonitor);
    addQueue(u"Counter", u"ZQ450 Receipt");
    ASSERT_EQ(listed(), (std::vector<std::u16string>{u"Counter"}));

    addDriver(u"ZQ450 Slip", kMonitor);
    addQueue(u"Bar", u"ZQ450 Slip");
    EXPECT_EQ(listed(), (std::vector<std::u16string>{u"Bar", u"Counter"}));
    // inListOrder puts "Bar" ahead of "Counter", the order the sorted list shows.
    EXPECT_EQ(narrowed(statuspacer::inListOrder(statuspacer::monitoredQueues()).front()), u"Bar");

    removeQueue(u"Bar");
    std::u16string slip = u"ZQ450 Slip";
    // The queue using "ZQ450 Slip" is removed first, so the driver has no queue left when it is
    // deleted.
    ASSERT_TRUE(DeletePrinterDriverW(nullptr, nullptr, &slip[0])) << GetLastError();
    EXPECT_EQ(listed(), (std::vector<std::u16string>{u"Counter"}));
}

// inListOrder orders names without regard to letter case. For "b", "A", "a", the case-insensitive
// tie between "A" and "a" is expected to yield "A" first.
TEST(StatusPacerListOrder, TheFirstNameIsTheOneASortedListShowsFirst) {
    struct Case {
        std::vector<std::u16string> names;
        std::u16string first;
    };
    const Case cases[] = {
        {{u"Counter 2", u"Counter 1"}, u"Counter 1"},
        // Letter case does not decide the order: "bar" comes before "Counter".
        {{u"Counter", u"bar", u"Zebra"}, u"bar"},
        {{u"b", u"A", u"a"}, u"A"},
        {{u"Only"}, u"Only"},
    };
    for (const Case& c : cases) {
        std::vector<WideText> names;
        for (const auto& name : c.names)
            names.push_back(wide(name));
        const std::vector<WideText> ordered = statuspacer::inListOrder(names);
        ASSERT_EQ(ordered.size(), c.names.size());
        EXPECT_EQ(narrowed(ordered.front()), c.first);
    }
    // An empty input gives an empty result rather than failing.
    EXPECT_TRUE(statuspacer::inListOrder({}).empty());
}

// The two values alternate twice, so every write replaces a different value already stored. This
// shows that the writer overwrites an existing value.
TEST_F(StatusPacerSpooler, TheButtonsStoreZeroAndThreeAsFourByteNumbersUnderTheBackslashKey) {
    addDriver(u"ZQ450 Receipt", kMonitor);
    addQueue(u"Counter", u"ZQ450 Receipt");
    addQueue(u"Bystander", u"ZQ450 Receipt");
    for (DWORD interval : {statuspacer::kIntervalDefault, statuspacer::kIntervalInvalid, statuspacer::kIntervalDefault,
                           statuspacer::kIntervalInvalid}) {
        SCOPED_TRACE(interval);
        ASSERT_EQ(statuspacer::writeInterval(wide(u"Counter"), interval), statuspacer::IntervalWrite::Written);
        const PrinterData data = intervalOf(u"Counter");
        ASSERT_EQ(data.result, static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_EQ(data.type, static_cast<DWORD>(REG_DWORD));
        ASSERT_EQ(data.size, 4u);
        // The value is preset to all ones so that a short or missing copy would not pass as a
        // match. memcpy reads it from the byte buffer without assuming alignment.
        DWORD value = 0xFFFFFFFFu;
        std::memcpy(&value, data.bytes.data(), sizeof value);
        EXPECT_EQ(value, interval);
        // Nothing beyond the four bytes was touched.
        EXPECT_EQ(data.bytes[4], 0xFF);
    }
    // The key is two backslash characters, not one.
    EXPECT_EQ(statuspacer::kIntervalKey[0], u'\\');
    EXPECT_EQ(statuspacer::kIntervalKey[1], u'\\');
    EXPECT_EQ(statuspacer::kIntervalKey[2], 0);
    // Only the chosen queue got the value.
    EXPECT_EQ(intervalOf(u"Bystander").result, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(StatusPacerSpooler, AQueueThatCannotBeOpenedGetsNothingAndShowsNothing) {
    addDriver(u"ZQ450 Receipt", kMonitor);
    addQueue(u"Locked", u"ZQ450 Receipt");
    // The user may print but not administer the queue: the full-access open is refused.
    winsim::testing::setPrintQueueRights(u"Locked", PRINTER_ACCESS_USE);
    const struct {
        std::u16string queue;
        statuspacer::IntervalWrite outcome;
    } cases[] = {
        {u"Locked", statuspacer::IntervalWrite::NotOpened},
        // Removed since the list was filled.
        {u"Gone Meanwhile", statuspacer::IntervalWrite::NotOpened},
        // Nothing selected: an empty name would open the print server itself.
        {u"", statuspacer::IntervalWrite::NoQueue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.queue.begin(), c.queue.end()));
        const auto outcome = statuspacer::writeInterval(wide(c.queue), statuspacer::kIntervalDefault);
        EXPECT_EQ(outcome, c.outcome);
        // Neither NotOpened nor NoQueue has a notice, so no message is shown for them. Only
        // Written and Failed have notice texts, as the notice test checks.
        EXPECT_EQ(statuspacer::noticeFor(outcome), nullptr);
    }
    // Full rights are given back so that the read can open the queue. It then finds that nothing
    // was written.
    winsim::testing::setPrintQueueRights(u"Locked", PRINTER_ALL_ACCESS);
    EXPECT_EQ(intervalOf(u"Locked").result, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// A spooler that answers the size query with `needed`, and the listing call
// with `listed` and `returned` (a queue added between the two calls makes the
// second fail; a broken spooler may claim more records than it wrote).
TEST(StatusPacerListing, OnlyAListingThatFitsItsBufferIsBelieved) {
    struct Case {
        const char* what;
        DWORD needed;
        BOOL listed;
        DWORD returned;
        bool filled;
        DWORD count;
    };
    // `needed` values are given as multiples of the record size. The "more records" case therefore
    // claims 50 records in a buffer sized for two.
    const DWORD record = sizeof(DRIVER_INFO_3W);
    // In "two records", 2*record+40 bytes are asked for, and two records fit, so the listing is
    // believed with a count of 2. When the second call returns FALSE, the listing is rejected. A
    // count of 50 in a two-record buffer is also rejected. In each rejected case `count` stays 0.
    const Case cases[] = {
        {"nothing to list", 0, TRUE, 0, false, 0},
        {"two records", 2 * record + 40, TRUE, 2, true, 2},
        {"the second call fails", 2 * record, FALSE, 2, false, 0},
        {"more records than the buffer holds", 2 * record, TRUE, 50, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DWORD calls = 0;
        DWORD bufferSize = 0;
        statuspacer::SpoolerListing listing;
        const bool filled =
            listing.fill<DRIVER_INFO_3W>([&](LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned) -> BOOL {
                ++calls;
                *needed = c.needed;
                // The size query passes a null buffer and is answered with FALSE, the way the
                // spooler answers a query whose buffer is too small.
                if (buffer == nullptr) {
                    *returned = 0;
                    return FALSE;
                }
                bufferSize = size;
                // The whole buffer is writable.
                std::memset(buffer, 0xAB, size);
                *returned = c.returned;
                return c.listed;
            });
        EXPECT_EQ(filled, c.filled);
        EXPECT_EQ(listing.count(), c.count);
        // When the size query reports zero bytes needed, fill makes no second call. Otherwise it
        // makes exactly two calls.
        EXPECT_EQ(calls, c.needed == 0 ? 1u : 2u);
        if (c.needed != 0) {
            // The buffer handed to the listing call is eight bytes larger than asked for. For "two
            // records" that is 2*record+48 bytes, and the whole of it is written with memset.
            EXPECT_EQ(bufferSize, c.needed + 8);
        }
    }
}

// noticeFor supplies the message text, icon and caption the dialog shows. The texts are compared
// exactly, spelling and trailing spaces included.
TEST(StatusPacerNotices, WrittenAndRefusedValuesAreToldWithTheirExactTexts) {
    const auto* written = statuspacer::noticeFor(statuspacer::IntervalWrite::Written);
    const auto* failed = statuspacer::noticeFor(statuspacer::IntervalWrite::Failed);
    ASSERT_NE(written, nullptr);
    ASSERT_NE(failed, nullptr);
    // Ten and eleven trailing spaces.
    EXPECT_EQ(std::u16string(written->text), u"Registed Successfully!!          ");
    EXPECT_EQ(written->icon, statuspacer::NoticeIcon::Information);
    EXPECT_EQ(std::u16string(failed->text), u"Registration Failure!!           ");
    EXPECT_EQ(failed->icon, statuspacer::NoticeIcon::Error);
    // Both notices share one caption, kNoticeCaption, rather than each carrying its own.
    EXPECT_EQ(std::u16string(statuspacer::kNoticeCaption), u"Information");
}

} // namespace
