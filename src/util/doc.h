// A lenient JSON document tree for model files.
//
// Model documents are read as generic JSON whose numbers keep their decimal
// text, so a document can be written back with every number exactly as it was
// read. Readers never fail on a value of the wrong type: a missing member or a
// member of another type reads as null, and the helpers below read null (or
// any other wrong type) as 0, empty text or an empty list.
//
// Objects keep their members sorted by key in ascending byte order (a later
// duplicate key replaces an earlier one), which is also the order the writer
// uses.
//
// Thread safety: a Doc is a plain value; concurrent reads are safe, writes need
// the caller's own exclusion.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace pelterra {

struct DocMember;

class Doc {
 public:
  enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };

  Doc() = default;

  static Doc boolean(bool value);
  // A number from its JSON text, kept verbatim. The caller vouches that the
  // text is a valid JSON number.
  static Doc rawNumber(std::string text);
  // A number made by the program, written in its shortest round-trip form.
  // Non-finite values have no JSON form and become 0.
  static Doc number(double value);
  static Doc string(std::string value);
  static Doc array();
  static Doc object();

  Kind kind() const { return kind_; }
  bool isNull() const { return kind_ == Kind::Null; }
  bool isBool() const { return kind_ == Kind::Bool; }
  bool isNumber() const { return kind_ == Kind::Number; }
  bool isString() const { return kind_ == Kind::String; }
  bool isArray() const { return kind_ == Kind::Array; }
  bool isObject() const { return kind_ == Kind::Object; }

  // True only for the boolean false (a missing member is not false).
  bool isFalse() const { return kind_ == Kind::Bool && !bool_; }
  // The boolean's value; false for every other kind.
  bool boolValue() const { return kind_ == Kind::Bool && bool_; }
  // A string's text; empty for every other kind.
  std::string_view str() const;
  // A number's decimal text as read; empty for every other kind.
  std::string_view numText() const;

  // Elements of a list; empty for every other kind.
  const std::vector<Doc>& items() const;
  // Members of an object in ascending key order; empty for every other kind.
  const std::vector<DocMember>& members() const;
  // Number of elements or members; 0 for scalars.
  std::size_t size() const;

  // Member lookup. Missing members (and lookups on non-objects) read as null.
  const Doc& operator[](std::string_view key) const;
  // List element lookup. Out-of-range indices (and non-lists) read as null.
  const Doc& operator[](std::size_t index) const;
  const Doc& operator[](int index) const;  // so that d[0] is not read as a key
  // Null when the member is missing or this is not an object.
  const Doc* find(std::string_view key) const;
  Doc* find(std::string_view key);
  bool has(std::string_view key) const { return find(key) != nullptr; }
  // Mutable list element; null when out of range or this is not a list.
  Doc* at(std::size_t index);

  // Sets a member, adding it in key order when new. Turns a non-object into an
  // empty object first.
  void set(std::string_view key, Doc value);
  // Appends a list element. Turns a non-list into an empty list first.
  void push(Doc value);

  friend bool operator==(const Doc& a, const Doc& b);

 private:
  friend class DocBuilder;
  Kind kind_ = Kind::Null;
  bool bool_ = false;
  std::string text_;  // string value or number text
  std::vector<Doc> items_;
  std::vector<DocMember> members_;
};

struct DocMember {
  std::string key;
  Doc value;
  friend bool operator==(const DocMember&, const DocMember&) = default;
};

// Parses JSON text (RFC 8259; a leading UTF-8 byte-order mark is skipped).
// Error: the parser's description of the first fault, e.g. "parse error at
// line 1, column 1: syntax error while parsing value - invalid literal; last
// read: 'x'", or "nesting deeper than 512 levels" for pathological input.
// A number beyond the range of a double is refused by the parser ("number
// overflow parsing '1e999'"); one below it (1e-999) is kept as written.
[[nodiscard]] Result<Doc> parseDoc(std::string_view text);

// Compact JSON: no white space, object keys in ascending byte order, numbers
// exactly as held, "<", ">" and "&" not escaped, no trailing line feed.
std::string writeDoc(const Doc& doc);

// Appends `value` in its shortest round-trip decimal form ("16", "0.25",
// "-0", "1e+21"). Non-finite values are written as 0.
void appendNumber(std::string& out, double value);
// Appends `text` as a JSON string literal, escaping only what JSON requires.
void appendString(std::string& out, std::string_view text);

// A JSON number as a double; every other kind (and a number below the range
// of a double, such as 1e-999) reads as 0.
double num(const Doc& value);
// The first three elements of a list through num (missing ones 0);
// (0, 0, 0) for anything that is not a list.
std::array<double, 3> vec3(const Doc& value);

}  // namespace pelterra
