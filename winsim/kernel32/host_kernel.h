// The kernel behind mapped devices: the machine's own, or the one a test put
// in its place.
#pragma once

#include "../testing/host_kernel.h"

#include <memory>

namespace winsim {

std::shared_ptr<testing::HostKernel> hostKernel();

// The Windows error for a failed open of a mapped device, from its errno:
// missing is "file not found", in use or forbidden "access denied", gone
// "device not connected".
unsigned long openErrorFromErrno(int error);
// ... and for a failed call on one that was open.
unsigned long callErrorFromErrno(int error);

} // namespace winsim
