// Helpers of the conformance tests: each call is made with the last error set
// to a junk value first, so the test sees what the call itself left.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

constexpr DWORD kJunkError = 0xDEADBEEF;

// Evaluates a call with the last error primed to junk.
#define CALL(expression) (SetLastError(kJunkError), (expression))

// Runs this test program again with the given arguments; returns the handle
// of the child process (null on failure).
HANDLE startSelf(const std::u16string& arguments);

// Exit code of a child, waiting up to 30 s.
DWORD waitForChild(HANDLE process);

// A name unique to this process and test, so parallel runs do not meet.
std::u16string uniqueName(const char* stem);

// Entry points of the child modes, dispatched from main.
int runChildMode(int argc, char** argv);
