// One run of the command: its options, the port it works on, and how results
// and failures are reported (text, or one JSON object per result).
#pragma once

#include "json.h"
#include "options.h"
#include "port_holder_text.h"
#include "status_fields.h"

#include <windows.h>
#include <wirelane.h>

#include <string>

class Session {
  public:
    explicit Session(const Options& options) : options_(options) {}

    const Options& options() const { return options_; }
    bool json() const { return options_.json; }
    const std::string& portName() const { return portName_; }
    void setPortName(const std::string& name) { portName_ = name; }

    // A line of text output (text mode).
    void say(const std::string& line) const;
    // A note on standard error (text mode): progress, hints.
    void note(const std::string& line) const;
    // The fields every JSON result starts with.
    JsonObject result(bool ok, int exitCode) const;
    // Writes a JSON result as one line (JSON mode).
    void emit(const JsonObject& object) const;

    // Reports a failed library or system call in one line: the hint (what is
    // wrong and what to try), then `what` with the call and the last error it
    // left; returns `exitCode`. `fields` are added to the JSON result.
    // `silent`: the printer answered no status request after the call either.
    int fail(const std::string& what, const char* call, DWORD lastError, int exitCode,
             const JsonObject& fields = JsonObject(), bool silent = false) const;
    // Reports a failure that no call reported (a file, the command line), with
    // what to try where there is something.
    int failPlain(const std::string& what, int exitCode, const std::string& hint = std::string()) const;
    // The hint for a failed call on this session's port, settings and time-out.
    std::string hint(const char* call, DWORD lastError, bool silent = false) const;
    // Who holds the port, for the hints that follow; a holder with no process
    // id names nobody.
    void setPortHolder(const PortHolder& holder) const { holder_ = holder; }
    // Opens go through the port library of `prefix` with these settings
    // (doctor --capture: the trace plug-in); the port's name and settings
    // still describe the port everywhere else.
    void openThrough(const std::string& prefix, const std::string& settings) {
        openPrefix_ = prefix;
        openSettings_ = settings;
    }
    const std::string& openPrefix() const { return openPrefix_; }
    const std::string& openSettings() const { return openPrefix_.empty() ? options_.settings : openSettings_; }

  private:
    Options options_;
    std::string portName_;
    mutable PortHolder holder_;
    std::string openPrefix_, openSettings_;
};

// "error 10061: The connection was refused: ..." for a last-error value.
std::string describeError(DWORD lastError);

// The status as a JSON object of its named fields (raw as hex text).
std::string statusJson(const StatusView& view);
// Names of the flags that are set, comma-separated, or "none".
std::string setFlags(const StatusView& view);
// Bytes as hex pairs separated by spaces.
std::string hexBytes(const uint8_t* bytes, size_t count);

// An open port, closed when it goes.
class OpenedPort {
  public:
    OpenedPort() = default;
    ~OpenedPort();
    OpenedPort(const OpenedPort&) = delete;
    OpenedPort& operator=(const OpenedPort&) = delete;
    WirelanePort get() const { return port_; }
    // Closes now (a traced port's trace ends with its close).
    void close();

    // Opens the session's port with its settings and time-out; on failure
    // reports it and stores the exit code.
    bool open(const Session& session, int& exitCode);
    // Opens without reporting: false with the open's last error, or with
    // ERROR_NO_UNICODE_TRANSLATION when the name or settings are not valid text.
    // When the port was held, `heldBy()` names the holder where its record does.
    bool tryOpen(const Session& session, DWORD& lastError);
    const PortHolder& heldBy() const { return heldBy_; }

  private:
    WirelanePort port_ = nullptr;
    PortHolder heldBy_;
};

// After a checked-block call that returned 0: true when the printer answers
// nothing (the call left a system error and a status request then fails too),
// false when it answered the check wrongly. A wrong answer sets no error of
// its own, but a read that timed out before it may have left one.
bool printerSilent(WirelanePort port, DWORD lastError);

// Runs a library call with the last error cleared first, so a failure shows
// what that call left and not an older value.
template <typename Call> int32_t callLibrary(Call call, DWORD& lastError) {
    SetLastError(0);
    const int32_t result = call();
    lastError = GetLastError();
    return result;
}
