package com.boneyardstudio.boneyard;

import android.app.Activity;
import android.util.SparseArray;
import android.view.Gravity;
import android.view.ViewGroup;
import android.widget.FrameLayout;

import com.google.android.gms.ads.AdRequest;
import com.google.android.gms.ads.AdSize;
import com.google.android.gms.ads.AdView;
import com.google.android.gms.ads.MobileAds;
import com.google.android.gms.ads.initialization.InitializationStatus;
import com.google.android.gms.ads.initialization.OnInitializationCompleteListener;

/**
 * BoneyardAds over the Mobile Ads SDK: the one class that names the SDK's types, used only once
 * BoneyardAds has found the SDK present. Every SDK object lives here and is touched on the UI
 * thread only. No ad events are listened to: a failed load is silent and play goes on.
 */
final class BoneyardAdsSdk {
    // ads::AdPosition, in its order.
    private static final int TOP = 0, BOTTOM = 1, CENTER = 2;

    private static final SparseArray<AdView> views = new SparseArray<AdView>();  // UI thread only
    private static int next = 1;  // game thread only

    private BoneyardAdsSdk() {}

    static void initialize(final Activity activity, final long completion) {
        activity.runOnUiThread(new Runnable() {
            @Override
            public void run() {
                MobileAds.initialize(activity, new OnInitializationCompleteListener() {
                    @Override
                    public void onInitializationComplete(InitializationStatus status) {
                        BoneyardAds.nativeInitDone(completion, true);
                    }
                });
            }
        });
    }

    static int createBanner(final Activity activity, final String adUnitId, final int width, final int height,
            final int position) {
        final int handle = next++;
        activity.runOnUiThread(new Runnable() {
            @Override
            public void run() {
                AdView view = new AdView(activity);
                view.setAdUnitId(adUnitId);
                view.setAdSize(width == 320 && height == 50 ? AdSize.BANNER : new AdSize(width, height));
                FrameLayout.LayoutParams params = new FrameLayout.LayoutParams(ViewGroup.LayoutParams.WRAP_CONTENT,
                        ViewGroup.LayoutParams.WRAP_CONTENT, gravityOf(position));
                activity.addContentView(view, params);  // over SDL's surface
                views.put(handle, view);
            }
        });
        return handle;
    }

    static void load(Activity activity, final int handle) {
        activity.runOnUiThread(new Runnable() {
            @Override
            public void run() {
                AdView view = views.get(handle);
                if (view != null) view.loadAd(new AdRequest.Builder().build());  // the request as it comes
            }
        });
    }

    static void destroy(Activity activity, final int handle) {
        activity.runOnUiThread(new Runnable() {
            @Override
            public void run() {
                AdView view = views.get(handle);
                if (view == null) return;
                views.remove(handle);
                ViewGroup parent = (ViewGroup) view.getParent();
                if (parent != null) parent.removeView(view);
                view.destroy();
            }
        });
    }

    static void pause() {
        for (int i = 0; i < views.size(); ++i) views.valueAt(i).pause();
    }

    static void resume() {
        for (int i = 0; i < views.size(); ++i) views.valueAt(i).resume();
    }

    static void destroyAll() {
        for (int i = 0; i < views.size(); ++i) views.valueAt(i).destroy();
        views.clear();
    }

    private static int gravityOf(int position) {
        switch (position) {
            case TOP: return Gravity.TOP | Gravity.CENTER_HORIZONTAL;
            case BOTTOM: return Gravity.BOTTOM | Gravity.CENTER_HORIZONTAL;
            default: return Gravity.CENTER;
        }
    }
}
