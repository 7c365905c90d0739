// The loader's JSON documents: the same values nlohmann::json reads, repeated keys, the errors
// and where they are, and merged class values.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "engine/content/json_document.h"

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
      "null", "true", "-7", "18446744073709551615", "1.5e3", "\"caf\\u00e9\\n\\\"q\\\"\"", "[]", "{}",
      R"({"layers": [{"objects": [{"id": 1, "x": -2.25, "visible": false, "properties": []}]}], "type": "map"})",
      R"([[[]], {"a": {"b": [1, "two", null]}}, 3])",
  };
  for (const char* text : texts) {
    auto doc = parsed(text);
    ASSERT_TRUE(doc);
    // Both texts are compared as nlohmann values, so spacing, number spelling and the order of
    // members do not matter here; order is checked separately through keys().
    EXPECT_EQ(nlohmann::json::parse(doc->root().dump()), nlohmann::json::parse(text)) << text;
  }
  auto doc = parsed(R"({"id": 12, "big": 18446744073709551615, "neg": -3, "f": 2.5, "s": "x", "o": {"k": true}})");
  const JsonValue& o = doc->root();
  EXPECT_TRUE(o.find("id")->isInteger());
  EXPECT_EQ(o.find("id")->integer(), 12);
  EXPECT_EQ(o.find("neg")->integer(), -3);
  // This is 2^64 - 1, too large for a signed 64-bit integer, so it is read as a double. The
  // literal on the right rounds to the same double, 2^64.
  EXPECT_EQ(o.find("big")->number(), 18446744073709551615.0);
  EXPECT_FALSE(o.find("f")->isInteger());
  EXPECT_EQ(o.find("f")->number(), 2.5);
  EXPECT_TRUE(o.find("s")->is("x"));
  EXPECT_TRUE(o.find("o")->find("k")->boolean());
  EXPECT_EQ(o.find("missing"), nullptr);
  EXPECT_EQ(o.find("s")->find("s"), nullptr);  // not an object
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

}  // namespace
