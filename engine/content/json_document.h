#pragma once
// A parsed JSON text, read-only, in two allocations: the values in one array, in document order,
// and the text of their strings and keys in one buffer. Built by nlohmann's parser through its
// SAX interface, it spares the tree of maps and strings that nlohmann::json makes of a document
// (a level is some five thousand values): the loader reads a map once and looks things up in it.
//
// A value is addressed by pointer (`const JsonValue*`), valid while its document lives. An
// object's members keep the order of the text; a key given twice in one object means its last
// value, as nlohmann::json reads it, and the earlier one is skipped when the members are walked.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class JsonDocument;

class JsonValue {
 public:
  enum class Kind : std::uint8_t { Null, Boolean, Integer, Unsigned, Float, String, Array, Object };

  Kind kind() const { return kind_; }
  bool isNull() const { return kind_ == Kind::Null; }
  bool isBoolean() const { return kind_ == Kind::Boolean; }
  bool isNumber() const { return kind_ == Kind::Integer || kind_ == Kind::Unsigned || kind_ == Kind::Float; }
  /// A number written without a fraction or exponent.
  bool isInteger() const { return kind_ == Kind::Integer || kind_ == Kind::Unsigned; }
  bool isString() const { return kind_ == Kind::String; }
  bool isArray() const { return kind_ == Kind::Array; }
  bool isObject() const { return kind_ == Kind::Object; }

  bool boolean() const { return kind_ == Kind::Boolean && value_.b; }
  /// Any number as a double; 0 for anything else.
  double number() const;
  /// An integer as a long long (an unsigned one past its range wraps, as nlohmann's get does);
  /// a float truncated; 0 for anything else.
  long long integer() const;
  /// The text of a string; "" for anything else.
  std::string_view string() const {
    return kind_ == Kind::String ? std::string_view(value_.s, count_) : std::string_view();
  }
  /// True when this is the string `s`.
  bool is(std::string_view s) const { return kind_ == Kind::String && string() == s; }

  /// Elements of an array, members of an object (each name counted once); 0 for anything else.
  std::size_t size() const { return isArray() || isObject() ? count_ - shadowed_ : 0; }
  /// The member named `key` of an object, or null (also when this is not an object).
  const JsonValue* find(std::string_view key) const;
  /// The name of this value as a member of an object; "" in an array or at the top.
  std::string_view key() const { return {key_, keyLength_}; }

  /// nlohmann's word for the kind: "null", "boolean", "number", "string", "array", "object".
  const char* typeName() const;
  /// The value written as compact JSON (for messages).
  std::string dump() const;

  /// Walks the elements of an array or the members of an object (nothing for anything else).
  class Iterator {
   public:
    const JsonValue& operator*() const { return *at_; }
    const JsonValue* operator->() const { return at_; }
    Iterator& operator++();
    bool operator==(const Iterator& o) const { return at_ == o.at_; }

   private:
    friend class JsonValue;
    Iterator(const JsonValue* at, const JsonValue* end) : at_(at), end_(end) { skipShadowed(); }
    void skipShadowed();
    const JsonValue* at_;
    const JsonValue* end_;
  };
  Iterator begin() const;
  Iterator end() const;

 private:
  friend class JsonDocument;
  friend class JsonBuilder;

  Kind kind_ = Kind::Null;
  bool hidden_ = false;         // a member whose key comes again later in its object
  std::uint16_t keyHash_ = 0;   // of the key, to pass over most members without comparing names
  std::uint32_t count_ = 0;     // children of an array or object; bytes of a string
  std::uint32_t span_ = 1;      // values in this one's subtree, itself included
  std::uint32_t shadowed_ = 0;  // hidden members of an object
  std::uint32_t keyLength_ = 0;
  const char* key_ = "";
  union {
    bool b;
    std::int64_t i;
    std::uint64_t u;
    double d;
    const char* s;
  } value_{};
};

/// What a parse keeps. A Tiled file's limits hold its memory to a small multiple of what the
/// loader reads, whatever the text: 40 bytes a value, where a tile layer's "data" has a value
/// every 2 bytes of text.
struct JsonLimits {
  bool objectRoot = false;    ///< refuse a text that is not one JSON object at its first byte
  bool dropTileData = false;  ///< keep no "data" or "chunks" of a layer (the tiles: the game draws none)
  std::size_t maxValues = static_cast<std::size_t>(-1);  ///< values kept, at most
};

class JsonDocument {
 public:
  struct Error {
    std::size_t byte = 0;  // where the parser stopped (1-based; 0 when unknown)
    std::string message;   // nlohmann's, without its "[json.exception...] parse error at ...: " lead
    bool refused = false;  // JSON, but not what the limits admit: `message` says so whole
    /// "malformed JSON at line L, column C: message", for the `text` that was parsed; the
    /// message alone when the text was refused.
    std::string describe(std::string_view text) const;
  };

  using Limits = JsonLimits;
  /// Values one Tiled file may hold beyond its tile data: 20 MB parsed. The largest level holds
  /// some 6,000; the loader's 20,000 objects at 25 values each fit.
  static constexpr std::size_t kMaxTiledValues = 500000;
  static constexpr Limits kTiledFile{true, true, kMaxTiledValues};

  /// Parses `text` (the whole of it must be one JSON value); null with `error` set when it is
  /// not JSON, or not what `limits` admit.
  static std::shared_ptr<const JsonDocument> parse(std::string_view text, Error& error, const Limits& limits = {});
  /// A document holding one object: `base`'s members with `over`'s put over them (a key in
  /// both takes `over`'s value, in `base`'s place). The strings stay those of the documents of
  /// `base` and `over`, which must outlive this one.
  static std::shared_ptr<const JsonDocument> merged(const JsonValue& base, const JsonValue& over);

  const JsonValue& root() const { return values_.front(); }
  /// Bytes held (values and strings), for the caches that keep documents.
  std::size_t bytes() const { return values_.capacity() * sizeof(JsonValue) + strings_.capacity(); }

 private:
  friend class JsonBuilder;
  /// Gives the strings and values back the room the text's size made them reserve.
  void compact();
  std::vector<JsonValue> values_;
  std::string strings_;  // never grows once parsing starts: the values point into it
};

}  // namespace engine
