package com.boneyardstudio.boneyard;

import android.os.Build;
import android.os.Bundle;
import android.view.DisplayCutout;
import android.view.View;
import android.view.WindowInsets;

import org.libsdl.app.SDLActivity;

/**
 * The game's activity: SDL's, with our libraries, and the display cut-out passed to the game so
 * that its HUD stays clear of it. The Back key is SDL's (SDL_HINT_ANDROID_TRAP_BACK_BUTTON): the
 * game gets it as SDLK_AC_BACK, pauses a level with it and leaves from the menu.
 */
public class BoneyardActivity extends SDLActivity {
    // In dependency order: before Android 6 the loader does not find an app's libraries by itself.
    @Override
    protected String[] getLibraries() {
        return new String[] {"c++_shared", "SDL2", "SDL2_image", "SDL2_mixer", "SDL2_ttf", "main"};
    }

    @Override
    protected void onCreate(Bundle savedInstanceState) {
        super.onCreate(savedInstanceState);
        // Null when SDL could not load the libraries: it shows why and finishes.
        if (mLayout == null || Build.VERSION.SDK_INT < 28) return;
        mLayout.setOnApplyWindowInsetsListener(new View.OnApplyWindowInsetsListener() {
            @Override
            public WindowInsets onApplyWindowInsets(View view, WindowInsets insets) {
                reportCutout(insets);
                return view.onApplyWindowInsets(insets);
            }
        });
    }

    private static void reportCutout(WindowInsets insets) {
        DisplayCutout cut = insets.getDisplayCutout();
        if (cut == null) {
            nativeSetCutoutInsets(0, 0, 0, 0);
        } else {
            nativeSetCutoutInsets(cut.getSafeInsetLeft(), cut.getSafeInsetTop(), cut.getSafeInsetRight(),
                    cut.getSafeInsetBottom());
        }
    }

    @Override
    protected void onPause() {
        BoneyardAds.pause();
        super.onPause();
    }

    @Override
    protected void onResume() {
        super.onResume();
        BoneyardAds.resume();
    }

    @Override
    protected void onDestroy() {
        BoneyardAds.destroyAll();
        super.onDestroy();
        // The game's native state belongs to one run of its main: a later launch starts afresh.
        if (isFinishing()) System.exit(0);
    }

    /** engine/runner/cutout.cpp: the cut-out's safe insets in pixels, from this (the UI) thread. */
    private static native void nativeSetCutoutInsets(int left, int top, int right, int bottom);
}
