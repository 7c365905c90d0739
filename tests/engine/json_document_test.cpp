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
  EXPECT_EQ(keys(o), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(o.find("b")->find("a")->integer(), 6);
  EXPECT_EQ(o.find("b")->size(), 1u);
}

TEST(JsonDocument, ErrorsSayWhereTheParserStopped) {
  const char* texts[] = {"", "{", "[1,]", "{\"a\" 1}", "1 2", "{\"a\": tru}", "\"\\x\""};
  for (const char* text : texts) {
    JsonDocument::Error error;
    EXPECT_FALSE(JsonDocument::parse(text, error)) << text;
    try {
      const nlohmann::json parsedToo = nlohmann::json::parse(text);
      (void)parsedToo;
      ADD_FAILURE() << text << " parses";
    } catch (const nlohmann::json::parse_error& e) {
      EXPECT_EQ(error.byte, e.byte) << text;
      const std::string what = e.what();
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
  EXPECT_EQ(keys(m), (std::vector<std::string>{"speed", "target", "hp", "extra"}));
  EXPECT_EQ(m.find("speed")->number(), 2.5);
  EXPECT_EQ(m.find("target")->integer(), 9);
  EXPECT_EQ(m.find("hp")->integer(), 3);
  EXPECT_EQ(m.find("extra")->size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(m.dump()), nlohmann::json::parse(R"({"speed":2.5,"target":9,"hp":3,"extra":[1,2]})"));
}

TEST(JsonDocument, AnImageReadsBackAsTheSameDocumentAndDamageNeverGetsThrough) {
  const std::string text = R"({"a": [1, -2, 3.5, "four", null, true, {}], "b": {"c": "d", "c": "e"}, "": false})";
  auto doc = parsed(text);
  const std::string image = doc->image();
  ASSERT_FALSE(image.empty());
  auto back = JsonDocument::fromImage(image);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->root().dump(), doc->root().dump());
  EXPECT_EQ(keys(back->root()), keys(doc->root()));
  EXPECT_EQ(back->root().find("b")->find("c")->string(), "e");
  EXPECT_EQ(back->root().find("b")->size(), 1u);

  // Cut anywhere or with any byte changed, an image is refused or reads as some well-formed
  // document: nothing points outside it (the sanitizers watch this loop).
  for (std::size_t n = 0; n < image.size(); ++n) EXPECT_FALSE(JsonDocument::fromImage(image.substr(0, n))) << n;
  for (std::size_t i = 0; i < image.size(); ++i) {
    for (unsigned char x : {0x01, 0x80, 0xff}) {
      std::string damaged = image;
      damaged[i] = static_cast<char>(damaged[i] ^ x);
      if (auto d = JsonDocument::fromImage(damaged)) {
        std::size_t walked = 0;
        for (const JsonValue& v : d->root()) walked += v.key().size() + v.string().size() + v.size();
        (void)walked;
        (void)d->root().dump();
      }
    }
  }
  // A merged document's strings are other documents': it has no image of its own.
  EXPECT_TRUE(JsonDocument::merged(doc->root(), back->root().find("b")[0])->image().empty());
}

}  // namespace
