/*
 * Implements the exception that refuse throws when queryInterface gets an identifier it does not
 * answer. It keeps its own copy of the asked identifier, always carries the same fixed message and
 * never has a cause. Copies and clones carry the same identifier, and destroy deletes the object,
 * so it must have been created with new.
 */
#include "InterfaceNotSupportedException.h"

#include <new>

namespace com {
namespace KeloVantrix {

namespace {
const WCHAR kNotSupported[] = TEXT("The requested interface is not supported");
}

InterfaceNotSupportedException::InterfaceNotSupportedException(const _InterfaceId& askedId)
    : CommonException(StackTrace(), kNotSupported, false), interfaceId(askedId) {}

// ICommonException is a virtual base, so this most derived class must initialise it itself.
InterfaceNotSupportedException::InterfaceNotSupportedException(const InterfaceNotSupportedException& other)
    : ICommonException(other), IInterfaceNotSupportedException(other), CommonException(other),
      interfaceId(other.interfaceId) {}

InterfaceNotSupportedException::~InterfaceNotSupportedException() {}

LPCWSTR InterfaceNotSupportedException::getMessage() const { return message(); }

ICommonException* InterfaceNotSupportedException::clone() const {
    try {
        // The clone is built from the identifier alone, so it gets a fresh empty trace rather than
        // a copy of this one. A failed allocation yields null instead of a second throw.
        return new InterfaceNotSupportedException(interfaceId);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void InterfaceNotSupportedException::destroy() { delete this; }
const ICommonException* InterfaceNotSupportedException::getCause() const { return nullptr; }
const StackTrace* InterfaceNotSupportedException::getStackTrace() const { return stackTrace(); }
const _InterfaceId* InterfaceNotSupportedException::getInterfaceId() const { return &interfaceId; }

} // namespace KeloVantrix
} // namespace com
