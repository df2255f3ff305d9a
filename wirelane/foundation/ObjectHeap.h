// The C heap that reference-counted objects are created on.
#pragma once

#include <cstddef>

namespace com {
namespace KeloVantrix {

void* allocateObjectMemory(std::size_t size);
void freeObjectMemory(void* memory);

// Test seam: tests install an allocator that can fail on demand, so that the
// real failure path of object creation runs. The library itself never calls
// this; null restores malloc. Returns the allocator that was installed.
using ObjectHeapAllocator = void* (*)(std::size_t size);
ObjectHeapAllocator setObjectHeapAllocator(ObjectHeapAllocator allocator);

} // namespace KeloVantrix
} // namespace com
