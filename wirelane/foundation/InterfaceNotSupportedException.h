// An object asked for an interface it does not have.
#pragma once

#include "CommonException.h"
#include "InterfaceId.h"

namespace com {
namespace KeloVantrix {

class IInterfaceNotSupportedException : public virtual ICommonException {
  public:
    // The identifier that was asked for.
    virtual const _InterfaceId* getInterfaceId() const = 0;

  protected:
    ~IInterfaceNotSupportedException() = default;
};

class InterfaceNotSupportedException : public IInterfaceNotSupportedException, private CommonException {
  public:
    // Always "The requested interface is not supported", with an empty trace:
    // the query that throws takes no call path.
    explicit InterfaceNotSupportedException(const _InterfaceId& askedId);
    InterfaceNotSupportedException(const InterfaceNotSupportedException& other);
    ~InterfaceNotSupportedException() override;

    LPCWSTR getMessage() const override;
    ICommonException* clone() const override;
    void destroy() override;
    // Always null.
    const ICommonException* getCause() const override;
    const StackTrace* getStackTrace() const override;
    const _InterfaceId* getInterfaceId() const override;

  private:
    _InterfaceId interfaceId;
};

} // namespace KeloVantrix
} // namespace com
