// The job layer over a network printer: each verdict path, the bytes the
// printer received on it, and what the journal keeps.
#include "completion_bytes.h"
#include "job_support.h"
#include "network_printer.h"

#include <wirelane_job.h>

#include <functional>

namespace {

using namespace completion;
using printersim::Flag;
using printersim::PrinterModel;
using printersim::StatusMode;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Bytes kBeginCommands = kFirstBegin + kSecondBegin + kBeginPoll;
const Bytes kEtb = {0x17};
const Bytes kClear = {0x10, 0x14, 0x08, 0x01, 0x03, 0x14, 0x01, 0x06, 0x02, 0x08};
const std::string kJob = "job\n";
// The whole job as the layer sends it on a network printer: its own ETBs
// around the caller's bytes, inside one checked block.
const Bytes kBracketedJob = kBeginCommands + kFinalCommand + kEtb + bytesOf(kJob) + kEtb + kEndCommand;

class JobTest : public NetworkPrinterTest {
  protected:
    void SetUp() override {
        NetworkPrinterTest::SetUp();
        journal_ = scratch_.file("journal");
    }
    void TearDown() override {
        if (listener_ != 0)
            model().unsubscribe(listener_);
        NetworkPrinterTest::TearDown();
    }

  public:
    // Runs `fault` on the model as soon as the printer has counted its first
    // ETB: the job's own opening one, before any of its bytes print.
    void atFirstEtb(std::function<void(PrinterModel&)> fault) {
        listener_ = model().subscribe([this, fault, fired = false](const printersim::Event& e) mutable {
            if (!fired && e.kind == printersim::Event::Kind::StatusChanged && e.status.etbCounter != 0) {
                fired = true;
                fault(model());
            }
        });
    }

  protected:
    // What the printer received since the last call, once at least `n` bytes
    // are in: the last of them may still be on their way when a call returns.
    Bytes fedAtLeast(std::size_t n) {
        Bytes fed;
        eventually([&] {
            const Bytes more = model().takeFed();
            fed.insert(fed.end(), more.begin(), more.end());
            return fed.size() >= n;
        });
        return fed;
    }

    WirelaneJobOutcome print(WirelanePort port, const std::string& key, const std::string& text = kJob,
                             uint32_t evidenceWaitMs = 0) {
        WirelaneJobOptions options{evidenceWaitMs};
        WirelaneJobOutcome outcome{};
        WirelaneJobPrint(port, portName().c_str(), journal_.c_str(), key.c_str(), text.data(),
                         static_cast<uint32_t>(text.size()), &options, &outcome);
        return outcome;
    }
    WirelaneJobOutcome resolve(WirelanePort port, const std::string& key, uint32_t waitMs = 0) {
        WirelaneJobOutcome outcome{};
        WirelaneJobResolve(port, journal_.c_str(), key.c_str(), waitMs, &outcome);
        return outcome;
    }
    WirelaneJobOutcome discard(WirelanePort port, const std::string& key) {
        WirelaneJobOutcome outcome{};
        WirelaneJobDiscard(port, journal_.c_str(), key.c_str(), &outcome);
        return outcome;
    }

    ScratchDirectory scratch_;
    std::string journal_;
    int listener_ = 0;
};

std::string describe(const WirelaneJobOutcome& o) {
    return std::string(WirelaneJobVerdictName(o.verdict)) + " (" + WirelaneJobReasonText(o.reason) +
           ") error: " + WirelaneJobErrorText(o.error);
}

// What happens after the print call, on the same port.
enum class Then { Nothing, Discard, BackOnLineThenResolve };

struct VerdictCase {
    const char* name;
    std::function<void(JobTest&, PrinterModel&)> fault;
    Bytes sent; // everything the printer received during the print
    int verdict;
    int reason;
    std::vector<std::string> printed;
    Then then = Then::Nothing;
    Bytes thenSent = {};
    int thenVerdict = 0;
    int thenReason = 0;
    std::vector<std::string> printedAfter = {};
};

std::vector<VerdictCase> verdictCases() {
    auto none = [](JobTest&, PrinterModel&) {};
    return {
        {"PrintedOnTheEndAnswer",
         none,
         kBracketedJob + kFinalCommand,
         WIRELANE_JOB_PRINTED,
         WIRELANE_JOB_REASON_END_ANSWER,
         {"job"}},
        {"NotPrintedWhenOffLineAtTheStart",
         [](JobTest&, PrinterModel& m) { m.setFlag(Flag::CoverOpen, true); },
         {},
         WIRELANE_JOB_NOT_PRINTED,
         WIRELANE_JOB_REASON_OFFLINE_AT_START,
         {}},
        {"NotPrintedWhenTheBeginIsAnsweredWithNonsense",
         [](JobTest&, PrinterModel& m) { m.setResultOverride(0x55); },
         kBeginCommands,
         WIRELANE_JOB_NOT_PRINTED,
         WIRELANE_JOB_REASON_BEGIN_REFUSED,
         {}},
        // The printer printed but answered the end with a wrong result byte.
        {"PrintedOnTheEtbCountAfterAWrongEndAnswer",
         [](JobTest& t, PrinterModel& m) {
             m.setLineTime(200ms); // the fault lands before the job's line is done
             t.atFirstEtb([](PrinterModel& p) { p.setResultOverride(2); });
         },
         kBracketedJob,
         WIRELANE_JOB_PRINTED,
         WIRELANE_JOB_REASON_ETB_COUNT,
         {"job"}},
        // Paper runs out as the job arrives: the printer holds all of it.
        {"HeldThenDiscarded",
         [](JobTest&, PrinterModel& m) { m.setFlagAtNextEtb(Flag::PaperEnd); },
         kBracketedJob,
         WIRELANE_JOB_HELD,
         WIRELANE_JOB_REASON_PRINTER_OFFLINE,
         {},
         Then::Discard,
         kClear,
         WIRELANE_JOB_NOT_PRINTED,
         WIRELANE_JOB_REASON_DISCARDED,
         {}},
        {"HeldThenPrintedOnReturn",
         [](JobTest&, PrinterModel& m) { m.setFlagAtNextEtb(Flag::PaperEnd); },
         kBracketedJob,
         WIRELANE_JOB_HELD,
         WIRELANE_JOB_REASON_PRINTER_OFFLINE,
         {},
         Then::BackOnLineThenResolve,
         {},
         WIRELANE_JOB_PRINTED,
         WIRELANE_JOB_REASON_ETB_COUNT,
         {"job"}},
        // Paper runs out after the job's first line: part of it printed.
        {"HeldPartWayThenDiscardedIsUnknown",
         [](JobTest& t, PrinterModel& m) {
             m.setLineTime(200ms);
             t.atFirstEtb([](PrinterModel& p) { p.setFlag(Flag::PaperEnd, true); });
         },
         kBracketedJob,
         WIRELANE_JOB_HELD,
         WIRELANE_JOB_REASON_PRINTER_OFFLINE,
         {"job"},
         Then::Discard,
         kClear,
         WIRELANE_JOB_UNKNOWN,
         WIRELANE_JOB_REASON_CLEARED_PART_PRINTED,
         {"job"}},
    };
}

void PrintTo(const VerdictCase& c, std::ostream* out) { *out << c.name; }

class Verdicts : public JobTest, public testing::WithParamInterface<VerdictCase> {};

TEST_P(Verdicts, ExchangeAndVerdict) {
    const VerdictCase& c = GetParam();
    startPrinter(StatusMode::InBand);
    WirelanePort port = open(u"9100,,,,,np");
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(model().waitIdle(5s));
    c.fault(*this, model());
    // The port has seen the printer's status as it now stands.
    const bool offline = model().status().offline();
    ASSERT_TRUE(eventually([&] {
        StatusRecord status;
        return GetParsedStatusEx(port, &status.v2, 2) == 1 && (status.v2.offline != 0) == offline;
    }));
    model().recordFed(true);

    const WirelaneJobOutcome printed = print(port, "job-1");
    EXPECT_EQ(printed.error, WIRELANE_JOB_OK);
    EXPECT_EQ(printed.verdict, c.verdict) << describe(printed);
    EXPECT_EQ(printed.reason, c.reason) << describe(printed);
    EXPECT_EQ(hex(fedAtLeast(c.sent.size())), hex(c.sent));
    if (c.verdict == WIRELANE_JOB_PRINTED) {
        ASSERT_TRUE(model().waitIdle(5s));
    }
    EXPECT_EQ(printedLines(), c.printed);
    // A fresh look at the journal tells the same.
    const WirelaneJobOutcome again = resolve(port, "job-1");
    EXPECT_EQ(again.verdict, c.verdict) << describe(again);
    EXPECT_EQ(hex(model().takeFed()), hex({})) << "resolving asks the status only";

    if (c.then == Then::Nothing)
        return;
    WirelaneJobOutcome later{};
    if (c.then == Then::Discard) {
        later = discard(port, "job-1");
        model().setFlag(Flag::PaperEnd, false);
    } else {
        model().setFlag(Flag::PaperEnd, false);
        ASSERT_TRUE(model().waitIdle(5s)); // and its status went out
        later = resolve(port, "job-1", 5000);
    }
    EXPECT_EQ(later.verdict, c.thenVerdict) << describe(later);
    EXPECT_EQ(later.reason, c.thenReason) << describe(later);
    EXPECT_EQ(hex(fedAtLeast(c.thenSent.size())), hex(c.thenSent));
    ASSERT_TRUE(model().waitIdle(5s));
    EXPECT_EQ(printedLines(), c.printedAfter);
    // Settled: the journal answers without a port; otherwise it asks for one.
    const WirelaneJobOutcome settled = resolve(nullptr, "job-1");
    if (c.thenVerdict == WIRELANE_JOB_UNKNOWN)
        EXPECT_EQ(settled.error, WIRELANE_JOB_ERROR_PORT_NEEDED) << describe(settled);
    else
        EXPECT_EQ(settled.verdict, c.thenVerdict) << describe(settled);
}

INSTANTIATE_TEST_SUITE_P(Paths, Verdicts, testing::ValuesIn(verdictCases()),
                         [](const testing::TestParamInfo<VerdictCase>& info) { return std::string(info.param.name); });

// A link whose status carries no ETB count: the layer adds no ETBs, and a
// wrong end answer leaves the job unknown, never guessed.
TEST_F(JobTest, UnknownWhereTheStatusCarriesNoCount) {
    startPrinter(StatusMode::StatusPort);
    server().setShortStatus(true);
    WirelanePort port = open(u"9101,,,,,np");
    ASSERT_NE(port, nullptr);
    model().recordFed(true);
    model().setLineTime(200ms);
    listener_ = model().subscribe([this, fired = false](const printersim::Event& e) mutable {
        if (!fired && e.kind == printersim::Event::Kind::Printed) {
            fired = true;
            model().setResultOverride(2);
        }
    });
    const WirelaneJobOutcome outcome = print(port, "plain", "one\ntwo\n");
    EXPECT_EQ(outcome.verdict, WIRELANE_JOB_UNKNOWN) << describe(outcome);
    EXPECT_EQ(outcome.reason, WIRELANE_JOB_REASON_NO_EVIDENCE) << describe(outcome);
    const Bytes sent = kBeginCommands + kFinalCommand + bytesOf("one\ntwo\n") + kEndCommand;
    EXPECT_EQ(hex(fedAtLeast(sent.size())), hex(sent));
    // Discarding cannot tell the clear's effect here: nothing is sent.
    const WirelaneJobOutcome discarded = discard(port, "plain");
    EXPECT_EQ(discarded.verdict, WIRELANE_JOB_UNKNOWN) << describe(discarded);
    EXPECT_EQ(hex(model().takeFed()), hex({}));
    // No count can settle it later, so it does not hold up the next job.
    model().setResultOverride(std::nullopt);
    const WirelaneJobOutcome next = print(port, "next", "three\n");
    EXPECT_EQ(next.error, WIRELANE_JOB_OK) << describe(next);
    EXPECT_EQ(next.verdict, WIRELANE_JOB_PRINTED) << describe(next);
}

// A job that prints for longer than the checked block's polling limit: the
// end gives up on it, the ETB count then confirms it; never another verdict.
TEST_F(JobTest, PollingLimitLongJobIsOnlyEverPrinted) {
    startPrinter(StatusMode::InBand);
    WirelanePort port = open(u"9100,,,,,np", 100);
    ASSERT_NE(port, nullptr);
    // 160 lines of 9 bytes print for 40 s, past the end's limit of its 30 s
    // floor and 4 ms for each of the 1446 bytes ahead (35.8 s).
    model().setLineTime(250ms);
    std::string job;
    for (int i = 0; i < 160; ++i)
        job += "line " + std::to_string(1000 + i).substr(1) + "\n";
    const WirelaneJobOutcome outcome = print(port, "long", job);
    EXPECT_EQ(outcome.verdict, WIRELANE_JOB_PRINTED) << describe(outcome);
    // The end gave up as for an off-line printer; the count confirmed the job.
    EXPECT_EQ(outcome.reason, WIRELANE_JOB_REASON_ETB_COUNT) << describe(outcome);
    EXPECT_EQ(printedLines().size(), 160u);
}

} // namespace
