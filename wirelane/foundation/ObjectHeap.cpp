/*
 * Routes object allocations through a replaceable allocator held in an atomic, so it can be
 * swapped while other threads allocate. Freeing always goes through free, so any installed
 * allocator must return memory obtained from malloc.
 */
#include "ObjectHeap.h"

#include <atomic>
#include <cstdlib>

namespace com {
namespace KeloVantrix {

namespace {

void* allocateFromCHeap(std::size_t size) { return std::malloc(size); }

std::atomic<ObjectHeapAllocator> currentAllocator(&allocateFromCHeap);

} // namespace

void* allocateObjectMemory(std::size_t size) { return currentAllocator.load()(size); }

void freeObjectMemory(void* memory) { std::free(memory); }

ObjectHeapAllocator setObjectHeapAllocator(ObjectHeapAllocator allocator) {
    // Null is replaced by the malloc allocator, so the stored allocator is never null.
    return currentAllocator.exchange(allocator != nullptr ? allocator : &allocateFromCHeap);
}

} // namespace KeloVantrix
} // namespace com
