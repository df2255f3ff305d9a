// The fields of the three status records, named as in wirelane.h, with what
// each means.
#pragma once

#include <wirelane.h>

#include <cstdint>
#include <string>
#include <vector>

// Room for a record of any version, filled by GetParsedStatusEx and the
// checked-block calls.
union StatusRecord {
    ParsedStatusV0 v0;
    ParsedStatusV1 v1;
    ParsedStatusV2 v2;
};

struct StatusValue {
    const char* name;
    const char* meaning;
    uint32_t value;
};

struct StatusView {
    uint32_t version = 2;
    std::vector<StatusValue> values; // flags, then etbCounter and presenterState (versions 1, 2)
    std::vector<uint8_t> raw;        // versions 1, 2: the last status reply read
    bool offline() const;
    // Value of the field called `name`, or -1 when this version has none.
    int64_t valueOf(const std::string& name) const;
};

StatusView viewStatus(const StatusRecord& record, uint32_t version);
