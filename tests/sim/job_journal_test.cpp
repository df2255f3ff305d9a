// The job journal under bad input: a torn or damaged file, keys that are
// wrong, jobs still open. Each gets a clear failure and no record is lost.
#include "job_support.h"
#include "network_printer.h"

#include <wirelane_job.h>

namespace {

using printersim::Flag;
using printersim::StatusMode;

// Each test gets a fresh scratch directory for the journal, a printer reporting status in band,
// and one port opened with settings "9100,,,,,np". The port is opened after startPrinter, so it
// connects to the printer just started.
class JobJournalTest : public NetworkPrinterTest {
  protected:
    void SetUp() override {
        NetworkPrinterTest::SetUp();
        journal_ = scratch_.file("journal");
        startPrinter(StatusMode::InBand);
        port_ = open(u"9100,,,,,np");
        ASSERT_NE(port_, nullptr);
    }
    // Sends the eight bytes "receipt\n" under `key` to the fixture's journal, or to `path` when
    // one is given. The outcome starts zeroed, so a refused call leaves verdict 0, which the
    // bad-input cases check.
    WirelaneJobOutcome print(const std::string& key, const std::string& path = {}) {
        const std::string text = "receipt\n";
        WirelaneJobOutcome outcome{};
        WirelaneJobPrint(port_, portName().c_str(), (path.empty() ? journal_ : path).c_str(), key.c_str(), text.data(),
                         static_cast<uint32_t>(text.size()), nullptr, &outcome);
        return outcome;
    }
    // With no port and a wait of 0, the call can answer only from what the journal already holds.
    WirelaneJobOutcome resolve(const std::string& key, WirelanePort port = nullptr) {
        WirelaneJobOutcome outcome{};
        WirelaneJobResolve(port, journal_.c_str(), key.c_str(), 0, &outcome);
        return outcome;
    }

    ScratchDirectory scratch_;
    std::string journal_;
    WirelanePort port_ = nullptr;
};

TEST_F(JobJournalTest, ARecordTornByACrashIsLeftOutAndKeptInTheFile) {
    ASSERT_EQ(print("first").verdict, WIRELANE_JOB_PRINTED);
    // A writer stopped part-way through its next record.
    const std::string whole = readWholeFile(journal_);
    // A record prefix with no line end, as a crash part-way through a write would leave it.
    writeWholeFile(journal_, whole + "wlj1 second begin 0 2");
    EXPECT_EQ(resolve("first").verdict, WIRELANE_JOB_PRINTED);
    EXPECT_EQ(resolve("second").error, WIRELANE_JOB_ERROR_KEY_UNKNOWN);

    const WirelaneJobOutcome third = print("third");
    EXPECT_EQ(third.error, WIRELANE_JOB_OK);
    EXPECT_EQ(third.verdict, WIRELANE_JOB_PRINTED);
    const std::string after = readWholeFile(journal_);
    // 21 is the length of "wlj1 second begin 0 2". The torn bytes stay in the file unchanged, and
    // "!torn\n" follows them directly once the third job has been written.
    EXPECT_EQ(after.substr(0, whole.size() + 21), whole + "wlj1 second begin 0 2") << after;
    EXPECT_EQ(after.substr(whole.size() + 21, 6), "!torn\n") << after;
    EXPECT_EQ(resolve("first").verdict, WIRELANE_JOB_PRINTED);
    EXPECT_EQ(resolve("third").verdict, WIRELANE_JOB_PRINTED);
}

TEST_F(JobJournalTest, ADamagedRecordStopsEveryCallAndChangesNothing) {
    ASSERT_EQ(print("first").verdict, WIRELANE_JOB_PRINTED);
    std::string text = readWholeFile(journal_);
    // The +1 skips the space before "first", so the index lands on the key's first letter.
    // Changing 'f' to 'F' damages a complete record instead of leaving a torn tail.
    const std::size_t digit = text.find(" first ") + 1;
    text[digit] = 'F'; // one changed byte in a complete record
    writeWholeFile(journal_, text);
    // Recording what the printer is fed from here on lets the last check prove that the refused
    // print sent nothing.
    model().recordFed(true);

    EXPECT_EQ(resolve("first").error, WIRELANE_JOB_ERROR_JOURNAL_DAMAGED);
    EXPECT_EQ(print("second").error, WIRELANE_JOB_ERROR_JOURNAL_DAMAGED);
    // The damaged file must still be byte-for-byte what was written: neither resolve nor print may
    // repair it or append to it.
    EXPECT_EQ(readWholeFile(journal_), text);
    EXPECT_TRUE(model().takeFed().empty()) << "nothing printed on a journal that cannot be trusted";
}

TEST_F(JobJournalTest, KeysAndJournalsThatCannotBeUsed) {
    ASSERT_EQ(print("first").verdict, WIRELANE_JOB_PRINTED);
    const std::string before = readWholeFile(journal_);
    struct Case {
        const char* name;
        WirelaneJobOutcome outcome;
        int error;
    };
    // Every call runs before any check, so the journal comparison after the loop covers all six
    // calls. scratch_.file("") is the directory path with a trailing slash.
    const Case cases[] = {
        {"unknown key", resolve("never-printed"), WIRELANE_JOB_ERROR_KEY_UNKNOWN},
        {"key used before", print("first"), WIRELANE_JOB_ERROR_KEY_EXISTS},
        {"space in the key", print("a b"), WIRELANE_JOB_ERROR_BAD_ARGUMENT},
        {"empty key", resolve(""), WIRELANE_JOB_ERROR_BAD_ARGUMENT},
        {"key of 65 characters", print(std::string(65, 'k')), WIRELANE_JOB_ERROR_BAD_ARGUMENT},
        {"journal is a directory", print("second", scratch_.file("")), WIRELANE_JOB_ERROR_JOURNAL_UNREADABLE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.outcome.error, c.error) << c.name << ": " << WirelaneJobErrorText(c.outcome.error);
        EXPECT_EQ(c.outcome.verdict, 0) << c.name;
        EXPECT_STRNE(WirelaneJobErrorText(c.outcome.error), "") << c.name;
    }
    // The journal is unchanged, and the printer shows only the first job's line.
    EXPECT_EQ(readWholeFile(journal_), before);
    EXPECT_EQ(printedLines(), std::vector<std::string>{"receipt"});
}

// A held job's count is the evidence for it: no other job may move it first.
TEST_F(JobJournalTest, AnOpenJobBlocksTheNextUntilItIsSettled) {
    // PaperEnd is raised at the printer's next ETB, so the job arrives and is then held by an
    // off-line printer.
    model().setFlagAtNextEtb(Flag::PaperEnd);
    ASSERT_EQ(print("held").verdict, WIRELANE_JOB_HELD);
    const WirelaneJobOutcome next = print("next");
    EXPECT_EQ(next.error, WIRELANE_JOB_ERROR_UNRESOLVED_JOB);
    // The refusal names the open job's key, so the caller knows which job to settle first.
    EXPECT_STREQ(next.key, "held");

    model().setFlag(Flag::PaperEnd, false);
    ASSERT_TRUE(model().waitIdle(5s));
    WirelaneJobOutcome settled{};
    // Once back on line and idle, resolving with a 5000 ms wait returns 1 and settles the held job
    // as printed.
    ASSERT_EQ(WirelaneJobResolve(port_, journal_.c_str(), "held", 5000, &settled), 1);
    EXPECT_EQ(settled.verdict, WIRELANE_JOB_PRINTED);
    // Only after "held" is settled does "next" go through. Two receipt lines show that each job
    // printed once.
    EXPECT_EQ(print("next").verdict, WIRELANE_JOB_PRINTED);
    EXPECT_EQ(printedLines(), (std::vector<std::string>{"receipt", "receipt"}));
}

} // namespace
