/*
 * Routes reference-counted objects' allocation through allocateObjectMemory, throwing
 * AllocationException with the requested size when it returns null.
 */
#include "IRefCounted2.h"

#include "AllocationException.h"
#include "ObjectHeap.h"
#include "StackTraceManager.h"

namespace com {
namespace KeloVantrix {

namespace {
const char kOperatorNewFrame[] = "com::KeloVantrix::IRefCounted2::operator new";
}

void* IRefCounted2::operator new(std::size_t size, StackTraceManager& caller) {
    void* memory = allocateObjectMemory(size);
    if (memory != nullptr)
        return memory;
    StackTraceManager frame(caller, kOperatorNewFrame, __LINE__);
    throw AllocationException(frame.getTrace(), TEXT("IRefCounted2::new - failed to allocate memory"), false,
                              static_cast<UINT32>(size));
}

// The language calls this when a constructor run through new(frame) throws, so that memory is
// freed rather than lost.
void IRefCounted2::operator delete(void* memory, StackTraceManager&) { freeObjectMemory(memory); }

void IRefCounted2::operator delete(void* memory) { freeObjectMemory(memory); }

} // namespace KeloVantrix
} // namespace com
