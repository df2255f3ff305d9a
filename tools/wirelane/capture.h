// doctor --capture: doctor's port opened through the trace plug-in, and the
// bundle a technician sends in: the trace, doctor's JSON, the version and the
// port's settings.
#pragma once

#include "session.h"

#include <cstdint>
#include <string>
#include <vector>

struct CaptureBundle {
    std::string directory;
    std::string prefix;    // the trace plug-in's registered prefix
    std::string tracePath; // directory/trace.txt
    std::vector<uint8_t> receipt;
    bool receiptGiven = false;
};

// Finds the trace plug-in's prefix, makes the directory and reads the
// receipt; false with what went wrong and what to try.
bool prepareCapture(const Options& options, CaptureBundle& bundle, std::string& error, std::string& hint);

// The settings the traced open takes: "[nodata:]TRACE FILE|SETTINGS".
std::string captureTraceSettings(const CaptureBundle& bundle, const Options& options);

// The receipt in a checked block on the traced port: one JSON object of each
// call's result and last error.
std::string printCapturedReceipt(WirelanePort port, const CaptureBundle& bundle);

// Writes doctor.json and bundle.txt beside the trace; false when a file cannot be written.
bool writeCaptureBundle(const CaptureBundle& bundle, const Session& session, const std::string& doctorJson);
