// The fault matrix's serial and network rows under Wine, against the native
// printersim run_printersim.sh started: the pseudo-terminal printer on COM7
// and the two loopback printers. Faults are printersim's commands, written to
// its standard input (a FIFO the script keeps open); what it printed is read
// back from its output. Both reach this program through Wine's Z: drive.
// Rows whose fault printersim cannot make over these links by command stay
// with the native matrix: a pseudo-terminal cannot be unplugged, and a
// network printer cannot be switched off and on.
#include "../faults/fault_row_run.h"
#include "wine_library.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

using namespace wine_tests;
using namespace fault_rows;

// A Unix path as Wine's Z: drive shows it.
std::wstring windowsPath(const char* unixPath) {
    std::wstring path = L"Z:";
    for (const char* c = unixPath; *c != 0; ++c)
        path += *c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(*c));
    return path;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// Handles this process holds, from the system's handle table (Wine answers
// GetProcessHandleCount with 0); -1 when the table cannot be read.
long openHandleCount() {
    using Query = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
    struct Entry {
        ULONG processId;
        UCHAR objectType;
        UCHAR flags;
        USHORT handle;
        PVOID object;
        ACCESS_MASK access;
    };
    constexpr ULONG kSystemHandleInformation = 16;
    const auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(TEXT("ntdll.dll")), "NtQuerySystemInformation")));
    if (query == nullptr)
        return -1;
    std::vector<char> table(1 << 20);
    for (int tries = 0; tries < 4; ++tries, table.resize(table.size() * 2)) {
        ULONG length = 0;
        if (query(kSystemHandleInformation, table.data(), static_cast<ULONG>(table.size()), &length) != 0)
            continue;
        ULONG count = 0;
        std::memcpy(&count, table.data(), sizeof count);
        const auto* entries = reinterpret_cast<const Entry*>(table.data() + sizeof(ULONG_PTR));
        long mine = 0;
        for (ULONG i = 0; i < count; ++i)
            if (entries[i].processId == GetCurrentProcessId())
                ++mine;
        return mine;
    }
    return -1;
}

// printersim as the script started it.
class Printersim {
  public:
    Printersim() {
        const char* in = std::getenv("WIRELANE_WINE_PRINTERSIM_IN");
        const char* out = std::getenv("WIRELANE_WINE_PRINTERSIM_OUT");
        if (in != nullptr && out != nullptr) {
            commands_ = windowsPath(in);
            output_ = windowsPath(out);
        }
    }
    bool reachable() const { return !commands_.empty(); }

    // Runs one command and waits for its answer; true when it answered ok.
    // `output` gets what printersim wrote meanwhile (the command's data lines).
    bool command(const std::string& line, std::string* output = nullptr) {
        const size_t before = answers().size();
        const size_t written = fileText(output_).size();
        HANDLE fifo = CreateFileW(commands_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (fifo == INVALID_HANDLE_VALUE)
            return false;
        const std::string text = line + "\n";
        DWORD sentBytes = 0;
        const bool sent = WriteFile(fifo, text.data(), static_cast<DWORD>(text.size()), &sentBytes, nullptr) &&
                          sentBytes == text.size();
        CloseHandle(fifo);
        if (!sent)
            return false;
        // wait-idle answers once the printer is idle; the others at once.
        for (int i = 0; i < 1500; ++i) {
            const std::vector<std::string> now = answers();
            if (now.size() > before) {
                if (output != nullptr)
                    *output = fileText(output_).substr(written);
                return now[before] == "printersim: ok";
            }
            Sleep(20);
        }
        return false;
    }

    // The lines printer `printer` printed so far.
    std::vector<std::string> printed(const std::string& printer) const {
        const std::string prefix = printer + "| ";
        std::vector<std::string> out;
        for (std::string line : lines(fileText(output_))) {
            if (line.compare(0, prefix.size(), prefix) != 0)
                continue;
            line.erase(0, prefix.size());
            while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
                line.pop_back();
            out.push_back(line);
        }
        return out;
    }

  private:
    std::vector<std::string> answers() const {
        std::vector<std::string> out;
        for (const std::string& line : lines(fileText(output_)))
            if (line == "printersim: ok" || line.compare(0, 19, "printersim: error: ") == 0)
                out.push_back(line);
        return out;
    }

    std::wstring commands_;
    std::wstring output_;
};

Printersim& printersim() {
    static Printersim instance;
    return instance;
}

struct WineTransport {
    const char* name;
    LPCWSTR port;
    LPCWSTR settings;
    const char* printer; // printersim's name for it
    uint32_t timeoutMs;
    unsigned waitsPerStatus; // as the native rig counts them
    bool network;
};

const WineTransport kWineTransports[] = {
    {"serial (pty)", TEXT("COM7"), TEXT("9600,n,8,1,n"), "p3", 200, 4, false},
    {"tcp in-band", TEXT("TCP:127.0.5.1"), TEXT("9100"), "p1", 300, 3, true},
    {"tcp status port", TEXT("TCP:127.0.5.2"), TEXT("9101"), "p2", 300, 3, true},
};

// Whether printersim can make the fault on this link by command.
bool canMake(const WineTransport& transport, Fault fault) {
    if (fault == Fault::GoneAndBack)
        return false;
    return fault != Fault::LinkBreaks || transport.network;
}

struct WineCase {
    const WineTransport* transport;
    const FaultRow* fault;
};

std::vector<WineCase> wineCases() {
    std::vector<WineCase> cases;
    for (const WineTransport& transport : kWineTransports)
        for (const FaultRow& fault : kFaults)
            if (canMake(transport, fault.fault))
                cases.push_back({&transport, &fault});
    return cases;
}

std::vector<MatrixLine>& wineMatrix() {
    static std::vector<MatrixLine> rows;
    return rows;
}

class WineMatrixPrinter : public testing::Environment {
  public:
    void TearDown() override {
        if (!wineMatrix().empty())
            printMatrix("fault matrix under Wine", "leaks (handles)", wineMatrix());
    }
};

[[maybe_unused]] const testing::Environment* const kWineMatrixPrinter =
    testing::AddGlobalTestEnvironment(new WineMatrixPrinter);

class WineFaultMatrix : public testing::TestWithParam<WineCase>, public RowPrinter {
  protected:
    void SetUp() override {
        ASSERT_NE(library().module, nullptr) << "LoadLibrary failed with " << GetLastError();
        ASSERT_TRUE(printersim().reachable()) << "run by run_printersim.sh, which names printersim's input and output";
        ASSERT_TRUE(command("end-answer", row().endCommandAnswered ? " on" : " off"));
        handlesBefore_ = openHandleCount();
        ASSERT_GE(handlesBefore_, 0) << "the handle table could not be read";
        line_.transport = transport().name;
        line_.fault = row().name;
    }
    void TearDown() override {
        clear(row().fault);
        command("end-answer", " on");
        const long leaked = openHandleCount() - handlesBefore_;
        EXPECT_EQ(leaked, 0) << "handles left open";
        line_.leaks = std::to_string(leaked);
        wineMatrix().push_back(line_);
    }

    const WineTransport& transport() const { return *GetParam().transport; }
    const FaultRow& row() const { return *GetParam().fault; }
    // A command to this row's printer: the verb, its name, the rest.
    bool command(const std::string& verb, const std::string& rest = "") {
        return printersim().command(verb + " " + transport().printer + rest);
    }

    // RowPrinter: printersim's commands.
    WirelanePort open() override {
        return WIRELANE(OpenPortW)(transport().port, transport().settings, transport().timeoutMs);
    }
    bool inject(Fault fault) override {
        switch (fault) {
        case Fault::LinkBreaks:
            return command("drop") && dropped();
        case Fault::CoverOpens:
            return command("set", " cover on");
        case Fault::PaperRunsOut:
            return command("set", " paper-end on");
        case Fault::NeverAnswers:
            return command("mute", " on");
        case Fault::WrongResult:
            return command("result", " 5");
        case Fault::Garbage:
            return command("garbage", " " + std::to_string(kGarbageBytes));
        case Fault::PrintsSlowly:
            return command("speed", " " + std::to_string(kSlowLineMs));
        case Fault::GoneAndBack:
            break;
        }
        return false;
    }
    // Every fault off (a dropped connection the library makes again), and
    // the printer's queue printed.
    void clear(Fault) override {
        EXPECT_TRUE(command("set", " cover off") && command("set", " paper-end off") && command("mute", " off") &&
                    command("result", " off") && command("speed", " 2") && command("wait-idle", " 10000"));
    }
    std::vector<std::string> printed() override { return printersim().printed(transport().printer); }
    // Once the printer has closed its end, not merely been asked to.
    bool dropped() {
        for (int i = 0; i < 250; ++i) {
            std::string status;
            if (!printersim().command("status " + std::string(transport().printer), &status))
                return false;
            if (status.find("connected=no") != std::string::npos)
                return true;
            Sleep(20);
        }
        return false;
    }
    bool handleOutlivesLoss() const override { return true; }
    bool beginFailsUnreachable() const override { return transport().network; }

    MatrixLine line_;
    long handlesBefore_ = 0;
};

const Exports& loadedExports() {
    static const Exports exports = {WIRELANE(ClosePort),        WIRELANE(ReadPort),
                                    WIRELANE(WritePort),        WIRELANE(GetParsedStatusEx),
                                    WIRELANE(GetOnlineStatus),  WIRELANE(BeginCheckedBlockEx),
                                    WIRELANE(EndCheckedBlockEx)};
    return exports;
}

// The native matrix's row, the printer being printersim's over Wine's serial
// and socket layers: the block ends with the contract's result, a confirmed
// block is one printersim finished, and the handle works again once the
// fault is cleared.
TEST_P(WineFaultMatrix, CallsEndWithTheContractsResultAndThePortRecovers) {
    // Receipts are numbered per row: one printer serves many rows.
    static int rowNumber = 0;
    const uint64_t statusBoundMs = uint64_t{transport().waitsPerStatus} * transport().timeoutMs;
    FaultRowRun run(loadedExports(), *this, line_, transport().timeoutMs, statusBoundMs);
    run.run(row(), 1000 * ++rowNumber);
}

std::string wineCaseName(const testing::TestParamInfo<WineCase>& info) {
    std::string name = std::string(info.param.transport->name) + "_" + info.param.fault->name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Rows, WineFaultMatrix, testing::ValuesIn(wineCases()), wineCaseName);

} // namespace
