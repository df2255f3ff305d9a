// An index or size beyond what an object holds.
#pragma once

#include "CommonException.h"

namespace com {
namespace KeloVantrix {

class IOutOfBoundsException : public virtual ICommonException {
  public:
    // The offending index or size.
    virtual UINT32 getRequestedValue() const = 0;
    // The largest value that would have been accepted.
    virtual UINT32 getMaximumValue() const = 0;

  protected:
    ~IOutOfBoundsException() = default;
};

class OutOfBoundsException : public IOutOfBoundsException, private CommonException {
  public:
    OutOfBoundsException(const StackTrace& thrower, LPCWSTR message, bool copyMessage, UINT32 requestedValue,
                         UINT32 maximumValue);
    // Keeps a clone of cause (none when the clone cannot be made).
    OutOfBoundsException(const StackTrace& thrower, LPCWSTR message, bool copyMessage, UINT32 requestedValue,
                         UINT32 maximumValue, const ICommonException& cause);
    OutOfBoundsException(const OutOfBoundsException& other);
    ~OutOfBoundsException() override;

    LPCWSTR getMessage() const override;
    ICommonException* clone() const override;
    void destroy() override;
    const ICommonException* getCause() const override;
    const StackTrace* getStackTrace() const override;
    UINT32 getRequestedValue() const override;
    UINT32 getMaximumValue() const override;

  private:
    UINT32 requestedValue;
    UINT32 maximumValue;
    ICommonException* cause;
};

} // namespace KeloVantrix
} // namespace com
