// A port handle as Java holds it: a long. The handle goes through intptr_t, so
// the 32-bit library's handles are sign-extended and the 64-bit ones kept
// whole; going back, a 32-bit build takes the low 32 bits only.
#pragma once

#include <jni.h>
#include <wirelane.h>

#include <cstdint>

inline jlong toJavaHandle(WirelanePort port) { return static_cast<jlong>(reinterpret_cast<std::intptr_t>(port)); }

inline WirelanePort fromJavaHandle(jlong handle) {
    return reinterpret_cast<WirelanePort>(static_cast<std::intptr_t>(handle));
}
