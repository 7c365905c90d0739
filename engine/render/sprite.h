#pragma once
// SpriteRenderer: draws a sprite at its object's position, rotation and scale (a negative
// x scale mirrors it), multiplied by `color` (channels above 1 saturate).
#include <array>
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

/// Sprites draw layer by layer, back to front; within a layer by orderInLayer.
enum class SortingLayer { Background, Default, Foreground };
inline constexpr std::array<std::string_view, 3> kSortingLayerNames = {"Background", "Default", "Foreground"};

class SpriteRenderer : public Component {
 public:
  std::string sprite;           ///< resource name, folders allowed ("ui/button"): sprites/<name>.svg or .png
  Color color;                  ///< the tint
  float width = 0, height = 0;  ///< world units at scale 1; 0 takes the object's size
  SortingLayer sortingLayer = SortingLayer::Default;
  int orderInLayer = 0;
  /// Repeats the sprite sideways every `tileWidth` world units (at scale 1) across the sprite's
  /// width, the last copy cut off: one object draws a whole stretch of ground. 0 stretches it.
  float tileWidth = 0;
  bool flipX = false;

  void onAttach() override;
  void onDetach() override;

  unsigned drawSeq = 0;  ///< attach order: ties in layer and order draw in this order
};

/// Registers the drawing components under their names (SpriteRenderer, Animator, Camera).
void registerRenderComponents(class Registry& registry);

}  // namespace engine
