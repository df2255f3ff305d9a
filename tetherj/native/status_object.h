// Copies a parsed status into the fields of a Java status object.
#pragma once

#include <jni.h>
#include <wirelane.h>

// Sets the object's 27 flags, its two byte fields and rawLength, and copies
// rawLength bytes of raw into the object's own raw array from index 0. The
// field identifiers are looked up once, from the class of the first object
// passed in; when they cannot be, nothing is set and the JVM's error stays
// pending for the caller.
void fillStatusObject(JNIEnv* env, jobject status, const ParsedStatusV2& record);
