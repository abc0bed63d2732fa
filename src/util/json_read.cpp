/*
 * Builds nlohmann trees from text through the depth-limited reader. The four public functions pair
 * two tree types, sorted and insertion-ordered, with two ways of treating faults, and all of them
 * go through build().
 */
#include "util/json_read.h"

namespace pelterra {
namespace {

// Builds the tree through nlohmann's own tree builder, behind the depth limit.
template <class J>
std::pair<J, std::optional<JsonFault>> build(std::string_view text) {
  J tree;
  nlohmann::detail::json_sax_dom_parser<J> builder(tree, /*allow_exceptions=*/false);
  std::optional<JsonFault> fault = readJsonSax(text, builder);
  // A fault can leave a half-built tree, so it is replaced by the discarded value that the lenient
  // readers hand back.
  if (fault) tree = J(nlohmann::json::value_t::discarded);
  return {std::move(tree), std::move(fault)};
}

std::unexpected<Error> tooDeep(std::string_view name, const JsonFault& fault) {
  return fail(std::string(name) + ": " + fault.what);
}

template <class J>
Result<J> strict(std::string_view text, std::string_view name) {
  auto [tree, fault] = build<J>(text);
  // A structured binding is not moved implicitly on return; the explicit move avoids copying the
  // tree.
  if (!fault) return std::move(tree);
  if (fault->tooDeep) return tooDeep(name, *fault);
  return fail(fault->what.empty() ? std::string("invalid JSON") : fault->what);
}

template <class J>
Result<J> lenient(std::string_view text, std::string_view name) {
  auto [tree, fault] = build<J>(text);
  // Other faults are deliberately not reported: the caller sees them through is_discarded().
  if (fault && fault->tooDeep) return tooDeep(name, *fault);
  return std::move(tree);
}

}  // namespace

Result<nlohmann::json> readJson(std::string_view text, std::string_view name) {
  return strict<nlohmann::json>(text, name);
}

Result<nlohmann::ordered_json> readOrderedJson(std::string_view text, std::string_view name) {
  return strict<nlohmann::ordered_json>(text, name);
}

Result<nlohmann::json> readJsonLenient(std::string_view text, std::string_view name) {
  return lenient<nlohmann::json>(text, name);
}

Result<nlohmann::ordered_json> readOrderedJsonLenient(std::string_view text, std::string_view name) {
  return lenient<nlohmann::ordered_json>(text, name);
}

}  // namespace pelterra
