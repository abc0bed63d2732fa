// Hand-built Java class files for the rename tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pelterra::test {

// Builds class files by hand: header, a constant pool, and whatever follows it.
class ClassBuilder {
 public:
  ClassBuilder& utf8(std::string_view text) {
    pool_.push_back(1);
    u16(pool_, text.size());
    pool_.append(text);
    ++slots_;
    return *this;
  }
  ClassBuilder& constant(std::uint8_t tag, std::size_t bodyBytes, int slots = 1) {
    pool_.push_back(static_cast<char>(tag));
    pool_.append(bodyBytes, '\x01');
    slots_ += slots;
    return *this;
  }
  // The class bytes, with `tail` after the pool; the pool count may be forced.
  std::string build(std::string_view tail = "", int count = -1) const {
    std::string out("\xCA\xFE\xBA\xBE\x00\x00\x00\x3D", 8);
    u16(out, count >= 0 ? count : slots_);
    out += pool_;
    out.append(tail);
    return out;
  }

 private:
  static void u16(std::string& out, std::size_t v) {
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v & 0xff));
  }
  std::string pool_;
  int slots_ = 1;
};

}  // namespace pelterra::test
