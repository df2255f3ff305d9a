// An external port library for the tests, built in several variants (see
// CMakeLists.txt): which open it exports, whether it lacks
// EndCheckedBlockEx, whether its open or its close fails, how it fills a
// status record. Its port is a loopback: what is written comes back on read,
// after a line that tells how the port was opened; PluginOpenPorts counts the
// ports not yet closed. The status calls insist on a zero-filled 180-byte
// record and fill all of it, so a caller that hands over less, or copies back
// less, is caught.
#include <wirelane_port_library.h>

// What a variant leaves out is 0.
#ifndef PLUGIN_OPEN_W
#define PLUGIN_OPEN_W 0
#endif
#ifndef PLUGIN_OPEN_A
#define PLUGIN_OPEN_A 0
#endif
#ifndef PLUGIN_OPEN_PLAIN
#define PLUGIN_OPEN_PLAIN 0
#endif
#ifndef PLUGIN_END_EX
#define PLUGIN_END_EX 0
#endif
#ifndef PLUGIN_OPEN_FAILS
#define PLUGIN_OPEN_FAILS 0
#endif
#ifndef PLUGIN_CLOSE_FAILS
#define PLUGIN_CLOSE_FAILS 0
#endif
// The port name is a flag's index in the record: that flag alone is set, and
// the record claims more raw bytes than it holds. Otherwise word i of the
// record is a base plus i.
#ifndef PLUGIN_ONE_FLAG
#define PLUGIN_ONE_FLAG 0
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#define PLUGIN_EXPORT extern "C" WIRELANE_PORT_LIBRARY_EXPORT

namespace {

struct LoopbackPort {
    LoopbackPort() { ++openPorts; }
    ~LoopbackPort() { --openPorts; }
    LoopbackPort(const LoopbackPort&) = delete;
    LoopbackPort& operator=(const LoopbackPort&) = delete;
    std::string pending; // what ReadPort hands out next
    long flag = -1;      // PLUGIN_ONE_FLAG: the flag its records set
    static int openPorts;
};

int LoopbackPort::openPorts = 0;

constexpr std::size_t kRecordBytes = 180;

// A UTF-16 text as ASCII, other characters as \uXXXX.
[[maybe_unused]] std::string describeWide(const WirelaneChar* text) {
    std::string out;
    for (; *text != 0; ++text) {
        const unsigned c = static_cast<unsigned>(*text) & 0xFFFFu;
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
            out += escaped;
        }
    }
    return out;
}

// Narrow bytes as they came, bytes above 0x7E as \xXX.
[[maybe_unused]] std::string describeNarrow(const char* text) {
    std::string out;
    for (; *text != 0; ++text) {
        const unsigned c = static_cast<unsigned char>(*text);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        }
    }
    return out;
}

WirelanePort openLoopback(const char* how, const std::string& name, const std::string& settings, uint32_t timeout) {
#if PLUGIN_OPEN_FAILS
    (void)how;
    (void)name;
    (void)settings;
    (void)timeout;
    return nullptr;
#else
    auto* port = new LoopbackPort;
    port->flag = std::strtol(name.c_str(), nullptr, 10);
    port->pending =
        std::string(how) + " name=" + name + " settings=" + settings + " timeout=" + std::to_string(timeout) + "\n";
    return port;
#endif
}

constexpr std::size_t kFlagWords = 27;
constexpr std::size_t kRawLengthOffset = 112;
constexpr std::size_t kRawOffset = 116;
constexpr uint32_t kClaimedRawLength = 200;

// Fills the caller's record, if it came zero-filled: word by word from
// `base`, or (PLUGIN_ONE_FLAG) the port's flag, a rawLength of 200 and the
// 64 raw bytes 1 to 64.
int32_t fillRecord(WirelanePort port, void* record, uint32_t base) {
    auto* bytes = static_cast<unsigned char*>(record);
    for (std::size_t i = 0; i < kRecordBytes; ++i)
        if (bytes[i] != 0)
            return 0;
#if PLUGIN_ONE_FLAG
    (void)base;
    const long flag = static_cast<LoopbackPort*>(port)->flag;
    if (flag >= 0 && static_cast<std::size_t>(flag) < kFlagWords) {
        const uint32_t on = 1;
        std::memcpy(bytes + 4 * flag, &on, 4);
    }
    std::memcpy(bytes + kRawLengthOffset, &kClaimedRawLength, 4);
    for (std::size_t i = kRawOffset; i < kRecordBytes; ++i)
        bytes[i] = static_cast<unsigned char>(i - kRawOffset + 1);
#else
    (void)port;
    for (uint32_t i = 0; i < kRecordBytes / 4; ++i) {
        const uint32_t word = base + i;
        std::memcpy(bytes + 4 * i, &word, 4);
    }
#endif
    return 1;
}

} // namespace

#if PLUGIN_OPEN_W
PLUGIN_EXPORT WirelanePort WIRELANE_CALL OpenPortW(const WirelaneChar* portName, const WirelaneChar* portSettings,
                                                   uint32_t timeoutMs) {
    return openLoopback("OpenPortW", describeWide(portName), describeWide(portSettings), timeoutMs);
}
#endif

#if PLUGIN_OPEN_A
PLUGIN_EXPORT WirelanePort WIRELANE_CALL OpenPortA(const char* portName, const char* portSettings, uint32_t timeoutMs) {
    return openLoopback("OpenPortA", describeNarrow(portName), describeNarrow(portSettings), timeoutMs);
}
#endif

#if PLUGIN_OPEN_PLAIN
PLUGIN_EXPORT WirelanePort WIRELANE_CALL OpenPort(const char* portName, const char* portSettings, uint32_t timeoutMs) {
    return openLoopback("OpenPort", describeNarrow(portName), describeNarrow(portSettings), timeoutMs);
}
#endif

PLUGIN_EXPORT int32_t WIRELANE_CALL ClosePort(WirelanePort port) {
    delete static_cast<LoopbackPort*>(port);
    return PLUGIN_CLOSE_FAILS ? 0 : 1;
}

PLUGIN_EXPORT int32_t WIRELANE_CALL ReadPort(WirelanePort port, void* buffer, uint32_t bytesWanted,
                                             uint32_t* bytesRead) {
    auto* loopback = static_cast<LoopbackPort*>(port);
    const std::size_t count = loopback->pending.size() < bytesWanted ? loopback->pending.size() : bytesWanted;
    std::memcpy(buffer, loopback->pending.data(), count);
    loopback->pending.erase(0, count);
    *bytesRead = static_cast<uint32_t>(count);
    return 1;
}

PLUGIN_EXPORT int32_t WIRELANE_CALL WritePort(WirelanePort port, const void* bytes, uint32_t count,
                                              uint32_t* bytesWritten) {
    static_cast<LoopbackPort*>(port)->pending.append(static_cast<const char*>(bytes), count);
    *bytesWritten = count;
    return 1;
}

PLUGIN_EXPORT int32_t WIRELANE_CALL GetParsedStatus(WirelanePort port, ParsedStatusV2* status) {
    return fillRecord(port, status, 0x100);
}

// The Ex functions must be there but are never to be called: each answers
// with a failure that a test notices.
PLUGIN_EXPORT int32_t WIRELANE_CALL GetParsedStatusEx(WirelanePort, void*, uint32_t) { return 0; }

PLUGIN_EXPORT int32_t WIRELANE_CALL GetOnlineStatus(WirelanePort, uint32_t* online) {
    *online = 1;
    return 1;
}

PLUGIN_EXPORT int32_t WIRELANE_CALL BeginCheckedBlock(WirelanePort port, ParsedStatusV2* status) {
    return fillRecord(port, status, 0x200);
}

PLUGIN_EXPORT int32_t WIRELANE_CALL BeginCheckedBlockEx(WirelanePort, void*, uint32_t) { return 0; }

PLUGIN_EXPORT int32_t WIRELANE_CALL EndCheckedBlock(WirelanePort port, ParsedStatusV2* status) {
    return fillRecord(port, status, 0x300);
}

#if PLUGIN_END_EX
PLUGIN_EXPORT int32_t WIRELANE_CALL EndCheckedBlockEx(WirelanePort, void*, uint32_t) { return 0; }
#endif

// Not a port library's function: the ports opened and not yet closed, for a
// test that holds the library loaded itself.
PLUGIN_EXPORT int32_t WIRELANE_CALL PluginOpenPorts() { return LoopbackPort::openPorts; }

// A result other than 0 and 1, which must come back as it is.
PLUGIN_EXPORT int32_t WIRELANE_CALL ResetDevice(WirelanePort) { return 7; }
