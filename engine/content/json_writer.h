#pragma once
// A JSON value built to be written: the exports (the Tiled project, the family tables) build
// one and write it with dump(), keys in name order as every JSON file of the game is written.
//
//   JsonOut types = JsonOut::array();
//   types.push_back({{"name", "Anchor"}, {"type", "enum"}, {"values", names}});
//   out << JsonOut{{"propertyTypes", types}}.dump(4);
//
// The reading side is json_document.h. Neither shows the JSON library it is made with.
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class JsonOut {
 public:
  /// null
  JsonOut() = default;
  JsonOut(bool b) : kind_(Kind::Boolean), boolean_(b) {}
  JsonOut(int i) : kind_(Kind::Integer), integer_(i) {}
  JsonOut(long long i) : kind_(Kind::Integer), integer_(i) {}
  JsonOut(double d) : kind_(Kind::Float), float_(d) {}
  JsonOut(const char* s) : kind_(Kind::String), string_(s) {}
  JsonOut(std::string s) : kind_(Kind::String), string_(std::move(s)) {}
  JsonOut(std::string_view s) : kind_(Kind::String), string_(s) {}
  /// An array of strings.
  JsonOut(const std::vector<std::string>& strings);
  /// An object of these members (a key given twice keeps its last value).
  JsonOut(std::initializer_list<std::pair<std::string, JsonOut>> members);
  /// An array of these elements (none: an empty array).
  static JsonOut array(std::initializer_list<JsonOut> elements = {});

  /// Appends to an array (a null becomes an empty array first).
  void push_back(JsonOut element);
  /// The member `key` of an object, added as null when it is not there.
  JsonOut& operator[](const std::string& key);
  /// The text of a string; "" for anything else.
  const std::string& string() const;
  /// The value as JSON text: compact for `indent` < 0, else one member or element a line,
  /// indented by `indent` spaces a level.
  std::string dump(int indent = -1) const;

 private:
  enum class Kind { Null, Boolean, Integer, Float, String, Array, Object };
  friend struct JsonOutAccess;
  Kind kind_ = Kind::Null;
  bool boolean_ = false;
  long long integer_ = 0;
  double float_ = 0;
  std::string string_;
  std::vector<JsonOut> elements_;
  std::vector<std::pair<std::string, JsonOut>> members_;
};

}  // namespace engine
