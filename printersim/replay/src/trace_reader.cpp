/*
 * Parses a trace line by line. Each line's trailing check value is compared with a running value
 * from traceLineCheck, which restarts at kTraceCheckStart on every version line. A version line
 * opens a TracedPort. Call lines become TraceCall entries on the latest port, and '>>' and '<<'
 * lines add bytes to that port's last call. The first line that fails any test throws TraceError
 * with its number.
 */
#include "printersim/trace_reader.h"

#include "trace_line_check.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace printersim {

namespace {

constexpr std::size_t kCheckLength = 10; // " #" and eight hex digits
constexpr std::size_t kTimeLength = 24;  // "2026-12-16 10:00:27.922 "
const std::string kVersionWords = "trace version ";

// Only lowercase hex digits pass; an uppercase digit fails.
bool hexDigits(const std::string& text) {
    for (const char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// "1B 1D 03": the hex pairs at the start of `text`, up to the first gap of two spaces.
std::vector<std::uint8_t> hexBytes(std::size_t line, const std::string& text) {
    // Each byte needs a leading space and two characters. A second space, or fewer than three
    // characters left, ends the list, so " 1b 2c  x" gives 1B 2C. A pair that is not hex throws.
    std::vector<std::uint8_t> bytes;
    std::size_t at = 0;
    while (at + 3 <= text.size() && text[at] == ' ' && text[at + 1] != ' ') {
        const std::string pair = text.substr(at + 1, 2);
        if (!std::isxdigit(static_cast<unsigned char>(pair[0])) || !std::isxdigit(static_cast<unsigned char>(pair[1])))
            throw TraceError(line, "\"" + pair + "\" is not a byte in hex");
        bytes.push_back(static_cast<std::uint8_t>(std::strtoul(pair.c_str(), nullptr, 16)));
        at += 3;
    }
    return bytes;
}

// The name runs to the first space and the result follows " -> ". OpenPortW records whether its
// result begins with "opened"; every other call must have a number there.
TraceCall parseCall(std::size_t line, const std::string& text) {
    TraceCall call;
    call.line = line;
    call.text = text;
    call.name = text.substr(0, text.find(' '));
    const std::size_t arrow = text.find(" -> ");
    if (call.name.empty() || arrow == std::string::npos)
        throw TraceError(line, "a call line without its result");
    const std::string after = text.substr(arrow + 4);
    if (call.name == "OpenPortW") {
        call.opened = after.compare(0, 6, "opened") == 0;
    } else {
        char* end = nullptr;
        call.result = std::strtoll(after.c_str(), &end, 10);
        if (end == after.c_str())
            throw TraceError(line, "the result \"" + after + "\" is not a number");
    }
    // Both searches start at the arrow; the 11 skips "last error ".
    const std::size_t lastError = text.find("last error ", arrow);
    if (lastError != std::string::npos) {
        call.hasLastError = true;
        call.lastError = static_cast<std::uint32_t>(std::strtoul(text.c_str() + lastError + 11, nullptr, 10));
    }
    const std::size_t raw = text.find(", raw", arrow);
    // The ", raw none" form leaves raw empty; otherwise the hex pairs after ", raw" are read.
    if (raw != std::string::npos && text.compare(raw + 5, 5, " none") != 0)
        call.raw = hexBytes(line, text.substr(raw + 5));
    return call;
}

} // namespace

std::vector<TracedPort> readTrace(std::istream& in) {
    std::vector<TracedPort> ports;
    std::uint32_t check = kTraceCheckStart;
    std::size_t number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        // getline sets eof only when the final line has no newline, so such a line is refused as
        // torn.
        if (in.eof())
            throw TraceError(number, "cut short: the line has no end (the trace was torn)");
        // A line needs the 24-character time, its text, and " #" with eight lowercase hex digits,
        // so at least 34 characters.
        if (line.size() < kTimeLength + kCheckLength || line.compare(line.size() - kCheckLength, 2, " #") != 0 ||
            !hexDigits(line.substr(line.size() - 8)))
            throw TraceError(number, "no check value at its end (cut short, or not a trace line)");
        const std::string text = line.substr(0, line.size() - kCheckLength);
        const std::string what = text.substr(kTimeLength);
        const bool versionLine = what.compare(0, kVersionWords.size(), kVersionWords) == 0;
        // Each version line starts a new check chain, so the opens in one trace are checked
        // independently.
        if (versionLine)
            check = kTraceCheckStart;
        else if (ports.empty())
            throw TraceError(number, "no version line before it (a trace of an older version, or its start is "
                                     "missing)");
        // The check is computed over the line without its suffix and chained from the previous
        // line's computed value, so a changed or removed line fails at this comparison.
        check = traceLineCheck(check, text);
        if (line.compare(line.size() - kCheckLength, kCheckLength, traceCheckSuffix(check)) != 0)
            throw TraceError(number, "the check value does not match: this line was edited, or a line before it "
                                     "was taken out");
        if (versionLine) {
            const unsigned version =
                static_cast<unsigned>(std::strtoul(what.c_str() + kVersionWords.size(), nullptr, 10));
            if (version != kTraceFormatVersion)
                throw TraceError(number, "a trace of version " + std::to_string(version) +
                                             "; this printersim reads version " + std::to_string(kTraceFormatVersion));
            TracedPort port;
            port.versionLine = number;
            const std::size_t wirelane = what.find(", Wirelane ");
            // The library version runs from after the marker to the next comma, or to the end if
            // no comma follows.
            if (wirelane != std::string::npos)
                port.libraryVersion = what.substr(wirelane + 11, what.find(',', wirelane + 11) - wirelane - 11);
            port.writtenLeftOut = what.find(", written bytes left out") != std::string::npos;
            ports.push_back(port);
        } else if (what.compare(0, 5, "call ") == 0) {
            ports.back().calls.push_back(parseCall(number, what.substr(5)));
        } else if (what.compare(0, 3, ">> ") == 0 || what.compare(0, 3, "<< ") == 0) {
            if (ports.back().calls.empty())
                throw TraceError(number, "bytes before any call");
            // substr(2) keeps the space before the first pair, which hexBytes needs.
            const std::vector<std::uint8_t> bytes = hexBytes(number, what.substr(2));
            std::vector<std::uint8_t>& into =
                what[0] == '>' ? ports.back().calls.back().written : ports.back().calls.back().read;
            into.insert(into.end(), bytes.begin(), bytes.end());
        } else {
            throw TraceError(number, "neither a call nor bytes");
        }
    }
    if (ports.empty())
        throw TraceError(number + 1, "the trace is empty");
    return ports;
}

} // namespace printersim
