/*
 * Implements LocalAlloc and LocalFree with malloc and free, accepting only the fixed-memory and
 * zero-fill flags.
 */
#include <windows.h>

#include <cstdlib>
#include <cstring>

extern "C" HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) {
    if ((uFlags & ~LPTR) != 0) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED); // movable memory is not simulated
        return nullptr;
    }
    // A zero-byte request still allocates one byte, so success returns a non-null pointer.
    void* memory = std::malloc(uBytes == 0 ? 1 : uBytes);
    if (memory == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (uFlags & LMEM_ZEROINIT)
        std::memset(memory, 0, uBytes);
    return memory;
}

extern "C" HLOCAL WINAPI LocalFree(HLOCAL hMem) {
    std::free(hMem);
    return nullptr;
}
