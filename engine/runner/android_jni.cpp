#include "engine/runner/android_jni.h"

#if defined(__ANDROID__)
#include <SDL_system.h>

namespace engine {

JNIEnv* androidJniEnv() { return static_cast<JNIEnv*>(SDL_AndroidGetJNIEnv()); }

jobject androidActivity() { return static_cast<jobject>(SDL_AndroidGetActivity()); }

}  // namespace engine
#endif
