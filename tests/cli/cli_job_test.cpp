// print --journal and job resolve / discard: a verdict and an exit code for
// every job, also for one whose process was killed part-way.
#include "cli_fixture.h"
#include "job_support.h"

#include <wirelane_job.h>

#include <memory>

namespace {

using printersim::Flag;

// Substring test used on command output and on the journal file.
bool shows(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

// Takes a by value, so the left-hand list is copied and the right-hand arguments are appended to
// the copy.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class CliJobTest : public CliTest {
  protected:
    // The subscribed listener captures this and calls model(), so it is removed before
    // CliTest::TearDown destroys the model.
    void TearDown() override {
        if (listener_ != 0)
            model().unsubscribe(listener_);
        CliTest::TearDown();
    }
    std::vector<std::string> print(const std::string& key) {
        return {"print", port(), "--timeout", "1000", "--journal", journal_, "--key", key};
    }
    // Without a port the arguments are "job action key --journal ..."; with one, the port goes in
    // at index 3, right after the key.
    std::vector<std::string> job(const std::string& action, const std::string& key, bool withPort = true) {
        std::vector<std::string> arguments = {"job", action, key, "--journal", journal_, "--timeout", "1000"};
        if (withPort)
            arguments.insert(arguments.begin() + 3, port());
        return arguments;
    }

  public:
    // The printer stops answering (it still prints) once `when` holds for an
    // event: the end then waits for an answer that never comes.
    void muteWhen(std::function<bool(const printersim::Event&)> when) {
        // fired makes the lambda mute the printer only the first time when holds; mutable lets the
        // lambda change that copy.
        listener_ = model().subscribe([this, when, fired = false](const printersim::Event& e) mutable {
            if (!fired && when(e)) {
                fired = true;
                model().setMuted(true);
            }
        });
    }

  protected:
    bool journalShows(const std::string& text) const { return shows(readWholeFile(journal_), text); }

    ScratchDirectory scratch_;
    // Set from scratch_, which is declared above it and is therefore built first.
    std::string journal_ = scratch_.file("journal");
    int listener_ = 0;
};

// The steps build on one another in one journal. r2 stays held and blocks r3 until it is
// discarded, so "one" and "three" are printed and r2's text is not.
TEST_F(CliJobTest, EachVerdictHasItsTextJsonAndExitCode) {
    startPrinter();
    const CliRun printed = runCli(print("r1"), "one\n");
    EXPECT_EQ(printed.exitCode, 0) << printed.out << printed.err;
    EXPECT_TRUE(shows(printed.out, "Job r1: printed - the printer confirmed the end of the job; do not print it "
                                   "again."))
        << printed.out;

    // PaperEnd raised at the next ETB holds r2, which ends with exit code 7.
    model().setFlagAtNextEtb(Flag::PaperEnd);
    CliRun held = runCli(print("r2"), "two\n");
    EXPECT_EQ(held.exitCode, 7) << held.out << held.err;
    EXPECT_TRUE(shows(held.out, "Job r2: held")) << held.out;
    const CliRun next = runCli(print("r3"), "three\n");
    EXPECT_EQ(next.exitCode, 1) << next.out << next.err;
    EXPECT_TRUE(shows(next.err, "resolve or discard it first (job r2)")) << next.err;

    const CliRun noPort = runCli(job("resolve", "r2", false));
    EXPECT_EQ(noPort.exitCode, 2) << noPort.out << noPort.err;
    EXPECT_TRUE(shows(noPort.err, "wirelane job resolve r2 PORT")) << noPort.err;

    const CliRun discarded = runCli(job("discard", "r2"));
    EXPECT_EQ(discarded.exitCode, 6) << discarded.out << discarded.err;
    // Clearing paper end lets r3 print after r2 has been discarded.
    model().setFlag(Flag::PaperEnd, false);
    const CliRun json = runCli(print("r3") + std::vector<std::string>{"--json"}, "three\n");
    EXPECT_EQ(json.exitCode, 0) << json.out << json.err;
    const JsonValue value = jsonOf(json);
    EXPECT_EQ(value["verdict"].text, "printed");
    EXPECT_EQ(value["key"].text, "r3");
    EXPECT_EQ(value["reasonCode"].number, WIRELANE_JOB_REASON_END_ANSWER);
    ASSERT_TRUE(model().waitIdle(5s));
    EXPECT_EQ(printedLines(), (std::vector<std::string>{"one", "three"}));

    // A job that was discarded resolves from the journal alone, with no port, as "not printed"
    // with exit code 6.
    const CliRun settled = runCli(job("resolve", "r2", false) + std::vector<std::string>{"--json"});
    EXPECT_EQ(settled.exitCode, 6) << settled.out << settled.err;
    EXPECT_EQ(jsonOf(settled)["verdict"].text, "not printed");
}

// The process printing a job is killed at a step of it; a fresh process then
// resolves the job from the journal and the printer.
struct CrashCase {
    const char* name;
    std::function<void(CliJobTest&, printersim::PrinterModel&)> fault;
    const char* killedAfterRecord; // the journal's step record the kill waits for
    std::function<void(printersim::PrinterModel&)> afterKill;
    bool withPort;
    int exitCode;
    const char* verdict;
    std::vector<std::string> printed;
};

class CliJobCrash : public CliJobTest, public testing::WithParamInterface<CrashCase> {};

// True once a status change shows a nonzero ETB counter, that is, once the printer has counted the
// job's end block.
bool etbCounted(const printersim::Event& e) {
    return e.kind == printersim::Event::Kind::StatusChanged && e.status.etbCounter != 0;
}

TEST_P(CliJobCrash, AFreshProcessResolvesTheJob) {
    const CrashCase& c = GetParam();
    startPrinter();
    c.fault(*this, model());
    {
        // From a file: the child is not pumped its standard input while it runs.
        const std::string file = scratch_.file("crash.txt");
        writeWholeFile(file, "crash\n");
        std::vector<std::string> arguments = print("crash");
        arguments.insert(arguments.begin() + 2, file);
        CliProcess child(arguments, "");
        // The kill is timed by the journal: it comes only after the step record named by
        // killedAfterRecord has been written.
        ASSERT_TRUE(eventually([&] { return journalShows(c.killedAfterRecord); }, 20000ms)) << readWholeFile(journal_);
        ASSERT_TRUE(child.running());
    } // killed
    c.afterKill(model());
    // The fault's mute and ignored polls are undone so that the fresh process can reach the
    // printer.
    model().setMuted(false);
    model().setIgnoredPolls(0);
    const CliRun run =
        runCli(job("resolve", "crash", c.withPort) + std::vector<std::string>{"--json", "--wait", "5000"});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_EQ(jsonOf(run)["verdict"].text, c.verdict) << run.out;
    model().waitIdle(1s);
    EXPECT_EQ(printedLines(), c.printed);
}

std::vector<CrashCase> crashCases() {
    // In InTheBegin the printer ignores the polls, so the job never gets past its begin step. It
    // is resolved without a port as "not printed", and nothing is printed.
    auto nothing = [](printersim::PrinterModel&) {};
    return {
        {"InTheBegin",
         [](CliJobTest&, printersim::PrinterModel& m) { m.setIgnoredPolls(1000000); },
         "crash begin ",
         nothing,
         false,
         6,
         "not printed",
         {}},
        {"InTheEndOfAPrintedJob",
         [](CliJobTest& t, printersim::PrinterModel&) { t.muteWhen(etbCounted); },
         "crash sent ",
         nothing,
         true,
         0,
         "printed",
         {"crash"}},
        // The job's line takes a second; paper runs out while it prints, so
        // the printer holds the rest (the closing ETB) once the line is done.
        {"InTheEndOfAHeldJob",
         [](CliJobTest& t, printersim::PrinterModel& m) {
             m.setLineTime(1000ms);
             t.muteWhen(etbCounted);
         },
         "crash sent ",
         [](printersim::PrinterModel& m) { m.setFlag(Flag::PaperEnd, true); },
         true,
         7,
         "held",
         {"crash"}},
    };
}

// gtest prints a parameter through this; only the name is printed, because the std::function
// members have no printable form.
void PrintTo(const CrashCase& c, std::ostream* out) { *out << c.name; }

// Each instance is named after its case, such as
// Steps/CliJobCrash.AFreshProcessResolvesTheJob/InTheBegin.
INSTANTIATE_TEST_SUITE_P(Steps, CliJobCrash, testing::ValuesIn(crashCases()),
                         [](const testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.name); });

} // namespace
