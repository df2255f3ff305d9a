// External port libraries under Wine: Wine's registry, its loader and the
// test plug-ins built as DLLs beside this program; then the trace plug-in
// (its path from run_external.sh, registered here under the same value the
// documented `reg add` writes: one Wine program start less), in front of a
// printersim network printer on 127.0.16.1.
#include "wine_library.h"

#include "../sim/demo_receipt.h"

#include <cstring>
#include <vector>

namespace {

using namespace wine_tests;

// The registry key under HKEY_LOCAL_MACHINE where each value's name is a port prefix and its data
// the plug-in's path; the suite fixture and TraceRegistered both write here.
const WCHAR kKey[] = TEXT("SOFTWARE\\KeloVantrix\\Wirelane");
// Set as the last error before an open, so an open that fails without setting the last error
// leaves this value instead of the 0 the tests expect.
constexpr DWORD kJunk = 0xDEADBEEF;

// This program's folder, with a trailing backslash.
std::wstring ownFolder() {
    WCHAR path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    // find_last_of gives npos when there is no backslash, and npos + 1 wraps to 0, so the result
    // is then empty rather than the whole path.
    return folder.substr(0, folder.find_last_of(TEXT('\\')) + 1);
}

// Keeps only the low byte of each wide unit; the result appears only in failure messages.
std::string narrowText(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Stops at the first read that fails or brings zero bytes, so it returns what the port has ready
// at that moment, possibly nothing.
std::string readAll(WirelanePort port) {
    std::string out;
    char buffer[256];
    uint32_t got = 0;
    while (WIRELANE(ReadPort)(port, buffer, sizeof buffer, &got) == 1 && got > 0)
        out.append(buffer, got);
    return out;
}

// A prefix and a bare file name; the fixture prepends this program's folder before registering it,
// so each of these is registered by full path.
struct Plugin {
    const WCHAR* prefix;
    const WCHAR* file;
};

// A registration whose text is used as it stands.
struct Unresolved {
    const WCHAR* prefix;
    const WCHAR* path;
};

// Names that are no full path: each would find plugin_good.dll beside this
// program, or from the current folder, through the search path.
const Unresolved kNotFull[] = {
    {TEXT("BARE"), TEXT("plugin_good.dll")},
    {TEXT("DOTTED"), TEXT(".\\plugin_good.dll")},
    {TEXT("ROOTLESS"), TEXT("C:plugin_good.dll")},
};

// TearDown checks after every test that none of these five, loaded through its full path, is still
// in memory.
const Plugin kPlugins[] = {
    {TEXT("BT"), TEXT("plugin_good.dll")},
    {TEXT("NARROW"), TEXT("plugin_narrow.dll")},
    {TEXT("NOENDEX"), TEXT("plugin_no_end_ex.dll")},
    {TEXT("OPENFAILS"), TEXT("plugin_open_fails.dll")},
    {TEXT("CLOSEFAILS"), TEXT("plugin_close_fails.dll")},
};

// Registers the test plug-ins in Wine's registry for the suite and removes
// them again.
class WineExternalPorts : public testing::Test {
  protected:
    // Creates the key if it is missing, then writes every full-path registration and every
    // kNotFull name as it stands; each data size counts the terminating null, so a 20-character
    // path is written as 42 bytes.
    static void SetUpTestSuite() {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        for (const Plugin& plugin : kPlugins) {
            const std::wstring path = ownFolder() + plugin.file;
            ASSERT_EQ(RegSetValueExW(key, plugin.prefix, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                                     static_cast<DWORD>((path.size() + 1) * sizeof(WCHAR))),
                      ERROR_SUCCESS);
        }
        for (const Unresolved& name : kNotFull) {
            const std::wstring path = name.path;
            ASSERT_EQ(RegSetValueExW(key, name.prefix, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                                     static_cast<DWORD>((path.size() + 1) * sizeof(WCHAR))),
                      ERROR_SUCCESS);
        }
        RegCloseKey(key);
    }
    // KEY_SET_VALUE is enough to delete values; the key itself stays, and when it cannot be opened
    // there is nothing of the suite's to remove.
    static void TearDownTestSuite() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
            return;
        for (const Plugin& plugin : kPlugins)
            RegDeleteValueW(key, plugin.prefix);
        for (const Unresolved& name : kNotFull)
            RegDeleteValueW(key, name.prefix);
        RegCloseKey(key);
    }
    void SetUp() override { ASSERT_NE(library().module, nullptr) << "LoadLibrary failed with " << GetLastError(); }
    // Closing a port's last handle must unload its library again, so a plug-in still loaded here
    // fails the test that left it.
    void TearDown() override {
        for (const Plugin& plugin : kPlugins)
            EXPECT_EQ(GetModuleHandleW((ownFolder() + plugin.file).c_str()), nullptr)
                << narrowText(plugin.file) << " is still loaded";
    }
    // The open must fail and replace kJunk with 0; should it succeed, the port is closed at once
    // so the unload checks of this and later tests still hold.
    static void expectRefused(const WCHAR* name, const WCHAR* settings = TEXT("")) {
        SetLastError(kJunk);
        WirelanePort port = WIRELANE(OpenPortW)(name, settings, 1000);
        EXPECT_EQ(port, nullptr) << narrowText(name);
        EXPECT_EQ(GetLastError(), 0u) << narrowText(name);
        if (port != nullptr)
            WIRELANE(ClosePort)(port);
    }
};

// The text before the first colon picks the registered DLL; the rest of the name, the settings and
// the timeout reach the plug-in unchanged, as its echoed first line shows, and ResetDevice returns
// the plug-in's 7 as it is.
TEST_F(WineExternalPorts, ThePrefixLoadsItsLibraryWhichOpensThePortAfterTheColon) {
    WirelanePort port = WIRELANE(OpenPortW)(TEXT("BT:COM5"), TEXT("9600,n,8,1,h,np"), 4321);
    ASSERT_NE(port, nullptr) << "last error " << GetLastError();
    EXPECT_NE(GetModuleHandleW((ownFolder() + TEXT("plugin_good.dll")).c_str()), nullptr);
    EXPECT_EQ(readAll(port), "OpenPortW name=COM5 settings=9600,n,8,1,h,np timeout=4321\n");
    uint32_t written = 0;
    EXPECT_EQ(WIRELANE(WritePort)(port, "receipt", 7, &written), 1);
    EXPECT_EQ(readAll(port), "receipt");
    uint32_t online = 0;
    EXPECT_EQ(WIRELANE(GetOnlineStatus)(port, &online), 1);
    EXPECT_EQ(online, 1u);
    EXPECT_EQ(WIRELANE(ResetDevice)(port), 7);
    EXPECT_EQ(WIRELANE(ClosePort)(port), 1);
}

// With the record filled first with 0x00 and then with 0xFF, version 2 must write exactly 45
// words, 180 bytes, and leave words 45 to 47 as they were.
TEST_F(WineExternalPorts, VersionTwoStatusIsAZeroFilledRecordReturnedWhole) {
    WirelanePort port = WIRELANE(OpenPortW)(TEXT("BT:COM5"), TEXT(""), 1000);
    ASSERT_NE(port, nullptr);
    for (uint8_t fill : {0x00, 0xFF}) {
        uint32_t record[48];
        std::memset(record, fill, sizeof record);
        ASSERT_EQ(WIRELANE(GetParsedStatusEx)(port, record, 2), 1);
        for (uint32_t i = 0; i < 45; ++i)
            EXPECT_EQ(record[i], 0x100 + i) << "word " << i;
        for (uint32_t i = 45; i < 48; ++i)
            EXPECT_EQ(record[i], fill * 0x01010101u) << "written past 180 bytes";
        std::memset(record, fill, sizeof record);
        ASSERT_EQ(WIRELANE(EndCheckedBlockEx)(port, record, 2), 1);
        EXPECT_EQ(record[44], 0x300u + 44);
    }
    EXPECT_EQ(WIRELANE(ClosePort)(port), 1);
}

// No colon, an empty prefix, an empty port, an unregistered prefix and plug-ins whose opens must
// fail, plus name or settings text the narrow plug-in cannot receive: each open is refused with
// last error 0.
TEST_F(WineExternalPorts, BadNamesAndBadLibrariesFailWithLastErrorZero) {
    for (const WCHAR* name : {TEXT("BT"), TEXT(":COM5"), TEXT("BT:"), TEXT("NOPE:COM5"), TEXT("NOENDEX:COM5"),
                              TEXT("OPENFAILS:COM5"), TEXT("NARROW:\u0416")})
        expectRefused(name);
    expectRefused(TEXT("NARROW:COM5"), TEXT("\u20ac"));
}

// Each kNotFull value could find plugin_good.dll through the search path, yet the open must refuse
// it and the DLL must stay unloaded.
TEST_F(WineExternalPorts, ALibraryRegisteredWithoutItsFullPathIsNotLoaded) {
    // The current folder is this program's, so every name below would load.
    WCHAR previous[MAX_PATH] = {};
    const DWORD previousLength = GetCurrentDirectoryW(MAX_PATH, previous);
    const std::wstring folder = ownFolder();
    ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
    for (const Unresolved& name : kNotFull) {
        expectRefused((std::wstring(name.prefix) + TEXT(":COM5")).c_str());
        EXPECT_EQ(GetModuleHandleW((folder + TEXT("plugin_good.dll")).c_str()), nullptr) << narrowText(name.path);
    }
    // GetCurrentDirectoryW returns the size it needs when the buffer is too small, so only a
    // length below MAX_PATH means previous holds the whole path to restore.
    if (previousLength > 0 && previousLength < MAX_PATH)
        SetCurrentDirectoryW(previous);
}

// The NARROW plug-in gets narrow text through OpenPort: é arrives as byte 0xE9 and ÿ as 0xFF,
// which the plug-in echoes as \xE9 and \xFF.
TEST_F(WineExternalPorts, ALibraryWithOnlyOpenPortGetsNarrowText) {
    WirelanePort port = WIRELANE(OpenPortW)(TEXT("NARROW:Caf\u00e9"), TEXT("x\u00ff,9600"), 77);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(readAll(port), "OpenPort name=Caf\\xE9 settings=x\\xFF,9600 timeout=77\n");
    EXPECT_EQ(WIRELANE(ClosePort)(port), 1);
}

// Both handles use one library: after the first close it must stay loaded for the second, each
// close returns 1 although the plug-in's own close fails, and TearDown then checks it is unloaded.
TEST_F(WineExternalPorts, CloseSucceedsWhenTheLibrarysCloseFailsAndTwoHandlesCountTwice) {
    WirelanePort first = WIRELANE(OpenPortW)(TEXT("CLOSEFAILS:A"), TEXT(""), 1000);
    WirelanePort second = WIRELANE(OpenPortW)(TEXT("CLOSEFAILS:B"), TEXT(""), 1000);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(WIRELANE(ClosePort)(first), 1);
    EXPECT_NE(GetModuleHandleW((ownFolder() + TEXT("plugin_close_fails.dll")).c_str()), nullptr)
        << "the other handle still holds it";
    EXPECT_EQ(WIRELANE(ClosePort)(second), 1);
}

// The trace file's lines.
std::vector<std::string> fileLines(const std::wstring& path) {
    std::vector<std::string> lines;
    const std::string text = fileText(path);
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

bool contains(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

// TRACE in the library's registry key while it lives.
class TraceRegistered {
  public:
    explicit TraceRegistered(const std::wstring& path) {
        HKEY key = nullptr;
        registered_ = !path.empty() && RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                                       &key, nullptr) == ERROR_SUCCESS;
        if (registered_) {
            registered_ = RegSetValueExW(key, TEXT("TRACE"), 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                                         static_cast<DWORD>((path.size() + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
            RegCloseKey(key);
        }
    }
    ~TraceRegistered() {
        HKEY key = nullptr;
        if (registered_ && RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            RegDeleteValueW(key, TEXT("TRACE"));
            RegCloseKey(key);
        }
    }
    bool registered() const { return registered_; }

  private:
    bool registered_ = false;
};

// GetEnvironmentVariableW returns 0 when the variable is unset and the size it needs when it is
// too long; both give an empty path, and TraceRegistered then registers nothing.
std::wstring tracePluginPath() {
    WCHAR path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(TEXT("WIRELANE_TRACE_PLUGIN"), path, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(path, length) : std::wstring();
}

// Everything after TRACE: is the port the trace plug-in opens in turn, and the settings carry the
// log path before the bar; the trace records the inner open with settings "9100" alone.
TEST(WineTracePlugin, TheDemoReceiptPrintsThroughTheTraceAndTheTraceHoldsItsBytes) {
    ASSERT_NE(library().module, nullptr);
    const TraceRegistered trace_registration(tracePluginPath());
    ASSERT_TRUE(trace_registration.registered()) << "run by run_external.sh, which names the trace plug-in";
    const std::wstring trace = ownFolder() + TEXT("wine_trace.log");
    // Deleted first so the lines read afterwards come from this run only.
    DeleteFileW(trace.c_str());
    const std::wstring settings = trace + TEXT("|9100");
    WirelanePort port = WIRELANE(OpenPortW)(TEXT("TRACE:TCP:127.0.16.1"), settings.c_str(), 3000);
    ASSERT_NE(port, nullptr) << "last error " << GetLastError();
    ParsedStatusV0 block{};
    ASSERT_EQ(WIRELANE(BeginCheckedBlock)(port, &block), 1);
    EXPECT_EQ(block.offline, 0u);
    const std::string receipt = demoReceipt();
    writeAll(port, receipt);
    ASSERT_EQ(WIRELANE(EndCheckedBlock)(port, &block), 1);
    EXPECT_EQ(block.offline, 0u);
    EXPECT_EQ(WIRELANE(ClosePort)(port), 1);

    const std::vector<std::string> lines = fileLines(trace);
    ASSERT_FALSE(lines.empty()) << "no trace at " << narrowText(trace);
    EXPECT_TRUE(contains(lines, " call OpenPortW \"TCP:127.0.16.1\" settings \"9100\" timeout 3000 -> opened"));
    EXPECT_TRUE(contains(lines, " call BeginCheckedBlock version 2 -> 1 (last error "));
    EXPECT_TRUE(contains(lines, " call EndCheckedBlock version 2 -> 1 (last error "));
    EXPECT_TRUE(contains(lines, " call ClosePort -> 1"));
    // "WIRELANE CAFE" as the trace shows it, within its 16-byte line.
    EXPECT_TRUE(contains(lines, "57 49 52 45 4C 41 4E 45")) << "the receipt's bytes are not in the trace";
    // Looked up by module name alone, the trace plug-in must be unloaded once its only port is
    // closed.
    EXPECT_EQ(GetModuleHandleW(TEXT("WirelaneTrace.dll")), nullptr) << "the trace plug-in stayed loaded";
}

} // namespace
