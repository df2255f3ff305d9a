#include "trace_port.h"

#include "trace_format.h"

#include <new>

void TracePort::call(const std::string& what) { file.writeLine(traceTimestamp() + " call " + what); }

void TracePort::bytes(const char* tag, const void* data, uint32_t count) {
    const std::string time = traceTimestamp();
    for (const std::string& line : traceBytes(tag, data, count))
        file.writeLine(time + " " + line);
}

TracePort* openTracePort(LPCWSTR portName, LPCWSTR settings, uint32_t timeoutMs) {
    // The trace file is the settings' text up to the first '|'.
    std::u16string path;
    LPCWSTR innerSettings = settings;
    while (*innerSettings != 0 && *innerSettings != TEXT('|'))
        path += static_cast<char16_t>(*innerSettings++);
    if (*innerSettings == TEXT('|'))
        ++innerSettings;
    if (path.empty())
        return nullptr;
    auto* port = new (std::nothrow) TracePort;
    if (port == nullptr)
        return nullptr;
    if (!port->file.open(reinterpret_cast<LPCWSTR>(path.c_str()))) {
        delete port;
        return nullptr;
    }
    std::string opening = "OpenPortW \"" + traceText(portName) + "\" settings \"" + traceText(innerSettings) +
                          "\" timeout " + std::to_string(timeoutMs);
    if (!loadWirelaneExports(port->wirelane)) {
        port->call(opening + " -> failed: the Wirelane library was not found");
        delete port;
        return nullptr;
    }
    port->inner = port->wirelane.openPortW(portName, innerSettings, timeoutMs);
    if (port->inner == nullptr) {
        const DWORD error = GetLastError();
        port->call(opening + " -> failed, last error " + std::to_string(error));
        releaseWirelaneExports(port->wirelane);
        delete port;
        SetLastError(error);
        return nullptr;
    }
    port->call(opening + " -> opened");
    return port;
}

int32_t closeTracePort(TracePort* port) {
    const int32_t result = port->wirelane.closePort(port->inner);
    port->call("ClosePort -> " + std::to_string(result));
    releaseWirelaneExports(port->wirelane);
    delete port;
    return result;
}
