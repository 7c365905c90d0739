#pragma once
// The runner: drives engine::Game in a window, headless, or into an offscreen image.
//
// Windowed (the app):
//   engine::Runner runner(game);
//   if (!runner.openWindow({})) ...            // no display: fall back to headless
//   game.loadNow("Menu");
//   runner.run();                              // until the window closes
//
// Headless (tests, autopilot, benchmarks): SDL's dummy drivers, no window, a fixed delta.
//   engine::Runner runner(game);
//   runner.runHeadless(600, [&](long frame) { if (frame == 10) pushSomeEvent(); });
//
// Every frame, in order: the per-frame callback (scripted input may push SDL events or set
// values here), platform events (lifecycle, touch, mouse, keys, gamepad) into the input layer,
// Game::frame with the delta and the frame's input the input layer gathered (the runner's
// on-screen controls and UI buttons take it there), and a render when the runner has a
// renderer (window or offscreen).
//
// Recording and replaying a run (a bug report): onFrame is told every frame's delta and input
// just before Game::frame; replay runs headless frames whose delta, input and screen layout a
// recording gives, through the same controls and buttons.
//
// The logical screen is 720 high; its width follows the aspect ratio (16:9 is 1280 wide,
// 20:9 is 1600). High-DPI screens render at their full pixel size.
//
// F11 and Alt+Enter toggle the desktop's full screen (setFullscreen), remembered in the settings.
//
// Back (Android's key) presses the scene's pause button like Escape; in a scene without one,
// such as the menu, it ends the run, so the app closes as Back closes any app from its root.
//
// Drawing: an accelerated renderer where there is a GPU; SDL's software renderer straight onto
// the window surface where the GL would draw on the CPU (Mesa's llvmpipe on a machine without a
// GPU; docs/performance.md has what each costs). In a window an SVG raster the disk cache does
// not hold is drawn from a quick smaller one until raster workers have made it whole
// (engine/render/texture_cache.h, "Refining"); savePng waits for them. Offscreen images and
// headless runs make every raster whole as it is asked for. The run loop holds itself to the display's
// refresh by the clock whatever the renderer claims of vsync (runner/frame_pacer.h): a present
// may return at once, and a frame that was the last one again is neither drawn nor presented
// (an idle menu).
//
// Lifecycle: entering the background or losing the focus pauses a running level (its pause
// button is pressed, FrameInput::suspend) and drops the fingers; the background also pauses
// audio. The level stays paused until the player resumes. Coming back resumes
// audio and restarts the frame clock, so the time away does not advance the world. After
// SDL_RENDER_DEVICE_RESET or SDL_RENDER_TARGETS_RESET every texture is made again.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/game.h"
#include "engine/input/input_system.h"
#include "engine/input/on_screen_controls.h"
#include "engine/runner/frame_pacer.h"
#include "engine/ui/button_presses.h"
#include "engine/ui/layout.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;
union SDL_Event;

namespace engine {

class Game;
class Renderer;

/// Settings key of the desktop's full screen: 1 while the player wants it (F11, Alt+Enter).
inline constexpr std::string_view kFullscreenKey = "fullscreen";

struct WindowConfig {
  std::string title = "Boneyard";
  int width = 1280, height = 720;  ///< window size in screen points (landscape)
  bool fullscreen = false;         ///< desktop fullscreen (always on Android)
  bool vsync = true;               ///< asked of the renderer; the loop paces itself either way
  /// Kept clear of rounded corners, logical pixels; widened to clear the display cut-out the
  /// platform reports (engine/runner/cutout.h).
  SafeMargins safeMargins;
};

class Runner final : public SceneListener {
 public:
  /// Starts SDL's video and events subsystems. Audio and gamepads start later, once the first
  /// frame is on screen (run) or when a headless run starts; audio is silently absent on failure.
  /// `game` must outlive the runner, and no other runner drives it meanwhile (each adds its
  /// on-screen controls and buttons to the game's input listeners).
  explicit Runner(Game& game);
  ~Runner();
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  /// Opens a resizable window with an accelerated renderer, or SDL's software renderer where that
  /// would draw on the CPU anyway or cannot be had (see Drawing above). False, with the reason
  /// logged, when there is no display.
  bool openWindow(const WindowConfig& config);
  /// Renders into an offscreen image of `width` x `height` pixels with SDL's software renderer
  /// (screenshots, rendering tests, benchmarks).
  bool openOffscreen(int width, int height, SafeMargins margins = {});

  /// One frame of `realDelta` seconds: events, input, Game::frame, render. False, running
  /// nothing, when the events asked the program to stop (a closed window, SIGTERM).
  bool step(float realDelta);
  /// Runs in real time with the measured delta (Game::frame clamps stalls) until the window is
  /// closed, `maxFrames` frames have run (-1: no limit) or `until` holds. Returns the frames run.
  long run(long maxFrames = -1, const std::function<bool()>& until = {});
  /// Runs `frames` frames of `delta` seconds each (no real clock), calling `beforeFrame` with the
  /// frame number (from 0) at the start of each; stops early when `until` holds or the program
  /// is asked to quit. Renders only if a window or offscreen target is open. Returns the frames run.
  long runHeadless(long frames, const std::function<void(long frame)>& beforeFrame = {},
                   const std::function<bool()>& until = {}, float delta = 1.0f / 60.0f);

  /// Told of every frame's delta and input just before Game::frame gets them (a recording); one
  /// at a time, empty to stop.
  using FrameObserver = std::function<void(float realDelta, const FrameInput& input)>;
  void onFrame(FrameObserver observer) { frameObserver_ = std::move(observer); }
  /// Fills in the next frame of a recording: its delta, its input and the screen's layout (which
  /// holds what the last frame left there); false after the last frame.
  using RecordedFrame = std::function<bool(float& realDelta, FrameInput& input, ScreenLayout& layout)>;
  /// Runs headless at most `frames` frames as `next` gives them: the layout is the runner's, the
  /// input goes to Game::frame in place of the input layer's (events still run, so a signal still
  /// ends it). Stops early as runHeadless does. Returns the frames run.
  long replay(long frames, const RecordedFrame& next, const std::function<bool()>& until = {});

  /// Seconds since the previous call: the real frame delta of run(). Right after the app comes
  /// back from the background it is one 60 Hz frame, whatever the time away.
  float nextRealDelta();
  /// Handles one event as the frame's pump would (tests feed events directly with it too).
  void handleEvent(const SDL_Event& e);
  /// Writes what was rendered last to a PNG. False, logged, on failure or without a renderer.
  bool savePng(const std::string& path);

  /// Desktop full screen on or off for the open window, stored under kFullscreenKey so the next
  /// start opens the same way; F11 and Alt+Enter toggle it. Nothing without a window, or on Android.
  void setFullscreen(bool on);
  bool fullscreen() const;

  bool quitRequested() const { return quit_; }
  void requestQuit() { quit_ = true; }
  bool inBackground() const { return background_; }
  /// The renderer (null when headless without a target).
  Renderer* renderer() const { return renderer_.get(); }
  SDL_Renderer* sdlRenderer() const { return sdlRenderer_; }
  SDL_Window* window() const { return window_; }
  /// The screen in logical pixels, from the window or the offscreen image (default 1280x720).
  const ScreenLayout& layout() const { return layout_; }
  /// The input layer the events go to.
  InputSystem& input() { return input_; }

 private:
  void sceneUnloading(Scene& scene) override;
  void sceneLoaded(Scene& scene) override;
  bool step(float realDelta, const FrameInput* given);
  void pumpEvents();
  void updateLayout();
  void renderFrame();
  /// Opens audio and starts the gamepad subsystem (once): after a window's first frame, or as a headless run starts.
  void startDevices();
  bool gamepadsStarted_ = false;
  Game& game_;
  ScreenLayout layout_;
  SafeMargins margins_;         // as asked for, before the cut-out widens them
  unsigned cutoutReports_ = 0;  // the cut-out report the layout was last made with
  InputSystem input_{layout_};
  OnScreenControls controls_{layout_};
  ui::ButtonPresses buttons_{layout_};
  FrameObserver frameObserver_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* sdlRenderer_ = nullptr;
  SDL_Surface* offscreen_ = nullptr;
  std::unique_ptr<Renderer> renderer_;
  bool quit_ = false;
  bool background_ = false;
  bool resetClock_ = false;
  unsigned long long lastCounter_ = 0;
  bool slowFrameReported_ = false;
  FramePacer pacer_;  ///< run()'s frames held to the display's refresh (none without a window)
};

/// True when SDL's renderer named `rendererName` ("opengl", "opengles2", ...) draws through a GL
/// whose GL_RENDERER string is `glRenderer` on the CPU (Mesa's llvmpipe, softpipe or swrast).
bool glDrawsOnCpu(std::string_view rendererName, std::string_view glRenderer);

/// Runs `frames` headless frames of 1/60 s with `beforeFrame` called first in each.
long runHeadless(Game& game, int frames, std::function<void(long frame)> beforeFrame = {});

/// Loads `scene`, runs its first `frames` frames with the software renderer at `width` x `height`
/// pixels and writes the last one to `pngPath`. False, with the reason logged, when the scene
/// does not load or the image cannot be written.
bool renderScreenshot(Game& game, const std::string& scene, int frames, const std::string& pngPath, int width = 1280,
                      int height = 720);

}  // namespace engine
