// The root interface of every foundation exception. Exceptions are thrown by
// value and caught by reference to an interface.
#pragma once

#include <windows.h>

#include "StackTrace.h"

namespace com {
namespace KeloVantrix {

// Interfaces derived from this one inherit it virtually, so an exception that
// also keeps its state in CommonException has a single ICommonException part
// and can be caught through it.
class ICommonException {
  public:
    // Never null.
    virtual LPCWSTR getMessage() const = 0;
    // A heap copy to keep beyond the handler (release it with destroy), or null
    // when memory runs out.
    virtual ICommonException* clone() const = 0;
    // Deletes an exception obtained from clone.
    virtual void destroy() = 0;
    // The owned nested exception, or null.
    virtual const ICommonException* getCause() const = 0;
    // The exception's own copy of the thrower's trace.
    virtual const StackTrace* getStackTrace() const = 0;

  protected:
    // Heap exceptions end through destroy, never through this interface.
    ~ICommonException() = default;
};

} // namespace KeloVantrix
} // namespace com
