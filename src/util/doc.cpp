/*
 * Reads JSON text into a Doc tree, gives tolerant access to it and writes it back compactly.
 * parseDoc first collects the number tokens from the text, then lets DocBuilder assemble the tree
 * from parser events, pairing each number event with the next token. Lookups use binary search, so
 * both the builder and Doc::set keep object members sorted and unique by key. The writer emits
 * stored number text unchanged.
 */
#include "util/doc.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <nlohmann/json.hpp>

#include "util/json_read.h"

namespace pelterra {
namespace {

// Stands in for missing values. Being static, it outlives every document, so lookups can return a
// reference to it.
const Doc& nullDoc() {
  static const Doc null;
  return null;
}

const std::vector<Doc>& noItems() {
  static const std::vector<Doc> none;
  return none;
}

const std::vector<DocMember>& noMembers() {
  static const std::vector<DocMember> none;
  return none;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The text of every number token, in document order. nlohmann hands its SAX
// consumer integers only as values (so "-0" would come back as "0") and
// floats with the decimal point of the C locale in force, which GTK may have
// set to ","; the input itself is the only faithful source. Only used once the
// parser has accepted the text, so the tokens line up with its callbacks.
std::vector<std::string_view> numberTokens(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (c == '"') {
      // A string is skipped whole so that digits inside it are not taken for numbers. An escape
      // advances two bytes, which keeps \" from ending the string early. For {"a1":[-0,1.50]} the
      // result is "-0" and "1.50".
      ++i;
      while (i < n && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
      ++i;
    } else if (c == '-' || isDigit(c)) {
      const std::size_t start = i;
      while (i < n && (isDigit(text[i]) || text[i] == '-' || text[i] == '+' || text[i] == '.' || text[i] == 'e' ||
                       text[i] == 'E'))
        ++i;
      out.push_back(text.substr(start, i - start));
    } else {
      ++i;
    }
  }
  return out;
}

}  // namespace

// Builds the tree from nlohmann's SAX events.
class DocBuilder {
 public:
  using json = nlohmann::json;

  explicit DocBuilder(std::vector<std::string_view> numbers) : numbers_(std::move(numbers)) {}

  bool null() { return place(Doc()) != nullptr; }
  bool boolean(bool v) { return place(Doc::boolean(v)) != nullptr; }
  // The parsed value serves only as a fallback; placeNumber prefers the source token.
  bool number_integer(json::number_integer_t v) { return placeNumber(std::to_string(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return placeNumber(std::to_string(v)); }
  bool number_float(json::number_float_t, const json::string_t& s) { return placeNumber(s); }
  bool string(json::string_t& s) { return place(Doc::string(std::move(s))) != nullptr; }
  bool binary(json::binary_t&) { return false; }

  bool start_object(std::size_t) { return open(Doc::object()); }
  // One pending key is enough: place() consumes it when the member's value starts, before a nested
  // object can report keys of its own.
  bool key(json::string_t& k) {
    key_ = std::move(k);
    return true;
  }
  bool end_object() {
    Doc* obj = stack_.back();
    stack_.pop_back();
    auto& m = obj->members_;
    // Stability keeps equal keys in document order, which the pass below relies on.
    // {"a":1,"b":2,"a":3} sorts to a:1, a:3, b:2 and ends as a:3, b:2.
    std::stable_sort(m.begin(), m.end(), [](const DocMember& a, const DocMember& b) { return a.key < b.key; });
    // Of equal keys the one written last wins.
    std::vector<DocMember> unique;
    unique.reserve(m.size());
    for (std::size_t i = 0; i < m.size(); ++i)
      if (i + 1 == m.size() || m[i + 1].key != m[i].key) unique.push_back(std::move(m[i]));
    m = std::move(unique);
    return true;
  }
  bool start_array(std::size_t) { return open(Doc::array()); }
  bool end_array() {
    stack_.pop_back();
    return true;
  }

  // The text of the fault is recorded by the wrapper in readJsonSax, so stopping is all that is
  // needed here.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  Doc root;

 private:
  bool placeNumber(const std::string& fallback) {
    std::string text = next_ < numbers_.size() ? std::string(numbers_[next_]) : fallback;
    // Advances once for each number event, whatever its type; skipping one would shift every later
    // number onto the wrong token.
    ++next_;
    return place(Doc::rawNumber(std::move(text))) != nullptr;
  }

  // The reader refuses nesting past its limit before it gets here.
  bool open(Doc container) {
    // The container is placed in its parent while still empty and then filled through the pointer,
    // so finished subtrees need no second move.
    Doc* d = place(std::move(container));
    if (!d) return false;
    stack_.push_back(d);
    return true;
  }

  // Puts a value into the innermost open container (or makes it the root).
  // Pointers on the stack stay valid: a container only grows while it is the
  // innermost one.
  Doc* place(Doc v) {
    // An empty stack means a top-level value. The parser accepts just one per text, so root is set
    // once.
    if (stack_.empty()) {
      root = std::move(v);
      return &root;
    }
    Doc* parent = stack_.back();
    if (parent->kind_ == Doc::Kind::Array) {
      parent->items_.push_back(std::move(v));
      return &parent->items_.back();
    }
    parent->members_.push_back(DocMember{std::move(key_), std::move(v)});
    key_.clear();
    return &parent->members_.back().value;
  }

  std::vector<std::string_view> numbers_;
  std::size_t next_ = 0;
  // Open containers, outermost first. The pointers lead into root's own tree, so the builder must
  // not be copied or moved during a parse.
  std::vector<Doc*> stack_;
  std::string key_;
};

Doc Doc::boolean(bool value) {
  Doc d;
  d.kind_ = Kind::Bool;
  d.bool_ = value;
  return d;
}

Doc Doc::rawNumber(std::string text) {
  Doc d;
  d.kind_ = Kind::Number;
  d.text_ = std::move(text);
  return d;
}

// Goes through appendNumber so that program-made numbers are held as text like parsed ones, and
// the writer needs no second path.
Doc Doc::number(double value) {
  std::string text;
  appendNumber(text, value);
  return rawNumber(std::move(text));
}

Doc Doc::string(std::string value) {
  Doc d;
  d.kind_ = Kind::String;
  d.text_ = std::move(value);
  return d;
}

Doc Doc::array() {
  Doc d;
  d.kind_ = Kind::Array;
  return d;
}

Doc Doc::object() {
  Doc d;
  d.kind_ = Kind::Object;
  return d;
}

std::string_view Doc::str() const { return kind_ == Kind::String ? std::string_view(text_) : std::string_view(); }

std::string_view Doc::numText() const { return kind_ == Kind::Number ? std::string_view(text_) : std::string_view(); }

const std::vector<Doc>& Doc::items() const { return kind_ == Kind::Array ? items_ : noItems(); }

const std::vector<DocMember>& Doc::members() const { return kind_ == Kind::Object ? members_ : noMembers(); }

std::size_t Doc::size() const {
  if (kind_ == Kind::Array) return items_.size();
  if (kind_ == Kind::Object) return members_.size();
  return 0;
}

// The binary search depends on members_ being sorted by key. Keys compare as unsigned bytes, the
// same order in which end_object sorts them.
const Doc* Doc::find(std::string_view key) const {
  if (kind_ != Kind::Object) return nullptr;
  auto it = std::lower_bound(members_.begin(), members_.end(), key,
                             [](const DocMember& m, std::string_view k) { return std::string_view(m.key) < k; });
  if (it == members_.end() || it->key != key) return nullptr;
  return &it->value;
}

// Casting const away is sound because this overload is called on a non-const Doc. The pointer
// lasts until the object's members change; altering the value through it cannot disturb the key
// order.
Doc* Doc::find(std::string_view key) { return const_cast<Doc*>(static_cast<const Doc*>(this)->find(key)); }

Doc* Doc::at(std::size_t index) {
  if (kind_ != Kind::Array || index >= items_.size()) return nullptr;
  return &items_[index];
}

const Doc& Doc::operator[](std::string_view key) const {
  const Doc* d = find(key);
  return d ? *d : nullDoc();
}

const Doc& Doc::operator[](std::size_t index) const {
  if (kind_ != Kind::Array || index >= items_.size()) return nullDoc();
  return items_[index];
}

const Doc& Doc::operator[](int index) const {
  if (index < 0) return nullDoc();
  return (*this)[static_cast<std::size_t>(index)];
}

// The lower bound is both the place to look for an existing key and the insertion point that keeps
// the order. Inserting may move the other members, so pointers and references into this object
// must be fetched again afterwards.
void Doc::set(std::string_view key, Doc value) {
  if (kind_ != Kind::Object) *this = object();
  auto it = std::lower_bound(members_.begin(), members_.end(), key,
                             [](const DocMember& m, std::string_view k) { return std::string_view(m.key) < k; });
  if (it != members_.end() && it->key == key) {
    it->value = std::move(value);
    return;
  }
  members_.insert(it, DocMember{std::string(key), std::move(value)});
}

void Doc::push(Doc value) {
  if (kind_ != Kind::Array) *this = array();
  items_.push_back(std::move(value));
}

bool operator==(const Doc& a, const Doc& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case Doc::Kind::Null: return true;
    case Doc::Kind::Bool: return a.bool_ == b.bool_;
    // Numbers compare by their text, not their value: 1, 1.0 and 1e0 are all different.
    case Doc::Kind::Number:
    case Doc::Kind::String: return a.text_ == b.text_;
    case Doc::Kind::Array: return a.items_ == b.items_;
    // Sorted members make the result independent of the order in which keys were written or set.
    case Doc::Kind::Object: return a.members_ == b.members_;
  }
  return false;
}

Result<Doc> parseDoc(std::string_view text) {
  try {
    DocBuilder builder(numberTokens(text));
    if (std::optional<JsonFault> fault = readJsonSax(text, builder)) {
      // Drop the library's "[json.exception.parse_error.101] " tag.
      std::string_view what = fault->what;
      if (!what.empty() && what.front() == '[') {
        const auto close = what.find("] ");
        if (close != std::string_view::npos) what.remove_prefix(close + 2);
      }
      // The text is empty when the builder itself stopped the read by returning false.
      return fail(what.empty() ? std::string("invalid JSON") : std::string(what));
    }
    // root is a member rather than a local variable, so without the explicit move the whole tree
    // would be copied.
    return std::move(builder.root);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

namespace {

// Recurses once per nesting level. Parsed trees are bounded by kMaxJsonDepth, but trees grown
// through set and push have no such limit.
void writeTo(std::string& out, const Doc& d) {
  switch (d.kind()) {
    case Doc::Kind::Null: out += "null"; break;
    case Doc::Kind::Bool: out += d.boolValue() ? "true" : "false"; break;
    case Doc::Kind::Number: out += d.numText(); break;
    case Doc::Kind::String: appendString(out, d.str()); break;
    case Doc::Kind::Array: {
      out.push_back('[');
      bool first = true;
      for (const Doc& e : d.items()) {
        if (!first) out.push_back(',');
        first = false;
        writeTo(out, e);
      }
      out.push_back(']');
      break;
    }
    case Doc::Kind::Object: {
      out.push_back('{');
      bool first = true;
      for (const DocMember& m : d.members()) {
        if (!first) out.push_back(',');
        first = false;
        appendString(out, m.key);
        out.push_back(':');
        writeTo(out, m.value);
      }
      out.push_back('}');
      break;
    }
  }
}

}  // namespace

std::string writeDoc(const Doc& doc) {
  std::string out;
  writeTo(out, doc);
  return out;
}

void appendNumber(std::string& out, double value) {
  // to_chars would write "inf" or "nan", which JSON does not allow.
  if (!std::isfinite(value)) {
    out.push_back('0');
    return;
  }
  // The longest shortest-form double takes 24 characters, for example -2.2250738585072014e-308.
  // to_chars ignores the locale and adds no terminator, hence the append up to end.
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) {
    out.push_back('0');
    return;
  }
  out.append(buf, end);
}

void appendString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (const char ch : text) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the c < 0x20 test as
    // control characters. As unsigned values they fall through and UTF-8 is copied unchanged.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 15]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

double num(const Doc& value) {
  const std::string_view t = value.numText();
  if (t.empty()) return 0;
  double v = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole text must be consumed, so a rawNumber text such as "12x" reads as 0 rather than 12.
  // The isfinite test is needed because from_chars also accepts "inf" and "nan".
  if (ec != std::errc() || ptr != t.data() + t.size() || !std::isfinite(v)) return 0;
  return v;
}

std::array<double, 3> vec3(const Doc& value) {
  if (!value.isArray()) return {0, 0, 0};
  // Missing elements come back as the shared null, which num reads as 0: [1,2] gives (1, 2, 0).
  return {num(value[0]), num(value[1]), num(value[2])};
}

}  // namespace pelterra
