// The loader's JSON documents: the same values nlohmann::json reads, repeated keys, the errors
// and where they are, and merged class values.
#include "engine/content/json_document.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using engine::JsonDocument;
using engine::JsonValue;

// A failed parse is recorded as a test failure, yet the null pointer is still returned, so a
// caller that goes on to use the root gets no protection from here.
std::shared_ptr<const JsonDocument> parsed(std::string_view text) {
  JsonDocument::Error error;
  auto doc = JsonDocument::parse(text, error);
  EXPECT_TRUE(doc) << text << ": " << error.message;
  return doc;
}

std::vector<std::string> keys(const JsonValue& v) {
  std::vector<std::string> out;
  for (const JsonValue& m : v) out.emplace_back(m.key());
  return out;
}

TEST(JsonDocument, ReadsWhatNlohmannReads) {
  const char* texts[] = {
      "null",
      "true",
      "-7",
      "18446744073709551615",
      "1.5e3",
      "\"caf\\u00e9\\n\\\"q\\\"\"",
      "[]",
      "{}",
      R"({"layers": [{"objects": [{"id": 1, "x": -2.25, "visible": false, "properties": []}]}], "type": "map"})",
      R"([[[]], {"a": {"b": [1, "two", null]}}, 3])",
  };
  for (const char* text : texts) {
    auto doc = parsed(text);
    ASSERT_TRUE(doc);
    EXPECT_EQ(nlohmann::json::parse(doc->root().dump()), nlohmann::json::parse(text)) << text;
  }
  auto doc = parsed(R"({"id": 12, "big": 18446744073709551615, "neg": -3, "f": 2.5, "s": "x", "o": {"k": true}})");
  const JsonValue& o = doc->root();
  EXPECT_TRUE(o.find("id")->isInteger());
  EXPECT_EQ(o.find("id")->integer(), 12);
  EXPECT_EQ(o.find("neg")->integer(), -3);
  EXPECT_EQ(o.find("big")->number(), 18446744073709551615.0);
  EXPECT_FALSE(o.find("f")->isInteger());
  EXPECT_EQ(o.find("f")->number(), 2.5);
  EXPECT_TRUE(o.find("s")->is("x"));
  EXPECT_TRUE(o.find("o")->find("k")->boolean());
  EXPECT_EQ(o.find("missing"), nullptr);
  EXPECT_EQ(o.find("s")->find("s"), nullptr);                                         // not an object
  EXPECT_EQ(keys(o), (std::vector<std::string>{"id", "big", "neg", "f", "s", "o"}));  // the text's order
  EXPECT_STREQ(o.find("f")->typeName(), "number");
  EXPECT_STREQ(o.find("o")->typeName(), "object");
  EXPECT_EQ(o.find("s")->dump(), "\"x\"");
}

TEST(JsonDocument, AKeyGivenTwiceMeansItsLastValue) {
  auto doc = parsed(R"({"a": 1, "b": {"a": 5, "a": 6}, "a": 2, "c": 0, "a": 3})");
  const JsonValue& o = doc->root();
  EXPECT_EQ(o.find("a")->integer(), 3);
  EXPECT_EQ(o.size(), 3u);
  // A repeated key takes the place of its last appearance as well as its value: the earlier "a"
  // entries vanish, leaving b, c and then a.
  EXPECT_EQ(keys(o), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(o.find("b")->find("a")->integer(), 6);
  EXPECT_EQ(o.find("b")->size(), 1u);
}

TEST(JsonDocument, ErrorsSayWhereTheParserStopped) {
  const char* texts[] = {"", "{", "[1,]", "{\"a\" 1}", "1 2", "{\"a\": tru}", "\"\\x\""};
  for (const char* text : texts) {
    // Covers empty input, text that ends early, a trailing comma, a missing colon, a second value,
    // a cut-off word and an unknown escape.
    JsonDocument::Error error;
    EXPECT_FALSE(JsonDocument::parse(text, error)) << text;
    try {
      const nlohmann::json parsedToo = nlohmann::json::parse(text);
      (void)parsedToo;
      // Reached only if nlohmann accepts the text, which would leave no position to compare with.
      ADD_FAILURE() << text << " parses";
    } catch (const nlohmann::json::parse_error& e) {
      EXPECT_EQ(error.byte, e.byte) << text;
      const std::string what = e.what();
      // The message must be a piece of nlohmann's own, and the check after it makes sure the
      // library's bracketed prefix has been taken off.
      EXPECT_NE(what.find(error.message), std::string::npos) << text << ": " << error.message;
      EXPECT_EQ(error.message.find("[json.exception"), std::string::npos) << error.message;
    }
  }
}

TEST(JsonDocument, MergedPutsTheInstancesMembersOverTheTemplates) {
  auto base = parsed(R"({"speed": 1, "target": {"id": 4}, "hp": 3})");
  auto over = parsed(R"({"target": 9, "extra": [1, 2], "speed": 2.5})");
  auto merged = JsonDocument::merged(base->root(), over->root());
  const JsonValue& m = merged->root();
  // Members of the base keep their places even when overridden, and keys found only in the overlay
  // follow at the end.
  EXPECT_EQ(keys(m), (std::vector<std::string>{"speed", "target", "hp", "extra"}));
  EXPECT_EQ(m.find("speed")->number(), 2.5);
  // The base has an object under this key and the overlay a number: the value is replaced as a
  // whole, and nothing of {"id": 4} remains.
  EXPECT_EQ(m.find("target")->integer(), 9);
  EXPECT_EQ(m.find("hp")->integer(), 3);
  EXPECT_EQ(m.find("extra")->size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(m.dump()), nlohmann::json::parse(R"({"speed":2.5,"target":9,"hp":3,"extra":[1,2]})"));
}

/// `n` zeros between "[" and "]".
std::string zeros(std::size_t n) {
  std::string out = "[";
  for (std::size_t k = 0; k < n; ++k) out += k ? ",0" : "0";
  return out + "]";
}

TEST(JsonDocument, ATiledFileIsAnObjectRefusedAtItsFirstValue) {
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      // 33 million zeros would take GBs as values; this one is refused at its "[".
      {zeros(1000),
       "is not a Tiled map, template or prefab: its JSON is an array, where a Tiled file is a JSON object"},
      {"0", "its JSON is a single value"},
      {"\"map\"", "its JSON is a single value"},
      {"[1, 2", "its JSON is an array"},  // refused before the text is seen to be cut
  };
  for (const Case& c : cases) {
    JsonDocument::Error error;
    EXPECT_FALSE(JsonDocument::parse(c.text, error, JsonDocument::kTiledFile)) << c.text.substr(0, 20);
    EXPECT_TRUE(error.refused);
    EXPECT_NE(error.describe(c.text).find(c.message), std::string::npos) << error.describe(c.text);
    EXPECT_TRUE(JsonDocument::parse(c.text, error) || c.text == "[1, 2") << "any JSON without the limits";
  }
}

TEST(JsonDocument, ATiledFileKeepsNoTileDataAndABoundedCountOfValues) {
  // A tile layer (and an infinite map's chunks, in a group) beside an object layer whose object
  // has a class value with a field named "data", which stays.
  const std::string map =
      R"({"type": "map", "layers": [{"type": "tilelayer", "data": )" + zeros(200000) +
      R"(, "name": "ground"}, {"type": "group", "layers": [{"type": "tilelayer", "chunks": [{"data": )" + zeros(1000) +
      R"(}], "encoding": "csv"}, {"type": "tilelayer", "data": "eJztwTEBAAAAwqD1T20ND6AAAA=="}]},
      {"type": "objectgroup", "objects": [{"id": 1, "properties": [{"name": "FxMover", "type": "class",
       "value": {"data": "data/a.json"}}]}]}]})";
  JsonDocument::Error error;
  auto doc = JsonDocument::parse(map, error, JsonDocument::kTiledFile);
  ASSERT_TRUE(doc) << error.message;
  const JsonValue& layers = *doc->root().find("layers");
  ASSERT_EQ(layers.size(), 3u);
  const JsonValue& tiles = *layers.begin();
  EXPECT_EQ(tiles.find("data"), nullptr);
  EXPECT_TRUE(tiles.find("name")->is("ground"));
  EXPECT_EQ(keys(tiles), (std::vector<std::string>{"type", "name"}));
  const JsonValue& group = *(++layers.begin());
  for (const JsonValue& l : *group.find("layers")) {
    EXPECT_EQ(l.find("chunks"), nullptr);
    EXPECT_EQ(l.find("data"), nullptr);
  }
  const JsonValue& object = *(++ ++layers.begin())->find("objects")->begin();
  EXPECT_TRUE(object.find("properties")->begin()->find("value")->find("data")->is("data/a.json"));
  // The values of 200,000 tiles would take 8 MB; the strings are given back the text's room.
  EXPECT_LT(doc->bytes(), 16u << 10);

  // Past the count of values, outside tile data: refused with the limit.
  const std::size_t room = JsonDocument::kMaxTiledValues - 3;  // the object, "layers" and "junk"
  for (std::size_t n : {room, room + 1}) {
    const std::string text = R"({"layers": [], "junk": )" + zeros(n) + "}";
    auto big = JsonDocument::parse(text, error, JsonDocument::kTiledFile);
    EXPECT_EQ(big != nullptr, n == room) << n;
    if (!big) {
      EXPECT_EQ(error.describe(text), "holds more than " + std::to_string(JsonDocument::kMaxTiledValues) +
                                          " JSON values besides its tile layers' data, more than a Tiled file may");
    }
  }
}

}  // namespace
