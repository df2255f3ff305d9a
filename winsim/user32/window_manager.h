// The process's windows, window classes and per-thread message queues. All
// of it is guarded by the kernel's wait lock, so a message wait and a kernel
// wait wake on the same changes (and a terminated thread unwinds out of both).
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

namespace winsim {
namespace user32 {

std::size_t windowCount();
std::size_t windowClassCount();
// Every top-level window, oldest first.
std::vector<HWND> topLevelWindows();
// The next count PostMessageW calls fail with error (the test panel's).
void failPostMessages(unsigned count, DWORD error);

} // namespace user32
} // namespace winsim
