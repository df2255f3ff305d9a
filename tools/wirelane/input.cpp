/*
 * Loads the whole print job into memory, either from a named file opened in binary mode or from
 * standard input, which is switched to binary on Windows so line-end bytes reach the printer
 * unchanged. Anything already in the vector is dropped first.
 */
#include "input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// Appends in 64 KiB chunks until fread returns zero. End of file and a read error both stop the
// loop, so ferror is what tells them apart.
bool readAll(std::FILE* file, std::vector<uint8_t>& data) {
    uint8_t chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        data.insert(data.end(), chunk, chunk + got);
    return std::ferror(file) == 0;
}

} // namespace

bool readPrintData(const std::string& path, std::vector<uint8_t>& data, std::string& error) {
    data.clear();
    if (path.empty() || path == "-") {
#if defined(_WIN32)
        _setmode(_fileno(stdin), _O_BINARY); // printer bytes, not text
#endif
        if (!readAll(stdin, data)) {
            error = "cannot read standard input";
            return false;
        }
        return true;
    }
    // The unique_ptr closes the file on every return path below.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (file == nullptr) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool ok = readAll(file.get(), data);
    if (!ok)
        error = "cannot read " + path;
    return ok;
}
