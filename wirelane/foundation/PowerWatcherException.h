// The power watcher can no longer tell the power state.
#pragma once

#include "CommonException.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

class IPowerWatcherException : public virtual ICommonException {
  public:
    // Set by the thrower.
    virtual INT32 getCode() const = 0;

  protected:
    ~IPowerWatcherException() = default;
};

class PowerWatcherException : public IPowerWatcherException, private CommonException {
  public:
    PowerWatcherException(const StackTrace& thrower, LPCWSTR message, bool copyMessage, INT32 code);
    // Keeps a clone of cause (none when the clone cannot be made).
    PowerWatcherException(const StackTrace& thrower, LPCWSTR message, bool copyMessage, INT32 code,
                          const ICommonException& cause);
    PowerWatcherException(const PowerWatcherException& other);
    ~PowerWatcherException() override;

    LPCWSTR getMessage() const override;
    ICommonException* clone() const override;
    void destroy() override;
    const ICommonException* getCause() const override;
    const StackTrace* getStackTrace() const override;
    INT32 getCode() const override;

  private:
    INT32 code;
    ICommonException* cause;
};

} // namespace win32api
} // namespace KeloVantrix
} // namespace com
