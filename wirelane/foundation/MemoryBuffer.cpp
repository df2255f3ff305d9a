/*
 * Implements MemoryBuffer: the constructor allocates the bytes once with new[], the destructor
 * frees them, and setSize only moves the logical size to a value at or below the current size.
 * Failures are reported as foundation exceptions that carry the caller's trace plus a frame for
 * the failing function. That frame is opened only on the failure path.
 */
#include "MemoryBuffer.h"

#include <new>

#include "AllocationException.h"
#include "OutOfBoundsException.h"
#include "StackTraceManager.h"

namespace com {
namespace KeloVantrix {

namespace {
const char kConstructorFrame[] = "com::KeloVantrix::MemoryBuffer::MemoryBuffer";
const char kSetSizeFrame[] = "com::KeloVantrix::MemoryBuffer::setSize";
} // namespace

// A size of zero still allocates a valid empty array, so getBuffer returns a non-null pointer even
// then.
MemoryBuffer::MemoryBuffer(StackTraceManager& caller, UINT32 bufferSize) : size(bufferSize), data(nullptr) {
    try {
        data = new BYTE[bufferSize];
    } catch (const std::bad_alloc&) {
        // The frame is opened inside the handler, so the normal path adds no frame. Its destructor
        // closes it when the throw leaves this scope, after the exception object has been built.
        StackTraceManager frame(caller, kConstructorFrame, __LINE__);
        throw AllocationException(frame.getTrace(), TEXT("MemoryBuffer constructor could not allocate buffer"), false,
                                  bufferSize);
    }
}

MemoryBuffer::~MemoryBuffer() { delete[] data; }

INT32 MemoryBuffer::queryInterface(const _InterfaceId& interfaceId, void** object) {
    if (interfaceId == IID_IRefCounted2)
        return answer(static_cast<IRefCounted2*>(this), object);
    if (interfaceId == IID_IMemoryBuffer)
        return answer(static_cast<IMemoryBuffer*>(this), object);
    // refuse always throws, so control never reaches the end of this function without a return
    // value.
    refuse(interfaceId, object);
}

UINT32 MemoryBuffer::getSize(StackTraceManager&) { return size; }

void MemoryBuffer::setSize(StackTraceManager& caller, UINT32 newSize) {
    // The limit is the current size: the storage is never grown, and a buffer
    // that was shrunk is not assumed to be valid beyond its size.
    if (newSize > size) {
        StackTraceManager frame(caller, kSetSizeFrame, __LINE__);
        // Reports the asked size and the current size as the largest accepted. For example, after
        // a 200-byte buffer is shrunk to 100, setSize(150) throws with 150 and 100.
        throw OutOfBoundsException(frame.getTrace(), TEXT("MemoryBuffer::setSize - buffer enlargement not supported"),
                                   false, newSize, size);
    }
    size = newSize;
}

BYTE* MemoryBuffer::getBuffer(StackTraceManager&) { return data; }

} // namespace KeloVantrix
} // namespace com
