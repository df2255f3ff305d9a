// doctor against printersim: every step passes on a healthy printer, and each
// fault stops the check at its own step with its hint.
#include "cli_fixture.h"

#include <sstream>

namespace {

using printersim::Flag;

// The eight steps doctor runs, in order; a run that stops early lists a prefix of them.
const std::vector<std::string> kStepOrder = {"name",   "settings",  "lock",         "device",
                                             "status", "condition", "checkedBlock", "capabilities"};

// The steps the JSON result lists, in order, each checked against the order
// doctor runs them in; all passed but (when `failedStep` is given) the last.
const JsonValue& checkedSteps(const JsonValue& json, const std::string& failedStep = "") {
    const JsonValue& steps = json["steps"];
    EXPECT_EQ(steps.kind, JsonValue::Kind::Array);
    // Goes only as far as both lists go, so an extra or missing step is caught by the count checks
    // below rather than by indexing past the end.
    for (size_t i = 0; i < steps.items.size() && i < kStepOrder.size(); ++i) {
        const JsonValue& step = steps.items[i];
        EXPECT_EQ(step["step"].text, kStepOrder[i]);
        EXPECT_FALSE(step["text"].text.empty());
        const bool last = i + 1 == steps.items.size();
        // Every step passes except the last one, and the last one fails only when a failure is
        // expected.
        EXPECT_EQ(step["ok"].boolean, !(last && !failedStep.empty())) << step["step"].text;
    }
    if (failedStep.empty()) {
        EXPECT_EQ(steps.items.size(), kStepOrder.size());
        EXPECT_TRUE(json["ok"].boolean);
        EXPECT_FALSE(json.has("error"));
    } else {
        EXPECT_FALSE(steps.items.empty());
        if (!steps.items.empty()) {
            EXPECT_EQ(steps.items.back()["step"].text, failedStep);
        }
        EXPECT_FALSE(json["ok"].boolean);
        // The top-level hint must repeat the failing step's hint; with no steps at all, it must be
        // empty.
        EXPECT_EQ(json["error"]["hint"].text, steps.items.empty() ? "" : steps.items.back()["hint"].text);
    }
    return steps;
}

// Splits on newlines; a trailing newline adds no empty line.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The markers that open the line of a passed step and of a failed step in text output.
const std::string kPass = "\xE2\x9C\x93 ";
const std::string kFail = "\xE2\x9C\x97 ";

TEST_F(CliTest, DoctorPassesEveryStepOnAHealthyPrinter) {
    // One case for each way status is got: no settings, the data connection's port, and the status
    // port. settingsWords must appear in the settings step's text.
    const struct {
        printersim::StatusMode mode;
        const char* settings;
        const char* settingsWords;
    } cases[] = {
        {printersim::StatusMode::InBand, "", "asked once by a probe"},
        {printersim::StatusMode::InBand, "9100", "status sent by the printer on the data connection"},
        {printersim::StatusMode::StatusPort, "9101", "status asked of the status service"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("settings \"") + c.settings + "\"");
        startPrinter(c.mode);
        const CliRun json = runCli({"doctor", port(), "--settings", c.settings, "--timeout", "1000", "--json"});
        ASSERT_EQ(json.exitCode, 0) << json.out << json.err;
        const JsonValue result = jsonOf(json);
        EXPECT_EQ(result["command"].text, "doctor");
        const JsonValue& steps = checkedSteps(result);
        // A wrong step count has already been reported, and the indexing below would run past the
        // end.
        if (steps.items.size() != kStepOrder.size())
            continue;
        // The lock is named after the address: port() without its four-character prefix.
        EXPECT_EQ(steps.items[0]["locks"].text, "Global\\KeloVantrix.Wirelane.dll." + port().substr(4));
        EXPECT_NE(steps.items[1]["text"].text.find(c.settingsWords), std::string::npos) << json.out;
        EXPECT_EQ(steps.items[2]["waitedMs"].kind, JsonValue::Kind::Number);
        EXPECT_EQ(steps.items[3]["model"].text, "ZQ450 LAN") << json.out;
        EXPECT_EQ(steps.items[4]["raw"].text.substr(0, 2), "23") << json.out;
        EXPECT_EQ(steps.items[5]["status"]["offline"].number, 0);
        EXPECT_EQ(steps.items[6]["elapsedMs"].kind, JsonValue::Kind::Number);

        const CliRun text = runCli({"doctor", port(), "--settings", c.settings, "--timeout", "1000"});
        ASSERT_EQ(text.exitCode, 0) << text.out << text.err;
        const std::vector<std::string> lines = linesOf(text.out);
        // One line a step; the capabilities step's own lines stand indented under it.
        size_t stepLines = 0;
        // The first line and the closing summary are skipped. Every line between must be a passed
        // step or an indented detail line, and only the passed steps are counted.
        for (size_t i = 1; i + 1 < lines.size(); ++i) {
            EXPECT_TRUE(lines[i].find(kPass) == 0 || lines[i].find("    ") == 0) << lines[i];
            stepLines += lines[i].find(kPass) == 0 ? 1 : 0;
        }
        EXPECT_EQ(stepLines, kStepOrder.size()) << text.out;
        EXPECT_EQ(lines.back(), "All 8 checks passed.");
        EXPECT_EQ(text.err, "");
    }
}

// Faults that take the printer off line fail the condition step with exit code 3. A cutter error
// or a near-end warning is named in the text, but every step still passes.
TEST_F(CliTest, DoctorNamesThePrinterConditionAtTheStatusStep) {
    const struct {
        const char* name;
        std::vector<Flag> flags;
        int exitCode;
        const char* failedStep; // "" when every step passes
        const char* words;      // in the condition step's text
        const char* hint;
    } cases[] = {
        {"cover open", {Flag::CoverOpen}, 3, "condition", "OFF LINE: cover open", "close the printer's cover"},
        {"paper end", {Flag::PaperEnd}, 3, "condition", "OFF LINE: paper end", "load a new paper roll"},
        {"cover and paper",
         {Flag::CoverOpen, Flag::PaperEnd},
         3,
         "condition",
         "OFF LINE: cover open, paper end",
         "close the printer's cover, load a new paper roll"},
        {"taken off line", {Flag::Offline}, 3, "condition", "OFF LINE: no cause reported", "on-line button"},
        // On line and confirming jobs: named, but not a failed step.
        {"cutter", {Flag::CutterError}, 0, "", "on line, but NEEDS ATTENTION: auto-cutter error; open the cover", ""},
        {"near end",
         {Flag::PaperNearEndInner},
         0,
         "",
         "on line; warning: paper near end (inner sensor) (change the roll soon)",
         ""},
    };
    // One printer serves every case; each case raises its flags and clears them at the end, so the
    // next case starts clean.
    startPrinter(printersim::StatusMode::StatusPort);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (Flag flag : c.flags)
            model().setFlag(flag, true);
        const CliRun json = runCli({"doctor", port(), "--settings", "9101", "--timeout", "1000", "--json"});
        EXPECT_EQ(json.exitCode, c.exitCode) << json.out << json.err;
        const JsonValue result = jsonOf(json);
        const JsonValue& steps = checkedSteps(result, c.failedStep);
        // The condition step is the sixth, index 5, so at least six steps must be listed.
        ASSERT_GE(steps.items.size(), 6u) << json.out;
        const JsonValue& condition = steps.items[5];
        EXPECT_NE(condition["text"].text.find(c.words), std::string::npos) << json.out;
        // An empty hint is found at position 0 of any text, so this check also holds for the
        // passing cases.
        EXPECT_NE(condition["hint"].text.find(c.hint), std::string::npos) << json.out;
        EXPECT_EQ(result["exitCode"].number, c.exitCode);

        if (c.exitCode != 0) {
            const CliRun text = runCli({"doctor", port(), "--settings", "9101", "--timeout", "1000"});
            EXPECT_EQ(text.exitCode, c.exitCode);
            const std::vector<std::string> lines = linesOf(text.out);
            // A failed text run gives one opening line, six step lines and the hint line: 8 in
            // all.
            ASSERT_EQ(lines.size(), 1 + 6 + 1) << text.out;
            EXPECT_EQ(lines[6].find(kFail + "printer status"), 0u) << text.out;
            EXPECT_EQ(lines[7], "  hint: " + condition["hint"].text) << text.out;
        }
        for (Flag flag : c.flags)
            model().setFlag(flag, false);
    }
}

TEST_F(CliTest, DoctorReportsABrokenCompletionProtocolAtTheCheckedBlock) {
    startPrinter();
    // The model is set to answer with result 5, and doctor is expected to exit with that same
    // number.
    model().setResultOverride(5);
    const CliRun json = runCli({"doctor", port(), "--json"});
    EXPECT_EQ(json.exitCode, 5) << json.out << json.err;
    const JsonValue result = jsonOf(json);
    checkedSteps(result, "checkedBlock");
    EXPECT_EQ(result["error"]["call"].text, "BeginCheckedBlockEx");
    EXPECT_NE(result["error"]["hint"].text.find("completion check"), std::string::npos) << json.out;
}

TEST_F(CliTest, DoctorFindsNoPrinterAtASilentAddress) {
    // Nothing at the address at all: the connect is refused.
    const CliRun silent = runCli({"doctor", port(), "--timeout", "300", "--json"});
    EXPECT_EQ(silent.exitCode, 1) << silent.out << silent.err;
    const JsonValue nobody = jsonOf(silent);
    const JsonValue& steps = checkedSteps(nobody, "device");
    // Four steps are listed: name, settings, lock, and the failing device step.
    ASSERT_EQ(steps.items.size(), 4u) << silent.out;
    EXPECT_FALSE(steps.items[3]["probeAnswered"].boolean);
    EXPECT_EQ(nobody["error"]["call"].text, "OpenPortW");
    EXPECT_EQ(nobody["error"]["lastError"].number, 10061);
    EXPECT_NE(steps.items[3]["text"].text.find("no connection to " + port().substr(4) + " on TCP 9100 within 300 ms"),
              std::string::npos)
        << silent.out;
    EXPECT_NE(nobody["error"]["hint"].text.find("no printer answered at " + port().substr(4) + " within 300 ms"),
              std::string::npos)
        << silent.out;

    // A printer that takes the connection and answers the probe, but sends no
    // status of its own: the device step tells the two apart.
    startPrinter();
    model().setMuted(true);
    // With settings 9100 doctor waits for status on the data connection, which a muted printer
    // never sends; the hint points to the status port instead.
    const CliRun muted = runCli({"doctor", port(), "--settings", "9100", "--timeout", "300", "--json"});
    EXPECT_EQ(muted.exitCode, 1) << muted.out << muted.err;
    const JsonValue quiet = jsonOf(muted);
    const JsonValue& quietSteps = checkedSteps(quiet, "device");
    ASSERT_EQ(quietSteps.items.size(), 4u) << muted.out;
    EXPECT_EQ(quietSteps.items[3]["model"].text, "ZQ450 LAN");
    EXPECT_NE(quietSteps.items[3]["text"].text.find("takes connections"), std::string::npos) << muted.out;
    EXPECT_NE(quiet["error"]["hint"].text.find("try --settings 9101"), std::string::npos) << muted.out;
}

TEST_F(CliTest, DoctorFindsAPortHeldByAnotherProcess) {
    startPrinter();
    // Another program holds the port: a wirelane watch on it.
    CliProcess holder({"watch", port(), "--interval", "50"}, "");
    ASSERT_TRUE(holder.waitForOutput("status: ", 30s));
    const std::string address = port().substr(4);
    const CliRun held = runCli({"doctor", port(), "--timeout", "300", "--json"});
    // On failure, the message adds the lock's state as describePortLock reports it.
    EXPECT_EQ(held.exitCode, 4) << held.out << held.err
                                << describePortLock(std::u16string(address.begin(), address.end()));
    const JsonValue result = jsonOf(held);
    const JsonValue& steps = checkedSteps(result, "lock");
    // Name, settings and the failing lock step.
    ASSERT_EQ(steps.items.size(), 3u) << held.out;
    EXPECT_EQ(steps.items[2]["lastError"].number, 183);
    EXPECT_EQ(steps.items[2]["waitedMs"].kind, JsonValue::Kind::Number);
    // The holder is named by the record it left beside the lock.
    const std::string named = "held by wirelane (pid " + std::to_string(holder.pid()) + ") since ";
    EXPECT_NE(steps.items[2]["text"].text.find(named), std::string::npos) << held.out;
    EXPECT_EQ(steps.items[2]["holder"]["program"].text, "wirelane") << held.out;
    EXPECT_EQ(steps.items[2]["holder"]["pid"].number, holder.pid()) << held.out;
    EXPECT_FALSE(steps.items[2]["holder"]["stale"].boolean) << held.out;
    EXPECT_NE(result["error"]["hint"].text.find("is held by wirelane (pid "), std::string::npos) << held.out;
    // Text output: the step label is padded to a fixed column, so the spaces are part of the
    // match.
    const CliRun text = runCli({"doctor", port(), "--timeout", "100"});
    EXPECT_NE(text.out.find("port lock      " + named), std::string::npos) << text.out;

    // Free again once the holder ended.
    holder.interrupt();
    EXPECT_EQ(holder.wait(30s).exitCode, 0);
    const CliRun free = runCli({"doctor", port(), "--timeout", "1000", "--json"});
    EXPECT_EQ(free.exitCode, 0) << free.out << free.err;
    checkedSteps(jsonOf(free));
}

// Names and settings that fail before any port is opened. An empty failedStep means the settings
// pass and the missing device fails instead; "usage" means the arguments are refused outright.
TEST_F(CliTest, DoctorStopsAtTheNameOrSettingsBeforeOpeningAnything) {
    const struct {
        std::vector<std::string> arguments;
        const char* failedStep;
        const char* hint;
    } cases[] = {
        {{"TCP:printer.local"}, "name", "network ports take a numeric IPv4 address"},
        {{"TCP:"}, "name", "network ports take a numeric IPv4 address"},
        {{"frobnicate"}, "name", "\"frobnicate\" is no kind of port"},
        {{"COM1"},
         "settings",
         "a serial port needs a settings string: baud,parity,data,stop,flow such as 9600,n,8,1,n"},
        {{"COM1", "--settings", "9600"}, "settings", "have 1 of the five fields"},
        {{"COM1", "--settings", "9600,n,8,1,h,np"}, "", ""}, // the settings pass; there is no COM1 here
        {{"SERIAL:KELO_NONSPOOLED_COM1", "--settings", "9600,e,7,2,c"}, "", ""},
        {{"COM1", "--settings", "4800,o,8,1,q"}, "settings", "the flow control field \"q\""},
        {{"TCP:127.0.0.1", "--timeout", "0"}, "usage", "would look silent"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"doctor"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.push_back("--json");
        SCOPED_TRACE(c.arguments.front());
        const CliRun run = runCli(arguments);
        const JsonValue result = jsonOf(run);
        // Usage errors exit with 2 and list no steps.
        if (std::string(c.failedStep) == "usage") {
            // Refused before any step runs.
            EXPECT_EQ(run.exitCode, 2) << run.out;
            EXPECT_FALSE(result.has("steps")) << run.out;
            EXPECT_NE(result["error"]["hint"].text.find(c.hint), std::string::npos) << run.out;
            continue;
        }
        if (*c.failedStep == 0) {
            // Past the settings: the device step says there is no such port.
            const JsonValue& steps = checkedSteps(result, "device");
            ASSERT_EQ(steps.items.size(), 4u) << run.out;
            EXPECT_EQ(result["error"]["lastError"].number, 2) << run.out;
            EXPECT_NE(result["error"]["hint"].text.find("there is no serial port COM1"), std::string::npos);
            continue;
        }
        EXPECT_EQ(run.exitCode, 1) << run.out;
        const JsonValue& steps = checkedSteps(result, c.failedStep);
        // A name failure lists one step; a settings failure lists the name step and the settings
        // step.
        EXPECT_EQ(steps.items.size(), std::string(c.failedStep) == "name" ? 1u : 2u) << run.out;
        EXPECT_NE(result["error"]["hint"].text.find(c.hint), std::string::npos) << run.out;
        EXPECT_FALSE(result["error"].has("call")) << run.out; // nothing was opened
    }
}

// What the name says for each kind of port, and what it locks.
TEST_F(CliTest, DoctorNamesEachKindOfPortAndItsLock) {
    // Port prefixes match in any letter case, and a prefixed non-spooled form names the same
    // device as the short form, so both lead to the same lock. Kinds with no lock of their own
    // describe what they lock instead.
    const struct {
        std::string port;
        const char* kind;
        const char* locks;
    } cases[] = {
        {"com3", "serial port", "Global\\KeloVantrix.Wirelane.dll.COM3"},
        {"serial:kelo_nonspooled_com3", "serial port", "Global\\KeloVantrix.Wirelane.dll.COM3"},
        {"LPT2", "parallel port", "Global\\KeloVantrix.Wirelane.dll.LPT2"},
        {"PARALLEL:KELO_NONSPOOLED_lpt2", "parallel port", "Global\\KeloVantrix.Wirelane.dll.LPT2"},
        {"usb007", "USB printer-class port", "Global\\KeloVantrix.Wirelane.dll.USB007"},
        {"USBPRN:Front desk", "USB printer behind a print queue", "the USB port the print queue is on"},
        {"usbven:KELO_NONSPOOLED_x", "vendor USB printer", "the COM port the transport finds"},
        {"USBVEN:x", "vendor USB printer", "the COM port the transport finds"},
        {"tcp:" + port().substr(4), "network printer", "Global\\KeloVantrix.Wirelane.dll."},
        {"XYZ:port1", "port of a port library", "none: a port library keeps its ports apart itself"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        // Every case gets valid serial settings so none fails at the settings step first; the
        // short timeout keeps each run quick.
        const CliRun run = runCli({"doctor", c.port, "--settings", "9600,n,8,1,n", "--timeout", "100", "--json"});
        EXPECT_NE(run.exitCode, 0) << run.out; // no such device on this machine
        const JsonValue result = jsonOf(run);
        const JsonValue& steps = result["steps"];
        ASSERT_GE(steps.items.size(), 3u) << run.out;
        EXPECT_EQ(steps.items[0]["kind"].text, c.kind) << run.out;
        // Compared as a prefix, because the network lock ends with the address.
        EXPECT_EQ(steps.items[0]["locks"].text.find(c.locks), 0u) << run.out;
        // The lock step passes even though the device itself is missing.
        EXPECT_TRUE(steps.items[2]["ok"].boolean) << run.out; // nobody holds these ports
    }
}

} // namespace
