// The loader's bookkeeping, for the testing panel.
#pragma once

#include <cstddef>

namespace winsim {
// References taken by LoadLibraryW / LoadLibraryExW and not yet given back.
std::size_t loadedModuleReferences();
} // namespace winsim
