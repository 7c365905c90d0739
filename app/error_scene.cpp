#include "app/error_scene.h"

#include <string>
#include <utility>

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/ui/widgets.h"

std::unique_ptr<engine::Scene> makeErrorScene(std::string_view name, int buildIndex,
                                              const std::vector<engine::ContentError>& errors,
                                              std::shared_ptr<const engine::ContentStore> store) {
  // It bears the broken scene's name, so --watch keeps watching that file and reloads it.
  auto scene = std::make_unique<engine::Scene>(std::string(name), buildIndex, std::move(store));
  engine::Registry& registry = engine::Registry::global();
  auto& cam = scene->createObject("Camera");
  cam.addComponent(registry.create("Camera"));
  auto addText = [&](const std::string& text, float y, float size) {
    auto& o = scene->createObject("Message");
    auto& t = static_cast<engine::Text&>(o.addComponent(registry.create("Text")));
    t.text = text;
    t.rect.anchor = engine::Anchor::Top;
    t.rect.y = y;
    t.rect.width = 1200;
    t.rect.height = size * 1.4f;
    t.fontSize = size;
    t.color = {1, 0.85f, 0.6f, 1};
  };
  addText("This scene cannot be played:", 120, 36);
  float y = 200;
  for (std::size_t i = 0; i < errors.size() && i < 8; ++i, y += 44) addText(errors[i].text(), y, 22);
  if (errors.size() > 8)
    addText("... and " + std::to_string(errors.size() - 8) + " more (boneyard --check-content)", y, 22);
  return scene;
}
