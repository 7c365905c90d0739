package com.boneyardstudio.boneyard;

import android.app.Activity;
import android.util.Log;

/**
 * The Java side of the game's advertising layer (ads/android_ads.cpp calls these from the game
 * thread through JNI). The game holds an integer handle per banner view; 0 means none.
 *
 * Whether the Mobile Ads SDK is in the APK is found out once, when this class is first used. An
 * APK built without it (tools/build-apk: the SDK is a Maven artifact only Gradle brings) logs
 * that once and runs without a banner: initialise completes as not ready, no view is made, and
 * every other call does nothing. Only BoneyardAdsSdk names the SDK's classes, and it is touched
 * only behind that check, so no NoClassDefFoundError can come from a missing SDK.
 */
final class BoneyardAds {
    private static final String TAG = "boneyard";
    private static final boolean SDK_PRESENT = findSdk();

    private BoneyardAds() {}

    private static boolean findSdk() {
        try {
            Class.forName("com.google.android.gms.ads.MobileAds", false, BoneyardAds.class.getClassLoader());
            return true;
        } catch (ClassNotFoundException | LinkageError e) {
            Log.w(TAG, "adverts: the Mobile Ads SDK is not in this build; the game runs without a banner");
            return false;
        }
    }

    static void initialize(Activity activity, long completion) {
        if (SDK_PRESENT) {
            BoneyardAdsSdk.initialize(activity, completion);
        } else {
            nativeInitDone(completion, false);  // the game thread takes it at its next frame
        }
    }

    static int createBanner(Activity activity, String adUnitId, int width, int height, int position) {
        return SDK_PRESENT ? BoneyardAdsSdk.createBanner(activity, adUnitId, width, height, position) : 0;
    }

    static void load(Activity activity, int handle) {
        if (SDK_PRESENT) BoneyardAdsSdk.load(activity, handle);
    }

    static void destroy(Activity activity, int handle) {
        if (SDK_PRESENT) BoneyardAdsSdk.destroy(activity, handle);
    }

    // From BoneyardActivity's lifecycle, on the UI thread.
    static void pause() {
        if (SDK_PRESENT) BoneyardAdsSdk.pause();
    }

    static void resume() {
        if (SDK_PRESENT) BoneyardAdsSdk.resume();
    }

    static void destroyAll() {
        if (SDK_PRESENT) BoneyardAdsSdk.destroyAll();
    }

    /** ads/android_ads.cpp: hands the completion to the game thread. */
    static native void nativeInitDone(long completion, boolean ready);
}
