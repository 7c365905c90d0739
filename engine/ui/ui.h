#pragma once
// Screen-space UI hook of the frame: button presses are dispatched before physics, with
// unscaled time, so the pause button works while the time scale is 0.
namespace engine {
class Scene;
namespace ui {
/// Calls the bound operations of the buttons of `scene` pressed since the last frame.
void dispatchButtonPresses(Scene& scene);
}  // namespace ui
}  // namespace engine
