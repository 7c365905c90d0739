#include "engine/content/json_writer.h"

#include <nlohmann/json.hpp>

namespace engine {

struct JsonOutAccess {
  // nlohmann's json keeps an object's keys in name order and writes numbers as it reads them
  // back: the text is its dump of the same values.
  static nlohmann::json convert(const JsonOut& v) {
    switch (v.kind_) {
      case JsonOut::Kind::Null:
        return nullptr;
      case JsonOut::Kind::Boolean:
        return v.boolean_;
      case JsonOut::Kind::Integer:
        return v.integer_;
      case JsonOut::Kind::Float:
        return v.float_;
      case JsonOut::Kind::String:
        return v.string_;
      case JsonOut::Kind::Array: {
        nlohmann::json out = nlohmann::json::array();
        for (const JsonOut& e : v.elements_) out.push_back(convert(e));
        return out;
      }
      case JsonOut::Kind::Object: {
        nlohmann::json out = nlohmann::json::object();
        for (const auto& [key, member] : v.members_) out[key] = convert(member);
        return out;
      }
    }
    return nullptr;
  }
};

JsonOut::JsonOut(const std::vector<std::string>& strings) : kind_(Kind::Array) {
  elements_.reserve(strings.size());
  for (const std::string& s : strings) elements_.emplace_back(s);
}

JsonOut::JsonOut(std::initializer_list<std::pair<std::string, JsonOut>> members)
    : kind_(Kind::Object), members_(members) {}

JsonOut JsonOut::array(std::initializer_list<JsonOut> elements) {
  JsonOut out;
  out.kind_ = Kind::Array;
  out.elements_.assign(elements.begin(), elements.end());
  return out;
}

void JsonOut::push_back(JsonOut element) {
  if (kind_ == Kind::Null) kind_ = Kind::Array;
  elements_.push_back(std::move(element));
}

JsonOut& JsonOut::operator[](const std::string& key) {
  if (kind_ == Kind::Null) kind_ = Kind::Object;
  for (auto& [k, member] : members_)
    if (k == key) return member;
  return members_.emplace_back(key, JsonOut()).second;
}

const std::string& JsonOut::string() const {
  static const std::string kNone;
  return kind_ == Kind::String ? string_ : kNone;
}

std::string JsonOut::dump(int indent) const { return JsonOutAccess::convert(*this).dump(indent); }

}  // namespace engine
