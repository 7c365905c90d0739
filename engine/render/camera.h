#pragma once
// Camera: an orthographic view centred on its object; `size` is half the view height in
// world units (the width follows the screen's aspect ratio).
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class Camera : public Component {
 public:
  float size = 5;
  Color background{0.1f, 0.1f, 0.15f, 1};
  std::string backgroundSprite;  ///< parallax background (a sprite's resource name), optional
  float parallax = 0.2f;         ///< how fast the background scrolls relative to the camera

  void onAttach() override;
  void onDetach() override;
};

}  // namespace engine
