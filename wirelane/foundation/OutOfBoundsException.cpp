/*
 * Implements the exception for an index or size beyond what an object holds. It carries the
 * requested value and the largest accepted one, for example 150 and 100 from
 * MemoryBuffer::setSize. An optional cause is owned as a clone made by cloneOf and is destroyed
 * with the exception. Copies clone the cause again, so each exception holds its own.
 */
#include "OutOfBoundsException.h"

#include <new>

namespace com {
namespace KeloVantrix {

OutOfBoundsException::OutOfBoundsException(const StackTrace& thrower, LPCWSTR message, bool copyMessage,
                                           UINT32 requested, UINT32 maximum)
    : CommonException(thrower, message, copyMessage), requestedValue(requested), maximumValue(maximum), cause(nullptr) {
}

OutOfBoundsException::OutOfBoundsException(const StackTrace& thrower, LPCWSTR message, bool copyMessage,
                                           UINT32 requested, UINT32 maximum, const ICommonException& causeToKeep)
    : CommonException(thrower, message, copyMessage), requestedValue(requested), maximumValue(maximum),
      cause(cloneOf(&causeToKeep)) {}

// Both values are copied, so a clone reports the same bounds. The virtual base ICommonException is
// initialised here, as the most derived class must do.
OutOfBoundsException::OutOfBoundsException(const OutOfBoundsException& other)
    : ICommonException(other), IOutOfBoundsException(other), CommonException(other),
      requestedValue(other.requestedValue), maximumValue(other.maximumValue), cause(cloneOf(other.cause)) {}

OutOfBoundsException::~OutOfBoundsException() {
    if (cause != nullptr)
        cause->destroy();
}

LPCWSTR OutOfBoundsException::getMessage() const { return message(); }

ICommonException* OutOfBoundsException::clone() const {
    try {
        // A failed allocation yields null instead of a second throw, so callers of clone must
        // check for null.
        return new OutOfBoundsException(*this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Deletes itself, so it is valid only on objects created with new, such as those returned by
// clone.
void OutOfBoundsException::destroy() { delete this; }
const ICommonException* OutOfBoundsException::getCause() const { return cause; }
const StackTrace* OutOfBoundsException::getStackTrace() const { return stackTrace(); }
UINT32 OutOfBoundsException::getRequestedValue() const { return requestedValue; }
UINT32 OutOfBoundsException::getMaximumValue() const { return maximumValue; }

} // namespace KeloVantrix
} // namespace com
