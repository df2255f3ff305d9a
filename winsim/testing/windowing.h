// The test panel of windows (user32) of this process.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

namespace winsim::testing {

// Open windows, registered classes.
std::size_t openWindowCount();
std::size_t windowClassCount();
// Sends WM_POWERBROADCAST with the event to every top-level window, oldest
// first, from the calling thread (SendMessageW), as the system does on a
// power change; the windows' answers in the same order.
std::vector<LONG_PTR> broadcastPowerEvent(WPARAM event);
// The next `count` PostMessageW calls of any thread fail with `error` and
// queue nothing, as when the target's queue is full (ERROR_NOT_ENOUGH_QUOTA).
void failPostMessages(unsigned count, DWORD error);

} // namespace winsim::testing
