// The native methods that open, close and reset a port.
#include "com_kelovantrix_tether_Wirelane.h"
#include "java_string_chars.h"
#include "port_handle_conversion.h"

#include <windows.h>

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

} // namespace

extern "C" JNIEXPORT jlong JNICALL Java_com_kelovantrix_tether_Wirelane_nativeOpenPort(JNIEnv* env, jclass,
                                                                                       jstring portName,
                                                                                       jstring portSettings,
                                                                                       jint timeoutMs) {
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

    WirelanePort port = OpenPortW(nameText, settingsText, static_cast<uint32_t>(timeoutMs));
    if (port == nullptr)
        return GetLastError() == ERROR_ALREADY_EXISTS ? kPortBusy : 0;
    return toJavaHandle(port);
}

extern "C" JNIEXPORT jint JNICALL Java_com_kelovantrix_tether_Wirelane_nativeClosePort(JNIEnv*, jclass, jlong handle) {
    return ClosePort(fromJavaHandle(handle));
}

extern "C" JNIEXPORT jint JNICALL Java_com_kelovantrix_tether_Wirelane_nativeResetDevice(JNIEnv*, jclass,
                                                                                         jlong handle) {
    return ResetDevice(fromJavaHandle(handle));
}
