/*
 * Holds the module handle from setLibraryInstance in an atomic, so threads may set and read it
 * without a lock.
 */
#include "LibraryInstance.h"

#include <atomic>

namespace com {
namespace KeloVantrix {
namespace win32api {

namespace {
std::atomic<HINSTANCE> loadedInstance(nullptr);
} // namespace

HINSTANCE libraryInstance() {
    const HINSTANCE instance = loadedInstance.load();
    // Until setLibraryInstance is called, the process's own module is returned.
    return instance != nullptr ? instance : GetModuleHandleW(nullptr);
}

void setLibraryInstance(HINSTANCE instance) { loadedInstance.store(instance); }

} // namespace win32api
} // namespace KeloVantrix
} // namespace com
