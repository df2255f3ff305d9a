// One enumeration of the spooler (printers or drivers) in a buffer of its own:
// asked first for the size, then into that size and 8 bytes more.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace statuspacer {

class SpoolerListing {
  public:
    // The records of the listing, or none when it failed.
    template <typename Record> const Record* records() const {
        return reinterpret_cast<const Record*>(storage_.data());
    }
    DWORD count() const { return count_; }

    // Fills the listing through `enumerate(buffer, size, &needed, &returned)`.
    // A size of 0, a failed allocation or a failed second call leave it empty;
    // a count the buffer cannot hold is not believed.
    template <typename Record, typename Enumerate> bool fill(Enumerate enumerate) {
        DWORD needed = 0;
        DWORD returned = 0;
        enumerate(nullptr, 0, &needed, &returned);
        if (needed == 0)
            return false;
        const std::size_t bytes = static_cast<std::size_t>(needed) + 8;
        if (!allocate(bytes))
            return false;
        returned = 0;
        const BOOL listed =
            enumerate(reinterpret_cast<LPBYTE>(storage_.data()), static_cast<DWORD>(bytes), &needed, &returned);
        if (!listed || returned > bytes / sizeof(Record)) {
            release();
            return false;
        }
        count_ = returned;
        return true;
    }

  private:
    bool allocate(std::size_t bytes);
    void release();

    // Whole 8-byte words, so the records are aligned for their pointers.
    std::vector<std::uint64_t> storage_;
    DWORD count_ = 0;
};

} // namespace statuspacer
