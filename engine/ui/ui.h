#pragma once
// Screen-space UI hook of the frame: button presses are dispatched before physics, with
// unscaled time, so the pause button works while the time scale is 0.
namespace engine {
class Scene;
namespace ui {
/// Calls the bound operations of the buttons of `scene` pressed since the last frame.
void dispatchButtonPresses(Scene& scene);
/// A finger or the mouse went down at `logical` (logical pixels); the nearest button whose
/// touch area holds the point is pressed in the next dispatch. Input layer and tests.
void queuePointerDown(float x, float y);
/// The pause key (Escape, P, Android's Back, a gamepad's Start): presses the button bound to
/// "pauseGame" in the next dispatch.
void queuePausePress();
/// Forgets queued presses (scene change).
void clearQueuedPresses();
}  // namespace ui
}  // namespace engine
