// The trace file: opened for appending, one whole line written and flushed at
// a time, so a trace survives a program that ends abruptly. Each line ends
// with its check value, chained from this port's line before it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

class TraceFile {
  public:
    TraceFile() = default;
    ~TraceFile();
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    bool open(LPCWSTR path);
    void writeLine(const std::string& line);

  private:
    std::FILE* file_ = nullptr;
    uint32_t check_ = 0;
};
