// The native methods that read and write a port through a Java byte array.
#include "com_kelovantrix_tether_Wirelane.h"
#include "pinned_array.h"
#include "port_handle_conversion.h"

#include <cstdint>

namespace {

// The part of the Java arrays a transfer would touch must lie inside them: a
// caller's bad offset, size or count array gets 0 without reaching the
// library, never a write outside the array.
bool fitsArrays(JNIEnv* env, jbyteArray buffer, jint offset, jint size, jintArray count) {
    if (buffer == nullptr || count == nullptr || offset < 0 || size < 0)
        return false;
    if (static_cast<jlong>(offset) + size > env->GetArrayLength(buffer))
        return false;
    return env->GetArrayLength(count) >= 1;
}

template <typename Transfer>
jint transfer(JNIEnv* env, jbyteArray buffer, jint offset, jint size, jintArray count, Transfer call) {
    if (!fitsArrays(env, buffer, offset, size, count))
        return 0;
    const PinnedBytes bytes(env, buffer);
    if (!bytes.valid())
        return 0;
    const PinnedInts counts(env, count);
    if (!counts.valid())
        return 0;
    // jint and uint32_t differ in sign only: the count is written in place.
    return call(bytes.elements() + offset, static_cast<uint32_t>(size), reinterpret_cast<uint32_t*>(counts.elements()));
}

} // namespace

extern "C" JNIEXPORT jint JNICALL Java_com_kelovantrix_tether_Wirelane_nativeReadPort(JNIEnv* env, jclass, jlong handle,
                                                                                      jbyteArray buffer, jint offset,
                                                                                      jint size, jintArray count) {
    return transfer(env, buffer, offset, size, count, [handle](jbyte* bytes, uint32_t wanted, uint32_t* read) {
        return ReadPort(fromJavaHandle(handle), bytes, wanted, read);
    });
}

extern "C" JNIEXPORT jint JNICALL Java_com_kelovantrix_tether_Wirelane_nativeWritePort(JNIEnv* env, jclass,
                                                                                       jlong handle, jbyteArray buffer,
                                                                                       jint offset, jint size,
                                                                                       jintArray count) {
    return transfer(env, buffer, offset, size, count, [handle](jbyte* bytes, uint32_t given, uint32_t* written) {
        return WritePort(fromJavaHandle(handle), bytes, given, written);
    });
}
