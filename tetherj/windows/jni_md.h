/*
 * The machine-dependent part of the Java Native Interface for 32-bit Windows:
 * exported standard-call entry points and the sizes of the Java integer types.
 * The JDK on this build machine carries only its Linux version.
 */
#ifndef TETHERJ_WINDOWS_JNI_MD_H
#define TETHERJ_WINDOWS_JNI_MD_H

#define JNIEXPORT __declspec(dllexport)
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

typedef int jint;        /* 32 bits */
typedef long long jlong; /* 64 bits */
typedef signed char jbyte;

#endif
