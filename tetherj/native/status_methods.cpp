// The native methods that ask for the printer's status and bracket a checked
// block, each filling a Java status object from the whole record.
#include "com_kelovantrix_tether_Wirelane.h"
#include "port_handle_conversion.h"
#include "status_object.h"

namespace {

// The record of every status call: version 2, the whole ParsedStatus.
constexpr uint32_t kStatusVersion = 2;

// The object is filled only when the call succeeded; a failed call leaves it
// as it was. An absent object gets 0 without reaching the library. A status
// class without the fields leaves the JVM's error pending for the caller.
template <typename StatusCall> jint statusCall(JNIEnv* env, jobject status, StatusCall call) {
    if (status == nullptr)
        return 0;
    ParsedStatusV2 record{};
    const jint result = call(&record, kStatusVersion);
    if (result == 1)
        fillStatusObject(env, status, record);
    return result;
}

} // namespace

extern "C" JNIEXPORT jint JNICALL Java_com_kelovantrix_tether_Wirelane_nativeGetParsedStatus(JNIEnv* env, jclass,
                                                                                             jlong handle,
                                                                                             jobject status) {
    return statusCall(env, status, [handle](ParsedStatusV2* record, uint32_t version) {
        return GetParsedStatusEx(fromJavaHandle(handle), record, version);
    });
}

extern "C" JNIEXPORT jint JNICALL Java_com_kelovantrix_tether_Wirelane_nativeBeginCheckedBlock(JNIEnv* env, jclass,
                                                                                               jlong handle,
                                                                                               jobject status) {
    return statusCall(env, status, [handle](ParsedStatusV2* record, uint32_t version) {
        return BeginCheckedBlockEx(fromJavaHandle(handle), record, version);
    });
}

extern "C" JNIEXPORT jint JNICALL Java_com_kelovantrix_tether_Wirelane_nativeEndCheckedBlock(JNIEnv* env, jclass,
                                                                                             jlong handle,
                                                                                             jobject status) {
    return statusCall(env, status, [handle](ParsedStatusV2* record, uint32_t version) {
        return EndCheckedBlockEx(fromJavaHandle(handle), record, version);
    });
}
