/*
 * Turns one text line into an action on the emulated printers. The line is split on whitespace and
 * the first word picks the command; for every command but help, quit and list, an optional leading
 * printer name picks the target. Arguments are checked by need, onOff and number. Their
 * UsageError, like any other std::exception thrown by the model or network calls, becomes a
 * CommandResult with ok false and the message, so a bad command never escapes execute. The same
 * ControlCommands object serves standard input and the control socket, both run from main's poll
 * loop.
 */
#include "control_commands.h"

#include <random>
#include <sstream>
#include <stdexcept>

#include "transcript_format.h"

namespace printersim {

// The help command prints this one line per entry, and printersim --help prints it after the
// option usage.
const char* const kCommandHelp =
    R"(Commands ([P] is the printer's name; it may be left out when there is one printer):
  list                          printers and their links
  status [P]                    status flags, counters and faults
  set [P] FLAG on|off           FLAG: cover paper-end near-end-inner near-end-outer
                                offline unrecoverable cutter mechanical compulsion
                                over-temperature head-up presenter-jam presenter-paper
  presenter [P] N               presenter state 0..7
  etb [P] N                     ETB counter 0..31
  speed [P] LINE_MS [CUT_MS]    print time per line (and per cut): slow printing
  mute [P] on|off               stop answering (no reply of any kind)
  result [P] BYTE|off           completion answers carry this result byte
  ignore-polls [P] N            leave the first N polls of each kind per block unanswered
  end-answer [P] on|off         answer the end command itself (default on)
  flag-at-etb [P] FLAG|off      FLAG comes on as processing reaches the next ETB
  garbage [P] N                 send N pseudo-random bytes to the host
  garbage [P] hex HH HH ...     send these bytes to the host
  drop [P]                      drop the network data connection
  reset [P]                     power-on reset (queue, replies, modes, ETB counter)
  wrap [P] ID|off               wrap data-port replies in status-block extensions
  short-status [P] on|off       status port answers with the 4-byte short status
  transcript [P]                everything printed so far
  clear [P]                     forget the transcript
  wait-idle [P] [MS]            wait (default 5000 ms) until everything queued is printed
  quit                          stop printersim
)";

namespace {

using Words = std::vector<std::string>;

// Marks errors in what the user typed; execute catches it together with every other
// std::exception, so the type only shapes the message.
struct UsageError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

bool onOff(const std::string& w) {
    if (w == "on")
        return true;
    if (w == "off")
        return false;
    throw UsageError("expected on or off, got: " + w);
}

// Parses w as an unsigned number no larger than max, using base 0, so 31, 0x1F and 037 all give
// 31. Trailing text such as 12ms is refused because used then stops short of the end. A leading
// minus is refused because stoul would accept -1 and wrap it to a huge value.
unsigned long number(const std::string& w, unsigned long max) {
    std::size_t used = 0;
    unsigned long v = 0;
    try {
        v = std::stoul(w, &used, 0); // decimal, 0x.. or 0..
    } catch (const std::exception&) {
        throw UsageError("not a number: " + w);
    }
    if (used != w.size() || w[0] == '-')
        throw UsageError("not a number: " + w);
    if (v > max)
        throw UsageError("out of range: " + w);
    return v;
}

void need(const Words& args, std::size_t n, const char* usage) {
    if (args.size() != n)
        throw UsageError(std::string("usage: ") + usage);
}

// Builds one line: every flag as name=on|off in flag order, then the reported offline state,
// presenter and ETB counters, mute, end-answer and the queued byte count. connected=yes|no is
// added only for printers that have a network server.
std::string describeStatus(const SimPrinter& p) {
    const Status s = p.model->status();
    std::ostringstream out;
    out << p.name;
    for (int i = 0; i < kFlagCount; ++i)
        out << ' ' << flagName(static_cast<Flag>(i)) << '=' << (s.flags[i] ? "on" : "off");
    out << " offline-reported=" << (s.offline() ? "on" : "off") << " presenter=" << int(s.presenterState)
        << " etb=" << int(s.etbCounter) << " mute=" << (p.model->muted() ? "on" : "off")
        << " end-answer=" << (p.model->endCommandAnswered() ? "on" : "off") << " queued=" << p.model->queuedBytes();
    if (p.net)
        out << " connected=" << (p.net->dataConnected() ? "yes" : "no");
    return out.str();
}

} // namespace

CommandResult ControlCommands::execute(const std::string& line) {
    std::istringstream in(line);
    Words words;
    for (std::string w; in >> w;)
        words.push_back(w);
    CommandResult r;
    // A blank line yields an empty, successful result, which the callers still render as a bare
    // ok.
    if (words.empty())
        return r;
    const std::string cmd = words[0];
    Words args(words.begin() + 1, words.end());

    try {
        if (cmd == "help") {
            std::istringstream help(kCommandHelp);
            for (std::string l; std::getline(help, l);)
                r.lines.push_back(l);
            return r;
        }
        if (cmd == "quit" || cmd == "exit") {
            r.quit = true;
            return r;
        }
        if (cmd == "list") {
            for (const auto& p : printers_)
                r.lines.push_back(p.describe());
            return r;
        }

        // Every other command acts on one printer.
        SimPrinter* printer = nullptr;
        // The first argument counts as a printer name only when it matches one; otherwise it stays
        // as the command's first argument. With a single printer, set cover on and set p1 cover on
        // both reach it; with two or more, leaving out the name is an error.
        if (!args.empty()) {
            for (auto& p : printers_) {
                if (p.name == args[0])
                    printer = &p;
            }
            if (printer)
                args.erase(args.begin());
        }
        if (!printer) {
            if (printers_.size() != 1)
                throw UsageError("name the printer (" + cmd + " P ...)");
            printer = &printers_[0];
        }
        PrinterModel& model = *printer->model;

        if (cmd == "status") {
            need(args, 0, "status [P]");
            r.lines.push_back(describeStatus(*printer));
        } else if (cmd == "set") {
            need(args, 2, "set [P] FLAG on|off");
            const auto flag = flagFromName(args[0]);
            if (!flag)
                throw UsageError("unknown flag: " + args[0]);
            model.setFlag(*flag, onOff(args[1]));
        } else if (cmd == "presenter") {
            need(args, 1, "presenter [P] N");
            model.setPresenterState(static_cast<int>(number(args[0], 7)));
        } else if (cmd == "etb") {
            need(args, 1, "etb [P] N");
            model.setEtbCounter(static_cast<int>(number(args[0], 31)));
        } else if (cmd == "speed") {
            if (args.size() != 1 && args.size() != 2)
                throw UsageError("usage: speed [P] LINE_MS [CUT_MS]");
            // Both times are capped at 600000 ms; the cut time changes only when a second value is
            // given.
            model.setLineTime(std::chrono::milliseconds(number(args[0], 600000)));
            if (args.size() == 2)
                model.setCutTime(std::chrono::milliseconds(number(args[1], 600000)));
        } else if (cmd == "mute") {
            need(args, 1, "mute [P] on|off");
            model.setMuted(onOff(args[0]));
        } else if (cmd == "result") {
            need(args, 1, "result [P] BYTE|off");
            if (args[0] == "off")
                model.setResultOverride(std::nullopt);
            else
                model.setResultOverride(static_cast<std::uint8_t>(number(args[0], 255)));
        } else if (cmd == "ignore-polls") {
            need(args, 1, "ignore-polls [P] N");
            model.setIgnoredPolls(static_cast<unsigned>(number(args[0], 1000000)));
        } else if (cmd == "end-answer") {
            need(args, 1, "end-answer [P] on|off");
            model.setEndCommandAnswered(onOff(args[0]));
        } else if (cmd == "flag-at-etb") {
            need(args, 1, "flag-at-etb [P] FLAG|off");
            if (args[0] == "off") {
                model.setFlagAtNextEtb(std::nullopt);
            } else {
                const auto flag = flagFromName(args[0]);
                if (!flag)
                    throw UsageError("unknown flag: " + args[0]);
                model.setFlagAtNextEtb(*flag);
            }
        } else if (cmd == "garbage") {
            Bytes bytes;
            // With hex, each word gets a 0x prefix before parsing, so 1F and 0a are read as hex
            // bytes, while 0x1F becomes 0x0x1F and is refused.
            if (!args.empty() && args[0] == "hex") {
                for (std::size_t i = 1; i < args.size(); ++i)
                    bytes.push_back(static_cast<std::uint8_t>(number("0x" + args[i], 255)));
            } else {
                need(args, 1, "garbage [P] N | garbage [P] hex HH ...");
                // Static with a fixed seed, so the pseudo-random bytes are the same on every run
                // and one garbage command continues the sequence of the one before.
                static std::mt19937 random(0x5EED);
                const auto n = number(args[0], 65536);
                for (unsigned long i = 0; i < n; ++i)
                    bytes.push_back(static_cast<std::uint8_t>(random()));
            }
            // garbage 0, and garbage hex with no bytes after it, both end here.
            if (bytes.empty())
                throw UsageError("no bytes given");
            model.injectGarbage(bytes);
        } else if (cmd == "drop") {
            need(args, 0, "drop [P]");
            // Only network printers have a data connection, so this is checked before the model is
            // asked to drop it.
            if (!printer->net)
                throw UsageError(printer->name + " has no network connection to drop");
            model.requestDrop();
        } else if (cmd == "reset") {
            need(args, 0, "reset [P]");
            model.reset();
        } else if (cmd == "wrap") {
            need(args, 1, "wrap [P] ID|off");
            if (!printer->net)
                throw UsageError(printer->name + " is not a network printer");
            if (args[0] == "off")
                printer->net->setWrapIdentifier(std::nullopt);
            else
                printer->net->setWrapIdentifier(args[0]);
        } else if (cmd == "short-status") {
            need(args, 1, "short-status [P] on|off");
            if (!printer->net)
                throw UsageError(printer->name + " is not a network printer");
            printer->net->setShortStatus(onOff(args[0]));
        } else if (cmd == "transcript") {
            need(args, 0, "transcript [P]");
            // Each transcript item may expand to several lines through formatItem.
            for (const auto& item : model.transcript()) {
                for (auto& l : formatItem(item))
                    r.lines.push_back(l);
            }
        } else if (cmd == "clear") {
            need(args, 0, "clear [P]");
            model.clearTranscript();
        } else if (cmd == "wait-idle") {
            if (args.size() > 1)
                throw UsageError("usage: wait-idle [P] [MS]");
            // Waits 5000 ms when no time is given. A timeout is reported as an error result
            // through the catch below, e.g. still busy after 5000 ms.
            const auto ms = args.empty() ? 5000 : number(args[0], 600000);
            if (!model.waitIdle(std::chrono::milliseconds(ms)))
                throw std::runtime_error("still busy after " + std::to_string(ms) + " ms");
        } else {
            throw UsageError("unknown command: " + cmd + " (try help)");
        }
    } catch (const std::exception& e) {
        // Any exception, usage or otherwise, becomes the result's error text. Lines already
        // collected stay in r.lines and are rendered before the error line.
        r.ok = false;
        r.error = e.what();
    }
    return r;
}

} // namespace printersim
