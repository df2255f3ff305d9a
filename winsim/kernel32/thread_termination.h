// Where a thread that TerminateThread asked to end leaves: every wait and
// message call of winsim calls terminationPoint, which unwinds such a thread.
#pragma once

namespace winsim {
void terminationPoint();
} // namespace winsim
