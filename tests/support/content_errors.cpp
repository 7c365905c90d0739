#include "tests/support/content_errors.h"

#include <gtest/gtest.h>

#include "engine/loader/tiled_loader.h"
#include "tests/support/harness.h"

namespace testing_support {

std::vector<std::string> loadErrors(const std::string& objects) {
  const std::string map = R"({"type":"map","orientation":"orthogonal","width":10,"height":10,"tilewidth":32,
    "tileheight":32,"layers":[{"type":"objectgroup","name":"objects","objects":[)" + objects + "]}]}";
  std::vector<engine::ContentError> errors;
  auto scene = engine::loadTiledSceneFromText(gameContent(), map, "scenes/Broken.tmj", "Test", 13, registry(), errors);
  EXPECT_EQ(scene, nullptr) << "a scene with content errors is refused";
  std::vector<std::string> out;
  for (const auto& e : errors) out.push_back(e.text());
  return out;
}

bool mentions(const std::vector<std::string>& errors, std::string_view a, std::string_view b) {
  for (const auto& e : errors)
    if (e.find(a) != std::string::npos && e.find(b) != std::string::npos) return true;
  return false;
}

}  // namespace testing_support
