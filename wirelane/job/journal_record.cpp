/*
 * Turns a journal record into one text line and back. formatRecord writes eight space-separated
 * fields tagged "wlj1", then " *" and the CRC-32 of that body as eight hex digits. parseRecord
 * accepts a line only when the check value, the tag, the key and the step name all match.
 * readJournal splits a journal's text into lines, skips the unfinished last line and lines closed
 * as torn, and stops with Damaged at the first line that fails.
 */
#include "job/journal_record.h"

#include <cstdio>
#include <cstring>
#include <sstream>

namespace wirelane::job {
namespace {

constexpr const char* kTag = "wlj1";
// Used as an index by Step value in both directions, so this order must match the Step enum.
const char* const kStepNames[] = {"begin", "sending", "sent", "discarding", "verdict"};

std::uint32_t crc32(const std::string& text) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : text) {
        crc ^= c;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

bool stepFromName(const std::string& name, Step& step) {
    for (std::size_t i = 0; i < sizeof kStepNames / sizeof kStepNames[0]; ++i) {
        if (name == kStepNames[i]) {
            step = static_cast<Step>(i);
            return true;
        }
    }
    return false;
}

bool parseRecord(const std::string& line, JournalRecord& record) {
    const std::size_t mark = line.rfind(" *");
    // The newline is already stripped, so " *" and eight hex digits make exactly ten characters
    // after the body.
    if (mark == std::string::npos || line.size() != mark + 10)
        return false;
    const std::string body = line.substr(0, mark);
    char crcText[9] = {};
    std::memcpy(crcText, line.data() + mark + 2, 8);
    char* end = nullptr;
    const unsigned long stored = std::strtoul(crcText, &end, 16);
    if (end != crcText + 8 || stored != crc32(body))
        return false;

    std::istringstream in(body);
    std::string tag, stepName, extra;
    if (!(in >> tag >> record.key >> stepName >> record.etbBase >> record.etbSteps >> record.etbStart >>
          record.verdict >> record.reason) ||
        (in >> extra))
        return false;
    return tag == kTag && validJobKey(record.key) && stepFromName(stepName, record.step);
}

} // namespace

const char kTornLineEnd[] = "!torn\n";

bool validJobKey(const std::string& key) {
    // A key holds no spaces, so it never splits into two of the record's space-separated fields.
    if (key.empty() || key.size() > 64)
        return false;
    for (char c : key) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

std::string formatRecord(const JournalRecord& r) {
    const std::string body = std::string(kTag) + " " + r.key + " " + kStepNames[static_cast<int>(r.step)] + " " +
                             std::to_string(r.etbBase) + " " + std::to_string(r.etbSteps) + " " +
                             std::to_string(r.etbStart) + " " + std::to_string(r.verdict) + " " +
                             std::to_string(r.reason);
    char crcText[16];
    std::snprintf(crcText, sizeof crcText, " *%08lx\n", static_cast<unsigned long>(crc32(body)));
    return body + crcText;
}

ReadResult readJournal(const std::string& text, std::vector<JournalRecord>& records) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t newline = text.find('\n', start);
        if (newline == std::string::npos)
            break; // an unfinished last record: its step never began
        const std::string line = text.substr(start, newline - start);
        // sizeof counts the newline and the terminator, so dropping two leaves "!torn", which ends
        // a closed torn line once its newline is stripped.
        const std::string tornEnd(kTornLineEnd, sizeof kTornLineEnd - 2);
        if (line.size() >= tornEnd.size() && line.compare(line.size() - tornEnd.size(), tornEnd.size(), tornEnd) == 0) {
            start = newline + 1;
            continue;
        }
        JournalRecord record;
        if (!parseRecord(line, record))
            return ReadResult::Damaged;
        records.push_back(record);
        start = newline + 1;
    }
    return ReadResult::Ok;
}

} // namespace wirelane::job
