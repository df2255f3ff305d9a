// State shared by the foundation's exception classes: the message, its
// storage, and the thrower's trace. Concrete classes inherit it privately.
#pragma once

#include "ICommonException.h"

namespace com {
namespace KeloVantrix {

class CommonException : public virtual ICommonException {
  protected:
    static const UINT32 inlineMessageLimit = 50;

    // With copyMessage the text is copied: up to 50 characters into the
    // exception itself, longer ones to the heap. Never throws.
    CommonException(const StackTrace& thrower, LPCWSTR message, bool copyMessage);
    // Owns its own copies: a copied message is copied again, a static one shared.
    CommonException(const CommonException& other);
    CommonException& operator=(const CommonException&) = delete;
    virtual ~CommonException();

    LPCWSTR message() const { return messageText; }
    const StackTrace* stackTrace() const { return &trace; }
    static ICommonException* cloneOf(const ICommonException* exception);

  private:
    void storeMessage(LPCWSTR message, bool copyMessage);
    bool messageIsCopy() const { return ownsMessage || messageText == inlineMessage; }

    LPCWSTR messageText;
    bool ownsMessage;
    WCHAR inlineMessage[inlineMessageLimit + 1];
    StackTrace trace;
};

} // namespace KeloVantrix
} // namespace com
