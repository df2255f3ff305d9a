// Memory could not be had for an object, a buffer or a container slot.
#pragma once

#include "CommonException.h"

namespace com {
namespace KeloVantrix {

class IAllocationException : public virtual ICommonException {
  public:
    // Bytes asked for.
    virtual UINT32 getRequestedSize() const = 0;

  protected:
    ~IAllocationException() = default;
};

class AllocationException : public IAllocationException, private CommonException {
  public:
    AllocationException(const StackTrace& thrower, LPCWSTR message, bool copyMessage, UINT32 requestedSize);
    AllocationException(const AllocationException& other);
    ~AllocationException() override;

    LPCWSTR getMessage() const override;
    // Always null: there is no memory to spare for a copy when this is thrown.
    ICommonException* clone() const override;
    void destroy() override;
    const ICommonException* getCause() const override;
    const StackTrace* getStackTrace() const override;
    UINT32 getRequestedSize() const override;

  private:
    UINT32 requestedSize;
    ICommonException* cause; // always null
};

} // namespace KeloVantrix
} // namespace com
