// Lays spooler records out as the calls hand them back: the fixed records at
// the start of the caller's buffer, the strings and blocks they point to
// behind them, all inside the size the call reports.
#pragma once

#include <windows.h>

#include "spooler.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace winsim {
namespace spool {

class RecordPacker {
  public:
    // Without a target the packer only measures.
    RecordPacker(BYTE* target, std::size_t fixedBytes) : target(target), used(fixedBytes) {}

    // A copy of the text with its zero; null for no text.
    LPWSTR text(const Text& value) { return value ? text(*value) : nullptr; }
    LPWSTR text(const std::u16string& value) {
        return static_cast<LPWSTR>(block(value.c_str(), (value.size() + 1) * sizeof(WCHAR), alignof(WCHAR)));
    }
    // A copy of the bytes on pointer alignment; null for none.
    void* bytes(const std::vector<BYTE>& value) {
        return value.empty() ? nullptr : block(value.data(), value.size(), alignof(void*));
    }

    std::size_t size() const { return used; }

  private:
    void* block(const void* data, std::size_t length, std::size_t alignment) {
        used = (used + alignment - 1) / alignment * alignment;
        void* at = nullptr;
        if (target != nullptr) {
            at = target + used;
            std::memcpy(at, data, length);
        }
        used += length;
        return at;
    }

    BYTE* target;
    std::size_t used;
};

// Measures the records, reports the size, and fills the caller's buffer when
// it can take them; ERROR_INSUFFICIENT_BUFFER when it cannot. fill(packer,
// records) writes `count` records of type Record and what they point to.
template <class Record, class Fill>
bool packRecords(std::size_t count, LPBYTE buffer, DWORD bufferSize, LPDWORD needed, Fill fill) {
    const std::size_t fixedBytes = count * sizeof(Record);
    std::vector<Record> scratch(count);
    RecordPacker measure(nullptr, fixedBytes);
    fill(measure, scratch.data());
    const std::size_t total = measure.size();
    if (needed != nullptr)
        *needed = static_cast<DWORD>(total);
    if (total > bufferSize || (buffer == nullptr && total != 0)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    if (total == 0)
        return true;
    std::memset(buffer, 0, fixedBytes);
    RecordPacker write(buffer, fixedBytes);
    fill(write, reinterpret_cast<Record*>(buffer));
    return true;
}

} // namespace spool
} // namespace winsim
