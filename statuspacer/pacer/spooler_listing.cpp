/*
 * Backing store for SpoolerListing: a zeroed buffer of 8-byte words that fill has the spooler
 * write its records into.
 */
#include "spooler_listing.h"

#include <new>

namespace statuspacer {

bool SpoolerListing::allocate(std::size_t bytes) {
    try {
        // Rounds up to whole words; for example, 13 bytes give 2 words, or 16 bytes.
        storage_.assign((bytes + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t), 0);
    } catch (const std::bad_alloc&) {
        release();
        return false;
    }
    return true;
}

void SpoolerListing::release() {
    std::vector<std::uint64_t>().swap(storage_);
    count_ = 0;
}

} // namespace statuspacer
