/*
 * Parses the command's arguments into Options: flags, options with text values, numeric options
 * checked against the ranges in kNumberOptions, and leftover words as the command and its
 * arguments. Arguments are read left to right in one pass, so a repeated option keeps its last
 * value, and options may stand before, between or after the positional words. The first problem
 * stops parsing, with a message in `error`. Help and version succeed without a command. usageText
 * holds the help text that describes the same options.
 */
#include "options.h"

#include <cstdlib>
#include <cstring>

namespace {

// Upper bound of --bytes; runRead allocates that many bytes for a single read.
constexpr uint32_t kMaxReadBytes = 4096;

// Accepts only plain decimal digits, with no sign or spaces, and allows leading zeros; ten digits
// at most keeps the sum within uint64_t before the range test. "007" gives 7, and "4294967296"
// fails.
bool parseNumber(const std::string& text, uint32_t& value) {
    if (text.empty() || text.size() > 10)
        return false;
    uint64_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    // A ten-digit number can exceed uint32_t, such as 9999999999, so it is refused here rather
    // than wrapped.
    if (number > 0xFFFFFFFFull)
        return false;
    value = static_cast<uint32_t>(number);
    return true;
}

// One numeric option: its spelling, the Options member it sets through a pointer to member, and
// its inclusive range.
struct NumberOption {
    const char* name;
    uint32_t Options::*field;
    uint32_t least;
    uint32_t most;
};

// Inclusive ranges: --record-version 0 to 2, --bytes 1 to 4096, --interval 10 ms to one hour; the
// other options take any uint32_t.
const NumberOption kNumberOptions[] = {
    {"--timeout", &Options::timeoutMs, 0, 0xFFFFFFFFu}, {"--record-version", &Options::recordVersion, 0, 2},
    {"--bytes", &Options::readBytes, 1, kMaxReadBytes}, {"--interval", &Options::intervalMs, 10, 3600000},
    {"--count", &Options::count, 0, 0xFFFFFFFFu},       {"--wait", &Options::waitMs, 0, 0xFFFFFFFFu},
};

} // namespace

bool parseOptions(int argc, char** argv, Options& options, std::string& error) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        // "-", a single character and anything that does not start with '-' are positional, so "-"
        // reaches the command as a word, which print takes as standard input.
        if (argument == "-" || argument.size() < 2 || argument[0] != '-') {
            positional.push_back(argument);
            continue;
        }
        // Everything after "--" is positional, even words that look like options.
        if (argument == "--") {
            for (++i; i < argc; ++i)
                positional.push_back(argv[i]);
            break;
        }
        std::string value;
        bool hasValue = false;
        const size_t equals = argument.find('=');
        // Only long options split at '=': "--bytes=64" gives the name "--bytes" and the value
        // "64", while "-h=1" stays whole and fails as unknown. The value may be empty, as in
        // "--settings=".
        if (argument.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            value = argument.substr(equals + 1);
            argument.resize(equals);
            hasValue = true;
        }
        if (argument == "-h" || argument == "--help" || argument == "--json" || argument == "--checked" ||
            argument == "--version" || argument == "--keep-receipt") {
            // A flag given as "--json=1" is refused rather than the value being ignored.
            if (hasValue) {
                error = argument + " takes no value";
                return false;
            }
            if (argument == "--json")
                options.json = true;
            else if (argument == "--checked")
                options.checked = true;
            else if (argument == "--version")
                options.version = true;
            else if (argument == "--keep-receipt")
                options.keepReceipt = true;
            else
                options.help = true;
            continue;
        }
        // Takes the value from '=' or else consumes the next argument, whatever it looks like:
        // "--key --json" sets key to "--json". A missing value at the end of the line is an error.
        auto takeValue = [&]() {
            if (hasValue)
                return true;
            if (i + 1 >= argc) {
                error = argument + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        if (argument == "--settings" || argument == "--journal" || argument == "--key" || argument == "--capture" ||
            argument == "--receipt") {
            if (!takeValue())
                return false;
            // Marks --receipt as given even when its value is empty, which receiptPath alone
            // cannot show.
            options.receiptGiven = options.receiptGiven || argument == "--receipt";
            (argument == "--settings"  ? options.settings
             : argument == "--journal" ? options.journal
             : argument == "--capture" ? options.captureDirectory
             : argument == "--receipt" ? options.receiptPath
                                       : options.key) = value;
            continue;
        }
        const NumberOption* number = nullptr;
        // Exact name match only; abbreviations are unknown options.
        for (const NumberOption& candidate : kNumberOptions)
            if (argument == candidate.name)
                number = &candidate;
        if (number == nullptr) {
            error = "unknown option " + argument;
            return false;
        }
        if (!takeValue())
            return false;
        uint32_t parsed = 0;
        // Non-digits and out-of-range values get the same message, for example: --bytes takes a
        // number from 1 to 4096, not "5000".
        if (!parseNumber(value, parsed) || parsed < number->least || parsed > number->most) {
            error = argument + " takes a number from " + std::to_string(number->least) + " to " +
                    std::to_string(number->most) + ", not \"" + value + "\"";
            return false;
        }
        // Writes through the pointer to member, so one code path serves every numeric option.
        options.*(number->field) = parsed;
    }
    // help and version need no command, and any positional words are dropped.
    if (options.help || options.version)
        return true;
    if (positional.empty()) {
        error = "no command given";
        return false;
    }
    // The first positional word is the command wherever the options stand: "--json status COM1"
    // and "status COM1 --json" parse the same.
    options.command = positional.front();
    options.arguments.assign(positional.begin() + 1, positional.end());
    return true;
}

// The help text; its ranges and defaults repeat kNumberOptions and the member initializers of
// Options, so they must change together.
const char* usageText() {
    return "Usage: wirelane COMMAND PORT [ARGUMENT] [OPTIONS]\n"
           "\n"
           "Drives a receipt printer through the Wirelane library.\n"
           "\n"
           "Commands:\n"
           "  status PORT           the printer's status, every field named (--record-version picks\n"
           "                        the record)\n"
           "  online PORT           whether the printer is on line\n"
           "  print PORT [FILE|-]   send FILE, or standard input, to the printer as raw bytes\n"
           "  read PORT             one read of what the printer sends (up to --bytes)\n"
           "  reset PORT            reset the printer (network ports have no reset)\n"
           "  watch PORT            poll the status and print each change with a time stamp\n"
           "  probe ADDRESS         ask a network printer at an IPv4 address (UDP 22222) who it is\n"
           "  list                  the ports of this machine (COM, LPT, USB, vendor USB), the print\n"
           "                        queues on USB ports, the port libraries, and who holds each port\n"
           "  doctor PORT           check the port step by step (name, lock, device, status, checked\n"
           "                        block) and say what to try at the first step that fails\n"
           "  job resolve KEY [PORT]  the verdict of a job printed with --journal; a held or unknown\n"
           "                        job is asked of the printer on PORT\n"
           "  job discard KEY PORT  discard a held job, so it can be printed elsewhere\n"
           "\n"
           "Options:\n"
           "  --settings TEXT       the port settings string (default: empty)\n"
           "  --timeout MS          time-out of the open and of every I/O (probe: of the answer), in\n"
           "                        milliseconds (default 3000)\n"
           "  --json                machine-readable output: one JSON object per result, on standard output\n"
           "  --checked             print: bracket the job in a checked block and report whether the\n"
           "                        printer confirmed it\n"
           "  --journal PATH        print: print as a job with a verdict (printed, not printed, held,\n"
           "                        unknown) kept in this journal; job: the journal to read\n"
           "  --key KEY             print --journal: the job's key (A-Z a-z 0-9 . _ -, up to 64)\n"
           "  --wait MS             job resolve: wait up to MS for a held or unfinished job (default 0)\n"
           "  --capture DIR         doctor: run through the trace plug-in and write a bundle to send in\n"
           "                        (the trace, doctor's JSON, the version, the port's settings)\n"
           "  --receipt FILE        doctor --capture: print FILE in a checked block through the trace too\n"
           "  --keep-receipt        doctor --capture: keep the receipt's bytes in the trace (left out\n"
           "                        by default)\n"
           "  --record-version N    status, watch: the status record, version 0, 1 or 2 (default 2)\n"
           "  --bytes N             read: the most bytes to read, 1 to 4096 (default 256)\n"
           "  --interval MS         watch: time between polls (default 500)\n"
           "  --count N             watch: stop after N reports (default: run until interrupted)\n"
           "  --version             the program's version\n"
           "  -h, --help            this text\n"
           "\n"
           "Ports: COM1, LPT1, USB001, USBPRN:queue, USBVEN:name, TCP:192.168.1.50, PREFIX:port.\n"
           "Settings: serial \"9600,n,8,1,n\"; network \"9100\" (in-band status) or \"9101\" (status\n"
           "service); a sixth field \"np\" sends no write preamble. See docs/api.md.\n"
           "\n"
           "Exit codes:\n"
           "  0  success; print --checked: the printer confirmed the job; status, online: on line\n"
           "  1  failure: a call failed or a file could not be read\n"
           "  2  bad usage\n"
           "  3  the printer is off line, did not confirm the job, or answered nothing in the checked\n"
           "     block; print: the job waits in a printer that is off line; probe: no answer\n"
           "  4  the port is in use by another program or thread (last error 183)\n"
           "  5  protocol error: the printer broke the completion protocol of the checked block\n"
           "  6  print --journal, job: not printed (safe to print again)\n"
           "  7  print --journal, job: held by a printer that is off line\n"
           "  8  print --journal, job: unknown (the reason is shown)\n";
}
