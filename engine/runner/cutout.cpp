#include "engine/runner/cutout.h"

#include <mutex>

#if defined(__ANDROID__)
#include <jni.h>
#endif

namespace engine {
namespace {

std::mutex g_mutex;
CutoutInsets g_insets;

}  // namespace

void setCutoutInsets(int left, int top, int right, int bottom) {
  std::lock_guard lock(g_mutex);
  g_insets = {left, top, right, bottom, g_insets.reports + 1};
}

CutoutInsets cutoutInsets() {
  std::lock_guard lock(g_mutex);
  return g_insets;
}

}  // namespace engine

#if defined(__ANDROID__)
// BoneyardActivity.nativeSetCutoutInsets(int left, int top, int right, int bottom), from the UI thread.
extern "C" JNIEXPORT void JNICALL Java_com_boneyardstudio_boneyard_BoneyardActivity_nativeSetCutoutInsets(
    JNIEnv*, jclass, jint left, jint top, jint right, jint bottom) {
  engine::setCutoutInsets(left, top, right, bottom);
}
#endif
