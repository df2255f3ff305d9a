// Text between the command line and output (UTF-8 natively, the ANSI code page
// in Windows arguments) and the library's UTF-16.
#pragma once

#include <windows.h>

#include <string>

using WideString = std::basic_string<WCHAR>;

// An argument as UTF-16; false when it is not valid text.
bool argumentToWide(const std::string& argument, WideString& wide);

// UTF-16 as UTF-8; characters that do not convert become '?'.
std::string toUtf8(const WCHAR* text, size_t length);
std::string toUtf8(const WideString& text);

// The system's text for an error code, one line without the final line
// break; empty when the system has none.
std::string systemErrorText(DWORD code);
