// The exception every wrapper throws. It keeps its own fields and composes
// its message from the function, its result and the system's error text.
#pragma once

#include "IWin32APIException.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

class Win32APIException : public IWin32APIException {
  public:
    // Never throws: texts that cannot be had fall back to fixed ones.
    Win32APIException(const StackTrace& thrower, UINT32 apiId, UINT32 resultType, UINT32 resultValue, UINT32 lastError);
    // Keeps a clone of cause (none when the clone cannot be made).
    Win32APIException(const StackTrace& thrower, UINT32 apiId, UINT32 resultType, UINT32 resultValue, UINT32 lastError,
                      const ICommonException& cause);
    Win32APIException(const Win32APIException& other);
    Win32APIException& operator=(const Win32APIException&) = delete;
    virtual ~Win32APIException();

    LPCWSTR getMessage() const override;
    ICommonException* clone() const override;
    void destroy() override;
    const ICommonException* getCause() const override;
    const StackTrace* getStackTrace() const override;
    UINT32 getApiId() const override;
    LPCWSTR getApiName() const override;
    Win32APIResult getResult() const override;
    UINT32 getLastError() const override;
    LPCWSTR getLastErrorString() const override;

  private:
    void composeTexts();

    StackTrace trace;
    ICommonException* cause;
    UINT32 apiId;
    LPCWSTR apiName;
    Win32APIResult result;
    UINT32 lastError;
    LPWSTR lastErrorText;
    LPWSTR messageText;
};

} // namespace win32api
} // namespace KeloVantrix
} // namespace com
