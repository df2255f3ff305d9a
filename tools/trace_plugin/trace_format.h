// How the trace reads: each line starts with the local time to the
// millisecond; calls are "call", bytes to the printer ">>", bytes from it
// "<<", sixteen to a line in hex with their printable characters beside.
#pragma once

#include <windows.h>

#include <wirelane_types.h>

#include <cstdint>
#include <string>
#include <vector>

// "2026-12-15 21:30:01.123"
std::string traceTimestamp();

// A wide text for the trace: printable ASCII as it is, other characters as \uXXXX.
std::string traceText(LPCWSTR text);

// The hex lines of `count` bytes, each starting with `tag` (">>" or "<<").
std::vector<std::string> traceBytes(const char* tag, const void* bytes, uint32_t count);

// The status fields a reader looks for first, and the printer's raw reply.
std::string traceStatus(const ParsedStatusV2& status);
