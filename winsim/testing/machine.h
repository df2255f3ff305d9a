// The test panel of the machine as a whole and of this process's kernel
// objects (kernel32).
#pragma once

#include <cstddef>
#include <functional>

namespace winsim::testing {

// Back to a machine without queues, devices, device nodes or registry keys;
// the socket options seen so far are forgotten.
void resetMachine();

// Runs `observer` with the argument of every Sleep call, on the calling
// thread before it sleeps: a pause a test checks without timing it. Empty:
// none; a machine reset clears it.
void onSleep(std::function<void(unsigned long milliseconds)> observer);

// Handles open in this process (kernel objects of every kind).
std::size_t openHandleCount();

// Threads started through winsim that have not ended yet.
std::size_t runningThreadCount();
// Running threads that TerminateThread asked to end, since the process started.
std::size_t terminatedThreadCount();

// Library references taken by LoadLibraryW / LoadLibraryExW and not yet given
// back with FreeLibrary, over every module of the process.
std::size_t loadedLibraryReferences();

// The ANSI code page (GetACP, CP_ACP), 1252 at start. 932 makes
// IsDBCSLeadByte report the Shift-JIS lead bytes; conversions through CP_ACP
// then fail, as winsim converts only 1252 and UTF-8.
void setAnsiCodePage(unsigned codePage);

} // namespace winsim::testing
