// Callers that get everything wrong: unknown, closed and made-up handles,
// missing and misaligned places, extreme counts and versions, port names of
// every length, settings of every byte and broken UTF-16. Nothing crashes,
// nothing is written outside the caller's record, nothing reaches the
// printer, and each failure is 0 or null with its documented last error.
#include "network_printer.h"

#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using printersim::StatusMode;

constexpr DWORD kJunkError = 0x4A554E4B;
constexpr uint8_t kFill = 0x5A;

// A record with guard bytes on both sides, at any alignment.
struct GuardedRecord {
    explicit GuardedRecord(size_t offset) : offset_(offset) { std::memset(bytes, kFill, sizeof bytes); }
    void* place() { return bytes + 16 + offset_; }
    // Bytes outside [offset, offset + size) still hold the fill.
    bool untouchedOutside(size_t size) const {
        for (size_t i = 0; i < sizeof bytes; ++i)
            if ((i < 16 + offset_ || i >= 16 + offset_ + size) && bytes[i] != kFill)
                return false;
        return true;
    }
    bool untouched() const { return untouchedOutside(0); }
    uint8_t bytes[16 + 200 + 16 + 8];

  private:
    size_t offset_;
};

// Every export that takes a handle, each with a place that must stay as it is.
bool everyCallFailsLeavingAllAlone(WirelanePort port) {
    GuardedRecord record(0);
    uint32_t count = 7, online = 7;
    const int results[] = {
        ReadPort(port, record.place(), 10, &count),
        WritePort(port, "x", 1, &count),
        GetParsedStatus(port, static_cast<ParsedStatusV0*>(record.place())),
        GetParsedStatusEx(port, record.place(), 2),
        GetOnlineStatus(port, &online),
        BeginCheckedBlock(port, static_cast<ParsedStatusV0*>(record.place())),
        BeginCheckedBlockEx(port, record.place(), 1),
        EndCheckedBlock(port, static_cast<ParsedStatusV0*>(record.place())),
        EndCheckedBlockEx(port, record.place(), 0),
        ResetDevice(port),
        ClosePort(port),
    };
    for (int result : results)
        if (result != 0)
            return false;
    return count == 7 && online == 7 && record.untouched();
}

class HostileCallers : public NetworkPrinterTest {
  protected:
    WirelanePort openPrinter() {
        startPrinter(StatusMode::StatusPort);
        WirelanePort port = open(u"9101");
        EXPECT_NE(port, nullptr);
        // Accepted, so what the printer sends from now on reaches the port.
        EXPECT_TRUE(eventually([&] { return server().dataConnected(); }));
        return port;
    }
};

TEST_F(HostileCallers, HandlesThatAreNotOpenReachNothing) {
    WirelanePort closed = openPrinter();
    ASSERT_NE(closed, nullptr);
    ASSERT_EQ(ClosePort(closed), 1);
    int local = 0;
    const uintptr_t madeUp[] = {1, 2, 0x10, 0xDEADBEEF, 0x7FFFFFFF, ~uintptr_t{0}, ~uintptr_t{0} - 7};
    std::vector<WirelanePort> handles = {nullptr, closed, &local};
    for (uintptr_t value : madeUp)
        handles.push_back(reinterpret_cast<WirelanePort>(value));
    for (WirelanePort handle : handles)
        EXPECT_TRUE(everyCallFailsLeavingAllAlone(handle)) << handle;
    EXPECT_EQ(server().dataBytesReceived(), 0u);
}

// A missing place with an open handle: nothing is done (nothing reaches the
// printer), the call fails with ERROR_INVALID_PARAMETER.
TEST_F(HostileCallers, MissingPlacesAreRefusedBeforeAnythingIsSent) {
    WirelanePort port = openPrinter();
    ASSERT_NE(port, nullptr);
    uint8_t buffer[16];
    uint32_t count = 0, online = 0;
    struct Call {
        const char* name;
        std::function<int32_t()> call;
    };
    const Call calls[] = {
        {"ReadPort count", [&] { return ReadPort(port, buffer, sizeof buffer, nullptr); }},
        {"ReadPort buffer", [&] { return ReadPort(port, nullptr, sizeof buffer, &count); }},
        {"WritePort count", [&] { return WritePort(port, "x", 1, nullptr); }},
        {"WritePort bytes", [&] { return WritePort(port, nullptr, 1, &count); }},
        {"GetOnlineStatus", [&] { return GetOnlineStatus(port, nullptr); }},
        {"GetParsedStatus", [&] { return GetParsedStatus(port, nullptr); }},
        {"GetParsedStatusEx", [&] { return GetParsedStatusEx(port, nullptr, 2); }},
        {"BeginCheckedBlock", [&] { return BeginCheckedBlock(port, nullptr); }},
        {"BeginCheckedBlockEx", [&] { return BeginCheckedBlockEx(port, nullptr, 1); }},
        {"EndCheckedBlock", [&] { return EndCheckedBlock(port, nullptr); }},
        {"EndCheckedBlockEx", [&] { return EndCheckedBlockEx(port, nullptr, 0); }},
    };
    for (const Call& c : calls) {
        SetLastError(kJunkError);
        EXPECT_EQ(c.call(), 0) << c.name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.name;
    }
    EXPECT_EQ(server().dataBytesReceived(), 0u);
    // A null place with nothing to put there is allowed, and the handle still works.
    EXPECT_EQ(WritePort(port, nullptr, 0, &count), 1);
    EXPECT_EQ(GetOnlineStatus(port, &online), 1);
    EXPECT_EQ(online, 1u);
}

// Records, counts and flags at every alignment: written exactly where they
// belong, and nothing beside them.
TEST_F(HostileCallers, MisalignedPlacesGetExactlyTheirBytes) {
    WirelanePort port = openPrinter();
    ASSERT_NE(port, nullptr);
    // First the count of a read (a status call would take the waiting bytes).
    model().injectGarbage({'h', 'i'});
    ASSERT_TRUE(eventually([&] { return server().dataBytesSent() >= 2; }));
    GuardedRecord count(3);
    uint8_t buffer[8] = {};
    EXPECT_EQ(ReadPort(port, buffer, sizeof buffer, static_cast<uint32_t*>(count.place())), 1);
    EXPECT_TRUE(count.untouchedOutside(4));
    uint32_t got = 0;
    std::memcpy(&got, count.place(), 4);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(std::string(buffer, buffer + got), "hi");

    struct Shape {
        uint32_t version;
        size_t size;
    } shapes[] = {{0, sizeof(ParsedStatusV0)}, {1, sizeof(ParsedStatusV1)}, {2, sizeof(ParsedStatusV2)}};
    for (size_t offset = 1; offset < 4; ++offset) {
        for (const Shape& shape : shapes) {
            GuardedRecord record(offset);
            EXPECT_EQ(GetParsedStatusEx(port, record.place(), shape.version), 1);
            EXPECT_TRUE(record.untouchedOutside(shape.size)) << "version " << shape.version << " offset " << offset;
        }
        GuardedRecord flag(offset);
        EXPECT_EQ(GetOnlineStatus(port, static_cast<uint32_t*>(flag.place())), 1);
        EXPECT_TRUE(flag.untouchedOutside(4));
        uint32_t online = 0;
        std::memcpy(&online, flag.place(), 4);
        EXPECT_EQ(online, 1u);
    }
}

TEST_F(HostileCallers, ExtremeCountsAndVersions) {
    WirelanePort port = openPrinter();
    ASSERT_NE(port, nullptr);
    // A count far beyond what arrived: only what arrived is written.
    model().injectGarbage({1, 2, 3});
    ASSERT_TRUE(eventually([&] { return server().dataBytesSent() >= 3; }));
    std::vector<uint8_t> buffer(1 << 16, kFill);
    uint32_t count = 0;
    EXPECT_EQ(ReadPort(port, buffer.data(), 0xFFFFFFFF, &count), 1);
    EXPECT_EQ(count, 3u);
    for (size_t i = count; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], kFill) << i;
    // Nothing asked for, nothing written.
    count = 7;
    EXPECT_EQ(ReadPort(port, buffer.data(), 0, &count), 0);
    EXPECT_EQ(count, 0u);
    // Versions the library does not know: 0, the record untouched, nothing sent.
    const uint64_t receivedBefore = server().dataBytesReceived();
    for (uint32_t version : {3u, 0xFFFFFFFFu}) {
        GuardedRecord record(0);
        EXPECT_EQ(GetParsedStatusEx(port, record.place(), version), 0);
        EXPECT_EQ(BeginCheckedBlockEx(port, record.place(), version), 0);
        EXPECT_EQ(EndCheckedBlockEx(port, record.place(), version), 0);
        EXPECT_TRUE(record.untouched()) << version;
    }
    EXPECT_EQ(server().dataBytesReceived(), receivedBefore);
}

// Names of every length around the system's path limit and far beyond it,
// and names and settings that are broken text: refused, never a crash.
TEST_F(HostileCallers, NamesAndSettingsOfAnyShape) {
    for (size_t length : {size_t{0}, size_t{259}, size_t{260}, size_t{261}, size_t{100000}}) {
        const std::u16string name(length, u'A');
        SetLastError(kJunkError);
        EXPECT_EQ(OpenPortW(name.c_str(), u"", 10), nullptr) << length;
        EXPECT_NE(GetLastError(), kJunkError) << length;
        const std::string narrowName(length, 'A');
        SetLastError(kJunkError);
        EXPECT_EQ(OpenPortA(narrowName.c_str(), "", 10), nullptr) << length;
        EXPECT_NE(GetLastError(), kJunkError) << length;
    }
    // Lone surrogates and their mirror image, in the name and in the settings.
    const std::u16string broken[] = {std::u16string(u"COM") + char16_t(0xD800),
                                     std::u16string(u"TCP:") + char16_t(0xDC00),
                                     std::u16string(1, char16_t(0xDFFF)) + char16_t(0xD800)};
    for (const std::u16string& text : broken) {
        SetLastError(kJunkError);
        EXPECT_EQ(OpenPortW(text.c_str(), u"9600,n,8,1,n", 10), nullptr);
        EXPECT_NE(GetLastError(), kJunkError);
    }
    // Settings with every byte value on a network port: opened or refused,
    // and what opened closes again.
    startPrinter(StatusMode::StatusPort);
    std::string everyByte;
    for (int b = 1; b < 256; ++b)
        everyByte += static_cast<char>(b);
    const std::string name = "TCP:" + address();
    for (const std::string& settings : {everyByte, "9101" + everyByte, std::string(100000, '9')}) {
        SetLastError(kJunkError);
        WirelanePort port = OpenPortA(name.c_str(), settings.c_str(), 200);
        if (port == nullptr) {
            EXPECT_NE(GetLastError(), kJunkError);
        } else {
            EXPECT_EQ(ClosePort(port), 1);
        }
    }
    const std::u16string wideName(name.begin(), name.end());
    const std::u16string brokenSettings = std::u16string(u"9101 ") + char16_t(0xD800) + u"n";
    WirelanePort port = OpenPortW(wideName.c_str(), brokenSettings.c_str(), 200);
    if (port != nullptr) {
        EXPECT_EQ(ClosePort(port), 1);
    }
}

} // namespace
