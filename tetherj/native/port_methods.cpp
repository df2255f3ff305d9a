// The native methods that open, close and reset a port.
#include "com_kelovantrix_tether_Wirelane.h"
#include "java_string_chars.h"
#include "port_handle_conversion.h"

#include <windows.h>

#include "hints.h"
#include "port_holder_text.h"

#include <string>

namespace {

// Port names and settings are copied into buffers of this many characters
// (plus the terminator); a longer string is refused.
constexpr jsize kLongestText = 100;

using TextBuffer = WCHAR[kLongestText + 1];

void copyText(const JavaStringChars& text, jsize length, TextBuffer& buffer) {
    for (jsize i = 0; i < length; ++i)
        buffer[i] = static_cast<WCHAR>(text.chars()[i]);
    buffer[length] = 0;
}

// What Java sees of an open whose lock another process holds.
constexpr jlong kPortBusy = -1;

// Opens the port; the open's last error goes to *lastError (untouched when
// the library is not called).
jlong openPort(JNIEnv* env, jstring portName, jstring portSettings, jint timeoutMs, DWORD* lastError) {
    const JavaStringChars name(env, portName);
    if (!name.valid())
        return 0;
    const JavaStringChars settings(env, portSettings);
    if (!settings.valid())
        return 0;
    const jsize nameLength = name.length();
    const jsize settingsLength = settings.length();
    if (nameLength > kLongestText || settingsLength > kLongestText)
        return 0;
    TextBuffer nameText;
    TextBuffer settingsText;
    copyText(name, nameLength, nameText);
    copyText(settings, settingsLength, settingsText);

    // Busy is what this open reported, never a value an earlier call left.
    SetLastError(ERROR_SUCCESS);
    WirelanePort port = OpenPortW(nameText, settingsText, static_cast<uint32_t>(timeoutMs));
    *lastError = GetLastError();
    if (port == nullptr)
        return *lastError == ERROR_ALREADY_EXISTS ? kPortBusy : 0;
    return toJavaHandle(port);
}

// A Java string as the hint's text (modified UTF-8; port names are ASCII).
std::string utf8(JNIEnv* env, jstring text) {
    if (text == nullptr)
        return std::string();
    const char* chars = env->GetStringUTFChars(text, nullptr);
    if (chars == nullptr)
        return std::string();
    std::string copy(chars);
    env->ReleaseStringUTFChars(text, chars);
    return copy;
}

} // namespace

extern "C" JNIEXPORT jlong JNICALL Java_com_kelovantrix_tether_Wirelane_nativeOpenPort(JNIEnv* env, jclass,
                                                                                       jstring portName,
                                                                                       jstring portSettings,
                                                                                       jint timeoutMs) {
    DWORD lastError = 0;
    return openPort(env, portName, portSettings, timeoutMs, &lastError);
}

extern "C" JNIEXPORT jlong JNICALL Java_com_kelovantrix_tether_Wirelane_nativeOpenPortWithError(
    JNIEnv* env, jclass, jstring portName, jstring portSettings, jint timeoutMs, jintArray lastError) {
    DWORD error = 0;
    const jlong port = openPort(env, portName, portSettings, timeoutMs, &error);
    if (lastError != nullptr && env->GetArrayLength(lastError) >= 1) {
        const jint value = static_cast<jint>(error);
        env->SetIntArrayRegion(lastError, 0, 1, &value);
    }
    return port;
}

extern "C" JNIEXPORT jstring JNICALL Java_com_kelovantrix_tether_Wirelane_nativeOpenHint(
    JNIEnv* env, jclass, jstring portName, jstring portSettings, jint timeoutMs, jint lastError) {
    HintFacts facts;
    facts.port = portFacts(utf8(env, portName));
    facts.settings = utf8(env, portSettings);
    facts.timeoutMs = static_cast<uint32_t>(timeoutMs);
    facts.call = "OpenPortW";
    facts.lastError = static_cast<DWORD>(lastError);
    // A port in use: the hint names the holder its record names.
    PortHolder holder;
    if (facts.lastError == ERROR_ALREADY_EXISTS && readHolder(facts.port.lockName, holder)) {
        facts.holder = holderText(holder);
        facts.holderStale = holder.stale;
    }
    return env->NewStringUTF(hintFor(facts).c_str());
}

extern "C" JNIEXPORT jint JNICALL Java_com_kelovantrix_tether_Wirelane_nativeClosePort(JNIEnv*, jclass, jlong handle) {
    return ClosePort(fromJavaHandle(handle));
}

extern "C" JNIEXPORT jint JNICALL Java_com_kelovantrix_tether_Wirelane_nativeResetDevice(JNIEnv*, jclass,
                                                                                         jlong handle) {
    return ResetDevice(fromJavaHandle(handle));
}
