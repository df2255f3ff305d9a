// One traced port: the inner port opened through Wirelane, and its trace.
#pragma once

#include "trace_file.h"
#include "wirelane_exports.h"

#include <string>

struct TracePort {
    WirelaneExports wirelane;
    WirelanePort inner = nullptr;
    TraceFile file;
    bool writtenLeftOut = false; // "nodata:": what the caller writes is traced by its count only

    // A call line: "<time> call <what>", made by `what()`. A line that cannot
    // be made (no memory) is left out rather than thrown at the caller. The
    // caller gets the last error the inner call left, whatever the trace's
    // own writes did to it.
    template <typename Format> void call(Format what) noexcept {
        const DWORD error = GetLastError();
        try {
            callLine(what());
        } catch (...) {
        }
        SetLastError(error);
    }
    // The bytes that went to the printer (">>") or came from it ("<<").
    void bytes(const char* tag, const void* data, uint32_t count) noexcept;

  private:
    void callLine(const std::string& what);
};

// Opens the inner port. `settings` is "<trace file>|<inner port's settings>"
// (without "|": the trace file alone, the inner port gets empty settings); a
// trace file written "nodata:<path>" leaves the written bytes out of the trace.
// Null when the trace file cannot be opened, Wirelane is not there or the
// inner open fails; the open is traced whenever the file could be opened.
TracePort* openTracePort(LPCWSTR portName, LPCWSTR settings, uint32_t timeoutMs);

// Closes the inner port and returns its close's result.
int32_t closeTracePort(TracePort* port);
