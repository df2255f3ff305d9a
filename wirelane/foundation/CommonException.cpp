#include "CommonException.h"

#include <new>

#include "WideText.h"

namespace com {
namespace KeloVantrix {

namespace {
const WCHAR kNoMessageStore[] = TEXT("CommonException constructor could not allocate message store");
}

CommonException::CommonException(const StackTrace& thrower, LPCWSTR message, bool copyMessage)
    : messageText(nullptr), ownsMessage(false), inlineMessage(), trace(thrower) {
    storeMessage(message, copyMessage);
}

CommonException::CommonException(const CommonException& other)
    : messageText(nullptr), ownsMessage(false), inlineMessage(), trace(other.trace) {
    // An inline message lives in the other exception, so it is copied like a
    // heap one; sharing it would leave this copy pointing into a dead object.
    storeMessage(other.messageText, other.messageIsCopy());
}

CommonException::~CommonException() {
    if (ownsMessage)
        delete[] messageText;
}

ICommonException* CommonException::cloneOf(const ICommonException* exception) {
    return exception == nullptr ? nullptr : exception->clone();
}

void CommonException::storeMessage(LPCWSTR message, bool copyMessage) {
    if (!copyMessage) {
        messageText = message;
        return;
    }
    const UINT32 length = wideTextLength(message);
    if (length <= inlineMessageLimit) {
        wideTextCopy(inlineMessage, message, length + 1);
        messageText = inlineMessage;
        return;
    }
    try {
        WCHAR* copy = new WCHAR[static_cast<size_t>(length) + 1];
        wideTextCopy(copy, message, length + 1);
        messageText = copy;
        ownsMessage = true;
    } catch (const std::bad_alloc&) {
        messageText = kNoMessageStore;
    }
}

} // namespace KeloVantrix
} // namespace com
