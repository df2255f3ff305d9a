// Where a thread that TerminateThread asked to end leaves: every wait and
// message call of winsim calls terminationPoint, which unwinds such a thread.
#pragma once

#include <cstddef>

namespace winsim {
void terminationPoint();
// Threads started through winsim whose handle is not signalled yet.
std::size_t runningThreadCount();
// Running threads that TerminateThread asked to end, since the process started.
std::size_t terminatedThreadCount();
} // namespace winsim
