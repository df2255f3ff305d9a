// The one place the plug-in meets the file system, whose wide-path open
// differs by platform: Windows takes the UTF-16 path, Linux its UTF-8 form.
#include "trace_file.h"

#include "trace_line_check.h"

TraceFile::~TraceFile() {
    if (file_ != nullptr)
        std::fclose(file_);
}

bool TraceFile::open(LPCWSTR path) {
    check_ = kTraceCheckStart;
#if defined(_WIN32)
    file_ = _wfopen(path, TEXT("ab"));
#else
    const int size = WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return false;
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path, -1, &utf8[0], size, nullptr, nullptr);
    file_ = std::fopen(utf8.c_str(), "ab");
#endif
    return file_ != nullptr;
}

void TraceFile::writeLine(const std::string& line) {
    if (file_ == nullptr)
        return;
    check_ = traceLineCheck(check_, line);
    const std::string whole = line + traceCheckSuffix(check_) + "\n";
    std::fwrite(whole.data(), 1, whole.size(), file_);
    std::fflush(file_);
}
