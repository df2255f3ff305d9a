// A call that cannot be carried out as asked: a missing argument, a failed
// conversion.
#pragma once

#include "CommonException.h"

namespace com {
namespace KeloVantrix {

class ILogicalException : public virtual ICommonException {
  protected:
    ~ILogicalException() = default;
};

class LogicalException : public ILogicalException, private CommonException {
  public:
    LogicalException(const StackTrace& thrower, LPCWSTR message, bool copyMessage);
    // Keeps a clone of cause (none when the clone cannot be made).
    LogicalException(const StackTrace& thrower, LPCWSTR message, bool copyMessage, const ICommonException& cause);
    LogicalException(const LogicalException& other);
    ~LogicalException() override;

    LPCWSTR getMessage() const override;
    ICommonException* clone() const override;
    void destroy() override;
    const ICommonException* getCause() const override;
    const StackTrace* getStackTrace() const override;

  private:
    ICommonException* cause;
};

} // namespace KeloVantrix
} // namespace com
