// The fault matrix: every transport against every printer fault, through the
// calls an application makes. One row is a transport and a fault; a new
// transport adds a line to kTransports, a new fault a line to kFaults. What a
// row does is fault_row_run.h's; the rules every row keeps here:
//  - the block ends with the result the contract gives for that fault;
//  - a confirmed block is never one the printer did not finish (every line of
//    it is in printersim's transcript when the end returns);
//  - no call polls without bound: what the printer received during the end,
//    and the connections made, stay within what the polling limit allows;
//  - closing leaves no handle, socket, thread or library load behind (LSan
//    checks memory under ASan).
#include "fault_row_run.h"
#include "printer_rig.h"

#include <winsim/testing.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <random>

namespace {

using printersim::Flag;
using namespace fault_rows;

std::vector<MatrixLine>& matrix() {
    static std::vector<MatrixLine> lines;
    return lines;
}

class MatrixPrinter : public testing::Environment {
  public:
    void TearDown() override { printMatrix("fault matrix", "leaks (handles, sockets, threads, libraries)", matrix()); }
};

[[maybe_unused]] const testing::Environment* const kMatrixPrinter =
    testing::AddGlobalTestEnvironment(new MatrixPrinter);

struct MatrixCase {
    const TransportRow* transport;
    const FaultRow* fault;
};

std::vector<MatrixCase> allCases() {
    std::vector<MatrixCase> cases;
    for (const TransportRow& transport : kTransports)
        for (const FaultRow& fault : kFaults)
            cases.push_back({&transport, &fault});
    return cases;
}

class FaultMatrix : public testing::TestWithParam<MatrixCase>, public RowPrinter {
  protected:
    void SetUp() override {
        rig_ = GetParam().transport->make();
        rig_->model().setEndCommandAnswered(GetParam().fault->endCommandAnswered);
        handlesBefore_ = winsim::testing::openHandleCount();
        socketsBefore_ = winsim::testing::openSocketCount();
        threadsBefore_ = winsim::testing::runningThreadCount();
        librariesBefore_ = winsim::testing::loadedLibraryReferences();
        line_.transport = GetParam().transport->name;
        line_.fault = GetParam().fault->name;
        line_.expected = outcomeName(GetParam().fault->expected);
    }
    void TearDown() override {
        const long handles = difference(winsim::testing::openHandleCount(), handlesBefore_);
        const long sockets = difference(winsim::testing::openSocketCount(), socketsBefore_);
        const long threads = difference(winsim::testing::runningThreadCount(), threadsBefore_);
        const long libraries = difference(winsim::testing::loadedLibraryReferences(), librariesBefore_);
        EXPECT_EQ(handles, 0);
        EXPECT_EQ(sockets, 0);
        EXPECT_EQ(threads, 0);
        EXPECT_EQ(libraries, 0);
        line_.leaks = std::to_string(handles) + ", " + std::to_string(sockets) + ", " + std::to_string(threads) + ", " +
                      std::to_string(libraries);
        matrix().push_back(line_);
        rig_.reset();
    }

    static long difference(size_t now, size_t before) { return static_cast<long>(now) - static_cast<long>(before); }

    // RowPrinter: printersim's model and the rig's link.
    WirelanePort open() override { return rig_->open(); }
    bool inject(Fault fault) override {
        printersim::PrinterModel& model = rig_->model();
        switch (fault) {
        case Fault::LinkBreaks:
            rig_->breakLink();
            break;
        case Fault::CoverOpens:
            model.setFlag(Flag::CoverOpen, true);
            break;
        case Fault::PaperRunsOut:
            model.setFlag(Flag::PaperEnd, true);
            break;
        case Fault::NeverAnswers:
            model.setMuted(true);
            break;
        case Fault::WrongResult:
            model.setResultOverride(uint8_t{5});
            break;
        case Fault::Garbage: {
            std::mt19937 random(12);
            Bytes garbage(kGarbageBytes);
            for (uint8_t& b : garbage)
                b = static_cast<uint8_t>(random());
            model.injectGarbage(garbage);
            break;
        }
        case Fault::PrintsSlowly:
            model.setLineTime(std::chrono::milliseconds(kSlowLineMs));
            break;
        case Fault::GoneAndBack:
            rig_->pullPlug();
            break;
        }
        return true;
    }
    void clear(Fault fault) override {
        printersim::PrinterModel& model = rig_->model();
        model.setFlag(Flag::CoverOpen, false);
        model.setFlag(Flag::PaperEnd, false);
        model.setMuted(false);
        model.setResultOverride(std::nullopt);
        model.setLineTime(std::chrono::milliseconds(1));
        if (fault == Fault::LinkBreaks || fault == Fault::GoneAndBack)
            rig_->restore();
        model.waitIdle(10s);
    }
    std::vector<std::string> printed() override { return printedLines(rig_->model()); }
    bool handleOutlivesLoss() const override { return rig_->handleOutlivesLoss(); }
    bool beginFailsUnreachable() const override { return rig_->beginFailsUnreachable(); }
    bool confirmsByCompletionAnswers() const override { return rig_->confirmsByCompletionAnswers(); }
    // The end polled within the limit: what the printer received during it
    // and the connections made fit the passes the polling limit allows.
    void endStarting() override {
        bytesBeforeEnd_ = rig_->model().bytesReceived();
        connectionsBeforeEnd_ = rig_->connectionsMade();
    }
    void endReturned() override {
        const uint64_t passes = pollingLimitMs(rig_->timeoutMs()) / kPollIntervalMs + 2;
        // A pass sends at most the end poll, a begin command and a status request.
        EXPECT_LE(rig_->model().bytesReceived() - bytesBeforeEnd_, passes * 32) << "the end polled past its limit";
        EXPECT_LE(rig_->connectionsMade() - connectionsBeforeEnd_, passes) << "the end reconnected past its limit";
    }

    std::unique_ptr<PrinterRig> rig_;
    MatrixLine line_;
    size_t handlesBefore_ = 0;
    size_t socketsBefore_ = 0;
    size_t threadsBefore_ = 0;
    size_t librariesBefore_ = 0;
    uint64_t bytesBeforeEnd_ = 0;
    std::size_t connectionsBeforeEnd_ = 0;
};

const Exports kLinked = {ClosePort,           ReadPort,         WritePort, GetParsedStatusEx, GetOnlineStatus,
                         BeginCheckedBlockEx, EndCheckedBlockEx};

TEST_P(FaultMatrix, CallsEndWithTheContractsResultAndThePortRecovers) {
    const uint64_t statusBoundMs = uint64_t{rig_->waitsPerStatus()} * rig_->timeoutMs() + rig_->statusPausesMs();
    FaultRowRun row(kLinked, *this, line_, rig_->timeoutMs(), statusBoundMs);
    row.run(*GetParam().fault, 0);
}

std::string caseName(const testing::TestParamInfo<MatrixCase>& info) {
    std::string name = std::string(info.param.transport->name) + "_" + info.param.fault->name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultMatrix, testing::ValuesIn(allCases()), caseName);

} // namespace
