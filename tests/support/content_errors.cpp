#include "tests/support/content_errors.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/loader/tiled_loader.h"
#include "tests/support/harness.h"

namespace testing_support {

namespace {
std::vector<std::string> load(const std::string& objects, int buildIndex, bool refused) {
  const std::string map = R"({"type":"map","orientation":"orthogonal","width":10,"height":10,"tilewidth":32,
    "tileheight":32,"layers":[{"type":"objectgroup","name":"objects","objects":[)" +
                          objects + "]}]}";
  std::vector<engine::ContentError> errors;
  auto scene = engine::loadTiledSceneFromText(
      gameContent(), map, "scenes/Broken.tmj",
      buildIndex >= 1 && buildIndex <= 10 ? "level" + std::to_string(buildIndex) : std::string("Test"), buildIndex,
      registry(), errors);
  if (refused) {
    EXPECT_EQ(scene, nullptr) << "a scene with content errors is refused";
  }
  EXPECT_EQ(scene == nullptr, !errors.empty()) << "a scene is refused exactly when it has errors";
  std::vector<std::string> out;
  for (const auto& e : errors) out.push_back(e.text());
  return out;
}
}  // namespace

std::vector<std::string> loadErrors(const std::string& objects) { return load(objects, 13, true); }

std::vector<std::string> sceneErrors(const std::string& objects, int buildIndex) {
  return load(objects, buildIndex, false);
}

bool mentions(const std::vector<std::string>& errors, std::string_view a, std::string_view b) {
  // Two errors holding one word each don't count.
  for (const auto& e : errors)
    if (e.find(a) != std::string::npos && e.find(b) != std::string::npos) return true;
  return false;
}

}  // namespace testing_support
