/*
 * Checks and describes the settings string given with a port before the library sees it. `fields`
 * splits the string at commas, and `leadingNumber` reads numbers the way the checks expect.
 * `serialSettingsProblem` tests a serial string field by field and returns the first fault as a
 * sentence, or empty text when there is none. `describeSettings` turns a valid string into words
 * for each port kind. For a serial string that fails the check, it returns the string unchanged
 * rather than reading the fields.
 */
#include "settings_check.h"

#include <cstdint>
#include <vector>

namespace {

// The only baud rates accepted; any other value, even one that parses, is reported as a fault.
const long kBaudRates[] = {2400, 4800, 9600, 19200, 38400, 57600, 115200};

// A field checked by its first character: `letters` lists the characters allowed and `choices` is
// how they are named to the user.
struct LetterField {
    const char* name;
    const char* letters;
    const char* choices;
};

// Fields 2 to 5 are known by their first character, as the library reads them.
const LetterField kLetterFields[] = {
    {"parity", "neo", "n, e or o (lower case)"},
    {"data bits", "78", "7 or 8"},
    {"stop bits", "12", "1 or 2"},
    {"flow control", "nch", "n (none), c (CTS) or h (DSR)"},
};

std::vector<std::string> fields(const std::string& text) {
    // Starts with one empty field, so "" gives one empty field, "a,,b" gives three with an empty
    // middle, and "9600,n,8,1,n" gives five.
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == ',')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

// The decimal number at the start, white space and a sign allowed; large
// values saturate.
int64_t leadingNumber(const std::string& text) {
    size_t at = 0;
    // Skips spaces and the characters tab through carriage return before the sign.
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        if (value < INT32_MAX)
            value = value * 10 + (text[at] - '0');
    return negative ? -value : value;
}

bool hasLetter(const std::string& settings, char letter) { return settings.find(letter) != std::string::npos; }

bool hasNumber(const std::string& settings, const char* number) { return settings.find(number) != std::string::npos; }

} // namespace

const char* exampleSettings(PortKind kind) { return kind == PortKind::Serial ? "9600,n,8,1,n" : ""; }

std::string serialSettingsProblem(const std::string& settings) {
    const std::string shape = "baud,parity,data,stop,flow such as 9600,n,8,1,n";
    if (settings.empty())
        return "a serial port needs a settings string: " + shape;
    const std::vector<std::string> parts = fields(settings);
    // More than five fields passes this check; the sixth is where `describeSettings` looks for
    // "np".
    if (parts.size() < 5)
        return "the settings \"" + settings + "\" have " + std::to_string(parts.size()) +
               " of the five fields a serial port needs: " + shape;
    bool baudAccepted = false;
    const int64_t baud = leadingNumber(parts[0]);
    // Example: "9600" matches; "9601" and "abc" (read as 0) do not.
    for (long accepted : kBaudRates)
        baudAccepted = baudAccepted || baud == accepted;
    if (!baudAccepted)
        return "the baud rate \"" + parts[0] + "\" is not one of 2400, 4800, 9600, 19200, 38400, 57600, 115200";
    for (size_t i = 0; i < 4; ++i) {
        const std::string& part = parts[i + 1];
        const LetterField& field = kLetterFields[i];
        // Only the first character counts, so "8bits" passes as 8 data bits and "N" fails because
        // the letters are lower case.
        if (part.empty() || std::string(field.letters).find(part[0]) == std::string::npos)
            return std::string("the ") + field.name + " field \"" + part + "\" is not " + field.choices;
    }
    return std::string();
}

std::string describeSettings(const PortFacts& port, const std::string& settings) {
    const std::vector<std::string> parts = fields(settings);
    // A sixth field starting with "np" turns off the write preamble, and this is reported for
    // serial and other-kind ports; the network case does not add it.
    const bool noPreamble = parts.size() > 5 && parts[5].compare(0, 2, "np") == 0;
    const std::string preamble = noPreamble ? "; no write preamble" : "";
    switch (port.kind) {
    case PortKind::Serial: {
        // Falls back to the raw text so the indexing below only ever runs on a string that has
        // five valid fields.
        if (!serialSettingsProblem(settings).empty())
            return settings;
        const char parity = parts[1][0], flow = parts[4][0];
        return std::to_string(leadingNumber(parts[0])) + " baud, " +
               (parity == 'n'   ? "no"
                : parity == 'e' ? "even"
                                : "odd") +
               " parity, " + parts[2].substr(0, 1) + " data bits, " + parts[3].substr(0, 1) + " stop bit" +
               (parts[3][0] == '2' ? "s" : "") + ", " +
               (flow == 'n'   ? "no flow control"
                : flow == 'c' ? "flow control on CTS"
                              : "flow control on DSR") +
               preamble;
    }
    case PortKind::Network: {
        std::string mode;
        // Matched anywhere in the string as text, with 9100 tested before 9101; when neither
        // appears, the probe mode is assumed.
        if (hasNumber(settings, "9100"))
            mode = "status sent by the printer on the data connection (TCP 9100)";
        else if (hasNumber(settings, "9101"))
            mode = "status asked of the status service (TCP 9101)";
        else
            mode = "the printer is asked once by a probe (UDP 22222) how it reports its status";
        // These letters are looked for anywhere in the whole string, not in a particular field.
        if (hasLetter(settings, 'n'))
            mode += "; Nagle kept";
        if (hasLetter(settings, 'z'))
            mode += "; system send buffer kept";
        if (hasLetter(settings, 'a'))
            mode += "; no keep-alive";
        return mode;
    }
    default:
        // Other kinds only echo the string, or say "none" when it is empty, since the transport
        // reads it.
        return (settings.empty() ? std::string("none") : "\"" + settings + "\", read by the transport") + preamble;
    }
}
