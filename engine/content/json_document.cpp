#include "engine/content/json_document.h"

#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

namespace engine {
namespace {

// Only a first filter: the bytes are compared as well when hashes agree, so a collision costs time
// and not correctness.
std::uint16_t keyHash(std::string_view key) {
  std::uint32_t h = 2166136261u;  // FNV-1a, folded to 16 bits
  for (char c : key) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return static_cast<std::uint16_t>(h ^ (h >> 16));
}

/// nlohmann's message without its lead: "[json.exception.parse_error.101] parse error at line 1,
/// column 5: syntax error ..." becomes "syntax error ...".
std::string withoutLead(std::string what) {
  // The search starts at "parse error" with a space, which passes over the "parse_error" in the
  // brackets. A message without it, such as one for a number out of range, is returned whole.
  const std::size_t at = what.find(": ", what.find("parse error"));
  return at == std::string::npos ? what : what.substr(at + 2);
}

nlohmann::json toJson(const JsonValue& v, int depth) {
  using Kind = JsonValue::Kind;
  switch (v.kind()) {
    case Kind::Null:
      return nullptr;
    case Kind::Boolean:
      return v.boolean();
    case Kind::Integer:
      return v.integer();
    case Kind::Unsigned:
      return static_cast<std::uint64_t>(v.integer());
    case Kind::Float:
      return v.number();
    case Kind::String:
      return std::string(v.string());
    case Kind::Array:
    case Kind::Object:
      break;
  }
  if (depth > 32) return "...";
  nlohmann::json out = v.isArray() ? nlohmann::json::array() : nlohmann::json::object();
  for (const JsonValue& c : v) {
    if (v.isArray())
      out.push_back(toJson(c, depth + 1));
    else
      out[std::string(c.key())] = toJson(c, depth + 1);
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------- JsonValue

double JsonValue::number() const {
  switch (kind_) {
    case Kind::Integer:
      return static_cast<double>(value_.i);
    case Kind::Unsigned:
      return static_cast<double>(value_.u);
    case Kind::Float:
      return value_.d;
    default:
      return 0;
  }
}

long long JsonValue::integer() const {
  switch (kind_) {
    case Kind::Integer:
      return value_.i;
    case Kind::Unsigned:
      return static_cast<long long>(value_.u);
    case Kind::Float: {
      const double d = value_.d;
      // Out of range (or NaN) would be undefined behaviour to convert.
      if (!(d > -9.2e18 && d < 9.2e18)) return 0;
      return static_cast<long long>(d);
    }
    default:
      return 0;
  }
}

const JsonValue* JsonValue::find(std::string_view key) const {
  if (kind_ != Kind::Object) return nullptr;
  const std::uint16_t hash = keyHash(key);
  // Members lie straight after their object in the same array, so this works only on a value in
  // its place there, not on a lone copy of it.
  const JsonValue* m = this + 1;
  // count_ includes hidden members, so the loop meets them too and has to test hidden_.
  for (std::uint32_t i = 0; i < count_; ++i, m += m->span_) {
    if (m->keyHash_ == hash && !m->hidden_ && m->keyLength_ == key.size() &&
        std::memcmp(m->key_, key.data(), key.size()) == 0)
      return m;
  }
  return nullptr;
}

const char* JsonValue::typeName() const {
  switch (kind_) {
    case Kind::Null:
      return "null";
    case Kind::Boolean:
      return "boolean";
    case Kind::Integer:
    case Kind::Unsigned:
    case Kind::Float:
      return "number";
    case Kind::String:
      return "string";
    case Kind::Array:
      return "array";
    case Kind::Object:
      return "object";
  }
  return "null";
}

std::string JsonValue::dump() const {
  // Bytes that are not UTF-8 (a damaged image) come out as U+FFFD instead of throwing.
  return toJson(*this, 0).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

JsonValue::Iterator& JsonValue::Iterator::operator++() {
  at_ += at_->span_;
  skipShadowed();
  return *this;
}

void JsonValue::Iterator::skipShadowed() {
  while (at_ != end_ && at_->hidden_) at_ += at_->span_;
}

// In [1,[2,3],4] the outer array has span 6 and its children sit at slots 1, 2 and 5; the inner
// span of 3 carries the step from 2 to 5, and the last step lands on the end. A scalar gives an
// empty range.
JsonValue::Iterator JsonValue::begin() const {
  const JsonValue* end = this + span_;
  return (isArray() || isObject()) ? Iterator(this + 1, end) : Iterator(end, end);
}

JsonValue::Iterator JsonValue::end() const {
  const JsonValue* end = this + span_;
  return Iterator(end, end);
}

// ---------------------------------------------------------------- building

/// nlohmann's parser reports each value to this, which appends it to the document.
class JsonBuilder {
 public:
  using json = nlohmann::json;

  JsonBuilder(JsonDocument& doc, JsonDocument::Error& error, const JsonDocument::Limits& limits)
      : doc_(doc), error_(error), limits_(limits) {}

  bool null() { return !scalar() || add(JsonValue::Kind::Null); }
  bool boolean(bool v) {
    if (!scalar()) return true;
    JsonValue* at = add(JsonValue::Kind::Boolean);
    return at && (at->value_.b = v, true);
  }
  bool number_integer(json::number_integer_t v) {
    if (!scalar()) return true;
    JsonValue* at = add(JsonValue::Kind::Integer);
    return at && (at->value_.i = v, true);
  }
  bool number_unsigned(json::number_unsigned_t v) {
    if (!scalar()) return true;
    JsonValue* at = add(JsonValue::Kind::Unsigned);
    return at && (at->value_.u = v, true);
  }
  bool number_float(json::number_float_t v, const json::string_t&) {
    if (!scalar()) return true;
    JsonValue* at = add(JsonValue::Kind::Float);
    return at && (at->value_.d = v, true);
  }
  bool string(json::string_t& s) {
    if (!scalar()) return true;
    const char* text = store(s);
    if (!text) return false;
    JsonValue* v = add(JsonValue::Kind::String);
    if (!v) return false;
    v->value_.s = text;
    v->count_ = static_cast<std::uint32_t>(s.size());
    return true;
  }
  bool binary(json::binary_t&) { return null(); }  // never met in a JSON text
  bool start_object(std::size_t) { return open(JsonValue::Kind::Object); }
  bool key(json::string_t& k) {
    if (skipping_) return true;
    // A layer's tiles: an array (or a base64 string) the size of the map, which the loader never reads.
    if (limits_.dropTileData && (k == "data" || k == "chunks") && inLayer()) {
      skipNext_ = true;
      return true;
    }
    if (!(key_ = store(k))) return false;
    keyLength_ = static_cast<std::uint32_t>(k.size());
    keyHash_ = keyHash(k);
    return true;
  }
  bool end_object() {
    if (skipping_) return --skipping_, true;
    hideRepeatedKeys(close());
    return true;
  }
  bool start_array(std::size_t) { return open(JsonValue::Kind::Array); }
  bool end_array() {
    if (skipping_) return --skipping_, true;
    close();
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
    error_.byte = position;
    error_.message = withoutLead(ex.what());
    return false;
  }

 private:
  /// A copy of `s` in the document's strings; they were sized to the text, which no set of
  /// its strings, unescaped, can pass.
  const char* store(const std::string& s) {
    std::string& all = doc_.strings_;
    // Growing the buffer would move it and leave the pointers already handed out dangling, so the
    // parse is given up instead.
    if (all.size() + s.size() > all.capacity()) {
      error_.message = "internal: the strings outgrew their text";
      return nullptr;
    }
    const char* at = all.data() + all.size();
    all.append(s);
    return at;
  }

  /// Whether a scalar is kept (not a skipped member, nor inside one).
  bool scalar() {
    if (skipNext_) {
      skipNext_ = false;
      return false;
    }
    return skipping_ == 0;
  }
  /// Opens an array or object, or goes one deeper into a skipped member.
  bool open(JsonValue::Kind kind) {
    if (skipping_ || skipNext_) {
      skipNext_ = false;
      ++skipping_;
      return true;
    }
    if (!add(kind)) return false;
    open_.push_back(static_cast<std::uint32_t>(doc_.values_.size() - 1));
    return true;
  }
  /// Whether the innermost open value is an object in a "layers" array (a Tiled layer).
  bool inLayer() const {
    if (open_.size() < 2) return false;
    const JsonValue& object = doc_.values_[open_.back()];
    const JsonValue& list = doc_.values_[open_[open_.size() - 2]];
    return object.kind_ == JsonValue::Kind::Object && list.kind_ == JsonValue::Kind::Array &&
           std::string_view(list.key_, list.keyLength_) == "layers";
  }

  /// A new value, a child of the innermost open array or object if there is one; null, with
  /// the error, when the limits refuse it.
  JsonValue* add(JsonValue::Kind kind) {
    std::vector<JsonValue>& all = doc_.values_;
    if (all.empty() && limits_.objectRoot && kind != JsonValue::Kind::Object) {
      error_.refused = true;
      error_.message = std::string("is not a Tiled map, template or prefab: its JSON is ") +
                       (kind == JsonValue::Kind::Array ? "an array" : "a single value") +
                       ", where a Tiled file is a JSON object";
      return nullptr;
    }
    if (all.size() >= limits_.maxValues) {
      error_.refused = true;
      error_.message = "holds more than " + std::to_string(limits_.maxValues) +
                       " JSON values besides its tile layers' data, more than a Tiled file may";
      return nullptr;
    }
    JsonValue& v = all.emplace_back();
    v.kind_ = kind;
    if (!open_.empty()) {
      JsonValue& parent = all[open_.back()];
      ++parent.count_;
      if (parent.kind_ == JsonValue::Kind::Object) {
        v.key_ = key_;
        v.keyLength_ = keyLength_;
        v.keyHash_ = keyHash_;
      }
    }
    return &v;
  }

  /// Closes the innermost open array or object, which now holds all the values added since.
  JsonValue& close() {
    JsonValue& c = doc_.values_[open_.back()];
    // With the container at index 2 and five values in all, the span is 3: itself and two more.
    c.span_ = static_cast<std::uint32_t>(doc_.values_.size() - open_.back());
    open_.pop_back();
    return c;
  }

  /// Hides each member whose key comes again later in `object`: the last one is the value.
  static void hideRepeatedKeys(JsonValue& object) {
    std::uint64_t seen = 0;  // one bit per key hash: most objects never need a second look
    JsonValue* first = &object + 1;
    JsonValue* m = first;
    for (std::uint32_t i = 0; i < object.count_; ++i, m += m->span_) {
      // Many hashes share one of the 64 bits, so a set bit means only that an earlier member may
      // match; the loop below decides.
      const std::uint64_t bit = std::uint64_t{1} << (m->keyHash_ & 63);
      if (seen & bit) {
        for (JsonValue* e = first; e != m; e += e->span_) {
          // Passing over hidden members keeps shadowed_ from counting one twice. In
          // {"a":1,"b":2,"a":3} the third member hides the first: shadowed_ becomes 1 and count_
          // stays 3.
          if (!e->hidden_ && e->keyHash_ == m->keyHash_ && e->keyLength_ == m->keyLength_ &&
              std::memcmp(e->key_, m->key_, m->keyLength_) == 0) {
            e->hidden_ = true;
            ++object.shadowed_;
          }
        }
      }
      seen |= bit;
    }
  }

  JsonDocument& doc_;
  JsonDocument::Error& error_;
  const JsonDocument::Limits& limits_;
  bool skipNext_ = false;            // the next value is a member being dropped
  std::size_t skipping_ = 0;         // depth inside a dropped member
  std::vector<std::uint32_t> open_;  // indices of the arrays and objects not closed yet
  const char* key_ = "";
  std::uint32_t keyLength_ = 0;
  std::uint16_t keyHash_ = 0;
};

// ---------------------------------------------------------------- JsonDocument

std::shared_ptr<const JsonDocument> JsonDocument::parse(std::string_view text, Error& error, const Limits& limits) {
  error = {};
  if (text.size() >= std::numeric_limits<std::uint32_t>::max()) {
    error.message = "the text is too long (4 GB or more)";
    return nullptr;
  }
  auto doc = std::make_shared<JsonDocument>();
  // Reserved, not written: pages the strings never reach are never taken from the system.
  doc->strings_.reserve(text.size());
  // A Tiled map has a value every 20-25 bytes.
  doc->values_.reserve(std::min(text.size() / 20 + 8, limits.maxValues));
  JsonBuilder builder(*doc, error, limits);
  if (!nlohmann::json::sax_parse(text.begin(), text.end(), &builder) || doc->values_.empty()) {
    if (error.message.empty()) error.message = "not a JSON value";
    if (error.refused) error.byte = 0;
    return nullptr;
  }
  doc->compact();
  return doc;
}

void JsonDocument::compact() {
  // The strings were given the text's size; after tile data and layout they hold far less.
  if (strings_.size() >= 64 && strings_.capacity() > 2 * strings_.size() + 4096) {
    std::string fitted(strings_);  // long enough to be on the heap: a swap keeps both buffers
    strings_.swap(fitted);
    const char* from = fitted.data();
    const char* fromEnd = from + fitted.capacity();
    const char* to = strings_.data();
    auto rebase = [&](const char*& p) {
      if (p >= from && p <= fromEnd) p = to + (p - from);
    };
    for (JsonValue& v : values_) {
      rebase(v.key_);
      if (v.kind_ == JsonValue::Kind::String) rebase(v.value_.s);
    }
  }
  if (values_.capacity() > values_.size() + values_.size() / 4 + 64) values_.shrink_to_fit();
}

// Base {"a":1,"b":2} with over {"b":3,"c":4} gives a 1, b 3, c 4. A nested object is replaced
// whole, not merged. Only values are copied: their keys and strings still point into the text of
// the two sources, which must outlive the result.
std::shared_ptr<const JsonDocument> JsonDocument::merged(const JsonValue& base, const JsonValue& over) {
  auto doc = std::make_shared<JsonDocument>();
  std::vector<JsonValue>& all = doc->values_;
  all.reserve(1 + base.span_ + over.span_);
  all.emplace_back().kind_ = JsonValue::Kind::Object;
  auto append = [&](const JsonValue& member) {
    // Spans are relative, so a copied run needs no adjusting in its new place.
    all.insert(all.end(), &member, &member + member.span_);  // the member and all it holds
    ++all.front().count_;
  };
  for (const JsonValue& m : base) {
    const JsonValue* mine = over.find(m.key());
    append(mine ? *mine : m);
  }
  for (const JsonValue& m : over)
    if (!base.find(m.key())) append(m);
  all.front().span_ = static_cast<std::uint32_t>(all.size());
  return doc;
}

std::string JsonDocument::Error::describe(std::string_view text) const {
  if (refused) return message;
  if (byte == 0) return "malformed JSON: " + message;
  const std::size_t at = std::min(byte - 1, text.size());
  int line = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < at; ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  const int column = static_cast<int>(at - lineStart) + 1;
  return "malformed JSON at line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + message;
}

}  // namespace engine
