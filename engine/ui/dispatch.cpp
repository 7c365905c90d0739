// Interim: pointer input is not wired to buttons yet; the UI layer replaces this file.
#include "engine/ui/ui.h"

namespace engine::ui {
void dispatchButtonPresses(Scene&) {}
}  // namespace engine::ui
