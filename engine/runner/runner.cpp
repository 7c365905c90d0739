#include "engine/runner/runner.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "engine/audio/audio.h"
#include "engine/base/files.h"
#include "engine/base/log.h"
#include "engine/core/game.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/render/raster_workers.h"
#include "engine/render/renderer.h"
#include "engine/runner/cutout.h"
#include "engine/settings/settings.h"

namespace engine {
namespace {

/// `s` as PNG bytes, in memory.
bool encodePng(SDL_Surface* s, std::string& out) {
  SDL_RWops* rw = SDL_AllocRW();
  if (!rw) return false;
  rw->hidden.unknown.data1 = &out;
  rw->size = [](SDL_RWops* self) -> Sint64 {
    return static_cast<Sint64>(static_cast<std::string*>(self->hidden.unknown.data1)->size());
  };
  rw->seek = [](SDL_RWops*, Sint64, int) -> Sint64 { return -1; };
  rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
  rw->write = [](SDL_RWops* self, const void* p, size_t size, size_t n) -> size_t {
    static_cast<std::string*>(self->hidden.unknown.data1)->append(static_cast<const char*>(p), size * n);
    return n;
  };
  rw->close = [](SDL_RWops* self) -> int {
    SDL_FreeRW(self);
    return 0;
  };
  return IMG_SavePNG_RW(s, rw, 1) == 0;
}

constexpr float kNominalFrame = 1.0f / 60.0f;

double clockSeconds() {
  return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency());
}

/// False where no GL could use a GPU: a Linux desktop with no GPU device (no DRM node, no NVIDIA
/// device), where Mesa's llvmpipe is all there is. Asking the GL which it is would cost its start
/// before the first frame (docs/performance.md, "The runner's choices"). True wherever this
/// cannot be told (Android, other systems): the GL's own answer decides there.
bool mayHaveGpu() {
#if defined(__linux__) && !defined(__ANDROID__)
  std::error_code ec;
  const bool drm = std::filesystem::exists("/dev/dri", ec) && !std::filesystem::is_empty("/dev/dri", ec);
  return drm || std::filesystem::exists("/dev/nvidiactl", ec);
#else
  return true;
#endif
}

/// glDrawsOnCpu for `renderer`, asked of the GL context SDL made current for it.
bool drawsOnCpu(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !SDL_GL_GetCurrentContext()) return false;
  constexpr unsigned kGlRenderer = 0x1F01;  // GL_RENDERER, the same in GL and GLES
  using GetString = const unsigned char* (*)(unsigned);
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const auto* name = getString ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
  return name && glDrawsOnCpu(info.name, name);
}

}  // namespace

bool glDrawsOnCpu(std::string_view rendererName, std::string_view glRenderer) {
  if (!rendererName.starts_with("opengl")) return false;
  for (std::string_view cpu : {"llvmpipe", "softpipe", "Software Rasterizer"}) {
    if (glRenderer.find(cpu) != std::string_view::npos) return true;
  }
  return false;
}

Runner::Runner(Game& game) : game_(game) {
  // Touches must not also arrive as mouse clicks, nor the mouse as touches: each is handled once.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_ORIENTATIONS, "LandscapeLeft LandscapeRight");
  SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
#if defined(__linux__) && !defined(__ANDROID__)
  // Gamepad hotplug through inotify on /dev/input rather than udev: SDL polls the udev monitor
  // with a system call on every event pump, a large part of a level's frame (docs/performance.md,
  // "The runner's choices"). An explicit setting in the environment wins. Set here, before any
  // thread starts: the gamepads start after the audio device, whose thread reads the
  // environment (SDL's hints), and a setenv beside a getenv can crash.
  setenv("SDL_JOYSTICK_DISABLE_UDEV", "1", 0);
#endif
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    logf(LogLevel::Error, "SDL could not start its video and events: %s", SDL_GetError());
  }
  // Audio and gamepads start once the first frame is on screen (run) or when a headless run
  // starts: probing the sound servers is slow where there is no sound card, and the gamepad
  // subsystem's start took 1.2-1.6 ms of a warm start of some 42 ms (budget: 1.2x the fair
  // floor; docs/performance.md, "The runner's choices"): the player sees the game first. Clips
  // loaded before then are decoded as the device opens; a gamepad already plugged in is told
  // of (SDL_CONTROLLERDEVICEADDED) as the subsystem starts.
  lastCounter_ = SDL_GetPerformanceCounter();
  game_.addSceneListener(*this);
  game_.addInputListener(controls_);
  game_.addInputListener(buttons_);
}

// The runner passes the game's scene changes on to the controls and the renderer it drives.
void Runner::sceneUnloading(Scene&) { controls_.sceneUnloading(); }
void Runner::sceneLoaded(Scene& scene) {
  if (renderer_) renderer_->sceneLoaded(scene);
}

Runner::~Runner() {
  // Rasters still being made are not waited for: the program may be quitting.
  if (window_) stopRasterWorkers();
  game_.removeInputListener(buttons_);
  game_.removeInputListener(controls_);
  game_.removeSceneListener(*this);
  renderer_.reset();
  if (sdlRenderer_) SDL_DestroyRenderer(sdlRenderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (offscreen_) SDL_FreeSurface(offscreen_);
}

bool Runner::openWindow(const WindowConfig& config) {
  // With no display SDL falls back on its offscreen driver, whose windows nobody sees: that is
  // no display for a player (unless SDL_VIDEODRIVER asked for it, as a test may).
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
      !(asked && SDL_strcmp(asked, driver) == 0)) {
    logf(LogLevel::Error, "no window could be opened: no display (SDL chose its %s video driver)", driver);
    return false;
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
#if defined(__ANDROID__)
  // Immersive: SDLActivity hides the status and navigation bars for a fullscreen window.
  flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
#endif
  if (config.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, config.width,
                             config.height, flags);
  if (!window_) {
    logf(LogLevel::Error, "no window could be opened: %s", SDL_GetError());
    return false;
  }
  // A renderer asked for by name (SDL_RENDER_DRIVER) is taken as it comes; SDL's software
  // renderer, named or not, draws onto the window surface itself (below).
  const char* namedDriver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  const bool named = namedDriver != nullptr;
  if (named && SDL_strcasecmp(namedDriver, "software") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  const bool gpu = named || mayHaveGpu();
  if (gpu) {
    Uint32 rflags = SDL_RENDERER_ACCELERATED | (config.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    sdlRenderer_ = SDL_CreateRenderer(window_, -1, rflags);
    if (!sdlRenderer_) {
      logf(LogLevel::Warning, "no accelerated renderer (%s): drawing in software", SDL_GetError());
    } else if (!named && drawsOnCpu(sdlRenderer_)) {
      logLine("the GL draws on the CPU (no GPU): drawing with SDL's software renderer");
      SDL_DestroyRenderer(sdlRenderer_);
      sdlRenderer_ = nullptr;
    }
  }
  if (!gpu) logLine("no GPU: drawing with SDL's software renderer");
  if (!sdlRenderer_) {
    // Onto the window surface itself: SDL would otherwise put it through a texture of a GL
    // renderer, the GL this is to avoid (and on Linux start a GL only to decide).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    sdlRenderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!sdlRenderer_) {
    logf(LogLevel::Error, "no renderer for the window: %s", SDL_GetError());
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    return false;
  }
  // The loop holds itself to the display's refresh (60 Hz where the display does not say),
  // whatever the renderer claims of vsync (frame_pacer.h).
  SDL_DisplayMode mode;
  const int hz = SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
  pacer_ = FramePacer(1.0 / hz);
  margins_ = config.safeMargins;
  renderer_ = std::make_unique<Renderer>(sdlRenderer_);
  // What the window shows stays until the next present: a frame like the last is not drawn.
  renderer_->skipUnchangedFrames(true);
  // With an empty raster cache a first frame draws quick stand-ins of its SVGs (budget: a
  // level's first frame under 10 ms, the first start's menu within 1.4x the fair floor).
  renderer_->refineRasters(true);
  updateLayout();
  return true;
}

bool Runner::openOffscreen(int width, int height, SafeMargins margins) {
  offscreen_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!offscreen_) {
    logf(LogLevel::Error, "no offscreen image of %dx%d: %s", width, height, SDL_GetError());
    return false;
  }
  sdlRenderer_ = SDL_CreateSoftwareRenderer(offscreen_);
  if (!sdlRenderer_) {
    logf(LogLevel::Error, "no software renderer: %s", SDL_GetError());
    SDL_FreeSurface(offscreen_);
    offscreen_ = nullptr;
    return false;
  }
  margins_ = margins;
  renderer_ = std::make_unique<Renderer>(sdlRenderer_);
  updateLayout();
  return true;
}

void Runner::updateLayout() {
  int pw = 0, ph = 0;
  if (sdlRenderer_ && SDL_GetRendererOutputSize(sdlRenderer_, &pw, &ph) == 0) layout_.setOutputSize(pw, ph);
  const CutoutInsets cut = cutoutInsets();
  cutoutReports_ = cut.reports;
  layout_.safe = margins_.clearOf(static_cast<float>(cut.left), static_cast<float>(cut.top),
                                  static_cast<float>(cut.right), static_cast<float>(cut.bottom), layout_.pixelsPerUnit);
  if (window_) {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);  // mouse events come in these units, not in pixels
    input_.setWindowSize(static_cast<float>(ww), static_cast<float>(wh));
  } else if (offscreen_) {
    input_.setWindowSize(static_cast<float>(pw), static_cast<float>(ph));
  }
}

float Runner::nextRealDelta() {
  const Uint64 now = SDL_GetPerformanceCounter();
  const double seconds = static_cast<double>(now - lastCounter_) / static_cast<double>(SDL_GetPerformanceFrequency());
  lastCounter_ = now;
  if (resetClock_) {
    resetClock_ = false;
    return kNominalFrame;
  }
  return static_cast<float>(seconds);
}

void Runner::handleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
    case SDL_APP_TERMINATING:
      quit_ = true;
      break;
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERBACKGROUND:
      // The settings store writes on every change, so nothing is left to save here.
      if (!background_) logLine("entering the background: audio paused");
      background_ = true;
      Audio::pauseAll(true);
      input_.suspend();
      break;
    case SDL_APP_WILLENTERFOREGROUND:
    case SDL_APP_DIDENTERFOREGROUND:
      if (background_) {
        background_ = false;
        Audio::pauseAll(false);
      }
      // The time away is not the world's: the next frame is an ordinary one. What the window
      // showed may be gone with it (a phone's surface is made anew): it is drawn again.
      resetClock_ = true;
      if (renderer_) renderer_->redraw();
      break;
    case SDL_WINDOWEVENT:
      if (renderer_) renderer_->redraw();  // shown, exposed, resized: its pixels may be gone
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) updateLayout();
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) input_.suspend();
      break;
    case SDL_KEYDOWN:
      // Alt+Enter is the window's, not a menu's Enter.
      if (window_ && !e.key.repeat &&
          (e.key.keysym.sym == SDLK_F11 || (e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT)))) {
        setFullscreen(!fullscreen());
        break;
      }
      input_.handleEvent(e);
      break;
    case SDL_RENDER_DEVICE_RESET:
    case SDL_RENDER_TARGETS_RESET:
      logLine("the renderer lost its textures: making them again");
      if (renderer_) renderer_->invalidateTextures();
      updateLayout();
      break;
    default:
      input_.handleEvent(e);
      break;
  }
}

bool Runner::fullscreen() const {
  return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

void Runner::setFullscreen(bool on) {
#if !defined(__ANDROID__)
  if (!window_) return;
  if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    logf(LogLevel::Warning, "full screen could not be %s: %s", on ? "entered" : "left", SDL_GetError());
    return;
  }
  SettingsStore::device().setInt(kFullscreenKey, on ? 1 : 0);
  updateLayout();
#else
  (void)on;
#endif
}

void Runner::startDevices() {
  Audio::open();
  if (gamepadsStarted_) return;
  gamepadsStarted_ = true;
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    logf(LogLevel::Warning, "no gamepad support: %s", SDL_GetError());
}

void Runner::pumpEvents() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) handleEvent(e);
}

void Runner::renderFrame() {
  if (!renderer_ || background_ || !game_.scene()) return;
  if (renderer_->render(*game_.scene(), layout_, input_.controlsVisible()) && window_) SDL_RenderPresent(sdlRenderer_);
}

bool Runner::step(float realDelta) { return step(realDelta, nullptr); }

bool Runner::step(float realDelta, const FrameInput* given) {
  pumpEvents();
  if (quit_) return false;
  // The cut-out is reported from the platform's UI thread, maybe after the window opened.
  if (cutoutInsets().reports != cutoutReports_) updateLayout();
  const Uint64 start = SDL_GetPerformanceCounter();
  // Taken also when a replay gives the input, so the input layer never holds on to old events.
  const FrameInput gathered = input_.takeFrame();
  const FrameInput& input = given ? *given : gathered;
  if (frameObserver_) frameObserver_(realDelta, input);
  game_.frame(realDelta, input);
  if (buttons_.leaveRequested()) quit_ = true;
  renderFrame();
  // A frame this long is a stall the player sees (a scene far beyond what a level holds, a
  // device in trouble): said once, so a designer learns of it without a line every frame.
  // A signal to stop (SDL turns SIGTERM and SIGINT into a quit event) ends the game after it.
  constexpr double kSlowFrameSeconds = 0.25;
  if (!slowFrameReported_) {
    const double seconds =
        static_cast<double>(SDL_GetPerformanceCounter() - start) / static_cast<double>(SDL_GetPerformanceFrequency());
    if (seconds > kSlowFrameSeconds) {
      slowFrameReported_ = true;
      logf(LogLevel::Warning, "%s: a frame took %.0f ms (a frame has 16 ms); later slow frames are not reported",
           game_.scene() ? game_.scene()->name().c_str() : "no scene", seconds * 1000);
    }
  }
  return true;
}

long Runner::run(long maxFrames, const std::function<bool()>& until) {
  long n = 0;
  nextRealDelta();
  while (!quit_ && (maxFrames < 0 || n < maxFrames)) {
    if (until && until()) break;
    if (background_) {
      // Nothing runs in the background; wait for the way back without spinning.
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, 100)) handleEvent(e);
      continue;
    }
    if (n == 1) startDevices();  // after the first frame was presented
    // Held to the display's refresh by the clock: a present may return at once, vsync or not.
    if (resetClock_) pacer_.restart();
    if (const double wait = pacer_.beforeFrame(clockSeconds()); wait > 0)
      SDL_Delay(static_cast<Uint32>(std::ceil(wait * 1000)));
    const float dt = std::min(nextRealDelta(), Time::kMaxRealDelta);
    if (!step(dt)) break;
    ++n;
  }
  return n;
}

long Runner::runHeadless(long frames, const std::function<void(long)>& beforeFrame, const std::function<bool()>& until,
                         float delta) {
  long n = 0;
  startDevices();
  for (; n < frames && !quit_; ++n) {
    if (until && until()) break;
    if (beforeFrame) beforeFrame(n);
    if (!step(delta)) break;
  }
  return n;
}

long Runner::replay(long frames, const RecordedFrame& next, const std::function<bool()>& until) {
  long n = 0;
  startDevices();
  float delta = 0;
  FrameInput input;
  for (; n < frames && !quit_; ++n) {
    if (until && until()) break;
    if (!next(delta, input, layout_)) break;
    margins_ = layout_.safe;  // a later updateLayout keeps the recorded margins
    if (!step(delta, &input)) break;
  }
  return n;
}

bool Runner::savePng(const std::string& path) {
  if (!sdlRenderer_) {
    logf(LogLevel::Error, "%s: nothing rendered to save (no window or offscreen image)", path.c_str());
    return false;
  }
  SDL_Surface* shot = offscreen_;
  if (!offscreen_) {
    // Drawn again and read before presenting: the back buffer is undefined after a present.
    // Every raster whole first: a picture is the same whatever the workers had finished.
    if (renderer_ && !renderer_->finishRefining())
      logf(LogLevel::Warning, "%s: some sprites were still being rasterised; drawn from smaller ones", path.c_str());
    if (renderer_ && game_.scene()) {
      renderer_->redraw();
      renderer_->render(*game_.scene(), layout_, input_.controlsVisible());
    }
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(sdlRenderer_, &w, &h);
    shot = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!shot ||
        SDL_RenderReadPixels(sdlRenderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, shot->pixels, shot->pitch) != 0) {
      logf(LogLevel::Error, "%s: the window could not be read: %s", path.c_str(), SDL_GetError());
      if (shot) SDL_FreeSurface(shot);
      return false;
    }
  }
  // Encoded in memory, then written as every file of ours is: a full disk is reported as a
  // failure (IMG_SavePNG to /dev/full said it had succeeded) and a cut file never replaces a whole one.
  std::string png, problem;
  bool ok = encodePng(shot, png);
  if (!ok) problem = IMG_GetError();
  if (ok) ok = writeFileAtomically(path, png, problem);
  if (!ok) logf(LogLevel::Error, "%s: cannot be written: %s", path.c_str(), problem.c_str());
  if (shot != offscreen_) SDL_FreeSurface(shot);
  return ok;
}

long runHeadless(Game& game, int frames, std::function<void(long)> beforeFrame) {
  Runner runner(game);
  return runner.runHeadless(frames, beforeFrame);
}

bool renderScreenshot(Game& game, const std::string& scene, int frames, const std::string& pngPath, int width,
                      int height) {
  Runner runner(game);
  if (!runner.openOffscreen(width, height)) return false;
  if (!game.loadNow(scene)) {
    logf(LogLevel::Error, "screenshot: the scene \"%s\" did not load", scene.c_str());
    return false;
  }
  runner.runHeadless(std::max(1, frames));
  return runner.savePng(pngPath);
}

}  // namespace engine
