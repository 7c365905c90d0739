#pragma once
// The Java side of the game on Android, for code outside the engine that calls into Java (the
// advertising layer): the game thread's JNI environment and SDL's activity, without SDL's
// headers. Android only.
#if defined(__ANDROID__)
#include <jni.h>

namespace engine {

/// The calling thread's JNI environment (SDL attaches the game thread), or null.
JNIEnv* androidJniEnv();
/// The game's activity as a new local reference, which the caller deletes; null when there is none.
jobject androidActivity();

}  // namespace engine
#endif
