// Streaming reads of JSON entries for the catalogue. The catalogue wants a
// few members of thousands of small files (and the record starts of large
// quad lists), so a reader here sees each value as the parser meets it and
// keeps only what it needs: no document tree is built, and the contents of
// containers it has no use for pass by unstored.
//
// A reader names the containers it cares about by small positive numbers
// ("contexts"); the container being read is the innermost open one, kTop
// outside every container. It provides:
//
//   int  open(int ctx, bool object)  a container starts inside `ctx`; gives
//                                    the context it is read as, or kSkip
//   void close(int ctx)              the container read as `ctx` ended
//   void key(int ctx, std::string& k)  a member's key inside an object read
//                                    as `ctx` (the reader may move from it)
//   void scalar(int ctx, Scalar& v)  a value that is not a container
//
// Nothing inside a container read as kSkip reaches the reader.
//
// Errors: scanJson is false when the text is not one whole JSON value (as
// RFC 8259 has it, no comments, nothing after the value) or nests deeper
// than kMaxJsonDepth (util/json_read.h); what the reader saw up to the fault
// is then meaningless.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "util/json_read.h"

namespace pelterra::jsonscan {

inline constexpr int kTop = -1;
inline constexpr int kSkip = 0;

struct Scalar {
  enum class Kind { Null, Bool, Number, String };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;            // Number: integers as their double value
  std::string* text = nullptr;  // String: the decoded text; may be moved from
};

namespace detail {

template <class Reader>
class Sax {
 public:
  using json = nlohmann::json;
  explicit Sax(Reader& reader) : reader_(reader) {}

  bool null() { return scalar({}); }
  bool boolean(bool v) { return scalar({Scalar::Kind::Bool, v}); }
  bool number_integer(json::number_integer_t v) { return number(static_cast<double>(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return number(static_cast<double>(v)); }
  bool number_float(json::number_float_t v, const json::string_t&) { return number(v); }
  bool string(json::string_t& s) {
    Scalar v{Scalar::Kind::String};
    v.text = &s;
    return scalar(v);
  }
  bool binary(json::binary_t&) { return false; }
  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(json::string_t& k) {
    if (top() != kSkip) reader_.key(top(), k);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  int top() const { return stack_.empty() ? kTop : stack_.back(); }

  bool scalar(Scalar v) {
    if (top() != kSkip) reader_.scalar(top(), v);
    return true;
  }
  bool number(double d) {
    Scalar v{Scalar::Kind::Number};
    v.number = d;
    return scalar(v);
  }
  bool open(bool object) {
    stack_.push_back(top() == kSkip ? kSkip : reader_.open(top(), object));
    return true;
  }
  bool close() {
    int ctx = stack_.back();
    stack_.pop_back();
    if (ctx != kSkip) reader_.close(ctx);
    return true;
  }

  Reader& reader_;
  std::vector<int> stack_;
};

}  // namespace detail

template <class Reader>
[[nodiscard]] bool scanJson(std::string_view text, Reader& reader) {
  detail::Sax<Reader> sax(reader);
  return !readJsonSax(text, sax);
}

}  // namespace pelterra::jsonscan
