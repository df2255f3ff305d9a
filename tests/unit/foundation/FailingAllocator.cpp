/*
 * Backs the failing allocator with one counter that global operator new and new[] and the
 * object-heap hook all consult. A scope arms the counter with a budget of allowed allocations.
 * After that budget every request fails until the scope ends: the throwing forms raise
 * std::bad_alloc, and the nothrow forms and the object heap get null.
 */
#include "FailingAllocator.h"

#include <cstdlib>
#include <new>

#include "foundation/ObjectHeap.h"

namespace foundation_test {

namespace {

bool armed = false;
unsigned remaining = 0;
unsigned refused = 0;

// While disarmed nothing is refused. While armed, the first `remaining` calls pass and each later
// one is refused and counted.
bool refuseThisOne() {
    if (!armed)
        return false;
    if (remaining > 0) {
        --remaining;
        return false;
    }
    ++refused;
    return true;
}

void* allocate(std::size_t size) {
    if (refuseThisOne())
        return nullptr;
    // malloc(0) may return null, which would look like a refusal, so a zero size becomes 1.
    return std::malloc(size == 0 ? 1 : size);
}

void* allocateOrThrow(std::size_t size) {
    void* memory = allocate(size);
    if (memory == nullptr)
        throw std::bad_alloc();
    return memory;
}

// The object heap goes through the same counter from the start.
const bool objectHeapInstalled = (com::KeloVantrix::setObjectHeapAllocator(&allocate), true);

} // namespace

AllocationFailureScope::AllocationFailureScope(unsigned allowed) {
    (void)objectHeapInstalled;
    remaining = allowed;
    armed = true;
}

// Disarming leaves `refused` alone, so refusedAllocations keeps counting across scopes.
AllocationFailureScope::~AllocationFailureScope() { armed = false; }

unsigned refusedAllocations() { return refused; }

} // namespace foundation_test

void* operator new(std::size_t size) { return foundation_test::allocateOrThrow(size); }
void* operator new[](std::size_t size) { return foundation_test::allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return foundation_test::allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return foundation_test::allocate(size); }
// Every delete form frees with std::free, to match the malloc in allocate.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
