// A test allocator that fails on demand. The test binary replaces the global
// allocation functions (operator new and new[]) and installs the object heap
// seam, so every allocation the foundation makes passes through one counter.
#pragma once

namespace foundation_test {

// While it lives, `allowed` more allocations succeed and every later one
// fails (operator new throws std::bad_alloc, the object heap gives null).
// Keep the scope tight: anything the test framework allocates inside it fails too.
class AllocationFailureScope {
  public:
    explicit AllocationFailureScope(unsigned allowed);
    ~AllocationFailureScope();
    AllocationFailureScope(const AllocationFailureScope&) = delete;
    AllocationFailureScope& operator=(const AllocationFailureScope&) = delete;
};

// Allocations refused since the process started.
unsigned refusedAllocations();

} // namespace foundation_test
