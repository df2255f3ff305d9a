// A failed system call, as the wrappers report it.
#pragma once

#include "../ICommonException.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

// How a wrapper's failing result is to be read.
enum Win32APIResultType : UINT32 {
    ResultType_UINT32 = 0,
    ResultType_bool = 1,
    ResultType_INT32 = 2,
    ResultType_HRESULT = 3,
    ResultType_HANDLE = 4,
    ResultType_uintptr_t = 5,
    ResultType_ATOM = 6,
    ResultType_HWND = 7,
    ResultType_LONG_PTR = 8,
    ResultType_PVOID = 9,
};

// What the function returned: for bool only the low byte and for ATOM only the
// low 16 bits mean anything.
struct Win32APIResult {
    UINT32 resultType;
    UINT32 resultValue;
};

class IWin32APIException : public virtual ICommonException {
  public:
    // A Win32APIFunction value.
    virtual UINT32 getApiId() const = 0;
    virtual LPCWSTR getApiName() const = 0;
    virtual Win32APIResult getResult() const = 0;
    virtual UINT32 getLastError() const = 0;
    // The system's text for the error, without its line break; never null.
    virtual LPCWSTR getLastErrorString() const = 0;

  protected:
    ~IWin32APIException() = default;
};

} // namespace win32api
} // namespace KeloVantrix
} // namespace com
