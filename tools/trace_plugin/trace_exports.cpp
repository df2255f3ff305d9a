// The fourteen functions of a port library. Each forwards to the inner port
// through Wirelane's own exports and traces the call, its result and every
// byte written or read, as <wirelane_port_library.h> declares them: the plain
// status calls fill the 180-byte version 2 record Wirelane hands its
// libraries; the Ex functions take any version.
#include "trace_format.h"
#include "trace_port.h"

#include <cstdlib>
#include <cstring>
#include <string>

#define TRACE_EXPORT extern "C" WIRELANE_PORT_LIBRARY_EXPORT

namespace {

TracePort* traced(WirelanePort port) { return static_cast<TracePort*>(port); }

// A narrow argument as wide text (bytes become the characters of the same
// value), for the narrow opens.
std::u16string widen(const char* text) {
    std::u16string wide;
    for (; *text != 0; ++text)
        wide += static_cast<char16_t>(static_cast<unsigned char>(*text));
    return wide;
}

WirelanePort openNarrow(const char* portName, const char* portSettings, uint32_t timeoutMs) {
    if (portName == nullptr || portSettings == nullptr)
        return nullptr;
    try {
        const std::u16string name = widen(portName);
        const std::u16string settings = widen(portSettings);
        return openTracePort(reinterpret_cast<LPCWSTR>(name.c_str()), reinterpret_cast<LPCWSTR>(settings.c_str()),
                             timeoutMs);
    } catch (...) {
        return nullptr;
    }
}

// Read at once after the inner call, before anything else can change it.
std::string result(int32_t value) {
    return " -> " + std::to_string(value) + " (last error " + std::to_string(GetLastError()) + ")";
}

// A status call on the inner port in `version`, traced with the fields it
// returned when the record is one whose fields can be read.
int32_t statusCall(TracePort* port, const char* name, int32_t(WIRELANE_CALL* call)(WirelanePort, void*, uint32_t),
                   void* status, uint32_t version) {
    const int32_t value = call(port->inner, status, version);
    port->call([&] {
        std::string line = std::string(name) + " version " + std::to_string(version) + result(value);
        // Wirelane hands over a zero-filled record, so a failed call's fields are readable too.
        if (version == 2)
            line += ": " + traceStatus(*static_cast<const ParsedStatusV2*>(status));
        return line;
    });
    return value;
}

} // namespace

TRACE_EXPORT WirelanePort WIRELANE_CALL OpenPortW(const WirelaneChar* portName, const WirelaneChar* portSettings,
                                                  uint32_t timeoutMs) {
    if (portName == nullptr || portSettings == nullptr)
        return nullptr;
    return openTracePort(reinterpret_cast<LPCWSTR>(portName), reinterpret_cast<LPCWSTR>(portSettings), timeoutMs);
}

TRACE_EXPORT WirelanePort WIRELANE_CALL OpenPortA(const char* portName, const char* portSettings, uint32_t timeoutMs) {
    return openNarrow(portName, portSettings, timeoutMs);
}

TRACE_EXPORT WirelanePort WIRELANE_CALL OpenPort(const char* portName, const char* portSettings, uint32_t timeoutMs) {
    return openNarrow(portName, portSettings, timeoutMs);
}

TRACE_EXPORT int32_t WIRELANE_CALL ClosePort(WirelanePort port) { return closeTracePort(traced(port)); }

TRACE_EXPORT int32_t WIRELANE_CALL ReadPort(WirelanePort port, void* buffer, uint32_t bytesWanted,
                                            uint32_t* bytesRead) {
    TracePort* p = traced(port);
    const int32_t value = p->wirelane.readPort(p->inner, buffer, bytesWanted, bytesRead);
    const uint32_t got = value != 0 && bytesRead != nullptr ? *bytesRead : 0;
    p->call([&] {
        return "ReadPort " + std::to_string(bytesWanted) + " wanted" + result(value) + ", " + std::to_string(got) +
               " read";
    });
    p->bytes("<<", buffer, got);
    return value;
}

TRACE_EXPORT int32_t WIRELANE_CALL WritePort(WirelanePort port, const void* bytes, uint32_t count,
                                             uint32_t* bytesWritten) {
    TracePort* p = traced(port);
    const int32_t value = p->wirelane.writePort(p->inner, bytes, count, bytesWritten);
    const uint32_t went = value != 0 && bytesWritten != nullptr ? *bytesWritten : 0;
    p->call([&] {
        return "WritePort " + std::to_string(count) + " bytes" + result(value) + ", " + std::to_string(went) +
               " written" + (p->writtenLeftOut ? ", bytes left out" : "");
    });
    if (!p->writtenLeftOut)
        p->bytes(">>", bytes, went);
    return value;
}

TRACE_EXPORT int32_t WIRELANE_CALL GetParsedStatus(WirelanePort port, ParsedStatusV2* status) {
    return statusCall(traced(port), "GetParsedStatus", traced(port)->wirelane.getParsedStatusEx, status, 2);
}

TRACE_EXPORT int32_t WIRELANE_CALL GetParsedStatusEx(WirelanePort port, void* status, uint32_t version) {
    return statusCall(traced(port), "GetParsedStatusEx", traced(port)->wirelane.getParsedStatusEx, status, version);
}

TRACE_EXPORT int32_t WIRELANE_CALL GetOnlineStatus(WirelanePort port, uint32_t* online) {
    TracePort* p = traced(port);
    const int32_t value = p->wirelane.getOnlineStatus(p->inner, online);
    p->call([&] {
        return "GetOnlineStatus" + result(value) +
               (value != 0 && online != nullptr ? ", online " + std::to_string(*online) : std::string());
    });
    return value;
}

TRACE_EXPORT int32_t WIRELANE_CALL BeginCheckedBlock(WirelanePort port, ParsedStatusV2* status) {
    return statusCall(traced(port), "BeginCheckedBlock", traced(port)->wirelane.beginCheckedBlockEx, status, 2);
}

TRACE_EXPORT int32_t WIRELANE_CALL BeginCheckedBlockEx(WirelanePort port, void* status, uint32_t version) {
    return statusCall(traced(port), "BeginCheckedBlockEx", traced(port)->wirelane.beginCheckedBlockEx, status, version);
}

TRACE_EXPORT int32_t WIRELANE_CALL EndCheckedBlock(WirelanePort port, ParsedStatusV2* status) {
    return statusCall(traced(port), "EndCheckedBlock", traced(port)->wirelane.endCheckedBlockEx, status, 2);
}

TRACE_EXPORT int32_t WIRELANE_CALL EndCheckedBlockEx(WirelanePort port, void* status, uint32_t version) {
    return statusCall(traced(port), "EndCheckedBlockEx", traced(port)->wirelane.endCheckedBlockEx, status, version);
}

TRACE_EXPORT int32_t WIRELANE_CALL ResetDevice(WirelanePort port) {
    TracePort* p = traced(port);
    const int32_t value = p->wirelane.resetDevice(p->inner);
    p->call([&] { return "ResetDevice" + result(value); });
    return value;
}
