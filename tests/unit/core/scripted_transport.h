// A transport whose behaviour a test sets: it records what the core hands
// it and answers as scripted. It stands in for every transport's description
// at link time, so the core's own rules (lookup, locks, preamble, copy-out)
// can be checked without hardware.
#pragma once

#include "port/transport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

struct ScriptedTransport {
    // Open.
    bool openSucceeds = true;
    DWORD openError = ERROR_FILE_NOT_FOUND; // left as last error when the open fails
    int32_t openedPortType = -1;
    std::u16string openedName;
    std::u16string openedSettings;
    DWORD openedTimeout = 0;
    int opens = 0;
    int closes = 0;
    std::function<void()> duringClose; // run inside the transport's close

    // Write: at most this many bytes per call; fails when writeSucceeds is
    // false, after taking at most failingWriteTakes bytes.
    uint32_t writeLimit = 0xFFFFFFFF;
    bool writeSucceeds = true;
    uint32_t failingWriteTakes = 0;
    std::vector<std::vector<uint8_t>> writes; // what each call took

    // Status and checked block: result and what is put into the record.
    int statusResult = 1;
    ParsedStatus statusToReport{};
    int operationCalls = 0;
    int resets = 0;
    std::vector<uint64_t> bytesSinceBeginSeen; // the handle's count at each status or block call

    void clear() { *this = ScriptedTransport(); }
};

// The one instance every scripted operation uses.
ScriptedTransport& scripted();

std::u16string wide(const char* ascii);
