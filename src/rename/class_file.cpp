// Renaming inside Java class files. Only the constant pool is walked; its
// constants keep their order and count, so every index into the pool from the
// rest of the file stays valid, and the rest is copied byte for byte.

#include <fmt/format.h>

#include <cstdint>
#include <optional>

#include "rename/renames.h"
#include "rename/token_scan.h"

namespace pelterra {

namespace {

// Reads big-endian values from a buffer; every read checks the bytes that
// remain and fails instead of reading past the end.
class BigEndianReader {
 public:
  explicit BigEndianReader(std::string_view data) : data_(data) {}

  std::size_t offset() const { return offset_; }
  std::size_t remaining() const { return data_.size() - offset_; }
  bool atEnd() const { return offset_ == data_.size(); }

  std::optional<std::uint8_t> u8() {
    if (remaining() < 1) return std::nullopt;
    return static_cast<std::uint8_t>(data_[offset_++]);
  }

  std::optional<std::uint16_t> u16() {
    if (remaining() < 2) return std::nullopt;
    auto hi = static_cast<std::uint8_t>(data_[offset_]);
    auto lo = static_cast<std::uint8_t>(data_[offset_ + 1]);
    offset_ += 2;
    return static_cast<std::uint16_t>(hi << 8 | lo);
  }

  std::optional<std::string_view> bytes(std::size_t n) {
    if (remaining() < n) return std::nullopt;
    std::string_view out = data_.substr(offset_, n);
    offset_ += n;
    return out;
  }

  bool skip(std::size_t n) { return bytes(n).has_value(); }

 private:
  std::string_view data_;
  std::size_t offset_ = 0;
};

constexpr std::uint8_t kUtf8 = 1;

// Bytes a constant takes after its tag byte, and the pool slots it fills;
// nullopt for tags the class format does not define. Utf8 is sized by its
// length field and handled apart.
struct ConstantShape {
  std::size_t body;
  int slots;
};

std::optional<ConstantShape> constantShape(std::uint8_t tag) {
  switch (tag) {
    case 3:
    case 4: return ConstantShape{4, 1};  // Integer, Float
    case 5:
    case 6: return ConstantShape{8, 2};  // Long, Double
    case 7:
    case 8:
    case 16:
    case 19:
    case 20: return ConstantShape{2, 1};  // Class, String, MethodType, Module, Package
    case 9:
    case 10:
    case 11:
    case 12: return ConstantShape{4, 1};  // member refs, NameAndType
    case 15: return ConstantShape{3, 1};  // MethodHandle
    case 17:
    case 18: return ConstantShape{4, 1};  // Dynamic, InvokeDynamic
    default: return std::nullopt;
  }
}

constexpr std::size_t kMaxUtf8Length = 65535;

bool isWordByte(char c) { return rename_detail::isAsciiAlnum(c) || c == '_' || c == '$'; }

// Appends a big-endian 16-bit value.
void putU16(std::string& out, std::size_t v) {
  out.push_back(static_cast<char>((v >> 8) & 0xff));
  out.push_back(static_cast<char>(v & 0xff));
}

}  // namespace

bool looksLikeTypeName(std::string_view text) {
  if (text.find_first_of(";()[") != std::string_view::npos) return true;
  // A slash path of identifier parts, at least two, the first not starting
  // with a digit, the last starting with an upper-case letter.
  if (text.empty()) return false;
  char first = text[0];
  if (!(isWordByte(first) && !(first >= '0' && first <= '9'))) return false;
  std::size_t parts = 1, partStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '/') {
      if (i == partStart) return false;  // empty part
      ++parts;
      partStart = i + 1;
    } else if (!isWordByte(c)) {
      return false;
    }
  }
  if (partStart == text.size() || parts < 2) return false;
  char lastFirst = text[partStart];
  return lastFirst >= 'A' && lastFirst <= 'Z';
}

Result<RenamedClass> Renames::renameClass(std::string_view data) const {
  RenamedClass out;
  if (data.size() < 10 || !data.starts_with("\xCA\xFE\xBA\xBE")) {
    out.bytes.assign(data);
    return out;
  }
  BigEndianReader r(data);
  (void)r.skip(8);
  std::uint16_t poolCount = *r.u16();

  // Unchanged stretches are copied lazily: `copied` is where the input has
  // been copied up to.
  std::size_t copied = 0;
  for (std::size_t slot = 1; slot < poolCount;) {
    std::size_t start = r.offset();
    auto tag = r.u8();
    if (!tag) return fail("broken class file");
    if (*tag == kUtf8) {
      auto length = r.u16();
      if (!length) return fail("broken class file");
      auto text = r.bytes(*length);
      if (!text) return fail("broken class file");
      ++slot;
      if (empty() || looksLikeTypeName(*text)) continue;
      std::string newText;
      int n = rename_detail::replaceAllTokens(ordered_, *text, newText);
      // The length field cannot carry a longer text: such a constant keeps its old one.
      if (n == 0 || newText.size() >= kMaxUtf8Length) continue;
      out.bytes.append(data.substr(copied, start - copied));
      out.bytes.push_back(static_cast<char>(kUtf8));
      putU16(out.bytes, newText.size());
      out.bytes.append(newText);
      copied = r.offset();
      out.count += n;
      continue;
    }
    auto shape = constantShape(*tag);
    if (!shape) return fail(fmt::format("unknown constant tag {}", *tag));
    if (!r.skip(shape->body)) return fail("broken class file");
    slot += shape->slots;
  }
  out.bytes.append(data.substr(copied));
  return out;
}

}  // namespace pelterra
