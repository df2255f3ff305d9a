/*
 * Formats a port holder's record for display: the program's path and bare file name, the time it
 * took the port, and a one-line summary with a stale warning. Lock names are widened before the
 * record is read, either once through readHolder or through a HolderWatch that keeps the record
 * open. An empty or unconvertible lock name reads nothing.
 */
#include "port_holder_text.h"

#include "text.h"

#include <cstdio>

std::string programPath(const PortHolder& holder) { return toUtf8(WideString(holder.program)); }

std::string programName(const PortHolder& holder) {
    const std::string path = programPath(holder);
    const size_t slash = path.find_last_of("\\/");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Falls back to "a program" when the record names no program or the path ends in a slash.
    return name.empty() ? "a program" : name;
}

std::string sinceText(const SYSTEMTIME& since) {
    char text[48];
    // Zero-padded fields; 48 bytes hold even five-digit values in all six fields.
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", since.wYear, since.wMonth, since.wDay,
                  since.wHour, since.wMinute, since.wSecond);
    return text;
}

namespace {

bool wideLockName(const std::string& lockName, WideString& wide) {
    return !lockName.empty() && argumentToWide(lockName, wide);
}

} // namespace

std::string holderText(const PortHolder& holder) {
    std::string text =
        programName(holder) + " (pid " + std::to_string(holder.processId) + ") since " + sinceText(holder.since);
    if (holder.stale)
        text += " - stale: that program has ended without giving the port back";
    return text;
}

HolderWatch::HolderWatch(const std::string& lockName) {
    WideString wide;
    if (wideLockName(lockName, wide))
        record_.open(wide.c_str(), true);
}

bool HolderWatch::read(PortHolder& holder) const { return record_.read(holder); }

bool readHolder(const std::string& lockName, PortHolder& holder) {
    WideString wide;
    // Clears holder first, so a false result never leaves earlier data in it.
    holder = PortHolder();
    return wideLockName(lockName, wide) && readPortHolder(wide.c_str(), holder);
}
