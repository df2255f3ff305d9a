/*
 * Wraps one Wirelane port with a trace. openTracePort splits the settings, opens the trace file,
 * writes the version line, loads Wirelane's exports, opens the inner port and traces how that
 * went. closeTracePort closes the inner port, traces the result, releases the library and deletes
 * the port, so it must be the last call on a port that openTracePort returned. Every line goes
 * through TraceFile::writeLine, which chains each line's check to the one before.
 */
#include "trace_port.h"

#include "trace_format.h"
#include "trace_line_check.h"

#include <memory>
#include <new>

void TracePort::callLine(const std::string& what) { file.writeLine(traceTimestamp() + " call " + what); }

void TracePort::bytes(const char* tag, const void* data, uint32_t count) noexcept {
    try {
        const std::string time = traceTimestamp();
        // All hex rows of one transfer share the single timestamp taken before formatting.
        for (const std::string& line : traceBytes(tag, data, count))
            file.writeLine(time + " " + line);
    } catch (...) {
        // Bytes that cannot be traced (no memory) are left out.
    }
}

namespace {

TracePort* openTraced(LPCWSTR portName, LPCWSTR settings, uint32_t timeoutMs) {
    // The trace file is the settings' text up to the first '|'.
    std::u16string path;
    LPCWSTR innerSettings = settings;
    // For example, "nodata:C:\t.log|COM1" gives the path "C:\t.log" with written bytes left out,
    // and "COM1" for the inner port. Without a '|', innerSettings ends on the terminator, so the
    // inner port gets empty settings.
    while (*innerSettings != 0 && *innerSettings != TEXT('|'))
        path += static_cast<char16_t>(*innerSettings++);
    if (*innerSettings == TEXT('|'))
        ++innerSettings;
    // Receipts carry names and amounts: a capture keeps them out unless asked.
    static const std::u16string kNoData = u"nodata:";
    const bool writtenLeftOut = path.compare(0, kNoData.size(), kNoData) == 0;
    if (writtenLeftOut)
        path.erase(0, kNoData.size());
    // An empty path returns null before any file is opened, so nothing is traced.
    if (path.empty())
        return nullptr;
    // From here on, every early return deletes the port, and the TraceFile destructor closes the
    // trace file.
    std::unique_ptr<TracePort> port(new (std::nothrow) TracePort);
    if (port == nullptr || !port->file.open(reinterpret_cast<LPCWSTR>(path.c_str())))
        return nullptr;
    port->writtenLeftOut = writtenLeftOut;
    port->file.writeLine(traceTimestamp() + " trace version " + std::to_string(kTraceFormatVersion) + ", Wirelane " +
                         WIRELANE_TRACE_LIBRARY_VERSION + (writtenLeftOut ? ", written bytes left out" : ""));
    std::string opening = "OpenPortW \"" + traceText(portName) + "\" settings \"" + traceText(innerSettings) +
                          "\" timeout " + std::to_string(timeoutMs);
    if (!loadWirelaneExports(port->wirelane)) {
        port->call([&] { return opening + " -> failed: the Wirelane library was not found"; });
        return nullptr;
    }
    port->inner = port->wirelane.openPortW(portName, innerSettings, timeoutMs);
    if (port->inner == nullptr) {
        // The error is read before anything else can overwrite it. It is set again after
        // FreeLibrary, so the caller sees the inner open's error.
        const DWORD error = GetLastError();
        port->call([&] { return opening + " -> failed, last error " + std::to_string(error); });
        releaseWirelaneExports(port->wirelane);
        SetLastError(error);
        return nullptr;
    }
    port->call([&] { return opening + " -> opened"; });
    // Ownership passes to the caller, who must hand the port to closeTracePort.
    return port.release();
}

} // namespace

TracePort* openTracePort(LPCWSTR portName, LPCWSTR settings, uint32_t timeoutMs) {
    try {
        return openTraced(portName, settings, timeoutMs);
    } catch (...) {
        return nullptr; // no memory for the path or the open's line, before the inner port was opened
    }
}

int32_t closeTracePort(TracePort* port) {
    // The close result is taken before tracing and returned unchanged. The port must not be used
    // after this call deletes it.
    const int32_t result = port->wirelane.closePort(port->inner);
    port->call([&] { return "ClosePort -> " + std::to_string(result); });
    releaseWirelaneExports(port->wirelane);
    delete port;
    return result;
}
