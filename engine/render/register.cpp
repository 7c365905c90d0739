// Registration of the drawing components (sprite renderer, animator, camera) under their
// content names, with every public field and a one-line doc.
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "engine/content/store.h"
#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/render/animator.h"
#include "engine/render/animator_controller.h"
#include "engine/render/camera.h"
#include "engine/render/sprite.h"

namespace engine {
namespace {

void checkAnimator(Animator& a, std::vector<std::string>& problems) {
  if (a.controller.empty()) {
    problems.push_back("no controller is set (a name in animations/)");
    return;
  }
  const ContentStore& store = a.gameObject().scene().content();
  std::string problem;
  auto c = loadAnimationController(store, a.controller, problem);
  if (!c) {
    problems.push_back(problem);
    return;
  }
  // The lookup the renderer makes, so a frame the check accepts is a frame that is drawn.
  std::string file;
  for (const auto& s : c->states)
    for (const auto& f : s.frames)
      if (!store.find(ResourceKind::Sprite, f, file, &problem))
        problems.push_back(c->file + ": state \"" + s.name + "\": " + problem);
}

}  // namespace

void registerRenderComponents(Registry& registry) {
  registry.add<SpriteRenderer>("SpriteRenderer")
      .doc("Draws a sprite at the object's position, rotation and scale (negative x scale mirrors)")
      .resource("sprite", &SpriteRenderer::sprite, ResourceKind::Sprite,
                "The sprite drawn (sprites/<name>.svg or .png)")
      .field("color", &SpriteRenderer::color, "Tint multiplied into the sprite; channels above 1 saturate")
      .field("width", &SpriteRenderer::width, "Width in world units at scale 1; 0 takes the object's size")
      .field("height", &SpriteRenderer::height, "Height in world units at scale 1; 0 takes the object's size")
      .enumeration("sortingLayer", &SpriteRenderer::sortingLayer, "SortingLayer", enumNames(kSortingLayerNames),
                   "Drawn behind (Background) or in front of (Foreground) the Default layer")
      .field("orderInLayer", &SpriteRenderer::orderInLayer, "Higher draws later (on top) within the layer")
      .field("flipX", &SpriteRenderer::flipX, "Mirrors the sprite horizontally")
      .field("tileWidth", &SpriteRenderer::tileWidth,
             "Repeats the sprite sideways every this many world units (at scale 1), e.g. a stretch of ground; 0 "
             "stretches it");

  registry.add<Animator>("Animator")
      .doc("Animation controller: float and bool parameters drive states of sprite frames")
      .resource("controller", &Animator::controller, ResourceKind::Animation, "The controller (animations/<name>.json)")
      .needs("SpriteRenderer")
      .check(checkAnimator);

  registry.add<Camera>("Camera")
      .doc("Orthographic view centred on its object")
      .field("size", &Camera::size, "Half the view height in world units")
      .field("background", &Camera::background, "Colour behind everything")
      .resource("backgroundSprite", &Camera::backgroundSprite, ResourceKind::Sprite,
                "Parallax background, tiled sideways at the full view height and centred on the screen (optional)")
      .field("parallax", &Camera::parallax, "Background scroll per unit of camera travel (0 fixed, 1 with the world)")
      .check([](Camera& camera, std::vector<std::string>& problems) {
        // Pixels per world unit come from it: 0 or below would size the view's buffers without bound.
        if (camera.size > 0 && std::isfinite(camera.size)) return;
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, camera.size).ptr;
        problems.push_back("size is " + std::string(text, end) + ": half the view height must be above 0 world units");
      });
}

}  // namespace engine
