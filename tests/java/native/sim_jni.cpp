// What the Java tests reach of the simulated machine inside their own JVM: a
// printer on a winsim COM device, a device that holds a write, the registry
// and named mutexes, and the calling thread's last error.
#include "com_kelovantrix_tether_sim_GatedLine.h"
#include "com_kelovantrix_tether_sim_LastError.h"
#include "com_kelovantrix_tether_sim_Machine.h"
#include "com_kelovantrix_tether_sim_SerialPrinter.h"

#include "printersim/winsim_serial_link.h"

#include <windows.h>
#include <winsim/testing.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The model is declared before the link so it is built first; the link's initializer takes the
// model, which must already exist at that point.
struct AttachedPrinter {
    explicit AttachedPrinter(const std::u16string& deviceName) : link(model, deviceName) {}
    printersim::PrinterModel model;
    printersim::WinsimSerialLink link;
};

// Turns a jlong handle from attach back into the object; the id must come from attach and must not
// have been passed to detachPrinter yet.
AttachedPrinter& printer(jlong id) { return *reinterpret_cast<AttachedPrinter*>(static_cast<intptr_t>(id)); }

// Copies the Java string's 16-bit units straight into a string of the same length, with no
// re-encoding.
std::u16string toU16(JNIEnv* env, jstring text) {
    const jsize length = env->GetStringLength(text);
    std::u16string out(static_cast<std::size_t>(length), u'\0');
    env->GetStringRegion(text, 0, length, reinterpret_cast<jchar*>(out.data()));
    return out;
}

} // namespace

extern "C" JNIEXPORT jlong JNICALL Java_com_kelovantrix_tether_sim_SerialPrinter_attach(JNIEnv* env, jclass,
                                                                                        jstring deviceName) {
    // The heap address becomes the Java side's handle; each attach needs exactly one
    // detachPrinter, or the printer and its link are never freed.
    return static_cast<jlong>(reinterpret_cast<intptr_t>(new AttachedPrinter(toU16(env, deviceName))));
}

extern "C" JNIEXPORT void JNICALL Java_com_kelovantrix_tether_sim_SerialPrinter_detachPrinter(JNIEnv*, jclass,
                                                                                              jlong id) {
    delete &printer(id);
}

extern "C" JNIEXPORT jint JNICALL Java_com_kelovantrix_tether_sim_SerialPrinter_resetCount(JNIEnv*, jclass, jlong id) {
    return static_cast<jint>(printer(id).link.resetCount());
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_kelovantrix_tether_sim_SerialPrinter_waitIdle(JNIEnv*, jclass, jlong id,
                                                                                             jint limitMs) {
    // Turns the model's bool into a JNI boolean: JNI_FALSE when the limit passes first.
    return printer(id).model.waitIdle(std::chrono::milliseconds(limitMs)) ? JNI_TRUE : JNI_FALSE;
}

extern "C" JNIEXPORT jobjectArray JNICALL Java_com_kelovantrix_tether_sim_SerialPrinter_printedLines(JNIEnv* env,
                                                                                                     jclass, jlong id) {
    std::vector<std::string> lines;
    // Keeps only Line items of the transcript, in their printed order.
    for (const auto& item : printer(id).model.transcript())
        if (item.kind == printersim::PrintedItem::Kind::Line)
            lines.push_back(item.text);
    jclass stringClass = env->FindClass("java/lang/String");
    jobjectArray out = env->NewObjectArray(static_cast<jsize>(lines.size()), stringClass, nullptr);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        jstring line = env->NewStringUTF(lines[i].c_str());
        env->SetObjectArrayElement(out, static_cast<jsize>(i), line);
        // Each string's local reference is dropped at once, so a long transcript does not pile up
        // local references for the whole call.
        env->DeleteLocalRef(line);
    }
    return out;
}

extern "C" JNIEXPORT jint JNICALL Java_com_kelovantrix_tether_sim_LastError_get(JNIEnv*, jclass) {
    return static_cast<jint>(GetLastError());
}

extern "C" JNIEXPORT void JNICALL Java_com_kelovantrix_tether_sim_LastError_set(JNIEnv*, jclass, jint value) {
    // Sets the last error of the calling thread only, so Java must read it back on the same thread
    // that made the call.
    SetLastError(static_cast<DWORD>(value));
}

// A COM device whose far end holds the host's first write inside the call
// that made it until the test lets it go: what another thread does meanwhile
// happens while the bridge's transfer is under way.
namespace {

// The first received call records its bytes, marks the write as held, wakes awaitHeld and then
// blocks for up to 30 s until open; every later call only appends its bytes.
class GatePeer : public winsim::testing::SerialPeer {
  public:
    void received(const std::uint8_t* data, std::size_t size) override {
        std::unique_lock<std::mutex> lock(mutex_);
        bytes_.insert(bytes_.end(), data, data + size);
        // held_ never goes back to false, so only the first write is ever held; later writes pass
        // straight through, even before open.
        if (held_)
            return;
        held_ = true;
        changed_.notify_all();
        // Bounded: a test that never opens the gate fails rather than hangs.
        changed_.wait_for(lock, std::chrono::seconds(30), [this] { return opened_; });
    }
    // False when the limit passes before any write arrived.
    bool awaitHeld(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [this] { return held_; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        // opened_ stays true; if open comes before the first write, that write is still marked
        // held but its wait ends at once.
        opened_ = true;
        changed_.notify_all();
    }
    std::vector<std::uint8_t> bytes() {
        std::lock_guard<std::mutex> lock(mutex_);
        // Returns a copy taken under the lock, so the caller never sees a half-appended write.
        return bytes_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool opened_ = false;
    std::vector<std::uint8_t> bytes_;
};

struct Gate {
    std::u16string deviceName;
    // The peer is shared with winsim through addSerialDevice, so it can outlive this Gate while
    // the simulator still holds it.
    std::shared_ptr<GatePeer> peer = std::make_shared<GatePeer>();
};

Gate& gate(jlong id) { return *reinterpret_cast<Gate*>(static_cast<intptr_t>(id)); }

} // namespace

extern "C" JNIEXPORT jlong JNICALL Java_com_kelovantrix_tether_sim_GatedLine_attach(JNIEnv* env, jclass,
                                                                                    jstring deviceName) {
    auto* made = new Gate{toU16(env, deviceName)};
    winsim::testing::addSerialDevice(made->deviceName, made->peer);
    return static_cast<jlong>(reinterpret_cast<intptr_t>(made));
}

extern "C" JNIEXPORT void JNICALL Java_com_kelovantrix_tether_sim_GatedLine_detachLine(JNIEnv*, jclass, jlong id) {
    // Opening first releases a write still blocked in received before the device is removed and
    // the Gate is deleted.
    gate(id).peer->open();
    winsim::testing::removeSerialDevice(gate(id).deviceName);
    delete &gate(id);
}

extern "C" JNIEXPORT jboolean JNICALL Java_com_kelovantrix_tether_sim_GatedLine_awaitHeld(JNIEnv*, jclass, jlong id,
                                                                                          jint limitMs) {
    return gate(id).peer->awaitHeld(std::chrono::milliseconds(limitMs)) ? JNI_TRUE : JNI_FALSE;
}

extern "C" JNIEXPORT void JNICALL Java_com_kelovantrix_tether_sim_GatedLine_open(JNIEnv*, jclass, jlong id) {
    gate(id).peer->open();
}

extern "C" JNIEXPORT jbyteArray JNICALL Java_com_kelovantrix_tether_sim_GatedLine_received(JNIEnv* env, jclass,
                                                                                           jlong id) {
    // A snapshot: bytes that arrive after this copy are not in the returned array.
    const std::vector<std::uint8_t> bytes = gate(id).peer->bytes();
    jbyteArray out = env->NewByteArray(static_cast<jsize>(bytes.size()));
    env->SetByteArrayRegion(out, 0, static_cast<jsize>(bytes.size()), reinterpret_cast<const jbyte*>(bytes.data()));
    return out;
}

// The machine's registry and named objects, as another program would leave them.
extern "C" JNIEXPORT void JNICALL Java_com_kelovantrix_tether_sim_Machine_setLocalMachineString(JNIEnv* env, jclass,
                                                                                                jstring keyPath,
                                                                                                jstring name,
                                                                                                jstring value) {
    // Writes the value under HKEY_LOCAL_MACHINE of winsim's machine, where the code under test
    // will read it.
    winsim::testing::setRegistryString(HKEY_LOCAL_MACHINE, toU16(env, keyPath), toU16(env, name), toU16(env, value));
}

extern "C" JNIEXPORT jlong JNICALL Java_com_kelovantrix_tether_sim_Machine_createMutex(JNIEnv* env, jclass,
                                                                                       jstring name) {
    const std::u16string text = toU16(env, name);
    // Created without initial ownership; the raw handle, or 0 on failure, goes back to Java and
    // must be closed with closeHandle.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, reinterpret_cast<LPCWSTR>(text.c_str()));
    return static_cast<jlong>(reinterpret_cast<intptr_t>(mutex));
}

extern "C" JNIEXPORT void JNICALL Java_com_kelovantrix_tether_sim_Machine_closeHandle(JNIEnv*, jclass, jlong handle) {
    CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle)));
}
