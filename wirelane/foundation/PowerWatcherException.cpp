/*
 * Implements the exception raised when the power state can no longer be told. It carries a code
 * chosen by the thrower and may own a clone of a causing exception, which is destroyed along with
 * it.
 */
#include "PowerWatcherException.h"

#include <new>

namespace com {
namespace KeloVantrix {
namespace win32api {

PowerWatcherException::PowerWatcherException(const StackTrace& thrower, LPCWSTR message, bool copyMessage,
                                             INT32 watcherCode)
    : CommonException(thrower, message, copyMessage), code(watcherCode), cause(nullptr) {}

PowerWatcherException::PowerWatcherException(const StackTrace& thrower, LPCWSTR message, bool copyMessage,
                                             INT32 watcherCode, const ICommonException& causeToKeep)
    : CommonException(thrower, message, copyMessage), code(watcherCode), cause(cloneOf(&causeToKeep)) {}

// Copies the code and clones the cause, so the copy and the original never share one cause and
// each destructor destroys only its own.
PowerWatcherException::PowerWatcherException(const PowerWatcherException& other)
    : ICommonException(other), IPowerWatcherException(other), CommonException(other), code(other.code),
      cause(cloneOf(other.cause)) {}

PowerWatcherException::~PowerWatcherException() {
    if (cause != nullptr)
        cause->destroy();
}

LPCWSTR PowerWatcherException::getMessage() const { return message(); }

ICommonException* PowerWatcherException::clone() const {
    try {
        // Copies through the copy constructor; if new fails, null is returned rather than an
        // exception.
        return new PowerWatcherException(*this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Deletes itself, so it is valid only on objects created with new, such as those returned by
// clone.
void PowerWatcherException::destroy() { delete this; }
const ICommonException* PowerWatcherException::getCause() const { return cause; }
const StackTrace* PowerWatcherException::getStackTrace() const { return stackTrace(); }
INT32 PowerWatcherException::getCode() const { return code; }

} // namespace win32api
} // namespace KeloVantrix
} // namespace com
