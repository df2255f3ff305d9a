// Ports of external port libraries over winsim's registry and loader, with
// the test plug-ins of tests/plugins: what the library receives, what comes
// back, and that every load is given back.
#include <wirelane.h>

#include <winsim/testing.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Values under this key map a port-name prefix to the path of the library that opens it.
const std::u16string kKey = u"SOFTWARE\\KeloVantrix\\Wirelane";
// Preset as the last error, so a test can see whether a call replaced it.
constexpr DWORD kJunk = 0xDEADBEEF;

// Widens byte by byte, which is right only for ASCII text.
std::u16string wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }
LPCWSTR w(const std::u16string& text) { return reinterpret_cast<LPCWSTR>(text.c_str()); }

// Everything the port has to read now.
std::string readAll(WirelanePort port) {
    std::string out;
    char buffer[256];
    uint32_t got = 0;
    // Stops at the first failed or empty read, so it takes only what is waiting now, at most 256
    // bytes per call.
    while (ReadPort(port, buffer, sizeof buffer, &got) == 1 && got > 0)
        out.append(buffer, got);
    return out;
}

class ExternalPorts : public testing::Test {
  protected:
    void SetUp() override {
        // Each test starts on a fresh machine; the reference count taken here is what every load
        // must return to.
        winsim::testing::resetMachine();
        references = winsim::testing::loadedLibraryReferences();
        // Five prefixes, each mapped to one test plug-in's path.
        registerLibrary(u"BT", PLUGIN_GOOD);
        registerLibrary(u"NARROW", PLUGIN_NARROW);
        registerLibrary(u"NOENDEX", PLUGIN_NO_END_EX);
        registerLibrary(u"OPENFAILS", PLUGIN_OPEN_FAILS);
        registerLibrary(u"CLOSEFAILS", PLUGIN_CLOSE_FAILS);
    }
    void TearDown() override {
        // Checked before resetMachine, so the counts are this test's own.
        EXPECT_EQ(winsim::testing::loadedLibraryReferences(), references) << "a library load was not given back";
        EXPECT_EQ(winsim::testing::openRegistryKeyCount(), 0u) << "a registry key was left open";
        // Besides a balanced count, no plug-in may still be in the module list.
        for (const char* plugin : {PLUGIN_GOOD, PLUGIN_NARROW, PLUGIN_NO_END_EX, PLUGIN_OPEN_FAILS, PLUGIN_CLOSE_FAILS})
            EXPECT_EQ(GetModuleHandleW(w(wide(plugin))), nullptr) << plugin << " is still loaded";
        winsim::testing::resetMachine();
    }
    static void registerLibrary(const std::u16string& prefix, const char* path) {
        winsim::testing::setRegistryString(HKEY_LOCAL_MACHINE, kKey, prefix, wide(path));
    }
    // An open expected to fail: null with last error 0, nothing loaded.
    void expectRefused(const std::u16string& name, const std::u16string& settings = u"") {
        // Junk first, so the check below proves the failed open set the last error to 0.
        SetLastError(kJunk);
        WirelanePort port = OpenPortW(name.c_str(), settings.c_str(), 1000);
        EXPECT_EQ(port, nullptr) << std::string(name.begin(), name.end());
        EXPECT_EQ(GetLastError(), 0u) << std::string(name.begin(), name.end());
        EXPECT_EQ(winsim::testing::loadedLibraryReferences(), references) << std::string(name.begin(), name.end());
        // Closed if it wrongly opened, so one failure does not cascade into TearDown's checks.
        if (port != nullptr)
            ClosePort(port);
    }

    std::size_t references = 0;
};

TEST_F(ExternalPorts, ThePrefixLoadsItsLibraryWhichOpensThePortAfterTheColon) {
    WirelanePort port = OpenPortW(u"BT:COM5", u"9600,n,8,1,h,np", 4321);
    ASSERT_NE(port, nullptr) << "last error " << GetLastError();
    EXPECT_EQ(winsim::testing::loadedLibraryReferences(), references + 1);
    EXPECT_NE(GetModuleHandleW(w(wide(PLUGIN_GOOD))), nullptr);
    // The good plug-in answers its open with a line giving the name after the colon, the settings
    // and the timeout it got.
    EXPECT_EQ(readAll(port), "OpenPortW name=COM5 settings=9600,n,8,1,h,np timeout=4321\n");
    // Only the first colon splits: the rest is the library's port name.
    WirelanePort second = OpenPortW(u"bt:TCP:10.0.0.1:9100", u"", 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(winsim::testing::loadedLibraryReferences(), references + 2) << "one load per handle";
    EXPECT_EQ(readAll(second), "OpenPortW name=TCP:10.0.0.1:9100 settings= timeout=0\n");
    EXPECT_EQ(ClosePort(second), 1);
    // Closing gives back only that handle's load, and the module stays loaded for the first
    // handle.
    EXPECT_EQ(winsim::testing::loadedLibraryReferences(), references + 1);
    EXPECT_NE(GetModuleHandleW(w(wide(PLUGIN_GOOD))), nullptr) << "the other handle still uses it";
    EXPECT_EQ(ClosePort(port), 1);
}

TEST_F(ExternalPorts, CallsAreForwardedAndTheirResultsComeBackAsTheyAre) {
    WirelanePort port = OpenPortW(u"BT:COM5", u"9600,n,8,1,h,np", 1000);
    ASSERT_NE(port, nullptr);
    // Drops the open's echo line, so the next read shows only what was written.
    readAll(port);
    uint32_t written = 0;
    EXPECT_EQ(WritePort(port, "receipt", 7, &written), 1);
    EXPECT_EQ(written, 7u);
    EXPECT_EQ(readAll(port), "receipt");
    uint32_t online = 0;
    EXPECT_EQ(GetOnlineStatus(port, &online), 1);
    EXPECT_EQ(online, 1u);
    EXPECT_EQ(ResetDevice(port), 7) << "a result other than 0 and 1 comes back unchanged";
    EXPECT_EQ(ClosePort(port), 1);
}

TEST_F(ExternalPorts, TheWritePreambleGoesThroughTheLibraryToo) {
    WirelanePort port = OpenPortW(u"BT:COM5", u"", 1000);
    ASSERT_NE(port, nullptr);
    readAll(port);
    uint32_t written = 0;
    // The first calls may carry the preamble only.
    int calls = 0;
    // Retries up to 10 times while a write reports 0 bytes.
    do {
        ASSERT_EQ(WritePort(port, "abc", 3, &written), 1);
    } while (written == 0 && ++calls < 10);
    EXPECT_EQ(written, 3u);
    const std::string echoed = readAll(port);
    ASSERT_GT(echoed.size(), 8u);
    EXPECT_EQ(echoed.substr(0, 3), "\x1B\x1D\x21");
    EXPECT_EQ(echoed.substr(echoed.size() - 3), "abc");
    EXPECT_EQ(ClosePort(port), 1);
}

// Each status call hands the library a zero-filled 180-byte record (the
// plug-in fails otherwise) and copies what it wrote in the caller's version.
TEST_F(ExternalPorts, StatusRecordsAreHandedOverZeroFilledAndReturnedWhole) {
    WirelanePort port = OpenPortW(u"BT:COM5", u"", 1000);
    ASSERT_NE(port, nullptr);
    // Each entry gives an export and the base the plug-in writes into word 0 of its 180-byte
    // record, with word i holding base + i.
    struct Call {
        const char* name;
        int32_t (*call)(WirelanePort, void*, uint32_t);
        uint32_t base;
    };
    const Call calls[] = {
        {"GetParsedStatusEx", [](WirelanePort p, void* r, uint32_t v) { return GetParsedStatusEx(p, r, v); }, 0x100},
        {"BeginCheckedBlockEx", [](WirelanePort p, void* r, uint32_t v) { return BeginCheckedBlockEx(p, r, v); },
         0x200},
        {"EndCheckedBlockEx", [](WirelanePort p, void* r, uint32_t v) { return EndCheckedBlockEx(p, r, v); }, 0x300},
    };
    for (const Call& c : calls) {
        // Filling with 00 and then FF tells untouched words apart from written ones.
        for (uint8_t fill : {0x00, 0xFF}) {
            // 48 words make 192 bytes: 45 words for the 180-byte record and 3 guard words.
            uint32_t record[48];
            std::memset(record, fill, sizeof record);
            ASSERT_EQ(c.call(port, record, 2), 1) << c.name;
            for (uint32_t i = 0; i < 45; ++i)
                EXPECT_EQ(record[i], c.base + i) << c.name << " word " << i;
            for (uint32_t i = 45; i < 48; ++i)
                EXPECT_EQ(record[i], fill * 0x01010101u) << c.name << ": written past 180 bytes";
            // Version 0: three fields, the third from offset 60, nothing else.
            std::memset(record, fill, sizeof record);
            ASSERT_EQ(c.call(port, record, 0), 1) << c.name;
            EXPECT_EQ(record[0], c.base);
            EXPECT_EQ(record[1], c.base + 1);
            // Offset 60 is word 15, so this field holds base + 15.
            EXPECT_EQ(record[2], c.base + 15);
            EXPECT_EQ(record[3], fill * 0x01010101u) << c.name << ": version 0 is 12 bytes";
        }
        uint32_t record[48] = {};
        EXPECT_EQ(c.call(port, record, 3), 0) << c.name << ": version 3 does not exist";
    }
    ParsedStatusV0 plain{};
    // The plain call fills the version-0 record: words 0 and 15 of the plug-in's, 0x100 and 0x10F.
    EXPECT_EQ(GetParsedStatus(port, &plain), 1);
    EXPECT_EQ(plain.coverOpen, 0x100u);
    EXPECT_EQ(plain.receiptPaperEmpty, 0x10Fu);
    EXPECT_EQ(ClosePort(port), 1);
}

TEST_F(ExternalPorts, MalformedOrUnregisteredNamesFailWithLastErrorZero) {
    // Covers no colon, an empty prefix, an empty port, a lone colon, an unregistered prefix, and a
    // prefix that only begins with a registered one.
    for (const char16_t* name : {u"BT", u":COM5", u"BT:", u":", u"NOPE:COM5", u"BTX:COM5"})
        expectRefused(name);
}

TEST_F(ExternalPorts, ALibraryWithOnlyOpenPortGetsNarrowText) {
    WirelanePort port = OpenPortW(u"NARROW:Caf\u00e9", u"x\u00ff,9600", 77);
    ASSERT_NE(port, nullptr);
    // Each character arrives as one byte, E9 and FF, which the echo prints escaped.
    EXPECT_EQ(readAll(port), "OpenPort name=Caf\\xE9 settings=x\\xFF,9600 timeout=77\n");
    EXPECT_EQ(ClosePort(port), 1);
    // A character without a byte of its own fails the open, in the name or
    // in the settings.
    expectRefused(u"NARROW:\u0416");
    expectRefused(u"NARROW:COM5", u"\u20ac");
}

TEST_F(ExternalPorts, ALibraryLackingAnExportIsRefusedThoughTheExportIsNeverCalled) { expectRefused(u"NOENDEX:COM5"); }

TEST_F(ExternalPorts, ALibraryWhoseOpenFailsIsUnloaded) { expectRefused(u"OPENFAILS:COM5"); }

TEST_F(ExternalPorts, CloseSucceedsWhenTheLibrarysCloseFails) {
    WirelanePort port = OpenPortW(u"CLOSEFAILS:COM5", u"", 1000);
    ASSERT_NE(port, nullptr);
    // The open holds one load, which ClosePort has to give back.
    EXPECT_EQ(winsim::testing::loadedLibraryReferences(), references + 1);
    EXPECT_EQ(ClosePort(port), 1);
    // The handle is released even though the library's close failed, so a second close finds
    // nothing.
    EXPECT_EQ(ClosePort(port), 0) << "the handle is gone";
}

TEST_F(ExternalPorts, RegistryDataThatIsNoLibraryPathFailsTheOpen) {
    const auto setRaw = [](const std::u16string& name, DWORD type, const std::vector<uint8_t>& data) {
        winsim::testing::setRegistryValue(HKEY_LOCAL_MACHINE, kKey, name, type, data);
    };
    winsim::testing::setRegistryString(HKEY_LOCAL_MACHINE, kKey, u"MISSING", u"/nonexistent/libport.so");
    // One UTF-16 zero: an empty path.
    setRaw(u"EMPTY", REG_SZ, {0, 0});
    // 520 bytes of text without room for a terminating zero.
    setRaw(u"UNTERMINATED", REG_SZ, std::vector<uint8_t>(520, 'A'));
    // 522 bytes, more than the 520 of the case before, though all of them are zero.
    setRaw(u"TOOLONG", REG_SZ, std::vector<uint8_t>(522, 0));
    // An odd byte count, so the data is not whole UTF-16 units.
    setRaw(u"ODD", REG_BINARY, {'/', 0, 'x'});
    for (const char16_t* name : {u"MISSING:COM5", u"EMPTY:COM5", u"UNTERMINATED:COM5", u"TOOLONG:COM5", u"ODD:COM5"})
        expectRefused(name);
    // The type is not checked: a path stored as another type is used.
    std::u16string path = wide(PLUGIN_GOOD);
    // The path's UTF-16 bytes plus a two-byte terminator.
    std::vector<uint8_t> bytes((path.size() + 1) * 2, 0);
    std::memcpy(bytes.data(), path.data(), path.size() * 2);
    setRaw(u"EXPAND", REG_EXPAND_SZ, bytes);
    WirelanePort port = OpenPortW(u"EXPAND:COM5", u"", 1000);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(ClosePort(port), 1);
    // Without the key at all.
    winsim::testing::resetMachine();
    expectRefused(u"BT:COM5");
}

TEST_F(ExternalPorts, ALibraryRegisteredWithoutItsFullPathIsNotLoaded) {
    // Each of these finds the good plug-in from the current folder or along
    // the search path; only a full path may name what is loaded.
    const std::filesystem::path full(PLUGIN_GOOD);
    // Relative to the current folder; the assert below makes sure it does not start at the root.
    const std::string relative = std::filesystem::relative(full).string();
    ASSERT_NE(relative.front(), '/');
    // The relative path, the same path with ./, and the bare file name.
    const std::string names[] = {relative, "./" + relative, full.filename().string()};
    for (const std::string& path : names) {
        registerLibrary(u"RELATIVE", path.c_str());
        expectRefused(u"RELATIVE:COM5");
    }
}

} // namespace
