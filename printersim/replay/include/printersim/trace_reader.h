// Reads a trace of the trace plug-in back for replay: every line's check
// value, the version, and each call with its result, last error, status raw
// bytes and the bytes it moved. A trace that is cut short, edited or of
// another version is refused with the line that shows it.
#pragma once

#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

namespace printersim {

struct TraceCall {
    std::size_t line = 0;
    std::string name;          // "GetParsedStatus", "WritePort", ...
    std::string text;          // the call's line after "call "
    bool opened = false;       // OpenPortW: "-> opened"
    long long result = 0;      // the other calls' result
    bool hasLastError = false; // "(last error N)" stood on the line
    std::uint32_t lastError = 0;
    std::vector<std::uint8_t> raw;     // status calls: the record's raw bytes
    std::vector<std::uint8_t> written; // ">>" lines after the call
    std::vector<std::uint8_t> read;    // "<<" lines after the call
};

// One open's part of the trace, from its version line on.
struct TracedPort {
    std::size_t versionLine = 0;
    std::string libraryVersion;
    bool writtenLeftOut = false;
    std::vector<TraceCall> calls;
};

class TraceError : public std::runtime_error {
  public:
    TraceError(std::size_t line, const std::string& reason)
        : std::runtime_error("line " + std::to_string(line) + ": " + reason), line_(line) {}
    std::size_t line() const { return line_; }

  private:
    std::size_t line_;
};

// Throws TraceError naming the first line that cannot be trusted.
std::vector<TracedPort> readTrace(std::istream& in);

} // namespace printersim
