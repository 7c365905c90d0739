// The Tiled project file and the component reference are generated from the registry; the
// committed copies must match what the registry writes now.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/content_cli.h"
#include "tests/engine/content_test_types.h"
#include "tests/support/child_process.h"
#include "tests/support/harness.h"

namespace {

// Runs the export functions into string streams and checks what they write. Two tests compare the
// result for the game's registry with the committed files, which slurp reads whole; it gives an
// empty string for a file that cannot be opened, so a missing copy fails like an outdated one.
// Another parses the project made from the small test registry and looks at single entries. The
// last gives the exports a stream that cannot be written and expects exit code 1.
std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The macro must be a string literal, since it is joined to the next one at compile time. Two
// folders above the fixtures is the root of the source tree.
const std::string kSource = BONEYARD_TEST_FIXTURES "/../..";

TEST(ContentExport, CommittedTiledProjectMatchesTheRegistry) {
  std::ostringstream out;
  ASSERT_EQ(exportTiledTypes(out, testing_support::registry()), 0);
  // Comparing inside EXPECT_TRUE keeps a failure from printing both texts in full, leaving the
  // command to run in plain sight.
  EXPECT_TRUE(slurp(kSource + "/content/boneyard.tiled-project") == out.str())
      << "content/boneyard.tiled-project is out of date with the registered components; regenerate it with\n"
         "  boneyard --export-tiled-types > content/boneyard.tiled-project";
}

TEST(ContentExport, CommittedComponentDocsMatchTheRegistry) {
  std::ostringstream out;
  ASSERT_EQ(exportComponentDocs(out, testing_support::registry()), 0);
  EXPECT_TRUE(slurp(kSource + "/docs/components.md") == out.str())
      << "docs/components.md is out of date with the registered components; regenerate it with\n"
         "  boneyard --export-component-docs > docs/components.md";
}

TEST(ContentExport, ProjectDeclaresEachFieldWithItsTiledTypeAndDefault) {
  std::ostringstream out;
  ASSERT_EQ(exportTiledTypes(out, content_test::testRegistry()), 0);
  const auto project = nlohmann::json::parse(out.str());
  const auto& types = project.at("propertyTypes");
  ASSERT_EQ(types.size(), 7u);
  // The enums first, then the classes in name order; ids from 1.
  EXPECT_EQ(types[0].at("name"), "Gait");
  EXPECT_EQ(types[0].at("id"), 1);
  EXPECT_EQ(types[0].at("type"), "enum");
  EXPECT_EQ(types[0].at("storageType"), "string");
  EXPECT_EQ(types[0].at("values"), nlohmann::json({"walk", "fly", "swim"}));
  EXPECT_EQ(types[1].at("name"), "FxBody");
  EXPECT_EQ(types[1].at("id"), 2);
  const auto& link = types[3];
  ASSERT_EQ(link.at("name"), "FxLink");
  EXPECT_EQ(link.at("members")[0],
            nlohmann::json({{"name", "gait"}, {"propertyType", "Gait"}, {"type", "string"}, {"value", "fly"}}));
  EXPECT_EQ(link.at("members")[1].at("type"), "object");  // a component of an object: Tiled picks the object
  const auto& mover = types[4];
  ASSERT_EQ(mover.at("name"), "FxMover");
  EXPECT_EQ(mover.at("type"), "class");
  std::map<std::string, std::pair<std::string, nlohmann::json>> members;
  for (const auto& m : mover.at("members")) members[m.at("name")] = {m.at("type"), m.at("value")};
  using P = std::pair<std::string, nlohmann::json>;
  EXPECT_EQ(members["speed"], P("float", 2.5));
  EXPECT_EQ(members["count"], P("int", 3));
  EXPECT_EQ(members["active"], P("bool", true));
  EXPECT_EQ(members["label"], P("string", "none"));
  EXPECT_EQ(members["tint"], P("color", "#ffffffff"));
  EXPECT_EQ(members["target"], P("object", 0));
  EXPECT_EQ(members["waypoints"], P("string", ""));
  EXPECT_EQ(members["mask"], P("string", ""));
  EXPECT_EQ(members["data"], P("file", ""));
  EXPECT_EQ(members["sprite"], P("string", ""));
}

}  // namespace

// An export redirected onto a full disk fails instead of leaving a cut file behind an exit 0.
// `boneyard --check-content > /dev/full`: the program's own stdout, where C's buffer took the
// failed write of a short report without a word to std::cout.
TEST(ContentExport, AContentCheckOntoAFullStdoutExitsWithAnError) {
  const std::string folder = std::filesystem::temp_directory_path() / ("boneyard-full-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  EXPECT_CHILD_OK(testing_support::runInChild([&]() -> std::string {
    // As root a device node of the test's own (the same device as /dev/full), never the system's.
    std::string device = "/dev/full";
    if (::geteuid() == 0) {
      device = folder + "/full";
      if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        return std::string("mknod: ") + std::strerror(errno);
    }
    if (!std::freopen(device.c_str(), "w", stdout)) return "cannot open " + device;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // as main() sets it
    const int status = checkContent(std::cout, testing_support::gameContent());
    return status == 1 ? "" : "the check exited " + std::to_string(status) + " with its report lost";
  }));
  std::filesystem::remove_all(folder);
}

TEST(ContentExport, AnExportThatCannotBeWrittenExitsWithAnError) {
  struct Export {
    const char* name;
    int (*run)(std::ostream&);
  } exports[] = {
      {"tiled types", [](std::ostream& o) { return exportTiledTypes(o); }},
      {"component docs", [](std::ostream& o) { return exportComponentDocs(o); }},
      {"families", [](std::ostream& o) { return exportFamilies(o); }},
      // A clean check whose report was lost is no pass: a script would read nothing as "no errors".
      {"content check", [](std::ostream& o) { return checkContent(o, testing_support::gameContent()); }},
  };
  for (const Export& e : exports) {
    std::ofstream full("/dev/full");
    ASSERT_TRUE(full.is_open());
    EXPECT_EQ(e.run(full), 1) << e.name;
    std::ostringstream fine;
    EXPECT_EQ(e.run(fine), 0) << e.name;
  }
}
