// The module the library's code lives in: the owner of the power watchers'
// window class and windows.
#pragma once

#include <windows.h>

namespace com {
namespace KeloVantrix {
namespace win32api {

// The module given at load, or the program's own module when the foundation
// is linked into a program.
HINSTANCE libraryInstance();
// Called when the library is loaded.
void setLibraryInstance(HINSTANCE instance);

} // namespace win32api
} // namespace KeloVantrix
} // namespace com
