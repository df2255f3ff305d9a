// wirelane.exe with Wirelane.dll under Wine, against the printersim printers
// run_printersim.sh starts: the doctor's steps and the hints each failure
// gets, as a technician on Windows sees them. Each case is one wirelane.exe
// started from here, inside the Wine session already running.
#include "../cli/json_value.h"
#include "wine_library.h"

#include <string>
#include <vector>

namespace {

using namespace wine_tests;

struct ExeRun {
    DWORD exitCode = 0xFFFFFFFF;
    std::string out, err;
};

class OwnedHandle {
  public:
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    ~OwnedHandle() {
        if (handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr)
            CloseHandle(handle_);
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

  private:
    HANDLE handle_;
};

std::string folderOfThisProgram() {
    char path[MAX_PATH] = "";
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

std::string readBack(const std::string& path) {
    OwnedHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (file.valid() && ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    DeleteFileA(path.c_str());
    return text;
}

OwnedHandle outputFile(const std::string& path) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return OwnedHandle(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Runs wirelane.exe (beside this program) with `arguments`; its output goes
// through files, so nothing is left holding a pipe.
ExeRun runWirelane(const std::string& arguments) {
    ExeRun run;
    const std::string folder = folderOfThisProgram();
    const std::string outPath = folder + "wirelane_cli_test.out", errPath = folder + "wirelane_cli_test.err";
    {
        OwnedHandle out = outputFile(outPath), err = outputFile(errPath);
        EXPECT_TRUE(out.valid() && err.valid()) << GetLastError();
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nullptr;
        startup.hStdOutput = out.get();
        startup.hStdError = err.get();
        std::string commandLine = "\"" + folder + "wirelane.exe\" " + arguments;
        PROCESS_INFORMATION process{};
        if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &startup,
                            &process)) {
            ADD_FAILURE() << "cannot start " << commandLine << ": " << GetLastError();
            return run;
        }
        OwnedHandle thread(process.hThread), child(process.hProcess);
        EXPECT_EQ(WaitForSingleObject(child.get(), 300000), WAIT_OBJECT_0) << arguments;
        GetExitCodeProcess(child.get(), &run.exitCode);
    }
    run.out = readBack(outPath);
    run.err = readBack(errPath);
    return run;
}

JsonValue jsonOf(const ExeRun& run) {
    JsonValue value;
    std::string error;
    EXPECT_TRUE(parseJson(run.out, value, error)) << error << "\n" << run.out << run.err;
    return value;
}

// The failed step is the last one listed, every one before it passed.
void expectStoppedAt(const JsonValue& json, const std::string& step) {
    const JsonValue& steps = json["steps"];
    ASSERT_FALSE(steps.items.empty()) << step;
    for (size_t i = 0; i + 1 < steps.items.size(); ++i)
        EXPECT_TRUE(steps.items[i]["ok"].boolean) << steps.items[i]["step"].text;
    EXPECT_EQ(steps.items.back()["step"].text, step);
    EXPECT_FALSE(steps.items.back()["ok"].boolean);
    EXPECT_FALSE(json["ok"].boolean);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every start of wirelane.exe is a Wine program start, slow under emulation:
// the checks of names and settings, the same code natively, run in the
// native command's suite; here the program meets Wine's sockets, serial
// ports, lock and message texts.
TEST(WineCli, DoctorPassesEveryStepOnHealthyPrinters) {
    for (const char* arguments : {"doctor TCP:127.0.5.1 --settings 9100 --timeout 1000 --json",
                                  "doctor COM7 --settings 9600,n,8,1,n --timeout 2000 --json"}) {
        SCOPED_TRACE(arguments);
        const ExeRun run = runWirelane(arguments);
        EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
        const JsonValue json = jsonOf(run);
        EXPECT_TRUE(json["ok"].boolean) << run.out;
        const JsonValue& steps = json["steps"];
        ASSERT_EQ(steps.items.size(), 8u) << run.out;
        for (const JsonValue& step : steps.items)
            EXPECT_TRUE(step["ok"].boolean) << step["step"].text << ": " << step["text"].text;
        EXPECT_EQ(steps.items[6]["step"].text, "checkedBlock");
        // The serial line's real-time replies carry three fields; the network
        // status block carries every one.
        const JsonValue& capabilities = steps.items[7];
        EXPECT_EQ(capabilities["step"].text, "capabilities");
        std::string reported, alwaysZero;
        for (const JsonValue& field : capabilities["fields"].items)
            (field["reported"].boolean ? reported : alwaysZero) += field["field"].text + " ";
        if (contains(arguments, "TCP:"))
            EXPECT_EQ(alwaysZero, "") << run.out;
        else
            EXPECT_EQ(reported, "coverOpen offline receiptPaperEmpty ") << run.out;
        for (const JsonValue& request : capabilities["realTime"].items)
            EXPECT_TRUE(request["answered"].boolean) << run.out;
        if (contains(arguments, "TCP:")) {
            EXPECT_EQ(steps.items.at(3)["model"].text, "ZQ450 LAN") << run.out;
        }
    }
}

TEST(WineCli, DoctorStopsAtEachFaultWithItsHint) {
    const struct {
        const char* arguments;
        DWORD exitCode;
        const char* step;
        const char* text; // in the failed step's text
        const char* hint;
    } cases[] = {
        // printersim's fourth printer has its cover open.
        {"doctor TCP:127.0.5.4 --settings 9100 --timeout 1000 --json", 3, "condition", "OFF LINE: cover open",
         "close the printer's cover"},
        {"doctor TCP:127.0.5.99 --timeout 500 --json", 1, "device", "no connection to 127.0.5.99 on TCP 9100",
         "no printer answered at 127.0.5.99 within 500 ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ExeRun run = runWirelane(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        const JsonValue json = jsonOf(run);
        expectStoppedAt(json, c.step);
        EXPECT_TRUE(contains(json["steps"].items.back()["text"].text, c.text)) << run.out;
        EXPECT_TRUE(contains(json["error"]["hint"].text, c.hint)) << run.out;
    }
}

// Held by this program, through its own load of the DLL: another process to
// the wirelane.exe it starts.
TEST(WineCli, DoctorFindsAPortHeldByAnotherProcess) {
    ASSERT_NE(library().module, nullptr);
    WirelanePort held = WIRELANE(OpenPortW)(TEXT("TCP:127.0.5.2"), TEXT("9101"), 3000);
    ASSERT_NE(held, nullptr) << GetLastError();
    const ExeRun run = runWirelane("doctor TCP:127.0.5.2 --settings 9101 --timeout 300 --json");
    EXPECT_EQ(WIRELANE(ClosePort)(held), 1);
    EXPECT_EQ(run.exitCode, 4u) << run.out << run.err;
    const JsonValue json = jsonOf(run);
    expectStoppedAt(json, "lock");
    EXPECT_EQ(json["error"]["lastError"].number, 183) << run.out;
    // Named by the record this program's open left beside the lock.
    const std::string holder = "wine_printersim_tests.exe (pid " + std::to_string(GetCurrentProcessId()) + ")";
    const JsonValue& lock = json["steps"].items.back();
    EXPECT_EQ(lock["holder"]["program"].text, "wine_printersim_tests.exe") << run.out;
    EXPECT_EQ(lock["holder"]["pid"].number, GetCurrentProcessId()) << run.out;
    EXPECT_FALSE(lock["holder"]["stale"].boolean) << run.out;
    EXPECT_TRUE(contains(lock["text"].text, "held by " + holder + " since ")) << run.out;
    EXPECT_TRUE(contains(json["error"]["hint"].text, "TCP:127.0.5.2 is held by " + holder)) << run.out;
}

// The one-line messages of the other commands: the hint first, then the call
// and the last error the library left, with the system's text.
TEST(WineCli, FailuresSayWhatIsWrongInOneLine) {
    const struct {
        const char* arguments;
        const char* hint;
        const char* tail;
    } cases[] = {
        {"status COM7", "a serial port needs a settings string: baud,parity,data,stop,flow such as 9600,n,8,1,n",
         " -- cannot open COM7 (OpenPortW: error 87: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ExeRun run = runWirelane(c.arguments);
        EXPECT_EQ(run.exitCode, 1u) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.find(std::string("wirelane: ") + c.hint), 0u) << run.err;
        EXPECT_TRUE(contains(run.err, c.tail)) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
}

// A job with a verdict: its journal written and flushed through the real
// file calls, then read back by another wirelane.exe.
TEST(WineCli, JobPrintedWithAJournalIsResolvedByAnotherProcess) {
    const std::string folder = folderOfThisProgram();
    const std::string journal = folder + "wine_job.journal", receipt = folder + "wine_job.txt";
    DeleteFileA(journal.c_str());
    {
        OwnedHandle file = outputFile(receipt);
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(file.get(), "WINE JOB\n", 9, &written, nullptr) && written == 9) << GetLastError();
    }
    const ExeRun printed =
        runWirelane("print TCP:127.0.5.1 \"" + receipt + "\" --settings 9100 --timeout 2000 --journal \"" + journal +
                    "\" --key wine-1 --json");
    DeleteFileA(receipt.c_str());
    EXPECT_EQ(printed.exitCode, 0u) << printed.out << printed.err;
    EXPECT_EQ(jsonOf(printed)["verdict"].text, "printed") << printed.out;

    const ExeRun resolved = runWirelane("job resolve wine-1 --journal \"" + journal + "\" --json");
    EXPECT_EQ(resolved.exitCode, 0u) << resolved.out << resolved.err;
    EXPECT_EQ(jsonOf(resolved)["reason"].text, "the printer confirmed the end of the job") << resolved.out;
    const std::string records = readBack(journal);
    for (const char* step : {"wlj1 wine-1 begin ", "wlj1 wine-1 sending ", "wlj1 wine-1 sent ", "wlj1 wine-1 verdict "})
        EXPECT_TRUE(contains(records, step)) << step << "\n" << records;
}

} // namespace
