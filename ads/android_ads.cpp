// The Android advertising layer: the Google Mobile Ads SDK through JNI. Every SDK object lives
// in Java (BoneyardAds and, behind it, BoneyardAdsSdk in android/app/src/main/java/...), which
// touches them on the UI thread; this side holds an integer handle per banner view. Without the
// SDK in the APK, BoneyardAds completes initialisation as not ready and makes no views (handle 0).
// Built for Android only (tools/build-apk).
#if defined(__ANDROID__)

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ads/ad_layer.h"
#include "engine/base/log.h"
#include "engine/core/game.h"
#include "engine/runner/android_jni.h"

namespace ads {
namespace {

constexpr const char* kJavaClass = "com/boneyardstudio/boneyard/BoneyardAds";

// Initialisation completes on the UI thread, where no game code may run: the completion waits
// here until the game thread's next frame takes it.
struct Completion {
  std::function<void(const InitStatus&)> onComplete;
};
std::mutex g_doneMutex;
std::vector<std::pair<Completion*, bool>> g_done;

/// The game thread's JNI environment, the activity and BoneyardAds' static methods.
class Java {
 public:
  /// False, logged, when the class or a method is missing (a build without the Java side).
  bool ready() {
    if (looked_) return cls_ != nullptr;
    looked_ = true;
    JNIEnv* env = this->env();
    // SDL's game thread runs inside a Java call, so FindClass sees the app's own classes.
    jclass local = env ? env->FindClass(kJavaClass) : nullptr;
    if (failed(env, "BoneyardAds") || !local) return false;
    cls_ = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    initialize_ = env->GetStaticMethodID(cls_, "initialize", "(Landroid/app/Activity;J)V");
    createBanner_ = env->GetStaticMethodID(cls_, "createBanner", "(Landroid/app/Activity;Ljava/lang/String;III)I");
    load_ = env->GetStaticMethodID(cls_, "load", "(Landroid/app/Activity;I)V");
    destroy_ = env->GetStaticMethodID(cls_, "destroy", "(Landroid/app/Activity;I)V");
    if (failed(env, "BoneyardAds' methods") || !initialize_ || !createBanner_ || !load_ || !destroy_) {
      env->DeleteGlobalRef(cls_);
      cls_ = nullptr;
    }
    return cls_ != nullptr;
  }

  JNIEnv* env() const { return engine::androidJniEnv(); }

  /// Calls `call(env, activity)` with the activity as a local reference, deleted afterwards.
  /// False when a Java exception was thrown (described to the log and cleared).
  template <class Call>
  bool withActivity(const char* what, Call&& call) {
    if (!ready()) return false;
    JNIEnv* env = this->env();
    jobject activity = engine::androidActivity();
    if (!activity) return false;
    call(env, activity);
    env->DeleteLocalRef(activity);
    return !failed(env, what);
  }

  jclass cls_ = nullptr;
  jmethodID initialize_ = nullptr, createBanner_ = nullptr, load_ = nullptr, destroy_ = nullptr;

 private:
  static bool failed(JNIEnv* env, const char* what) {
    if (!env || !env->ExceptionCheck()) return false;
    env->ExceptionDescribe();
    env->ExceptionClear();
    engine::logf(engine::LogLevel::Warning, "adverts: %s failed in Java; no advert", what);
    return true;
  }
  bool looked_ = false;
};

class AndroidBanner : public BannerView {
 public:
  AndroidBanner(Java& java, jint handle, std::string_view adUnitId, AdSize size, AdPosition position)
      : BannerView(adUnitId, size, position), java_(java), handle_(handle) {}
  ~AndroidBanner() override {
    if (handle_ <= 0) return;
    java_.withActivity("destroy", [&](JNIEnv* env, jobject activity) {
      env->CallStaticVoidMethod(java_.cls_, java_.destroy_, activity, handle_);
    });
  }
  jint handle() const { return handle_; }

 private:
  Java& java_;
  jint handle_;  // 0: the view could not be made, and loads do nothing
};

class AndroidAdLayer : public AdLayer, engine::FrameInputListener {
 public:
  void initialize(std::function<void(const InitStatus&)> onComplete) override {
    listenForFrames();
    auto* completion = new Completion{std::move(onComplete)};
    const bool ok = java_.withActivity("initialize", [&](JNIEnv* env, jobject activity) {
      env->CallStaticVoidMethod(java_.cls_, java_.initialize_, activity, reinterpret_cast<jlong>(completion));
    });
    if (!ok) delete completion;  // never completes, as the SDK's own failure
  }

  std::unique_ptr<BannerView> createBanner(std::string_view adUnitId, AdSize size, AdPosition position) override {
    jint handle = 0;
    java_.withActivity("createBanner", [&](JNIEnv* env, jobject activity) {
      jstring id = env->NewStringUTF(std::string(adUnitId).c_str());
      handle = env->CallStaticIntMethod(java_.cls_, java_.createBanner_, activity, id, size.width, size.height,
                                        static_cast<jint>(position));
      env->DeleteLocalRef(id);
    });
    return std::make_unique<AndroidBanner>(java_, handle, adUnitId, size, position);
  }

  // The Java side builds the SDK's request from a fresh AdRequest.Builder inside load: the game
  // adds nothing to it.
  AdRequest buildRequest() override { return {}; }

  void load(BannerView& banner, const AdRequest& /*request*/) override {
    const jint handle = static_cast<AndroidBanner&>(banner).handle();
    if (handle <= 0) return;
    java_.withActivity("load", [&](JNIEnv* env, jobject activity) {
      env->CallStaticVoidMethod(java_.cls_, java_.load_, activity, handle);
    });
  }

 private:
  // Completions reported since the last frame run here, on the game thread.
  void frameInput(engine::Scene&, const engine::FrameInput&) override {
    std::vector<std::pair<Completion*, bool>> done;
    {
      std::lock_guard lock(g_doneMutex);
      done.swap(g_done);
    }
    for (auto& [completion, ready] : done) {
      if (completion->onComplete) completion->onComplete(InitStatus{ready});
      delete completion;
    }
  }
  void listenForFrames() {
    engine::Game* game = engine::Game::current();
    if (!game || game == listening_) return;
    game->addInputListener(*this);
    listening_ = game;
  }

  Java java_;
  engine::Game* listening_ = nullptr;  // the game whose frames deliver the completions
};

AndroidAdLayer g_android;

}  // namespace

AdLayer& platformLayer() { return g_android; }

}  // namespace ads

// BoneyardAds.nativeInitDone(long completion, boolean ready), from the UI thread.
extern "C" JNIEXPORT void JNICALL Java_com_boneyardstudio_boneyard_BoneyardAds_nativeInitDone(JNIEnv*, jclass,
                                                                                              jlong completion,
                                                                                              jboolean ready) {
  std::lock_guard lock(ads::g_doneMutex);
  ads::g_done.emplace_back(reinterpret_cast<ads::Completion*>(completion), ready == JNI_TRUE);
}

#endif  // __ANDROID__
