// The native methods that read and write a port through a Java byte array.
#include "com_kelovantrix_tether_Wirelane.h"
#include "port_handle_conversion.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <new>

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

enum class Direction { ToPort, FromPort };

// Only [offset, offset + size) of the array is copied in (a write) or out (a
// read, as far as the count goes), and only element 0 of the count: the rest
// of both arrays stays as other threads leave it while the call blocks.
template <typename Transfer>
jint transfer(JNIEnv* env, Direction direction, jbyteArray buffer, jint offset, jint size, jintArray count,
              Transfer call) {
    if (!fitsArrays(env, buffer, offset, size, count))
        return 0;
    std::unique_ptr<jbyte[]> bytes(new (std::nothrow) jbyte[size > 0 ? size : 1]);
    if (!bytes) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    if (direction == Direction::ToPort)
        env->GetByteArrayRegion(buffer, offset, size, bytes.get());
    // The count starts as the caller left it, as the library may not set it.
    jint counted = 0;
    env->GetIntArrayRegion(count, 0, 1, &counted);
    uint32_t moved = static_cast<uint32_t>(counted);
    const jint result = call(bytes.get(), static_cast<uint32_t>(size), &moved);
    if (direction == Direction::FromPort) {
        const jint got = moved < static_cast<uint32_t>(size) ? static_cast<jint>(moved) : size;
        env->SetByteArrayRegion(buffer, offset, got, bytes.get());
    }
    counted = static_cast<jint>(moved);
    env->SetIntArrayRegion(count, 0, 1, &counted);
    return result;
}

} // namespace

extern "C" JNIEXPORT jint JNICALL Java_com_kelovantrix_tether_Wirelane_nativeReadPort(JNIEnv* env, jclass, jlong handle,
                                                                                      jbyteArray buffer, jint offset,
                                                                                      jint size, jintArray count) {
    return transfer(env, Direction::FromPort, buffer, offset, size, count,
                    [handle](jbyte* bytes, uint32_t wanted, uint32_t* read) {
                        return ReadPort(fromJavaHandle(handle), bytes, wanted, read);
                    });
}

extern "C" JNIEXPORT jint JNICALL Java_com_kelovantrix_tether_Wirelane_nativeWritePort(JNIEnv* env, jclass,
                                                                                       jlong handle, jbyteArray buffer,
                                                                                       jint offset, jint size,
                                                                                       jintArray count) {
    return transfer(env, Direction::ToPort, buffer, offset, size, count,
                    [handle](jbyte* bytes, uint32_t given, uint32_t* written) {
                        return WritePort(fromJavaHandle(handle), bytes, given, written);
                    });
}
