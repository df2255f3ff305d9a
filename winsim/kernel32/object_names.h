// Names of kernel objects: the Local\ and Global\ name spaces.
#pragma once

#include <windows.h>

#include <string>

namespace winsim {

struct ObjectName {
    bool global = false;
    std::u16string name; // without the name-space prefix
};

// Splits a name into its name space and the rest. Fails with the system's
// error for names that are too long or empty after the prefix.
bool parseObjectName(LPCWSTR text, ObjectName& parsed, DWORD& error);

} // namespace winsim
