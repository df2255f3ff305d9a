// The elements of a Java array, pinned (or copied) for the life of the object
// and released with mode 0: copied back and freed.
#pragma once

#include <jni.h>

template <typename ArrayType, typename ElementType, ElementType* (JNIEnv::*Get)(ArrayType, jboolean*),
          void (JNIEnv::*Release)(ArrayType, ElementType*, jint)>
class PinnedArray {
  public:
    PinnedArray(JNIEnv* env, ArrayType array) : env_(env), array_(array), elements_((env->*Get)(array, nullptr)) {}
    ~PinnedArray() {
        if (elements_ != nullptr)
            (env_->*Release)(array_, elements_, 0);
    }
    PinnedArray(const PinnedArray&) = delete;
    PinnedArray& operator=(const PinnedArray&) = delete;

    bool valid() const { return elements_ != nullptr; }
    ElementType* elements() const { return elements_; }

  private:
    JNIEnv* env_;
    ArrayType array_;
    ElementType* elements_;
};

using PinnedBytes = PinnedArray<jbyteArray, jbyte, &JNIEnv::GetByteArrayElements, &JNIEnv::ReleaseByteArrayElements>;
using PinnedInts = PinnedArray<jintArray, jint, &JNIEnv::GetIntArrayElements, &JNIEnv::ReleaseIntArrayElements>;
