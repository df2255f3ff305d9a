// Reader of the registry file. Only what registering a library needs is
// understood; anything else is an error naming its line, so a typing mistake
// is not taken for an empty registry.
#include "registry_file.h"

#include "../text/utf.h"

#include <fstream>
#include <sstream>

namespace winsim::registry {
namespace {

// Full and short names of each root, matched after upper-casing, so "hklm" works too.
struct RootName {
    const char* name;
    HKEY root;
};

const RootName kRoots[] = {
    {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {"HKCR", HKEY_CLASSES_ROOT},
    {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKCU", HKEY_CURRENT_USER},
    {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKLM", HKEY_LOCAL_MACHINE},
    {"HKEY_USERS", HKEY_USERS},
    {"HKU", HKEY_USERS},
};

// Trims only spaces and tabs; line-break characters are handled by the caller.
std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string upperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// "[ROOT\path]" into the entry's root and path.
std::string parseKeyLine(const std::string& line, FileEntry& key) {
    if (line.back() != ']')
        return "a key line ends with ]";
    // "[]" leaves an empty root name and so fails as an unknown root.
    std::string inside = line.substr(1, line.size() - 2);
    if (!inside.empty() && inside[0] == '-')
        return "deleting keys is not supported";
    const auto slash = inside.find('\\');
    const std::string root = upperAscii(inside.substr(0, slash));
    key.root = nullptr;
    for (const RootName& known : kRoots)
        if (root == known.name)
            key.root = known.root;
    if (key.root == nullptr)
        return "unknown root key " + inside.substr(0, slash);
    key.keyPath = slash == std::string::npos ? std::u16string() : fromUtf8(inside.substr(slash + 1));
    return {};
}

// A quoted text from `at` (which points at the opening quote); `at` ends
// after the closing quote.
std::string parseQuoted(const std::string& line, std::size_t& at, std::string& text) {
    text.clear();
    for (++at; at < line.size(); ++at) {
        char c = line[at];
        if (c == '"') {
            ++at;
            return {};
        }
        if (c == '\\') {
            if (at + 1 >= line.size() || (line[at + 1] != '\\' && line[at + 1] != '"'))
                return "only \\\\ and \\\" are escapes in a quoted text";
            c = line[++at];
        }
        text += c;
    }
    return "a quoted text has no closing quote";
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Handles three data forms. Quoted text becomes REG_SZ in little-endian UTF-16 with a terminating
// zero. "dword:" takes 1 to 8 hex digits, stored little-endian. "hex:" takes comma-separated
// bytes.
std::string parseData(const std::string& data, FileEntry& entry) {
    if (!data.empty() && data[0] == '"') {
        std::size_t at = 0;
        std::string text;
        std::string error = parseQuoted(data, at, text);
        if (!error.empty())
            return error;
        if (!trim(data.substr(at)).empty())
            return "text after the closing quote";
        const std::u16string wide = fromUtf8(text);
        entry.type = REG_SZ;
        // The extra unit is the terminating zero: "ab" becomes 61 00 62 00 00 00.
        entry.data.resize((wide.size() + 1) * sizeof(char16_t), 0);
        for (std::size_t i = 0; i < wide.size(); ++i) {
            entry.data[2 * i] = static_cast<std::uint8_t>(wide[i] & 0xFF);
            entry.data[2 * i + 1] = static_cast<std::uint8_t>(wide[i] >> 8);
        }
        return {};
    }
    // With no colon, find gives npos, and npos + 1 wraps to 0, so the prefix is empty and matches
    // neither form.
    const std::string lowered = data.substr(0, data.find(':') + 1);
    if (upperAscii(lowered) == "DWORD:") {
        // Skips the six characters of "dword:". For example, dword:0000002a is 42 and is stored as
        // 2a 00 00 00. Eight digits fill 32 bits exactly, so no digit is shifted out.
        const std::string digits = data.substr(6);
        if (digits.empty() || digits.size() > 8)
            return "a dword has 1 to 8 hexadecimal digits";
        DWORD value = 0;
        for (char c : digits) {
            if (hexDigit(c) < 0)
                return "a dword has 1 to 8 hexadecimal digits";
            value = (value << 4) | static_cast<DWORD>(hexDigit(c));
        }
        entry.type = REG_DWORD;
        entry.data = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                      static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
        return {};
    }
    if (upperAscii(lowered) == "HEX:") {
        entry.type = REG_BINARY;
        std::stringstream bytes(data.substr(4));
        std::string byte;
        // "hex:" with nothing after it gives an empty value. A trailing comma, as in "01,", ends
        // the loop without an extra byte.
        while (std::getline(bytes, byte, ',')) {
            byte = trim(byte);
            if (byte.size() != 2 || hexDigit(byte[0]) < 0 || hexDigit(byte[1]) < 0)
                return "hex: takes two-digit bytes separated by commas";
            entry.data.push_back(static_cast<std::uint8_t>(hexDigit(byte[0]) * 16 + hexDigit(byte[1])));
        }
        return {};
    }
    if (data == "-")
        return "deleting values is not supported";
    return "a value is \"text\", dword:hex or hex:bytes";
}

// The entry starts as a copy of the current key's entry, so it carries that key's root and path.
std::string parseValueLine(const std::string& line, const FileEntry& key, FileEntry& entry) {
    entry = key;
    entry.hasValue = true;
    std::size_t at = 0;
    if (line[0] == '@') {
        at = 1;
    } else {
        std::string name;
        std::string error = parseQuoted(line, at, name);
        if (!error.empty())
            return error;
        entry.valueName = fromUtf8(name);
    }
    const std::string rest = trim(line.substr(at));
    if (rest.empty() || rest[0] != '=')
        return "a value line is \"name\"=data";
    return parseData(trim(rest.substr(1)), entry);
}

} // namespace

// Builds into a local vector and moves it into `entries` only on success, so a failed parse leaves
// the caller's vector as it was. Each key line adds a key-only entry and each value line adds an
// entry with hasValue set, in file order. The first bad line stops the parse.
std::string parseRegistryText(const std::string& text, std::vector<FileEntry>& entries) {
    std::vector<FileEntry> parsed;
    std::stringstream lines(text);
    std::string raw;
    FileEntry key;
    bool inKey = false;
    bool first = true;
    for (int number = 1; std::getline(lines, raw); ++number) {
        // Drops the CR of a CRLF line ending.
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        // A UTF-8 byte order mark is removed from the first line only.
        if (number == 1 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0)
            raw.erase(0, 3);
        const std::string line = trim(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        std::string error;
        // The editor header is accepted only as the first line that is not blank or a comment.
        // Later it falls to the "neither" error.
        if (first && (line == "Windows Registry Editor Version 5.00" || line == "REGEDIT4")) {
            // the editor's header line
        } else if (line[0] == '[') {
            error = parseKeyLine(line, key);
            inKey = error.empty();
            if (inKey)
                parsed.push_back(key);
        } else if (line[0] == '"' || line[0] == '@') {
            if (!inKey) {
                error = "a value comes before any [key] line";
            } else {
                FileEntry entry;
                error = parseValueLine(line, key, entry);
                if (error.empty())
                    parsed.push_back(std::move(entry));
            }
        } else {
            error = "neither a [key] nor a \"name\"=data line";
        }
        if (!error.empty())
            return "line " + std::to_string(number) + ": " + error;
        first = false;
    }
    entries = std::move(parsed);
    return {};
}

// Binary mode passes the bytes through unchanged; the parser itself strips CRs and the byte order
// mark.
std::string readRegistryFile(const std::string& path, std::vector<FileEntry>& entries) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return "it cannot be opened";
    std::stringstream text;
    text << file.rdbuf();
    return parseRegistryText(text.str(), entries);
}

} // namespace winsim::registry
