// The texts of a Win32APIException. Each returns a new[] array the caller
// owns, or null when there is no text or no memory for it; none throws.
#pragma once

#include "IWin32APIException.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

// The system's English text for the error, without the line break the
// system ends it with.
LPWSTR systemErrorText(UINT32 lastError);

// The message in the format of the result's type; null for a type outside
// the formats. A null name or error text prints as "(null)".
LPWSTR composeMessage(LPCWSTR apiName, const Win32APIResult& result, UINT32 lastError, LPCWSTR lastErrorText);

LPWSTR copyOfText(LPCWSTR text);

} // namespace win32api
} // namespace KeloVantrix
} // namespace com
