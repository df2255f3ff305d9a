// What the Java tests reach of the simulated machine inside their own JVM: a
// printer on a winsim COM device, and the calling thread's last error.
#include "com_kelovantrix_tether_sim_LastError.h"
#include "com_kelovantrix_tether_sim_SerialPrinter.h"

#include "printersim/winsim_serial_link.h"

#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

struct AttachedPrinter {
    explicit AttachedPrinter(const std::u16string& deviceName) : link(model, deviceName) {}
    printersim::PrinterModel model;
    printersim::WinsimSerialLink link;
};

AttachedPrinter& printer(jlong id) { return *reinterpret_cast<AttachedPrinter*>(static_cast<intptr_t>(id)); }

std::u16string toU16(JNIEnv* env, jstring text) {
    const jsize length = env->GetStringLength(text);
    std::u16string out(static_cast<std::size_t>(length), u'\0');
    env->GetStringRegion(text, 0, length, reinterpret_cast<jchar*>(out.data()));
    return out;
}

} // namespace

extern "C" JNIEXPORT jlong JNICALL Java_com_kelovantrix_tether_sim_SerialPrinter_attach(JNIEnv* env, jclass,
                                                                                        jstring deviceName) {
    return static_cast<jlong>(reinterpret_cast<intptr_t>(new AttachedPrinter(toU16(env, deviceName))));
}

extern "C" JNIEXPORT void JNICALL Java_com_kelovantrix_tether_sim_SerialPrinter_detach(JNIEnv*, jclass, jlong id) {
    delete &printer(id);
}

extern "C" JNIEXPORT jint JNICALL Java_com_kelovantrix_tether_sim_SerialPrinter_resetCount(JNIEnv*, jclass, jlong id) {
    return static_cast<jint>(printer(id).link.resetCount());
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_kelovantrix_tether_sim_SerialPrinter_waitIdle(JNIEnv*, jclass, jlong id,
                                                                                             jint limitMs) {
    return printer(id).model.waitIdle(std::chrono::milliseconds(limitMs)) ? JNI_TRUE : JNI_FALSE;
}

extern "C" JNIEXPORT jobjectArray JNICALL Java_com_kelovantrix_tether_sim_SerialPrinter_printedLines(JNIEnv* env,
                                                                                                     jclass, jlong id) {
    std::vector<std::string> lines;
    for (const auto& item : printer(id).model.transcript())
        if (item.kind == printersim::PrintedItem::Kind::Line)
            lines.push_back(item.text);
    jclass stringClass = env->FindClass("java/lang/String");
    jobjectArray out = env->NewObjectArray(static_cast<jsize>(lines.size()), stringClass, nullptr);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        jstring line = env->NewStringUTF(lines[i].c_str());
        env->SetObjectArrayElement(out, static_cast<jsize>(i), line);
        env->DeleteLocalRef(line);
    }
    return out;
}

extern "C" JNIEXPORT jint JNICALL Java_com_kelovantrix_tether_sim_LastError_get(JNIEnv*, jclass) {
    return static_cast<jint>(GetLastError());
}

extern "C" JNIEXPORT void JNICALL Java_com_kelovantrix_tether_sim_LastError_set(JNIEnv*, jclass, jint value) {
    SetLastError(static_cast<DWORD>(value));
}
