/*
 * Implements the general exception for calls that cannot be carried out as asked. It may own a
 * clone of a causing exception, made by cloneOf, and destroys that clone with itself. Each copy
 * clones the cause again, so no two exceptions share one.
 */
#include "LogicalException.h"

#include <new>

namespace com {
namespace KeloVantrix {

LogicalException::LogicalException(const StackTrace& thrower, LPCWSTR message, bool copyMessage)
    : CommonException(thrower, message, copyMessage), cause(nullptr) {}

LogicalException::LogicalException(const StackTrace& thrower, LPCWSTR message, bool copyMessage,
                                   const ICommonException& causeToKeep)
    : CommonException(thrower, message, copyMessage), cause(cloneOf(&causeToKeep)) {}

// The virtual base ICommonException is initialised here because the most derived class must do it.
LogicalException::LogicalException(const LogicalException& other)
    : ICommonException(other), ILogicalException(other), CommonException(other), cause(cloneOf(other.cause)) {}

LogicalException::~LogicalException() {
    if (cause != nullptr)
        cause->destroy();
}

LPCWSTR LogicalException::getMessage() const { return message(); }

ICommonException* LogicalException::clone() const {
    try {
        // Copies through the copy constructor, which also clones the cause; a failed allocation
        // returns null.
        return new LogicalException(*this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void LogicalException::destroy() { delete this; }
const ICommonException* LogicalException::getCause() const { return cause; }
const StackTrace* LogicalException::getStackTrace() const { return stackTrace(); }

} // namespace KeloVantrix
} // namespace com
