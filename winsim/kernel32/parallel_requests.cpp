/*
 * Reads the input records of the parallel driver's time-out and set-information requests, checking
 * the record's size before reading any of it.
 */
#include "parallel_requests.h"

#include <algorithm>
#include <cstdint>

namespace winsim {

DWORD requestedTimeouts(const void* in, DWORD inSize, COMMTIMEOUTS& timeouts) {
    if (in == nullptr || inSize < sizeof(COMMTIMEOUTS))
        return ERROR_INSUFFICIENT_BUFFER;
    std::copy_n(static_cast<const std::uint8_t*>(in), sizeof timeouts, reinterpret_cast<std::uint8_t*>(&timeouts));
    return ERROR_SUCCESS;
}

DWORD requestedInit(const void* in, DWORD inSize, bool& init) {
    if (in == nullptr || inSize < sizeof(PAR_SET_INFORMATION))
        return ERROR_INSUFFICIENT_BUFFER;
    const UCHAR request = static_cast<const PAR_SET_INFORMATION*>(in)->Init;
    // Example: Init holding PARALLEL_AUTOFEED alone passes with init false; any bit besides
    // PARALLEL_INIT and PARALLEL_AUTOFEED fails.
    if ((request & ~(PARALLEL_INIT | PARALLEL_AUTOFEED)) != 0)
        return ERROR_INVALID_PARAMETER;
    init = (request & PARALLEL_INIT) != 0;
    return ERROR_SUCCESS;
}

} // namespace winsim
