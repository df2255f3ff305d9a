// A smart pointer that holds at most one reference to an object through the
// interface I. Every conversion between interfaces goes through queryInterface.
#pragma once

#include "IRefCounted2.h"

namespace com {
namespace KeloVantrix {

template <class I> class InterfacePtr {
  public:
    InterfacePtr() : pointer(nullptr) {}

    // Takes over the reference the raw pointer carries. An object without I
    // is released (and so destroyed when nobody else holds it) and the
    // InterfaceNotSupportedException passed on.
    explicit InterfacePtr(IRefCounted2* adopted) : pointer(adopt(adopted)) {}

    InterfacePtr(const InterfacePtr& other) : pointer(other.pointer) {
        if (pointer != nullptr)
            pointer->addRef();
    }

    // Conversion from another interface: throws InterfaceNotSupportedException
    // when the object lacks I, leaving the source's count as it was.
    template <class J> InterfacePtr(const InterfacePtr<J>& other) : pointer(convert(other.get())) {}

    ~InterfacePtr() {
        if (pointer != nullptr)
            pointer->release();
    }

    InterfacePtr& operator=(IRefCounted2* adopted) {
        replace(adopt(adopted));
        return *this;
    }

    // Safe on itself: the new reference is taken before the old one is released.
    InterfacePtr& operator=(const InterfacePtr& other) { // NOLINT(bugprone-unhandled-self-assignment)
        if (other.pointer != nullptr)
            other.pointer->addRef();
        replace(other.pointer);
        return *this;
    }

    template <class J> InterfacePtr& operator=(const InterfacePtr<J>& other) {
        replace(convert(other.get()));
        return *this;
    }

    I* operator->() const { return pointer; }
    I* get() const { return pointer; }

  private:
    // Replaces the held reference with one the caller already owns.
    void replace(I* owned) {
        I* previous = pointer;
        pointer = owned;
        if (previous != nullptr)
            previous->release();
    }

    static I* adopt(IRefCounted2* adopted) {
        if (adopted == nullptr)
            return nullptr;
        void* answered = nullptr;
        try {
            adopted->queryInterface(InterfaceIdOf<I>::get(), &answered);
        } catch (...) {
            adopted->release();
            throw;
        }
        adopted->release();
        return static_cast<I*>(answered);
    }

    template <class J> static I* convert(J* source) {
        if (source == nullptr)
            return nullptr;
        void* base = nullptr;
        source->queryInterface(IID_IRefCounted2, &base);
        return adopt(static_cast<IRefCounted2*>(base));
    }

    I* pointer;
};

} // namespace KeloVantrix
} // namespace com
