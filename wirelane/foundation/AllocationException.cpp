/*
 * Implements the allocation failure: message and stack trace come from the private CommonException
 * base, the requested byte count is kept beside them, and the cause starts null.
 */
#include "AllocationException.h"

namespace com {
namespace KeloVantrix {

AllocationException::AllocationException(const StackTrace& thrower, LPCWSTR message, bool copyMessage, UINT32 requested)
    : CommonException(thrower, message, copyMessage), requestedSize(requested), cause(nullptr) {}

AllocationException::AllocationException(const AllocationException& other)
    : ICommonException(other), IAllocationException(other), CommonException(other), requestedSize(other.requestedSize),
      cause(nullptr) {}

AllocationException::~AllocationException() {
    if (cause != nullptr)
        cause->destroy();
}

LPCWSTR AllocationException::getMessage() const { return message(); }
ICommonException* AllocationException::clone() const { return nullptr; }
// destroy frees with delete, so the object must come from new.
void AllocationException::destroy() { delete this; }
const ICommonException* AllocationException::getCause() const { return cause; }
const StackTrace* AllocationException::getStackTrace() const { return stackTrace(); }
UINT32 AllocationException::getRequestedSize() const { return requestedSize; }

} // namespace KeloVantrix
} // namespace com
