#include "app/options.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "app/content_cli.h"
#include "flow/health_bar.h"
#include "flow/level_exit.h"
#include "hazards/bobbing.h"
#include "hazards/damage_zone.h"
#include "hazards/falling.h"
#include "hazards/patrol.h"
#include "hazards/pickup.h"

TEST(Options, ParsesTheFlagsTheReadmeAndToolsUse) {
  std::string problem;
  auto o = parseOptions({"--headless", "--autoplay", "--frames", "600", "--settings", "s.json", "--screenshot",
                         "level3", "out.png", "--size", "1600x720", "--fullscreen"},
                        problem);
  ASSERT_TRUE(o) << problem;
  EXPECT_TRUE(o->headless);
  EXPECT_TRUE(o->autoplay);
  EXPECT_EQ(o->frames, 600);
  EXPECT_EQ(o->settingsFile, "s.json");
  EXPECT_EQ(o->screenshotScene, "level3");
  EXPECT_EQ(o->screenshotFile, "out.png");
  EXPECT_EQ(o->width, 1600);
  EXPECT_EQ(o->height, 720);
  EXPECT_TRUE(o->fullscreen);
  EXPECT_FALSE(parseOptions({}, problem)->fullscreen);

  // With what it needs, in any order.
  o = parseOptions({"--reaction", "250", "--human", "7", "--headless", "--autoplay"}, problem);
  ASSERT_TRUE(o) << problem;
  EXPECT_EQ(o->reactionMs, 250);
  EXPECT_EQ(o->human, 7);
}

TEST(Options, RejectsBadCommandLinesWithAReason) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--frames"}, "--frames needs"},
      {{"--frames", "-3"}, "number of frames"},
      {{"--frames", "12abc"}, "number of frames"},
      {{"--size", "wide"}, "WIDTHxHEIGHT"},
      {{"--size", "10x10"}, "WIDTHxHEIGHT"},
      {{"--screenshot", "Menu"}, "scene name and a PNG"},
      {{"--record", "a", "--replay", "b"}, "cannot be used together"},
      {{"--human", "3", "--headless"}, "add --autoplay"},
      {{"--autoplay", "--human", "-1"}, "needs a seed"},
      {{"--autoplay", "--reaction", "900"}, "0..500 ms"},
      {{"--autoplay", "--jitter", "250"}, "0..200 ms"},
      {{"--autoplay", "--jitter", "-5"}, "0..200 ms"},
      {{"--frobnicate"}, "unknown option"},
      // An empty value is a script's unset variable: refused, not taken as "not given".
      {{"--replay", ""}, "--replay needs a file, not an empty value"},
      {{"--record", ""}, "--record needs a file, not an empty value"},
      {{"--settings", ""}, "--settings needs a file, not an empty value"},
      {{"--content", ""}, "--content needs a folder or an archive, not an empty value"},
      {{"--scene", ""}, "--scene needs a scene name, not an empty value"},
      {{"--screenshot", "Menu", ""}, "--screenshot needs a scene name and a PNG file, not an empty value"},
      {{"--screenshot", "", "menu.png"}, "not an empty value"},
      // An option that means something only with another is refused alone, not dropped.
      {{"--reaction", "300"}, "--reaction works only with --human: add --human SEED"},
      {{"--autoplay", "--reaction", "300"}, "--reaction works only with --human"},
  };
  for (const auto& [args, expected] : cases) {
    std::string problem;
    EXPECT_FALSE(parseOptions(args, problem));
    EXPECT_NE(problem.find(expected), std::string::npos) << problem;
  }
}

// tools/make-levels lays the levels out around these rows, so each must come out as the table
// has it, in table order, and a fractional scale as the decimal written in the table.
TEST(Options, ExportFamiliesWritesThePatrolTablesRowByRow) {
  std::string problem;
  auto o = parseOptions({"--export-families"}, problem);
  ASSERT_TRUE(o) << problem;
  EXPECT_TRUE(o->exportFamilies);

  std::ostringstream out;
  ASSERT_EQ(exportFamilies(out), 0);
  const std::string text = out.str();
  // Searched in the raw text because the row checks read floats: -0.8f widened to a double and
  // written as -0.800000011920929 would still read back as the same float. The comma makes sure
  // the number ends there.
  EXPECT_NE(text.find("\"scaleRightX\": -0.8,"), std::string::npos) << "clownM's scale as the table writes it";
  const nlohmann::json families = nlohmann::json::parse(text);
  auto expectRows = [](const nlohmann::json& rows, const auto& table) {
    // A failed ASSERT leaves only this lambda, not the test; here it keeps the loop from indexing
    // past the shorter list.
    ASSERT_EQ(rows.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
      const PatrolRow& r = table[i];
      const nlohmann::json& j = rows[i];
      EXPECT_EQ(j["name"], r.name);
      EXPECT_EQ(j["pool"], r.pool) << r.name;
      EXPECT_EQ(j["left"].get<float>(), r.left) << r.name;
      EXPECT_EQ(j["right"].get<float>(), r.right) << r.name;
      EXPECT_EQ(j["faces"], r.faces) << r.name;
      EXPECT_EQ(j.contains("scaleRightX"), r.faces) << r.name;
      // The scales are written just for rows that face, and reading a missing key of a const json
      // object is undefined, so they are read only here.
      if (r.faces) {
        EXPECT_EQ(j["scaleRightX"].get<float>(), r.scaleRightX) << r.name;
        EXPECT_EQ(j["scaleY"].get<float>(), r.scaleY) << r.name;
      }
    }
  };
  expectRows(families["patrollingEnemies"], kPatrollingEnemies);
  expectRows(families["movers"], kMovers);
  const nlohmann::json& ghost1 = families["patrollingEnemies"][0];
  EXPECT_EQ(ghost1["name"], "Ghost1");
  EXPECT_EQ(ghost1["left"], 13);
  EXPECT_EQ(ghost1["right"], 50);
  // The json library compares 13 and 13.0 as equal, so the checks above pass for either; only the
  // type tells them apart.
  EXPECT_TRUE(ghost1["left"].is_number_integer()) << "whole numbers stay integers for the tool";
}

// tools/make-levels takes each level's classes from these rows (by pool, by next scene, and the
// zones by whether their amount takes a full pool), so each must come out as the table has it.
TEST(Options, ExportFamiliesWritesTheLevelClassTablesRowByRow) {
  std::ostringstream out;
  ASSERT_EQ(exportFamilies(out), 0);
  const nlohmann::json families = nlohmann::json::parse(out.str());
  auto expectPooled = [&](const char* key, const auto& table) {
    // Adds the table's key to a failure, since the same checks run for four tables.
    SCOPED_TRACE(key);
    const nlohmann::json& rows = families[key];
    ASSERT_EQ(rows.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
      EXPECT_EQ(rows[i]["name"], table[i].name);
      EXPECT_EQ(rows[i]["pool"], table[i].pool) << table[i].name;
      EXPECT_EQ(rows[i]["amount"].template get<float>(), table[i].amount) << table[i].name;
    }
  };
  expectPooled("bobbingHazards", kBobbingHazards);
  expectPooled("fallingHazards", kFallingHazards);
  expectPooled("damageZones", kDamageZones);
  expectPooled("healthPickups", kHealthPickups);

  const nlohmann::json& exits = families["levelExits"];
  ASSERT_EQ(exits.size(), kLevelExits.size());
  for (std::size_t i = 0; i < kLevelExits.size(); ++i) {
    EXPECT_EQ(exits[i]["name"], kLevelExits[i].name);
    EXPECT_EQ(exits[i]["next"], kLevelExits[i].next);
  }
  const nlohmann::json& bars = families["healthBars"];
  ASSERT_EQ(bars.size(), kHealthBars.size());
  for (std::size_t i = 0; i < kHealthBars.size(); ++i) {
    EXPECT_EQ(bars[i]["name"], kHealthBars[i].name);
    EXPECT_EQ(bars[i]["level"], kHealthBars[i].level);
  }
  EXPECT_EQ(families["fullPool"].get<float>(), HealthBar::kFullPool);
  EXPECT_EQ(families["damageZones"][1]["amount"], 200) << "stake takes a full pool, written as a whole number";
}
