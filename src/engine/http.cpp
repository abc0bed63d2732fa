#include "engine/http.h"

#include "util/text.h"

namespace pelterra {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const std::string* firstValue(const std::vector<std::pair<std::string, std::string>>& pairs, std::string_view name,
                              bool anyCase) {
  for (const auto& [key, value] : pairs)
    if (anyCase ? equalsNoCase(key, name) : key == name) return &value;
  return nullptr;
}

}  // namespace

std::string HttpRequest::param(std::string_view name) const {
  const std::string* v = firstValue(params, name, false);
  return v ? *v : std::string();
}

bool HttpRequest::hasParam(std::string_view name) const { return firstValue(params, name, false) != nullptr; }

std::string HttpRequest::header(std::string_view name) const {
  const std::string* v = firstValue(headers, name, true);
  return v ? *v : std::string();
}

bool HttpRequest::hasHeader(std::string_view name) const { return firstValue(headers, name, true) != nullptr; }

void HttpReply::setHeader(std::string_view name, std::string value) {
  for (auto& [key, old] : headers) {
    if (equalsNoCase(key, name)) {
      old = std::move(value);
      return;
    }
  }
  headers.emplace_back(std::string(name), std::move(value));
}

std::string HttpReply::header(std::string_view name) const {
  const std::string* v = firstValue(headers, name, true);
  return v ? *v : std::string();
}

std::string percentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%' && i + 2 < text.size()) {
      const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += (plusIsSpace && c == '+') ? ' ' : c;
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> parseQuery(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    std::string_view part = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (part.empty()) continue;
    const std::size_t eq = part.find('=');
    std::string_view key = part.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1);
    pairs.emplace_back(percentDecode(key, true), percentDecode(value, true));
  }
  return pairs;
}

}  // namespace pelterra
