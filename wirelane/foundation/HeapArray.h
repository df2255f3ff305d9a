// A plain owning array for short-lived use as a local variable. The owner
// reads and writes the elements directly.
#pragma once

#include <windows.h>

#include "StackTraceManager.h"

namespace com {
namespace KeloVantrix {

template <class Element> class HeapArray {
  public:
    // Throws AllocationException when the elements cannot be had.
    HeapArray(StackTraceManager& caller, UINT32 elementCount);
    virtual ~HeapArray();

    HeapArray(const HeapArray&) = delete;
    HeapArray& operator=(const HeapArray&) = delete;

    Element* elements;
    UINT32 count;
};

// The one instance the library uses; its code lives in HeapArray.cpp.
extern template class HeapArray<void*>;

} // namespace KeloVantrix
} // namespace com
