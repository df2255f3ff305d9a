/*
 * Builds HeapArray's storage with new[] and turns a failed allocation into AllocationException
 * carrying the requested byte size; the class is compiled here for void* only.
 */
#include "HeapArray.h"

#include <new>

#include "AllocationException.h"

namespace com {
namespace KeloVantrix {

namespace {

// Gives each element type its frame name; only void* has one.
template <class Element> struct HeapArrayNames;

template <> struct HeapArrayNames<void*> {
    static const char* constructorFrame() { return "com::KeloVantrix::HeapArray<void *>::HeapArray"; }
};

} // namespace

template <class Element>
HeapArray<Element>::HeapArray(StackTraceManager& caller, UINT32 elementCount) : elements(nullptr), count(elementCount) {
    try {
        elements = new Element[elementCount];
    } catch (const std::bad_alloc&) {
        // The frame is opened only on failure, so a successful construction records nothing.
        StackTraceManager frame(caller, HeapArrayNames<Element>::constructorFrame(), __LINE__);
        throw AllocationException(frame.getTrace(), TEXT("HeapArray constructor could not allocate member store"),
                                  false, static_cast<UINT32>(elementCount * sizeof(Element)));
    }
}

template <class Element> HeapArray<Element>::~HeapArray() { delete[] elements; }

template class HeapArray<void*>;

} // namespace KeloVantrix
} // namespace com
