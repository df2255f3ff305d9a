// The registry's seeding side (Linux build only): the testing calls, the
// registry file and the file named by WINSIM_REGISTRY.
#include "conformance.h"

#include <winsim/testing.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// All tests read and write values under this key below HKEY_LOCAL_MACHINE.
const std::u16string kKey = u"SOFTWARE\\KeloVantrix\\Wirelane";

std::u16string text(const WCHAR* s) { return reinterpret_cast<const char16_t*>(s); }

// The text of a value under kKey, or "<error N>".
std::u16string query(const std::u16string& name, DWORD* type = nullptr) {
    // The error text keeps only the last decimal digit of the status: ERROR_FILE_NOT_FOUND, 2,
    // gives "<error 2>".
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(kKey.c_str()), 0, KEY_READ, &key);
    if (status != ERROR_SUCCESS)
        return u"<error " + std::u16string(1, static_cast<char16_t>(u'0' + status % 10)) + u">";
    WCHAR data[300] = {};
    // One WCHAR is held back from the 600-byte buffer, and the buffer starts zeroed, so even a
    // full-length value stays zero-terminated.
    DWORD size = sizeof data - sizeof(WCHAR);
    status = RegQueryValueExW(key, reinterpret_cast<LPCWSTR>(name.c_str()), nullptr, type,
                              reinterpret_cast<LPBYTE>(data), &size);
    RegCloseKey(key);
    // Any failure of the value query itself, not only a missing name, gives "<missing>".
    return status == ERROR_SUCCESS ? text(data) : u"<missing>";
}

class RegistryFile : public testing::Test {
  protected:
    void SetUp() override { winsim::testing::resetMachine(); }
    // The open-key count is checked before the reset, since a reset is what drops the keys.
    void TearDown() override {
        EXPECT_EQ(winsim::testing::openRegistryKeyCount(), 0u) << "a key handle was left open";
        winsim::testing::resetMachine();
        for (const std::string& file : files)
            std::remove(file.c_str());
    }
    std::string write(const std::string& content) {
        // The process id and the count of files written so far give each file of a run a separate
        // path.
        std::string path = "/tmp/wirelane-registry-" + std::to_string(getpid()) + "-" + std::to_string(files.size());
        std::ofstream(path, std::ios::binary) << content;
        files.push_back(path);
        return path;
    }
    std::vector<std::string> files;
};

TEST_F(RegistryFile, SeedingCallsMakeTheKeysOnTheWay) {
    // Neither KeloVantrix nor Wirelane exists after the reset in SetUp; the call is expected to
    // create both.
    winsim::testing::setRegistryString(HKEY_LOCAL_MACHINE, kKey, u"BT", u"/opt/ports/libbt.so");
    winsim::testing::setRegistryDword(HKEY_LOCAL_MACHINE, kKey, u"Count", 7);
    // Asked for in lower case, the value is still found.
    EXPECT_EQ(query(u"bt"), u"/opt/ports/libbt.so");
    HKEY key = nullptr;
    // The intermediate key opens too, in lower case, which shows the seeding call made it.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, TEXT("software\\kelovantrix"), 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(winsim::testing::openRegistryKeyCount(), 1u);
    DWORD value = 0, size = sizeof value;
    HKEY inner = nullptr;
    ASSERT_EQ(RegOpenKeyExW(key, TEXT("Wirelane"), 0, KEY_QUERY_VALUE, &inner), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(inner, TEXT("Count"), nullptr, nullptr, reinterpret_cast<LPBYTE>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 7u);
    RegCloseKey(inner);
    RegCloseKey(key);
    // A reset forgets the keys; a handle still open then reports its key gone.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(kKey.c_str()), 0, KEY_READ, &key),
              ERROR_SUCCESS);
    winsim::testing::resetMachine();
    // The handle stays valid after the reset, but its key is gone.
    EXPECT_EQ(RegQueryValueExW(key, TEXT("BT"), nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    RegCloseKey(key);
    EXPECT_EQ(query(u"BT"), u"<error 2>");
}

TEST_F(RegistryFile, TheEditorsExportFormatIsRead) {
    // Byte-order mark, CRLF line ends, a comment line, escaped quotes and backslash, a UTF-8 é, a
    // dword, hex bytes, the default value and the HKLM short form together.
    const std::string path = write("\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
                                   "\r\n"
                                   "; external port libraries\r\n"
                                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KeloVantrix\\Wirelane]\r\n"
                                   "\"TRACE\"=\"/opt/wirelane/lib/libwirelane_trace.so\"\r\n"
                                   "\"Quoted\" = \"a \\\"b\\\" c\\\\d \xC3\xA9\"\r\n"
                                   "\"Limit\"=dword:0000010a\r\n"
                                   "\"Raw\"=hex:01,ff\r\n"
                                   "@=\"default\"\r\n"
                                   "[HKLM\\SOFTWARE\\Empty]\r\n");
    // An empty string means the file loaded without error.
    ASSERT_EQ(winsim::testing::loadRegistryFile(path), "");
    DWORD type = 0;
    EXPECT_EQ(query(u"TRACE", &type), u"/opt/wirelane/lib/libwirelane_trace.so");
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(query(u"Quoted"), u"a \"b\" c\\d \u00e9");
    EXPECT_EQ(query(u""), u"default");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(kKey.c_str()), 0, KEY_READ, &key),
              ERROR_SUCCESS);
    BYTE data[8] = {};
    DWORD size = sizeof data;
    EXPECT_EQ(RegQueryValueExW(key, TEXT("Limit"), nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(size, 4u);
    // dword:0000010a is 266, stored low byte first: 0x0A then 0x01.
    EXPECT_EQ(data[0], 0x0A);
    EXPECT_EQ(data[1], 0x01);
    size = sizeof data;
    EXPECT_EQ(RegQueryValueExW(key, TEXT("Raw"), nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(data[1], 0xFF);
    RegCloseKey(key);
    // The HKLM line made the key even though no value follows it.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, TEXT("SOFTWARE\\Empty"), 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(RegistryFile, AFileWithAMistakeNamesItsLineAndKeepsNothing) {
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"[HKEY_LOCAL_MACHINE\\A]\n\"Open=\"x\"", "line 2: a value line is \"name\"=data"},
        {"[HKEY_LOCAL_MACHINE\\A]\n\"Name\"=\"no end", "line 2: a quoted text has no closing quote"},
        {"[HKEY_LOCAL_MACHINE\\A]\n\"Name\"=\"x\" tail", "line 2: text after the closing quote"},
        {"[HKEY_LOCAL_MACHINE\\A]\n\"Name\"=\"C:\\dir\"", "line 2: only \\\\ and \\\" are escapes in a quoted text"},
        {"[HKEY_LOCAL_MACHINE\\A]\n\"N\"=dword:123456789", "line 2: a dword has 1 to 8 hexadecimal digits"},
        {"[HKEY_LOCAL_MACHINE\\A]\n\"N\"=dword:12g4", "line 2: a dword has 1 to 8 hexadecimal digits"},
        {"[HKEY_LOCAL_MACHINE\\A]\n\"N\"=hex:1,02", "line 2: hex: takes two-digit bytes separated by commas"},
        {"[HKEY_LOCAL_MACHINE\\A]\n\"N\"=-", "line 2: deleting values is not supported"},
        {"[HKEY_LOCAL_MACHINE\\A]\n\"N\"=expand:\"x\"", "line 2: a value is \"text\", dword:hex or hex:bytes"},
        {"[-HKEY_LOCAL_MACHINE\\A]", "line 1: deleting keys is not supported"},
        {"[HKEY_NOWHERE\\A]", "line 1: unknown root key HKEY_NOWHERE"},
        {"[HKEY_LOCAL_MACHINE\\A", "line 1: a key line ends with ]"},
        {"TRACE=x", "line 1: neither a [key] nor a \"name\"=data line"},
    };
    for (const auto& c : cases) {
        winsim::testing::resetMachine();
        // A good value first: nothing of a file with an error is kept.
        const std::string path = write(std::string("[HKEY_LOCAL_MACHINE\\SOFTWARE\\KeloVantrix\\Wirelane]\n"
                                                   "\"BT\"=\"kept?\"\n") +
                                       c.line + "\n");
        std::string expected = c.error;
        // The good lines come first, so the line numbers move by two.
        expected.replace(5, 1, std::to_string(std::stoi(expected.substr(5, 1)) + 2));
        EXPECT_EQ(winsim::testing::loadRegistryFile(path), expected) << c.line;
        // BT was written before the faulty line, yet the key is not found, so nothing of the file
        // was kept.
        EXPECT_EQ(query(u"BT"), u"<error 2>") << c.line;
    }
    EXPECT_EQ(winsim::testing::loadRegistryFile(write("\"Early\"=\"x\"\n[HKLM\\A]\n")),
              "line 1: a value comes before any [key] line");
    // A file that cannot be opened gives this message instead of a line number.
    EXPECT_EQ(winsim::testing::loadRegistryFile("/nonexistent/registry.reg"), "it cannot be opened");
}

// Runs this program again, with WINSIM_REGISTRY naming `file`, to run one
// disabled test of this file; returns its exit status and standard error.
int runChild(const std::string& file, const std::string& test, std::string& errors) {
    // Standard error goes to this file so the parent can read what the child printed.
    const std::string errorFile = "/tmp/wirelane-registry-child-" + std::to_string(getpid());
    const pid_t child = fork();
    // In the child: set the variable, redirect output, then replace this process with the test
    // program; exit 100 means a redirect failed and 101 means the exec failed.
    if (child == 0) {
        setenv("WINSIM_REGISTRY", file.c_str(), 1);
        if (std::freopen(errorFile.c_str(), "w", stderr) == nullptr ||
            std::freopen("/dev/null", "w", stdout) == nullptr)
            _exit(100);
        const std::string filter = "--gtest_filter=RegistryFileChild." + test;
        // /proc/self/exe runs this program again; the filter together with running disabled tests
        // picks exactly one child test.
        execl("/proc/self/exe", "platform_tests", "--gtest_also_run_disabled_tests", filter.c_str(),
              static_cast<char*>(nullptr));
        _exit(101);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::ifstream in(errorFile);
    errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::remove(errorFile.c_str());
    // 200 stands for a child that did not exit normally, such as one killed by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

// Not a fixture: resetting the machine would drop what the file brought.
TEST(RegistryFileChild, DISABLED_FindsTheEnvironmentsFile) { EXPECT_EQ(query(u"TRACE"), u"/opt/trace.so"); }

TEST_F(RegistryFile, AProgramFindsTheFileNamedByTheEnvironment) {
    std::string errors;
    const std::string good =
        write("[HKEY_LOCAL_MACHINE\\SOFTWARE\\KeloVantrix\\Wirelane]\n\"TRACE\"=\"/opt/trace.so\"\n");
    // Exit 0: the child found TRACE with the value the file gave.
    EXPECT_EQ(runChild(good, "DISABLED_FindsTheEnvironmentsFile", errors), 0) << errors;
    // The same check fails where the file holds something else.
    const std::string other =
        write("[HKEY_LOCAL_MACHINE\\SOFTWARE\\KeloVantrix\\Wirelane]\n\"TRACE\"=\"/elsewhere\"\n");
    // Exit 1: the test ran and its check failed against the other file.
    EXPECT_EQ(runChild(other, "DISABLED_FindsTheEnvironmentsFile", errors), 1);
    // A file with a mistake stops the program at its first registry call, saying why.
    const std::string bad = write("[HKEY_LOCAL_MACHINE\\SOFTWARE\\KeloVantrix\\Wirelane]\nTRACE=/opt/trace.so\n");
    EXPECT_EQ(runChild(bad, "DISABLED_FindsTheEnvironmentsFile", errors), 2);
    EXPECT_NE(errors.find("line 2: neither a [key] nor a \"name\"=data line"), std::string::npos) << errors;
}

} // namespace
