/*
 * Sets up and records a doctor capture: prepareCapture finds the trace plug-in's registered prefix
 * among the machine's port libraries, reads the optional receipt and makes a fresh directory,
 * filling a CaptureBundle that the other functions read. captureTraceSettings builds the settings
 * the traced open is given, printCapturedReceipt sends the receipt inside a checked block on that
 * port and reports each call as JSON, and writeCaptureBundle writes doctor.json and bundle.txt
 * beside trace.txt. prepareCapture must run first, since the prefix, the trace path and the
 * receipt bytes come only from it.
 */
#include "capture.h"

#include "input.h"
#include "machine_ports.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

#if defined(_WIN32)
// The plug-in's file name on this platform; a registered library is recognised by its path ending
// in it.
const char kTracePluginFile[] = "WirelaneTrace.dll";
#else
const char kTracePluginFile[] = "libwirelane_trace.so";
#endif

bool endsWithFileName(const std::string& path, const std::string& name) {
    if (path.size() < name.size() || path.compare(path.size() - name.size(), name.size(), name) != 0)
        return false;
    if (path.size() == name.size())
        return true;
    const char before = path[path.size() - name.size() - 1];
    return before == '/' || before == '\\';
}

// By path, so a name outside the system's code page is still written on Windows.
bool writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    file.close();
    // close() flushes the stream, so a write that fails only on the flush still shows in fail().
    return !file.fail();
}

// One element of the "calls" array: the call's name, its result and the last error that
// callLibrary handed back.
std::string callJson(const char* call, int32_t result, DWORD lastError) {
    JsonObject object;
    object.addText("call", call).addNumber("result", result).addNumber("lastError", lastError);
    return object.str();
}

} // namespace

bool prepareCapture(const Options& options, CaptureBundle& bundle, std::string& error, std::string& hint) {
    bundle.directory = options.captureDirectory;
    // The first registered library whose path ends in the plug-in's file name decides the prefix;
    // if none does, the prefix stays empty and the check below fails.
    for (const PortLibrary& library : findMachinePorts().libraries)
        if (endsWithFileName(library.library, kTracePluginFile)) {
            bundle.prefix = library.prefix;
            break;
        }
    if (bundle.prefix.empty()) {
        error = "the trace plug-in is not registered";
        hint = std::string("register ") + kTracePluginFile +
               " under a prefix of your choice (docs/external-ports.md, \"The trace plug-in\")";
        return false;
    }
    // The receipt is read before the directory is made, so an unreadable receipt leaves no
    // directory behind.
    if (options.receiptGiven) {
        bundle.receiptGiven = true;
        if (!readPrintData(options.receiptPath, bundle.receipt, error))
            return false;
    }
    std::error_code failure;
    // create_directories does not fail on a directory that is already there, so an existing
    // directory is accepted unless the exists check below finds a trace.txt in it; names are taken
    // as UTF-8.
    std::filesystem::create_directories(std::filesystem::u8path(bundle.directory), failure);
    bundle.tracePath = (std::filesystem::u8path(bundle.directory) / "trace.txt").u8string();
    // A bundle is one run: a trace appended to an older one would not replay.
    if (failure || std::filesystem::exists(std::filesystem::u8path(bundle.tracePath), failure)) {
        error = failure ? "cannot make the directory " + bundle.directory + ": " + failure.message()
                        : bundle.directory + " already holds a capture";
        hint = "give --capture a new or empty directory";
        return false;
    }
    return true;
}

// For example, trace path cap/trace.txt, settings 9100 and keepReceipt off give
// "nodata:cap/trace.txt|9100"; with keepReceipt on, the "nodata:" is left out.
std::string captureTraceSettings(const CaptureBundle& bundle, const Options& options) {
    return (options.keepReceipt ? "" : "nodata:") + bundle.tracePath + "|" + options.settings;
}

std::string printCapturedReceipt(WirelanePort port, const CaptureBundle& bundle) {
    std::string calls;
    DWORD lastError = 0;
    ParsedStatusV0 status{};
    const int32_t begun = callLibrary([&] { return BeginCheckedBlock(port, &status); }, lastError);
    calls += callJson("BeginCheckedBlock", begun, lastError);
    // The receipt is written only when the begin succeeded and its status says on line; otherwise
    // the calls array holds the begin alone and no end is called.
    if (begun != 0 && status.offline == 0) {
        uint32_t written = 0;
        const int32_t wrote = callLibrary(
            [&] {
                return WritePort(port, bundle.receipt.data(), static_cast<uint32_t>(bundle.receipt.size()), &written);
            },
            lastError);
        calls += "," + callJson("WritePort", wrote, lastError);
        const int32_t ended = callLibrary([&] { return EndCheckedBlock(port, &status); }, lastError);
        calls += "," + callJson("EndCheckedBlock", ended, lastError);
    }
    JsonObject object;
    // status is filled by the begin and then again by the end, so "offline" reports the last
    // status that was read.
    object.addNumber("bytes", static_cast<uint32_t>(bundle.receipt.size()))
        .addBool("offline", status.offline != 0)
        .addJson("calls", "[" + calls + "]");
    return object.str();
}

bool writeCaptureBundle(const CaptureBundle& bundle, const Session& session, const std::string& doctorJson) {
    const Options& options = session.options();
    const std::filesystem::path directory = std::filesystem::u8path(bundle.directory);
    // The manifest's receipt line: none without a receipt, otherwise whether its bytes went into
    // the trace.
    const std::string receipt = !bundle.receiptGiven  ? "none"
                                : options.keepReceipt ? "printed, its bytes in the trace"
                                                      : "printed, its bytes left out";
    const std::string manifest = "wirelane capture 1\n"
                                 "version " WIRELANE_VERSION_STRING "\n"
                                 "port " +
                                 session.portName() + "\nsettings " + options.settings + "\ntimeout " +
                                 std::to_string(options.timeoutMs) + "\nreceipt " + receipt + "\n";
    // The && skips bundle.txt when doctor.json cannot be written.
    return writeFile(directory / "doctor.json", doctorJson + "\n") && writeFile(directory / "bundle.txt", manifest);
}
