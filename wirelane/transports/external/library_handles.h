// Owners of the registry key and the library an open holds while it works.
#pragma once

#include "../../port/unique_handle.h"

struct LibraryTraits : KernelLastError {
    using Handle = HMODULE;
    static Handle invalid() { return nullptr; }
    static void close(Handle library) { FreeLibrary(library); }
};
using UniqueLibrary = UniqueHandle<LibraryTraits>;
