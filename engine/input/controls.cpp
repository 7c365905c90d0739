// Attachment of the on-screen controls to the live lists the input layer walks.
#include "engine/input/input.h"
#include "engine/base/live_list.h"

namespace engine {

void Joystick::onAttach() { liveAdd(this); }
void Joystick::onDetach() { liveRemove(this); }
void AxisButton::onAttach() { liveAdd(this); }
void AxisButton::onDetach() { liveRemove(this); }

}  // namespace engine
