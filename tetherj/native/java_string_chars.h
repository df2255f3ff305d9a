// The UTF-16 characters of a Java string, held for the life of the object and
// released on every path.
#pragma once

#include <jni.h>

class JavaStringChars {
  public:
    // An absent string gives no characters, as a failed copy does.
    JavaStringChars(JNIEnv* env, jstring text)
        : env_(env), text_(text), chars_(text != nullptr ? env->GetStringChars(text, nullptr) : nullptr) {}
    ~JavaStringChars() {
        if (chars_ != nullptr)
            env_->ReleaseStringChars(text_, chars_);
    }
    JavaStringChars(const JavaStringChars&) = delete;
    JavaStringChars& operator=(const JavaStringChars&) = delete;

    bool valid() const { return chars_ != nullptr; }
    const jchar* chars() const { return chars_; }
    jsize length() const { return env_->GetStringLength(text_); }

  private:
    JNIEnv* env_;
    jstring text_;
    const jchar* chars_;
};
