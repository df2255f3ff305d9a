/*
 * Implements the wrapper exception. Both constructors record the trace, identifiers, result and
 * last error, then composeTexts builds the system error text and the full message, either of which
 * may come back null. Readers never see null, because getMessage and getLastErrorString fall back
 * to fixed texts. The cause is held as a clone that the exception releases through destroy, and
 * the two text buffers are freed with delete[].
 */
#include "Win32APIException.h"

#include <new>

#include "../WideText.h"
#include "Win32APIFunction.h"
#include "Win32APIMessage.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

namespace {

const WCHAR kNoMessage[] = TEXT("Could not create the string representation of this exception");
const WCHAR kNoLastErrorText[] = TEXT("Could not create the last error string");

ICommonException* cloneOf(const ICommonException* exception) {
    // A null cause stays null, so the copy constructor can pass other.cause unchecked.
    return exception == nullptr ? nullptr : exception->clone();
}

} // namespace

Win32APIException::Win32APIException(const StackTrace& thrower, UINT32 id, UINT32 resultType, UINT32 resultValue,
                                     UINT32 error)
    : trace(thrower), cause(nullptr), apiId(id), apiName(win32APIFunctionName(id)), result{resultType, resultValue},
      lastError(error), lastErrorText(nullptr), messageText(nullptr) {
    composeTexts();
}

Win32APIException::Win32APIException(const StackTrace& thrower, UINT32 id, UINT32 resultType, UINT32 resultValue,
                                     UINT32 error, const ICommonException& causeToKeep)
    : trace(thrower), cause(cloneOf(&causeToKeep)), apiId(id),
      apiName(win32APIFunctionName(id)), result{resultType, resultValue}, lastError(error), lastErrorText(nullptr),
      messageText(nullptr) {
    composeTexts();
}

Win32APIException::Win32APIException(const Win32APIException& other)
    : ICommonException(other), IWin32APIException(other), trace(other.trace), cause(cloneOf(other.cause)),
      apiId(other.apiId), apiName(other.apiName), result(other.result), lastError(other.lastError),
      lastErrorText(copyOfText(other.lastErrorText)), messageText(copyOfText(other.messageText)) {}

Win32APIException::~Win32APIException() {
    if (cause != nullptr)
        cause->destroy();
    delete[] messageText;
    delete[] lastErrorText;
}

void Win32APIException::composeTexts() {
    lastErrorText = systemErrorText(lastError);
    messageText = composeMessage(apiName, result, lastError, lastErrorText);
}

LPCWSTR Win32APIException::getMessage() const { return messageText != nullptr ? messageText : kNoMessage; }

ICommonException* Win32APIException::clone() const {
    // The texts are made anew, as for a new exception.
    Win32APIException* copy =
        new (std::nothrow) Win32APIException(trace, apiId, result.resultType, result.resultValue, lastError);
    // The cause is cloned only when the copy exists; a failed clone leaves the copy without a
    // cause.
    if (copy != nullptr && cause != nullptr)
        copy->cause = cause->clone();
    return copy;
}

// Pairs with clone: an exception obtained from clone is released through destroy, which deletes
// it.
void Win32APIException::destroy() { delete this; }

const ICommonException* Win32APIException::getCause() const { return cause; }

const StackTrace* Win32APIException::getStackTrace() const { return &trace; }

UINT32 Win32APIException::getApiId() const { return apiId; }

LPCWSTR Win32APIException::getApiName() const { return apiName; }

Win32APIResult Win32APIException::getResult() const { return result; }

UINT32 Win32APIException::getLastError() const { return lastError; }

LPCWSTR Win32APIException::getLastErrorString() const {
    return lastErrorText != nullptr ? lastErrorText : kNoLastErrorText;
}

} // namespace win32api
} // namespace KeloVantrix
} // namespace com
