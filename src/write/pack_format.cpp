/*
 * Reads the Minecraft versions a mod declares and turns them into the pack format numbers of
 * pack.mcmeta. declaredMinecraft fetches loader metadata through the caller's reader, and the text
 * parsers reduce it to a VersionRange, a union of intervals. choosePackFormat overlaps those
 * intervals with the release table, and packMcmeta writes the result as JSON. An unreadable
 * version travels as nullopt and an impossible one as an empty range, so the two end in different
 * notes.
 */
#include "write/pack_format.h"

#include <algorithm>
#include <charconv>

#include "util/json_read.h"
#include "util/text.h"

namespace pelterra {
namespace {

using json = nlohmann::json;

// Formats from 65 on declare min_format / max_format; supported_formats is
// only for the formats before them.
constexpr int kFirstMinMaxFormat = 65;

McVersion V(int a, int b, int c = 0) { return McVersion{{a, b, c}}; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// At most six digits are taken, so from_chars cannot overflow an int. The digit check also turns
// away signs and spaces, and an empty piece, as in "1..2", gives nullopt.
std::optional<int> number(std::string_view s) {
  if (s.empty() || s.size() > 6 || !std::ranges::all_of(s, isDigit)) return std::nullopt;
  int v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

// The pass at i == s.size() closes the last piece, so an empty text gives one empty piece. The
// pieces are views into s, which must outlive them.
std::vector<std::string_view> splitOn(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == sep) {
      out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

// lo is below hi, or equal with both ends inclusive: the interval holds a version.
bool nonEmpty(const VersionInterval& i) {
  if (!i.lo.v || !i.hi.v) return true;
  if (*i.lo.v < *i.hi.v) return true;
  return *i.lo.v == *i.hi.v && i.lo.inclusive && i.hi.inclusive;
}

// The larger of two lower ends, the smaller of two upper ends.
VersionEnd tighterLo(const VersionEnd& a, const VersionEnd& b) {
  if (!a.v) return b;
  if (!b.v) return a;
  if (*a.v != *b.v) return *a.v > *b.v ? a : b;
  // At the same version the exclusive end is the tighter one: ">=1.20 >1.20" leaves 1.20 itself
  // out.
  return VersionEnd{a.v, a.inclusive && b.inclusive};
}
VersionEnd tighterHi(const VersionEnd& a, const VersionEnd& b) {
  if (!a.v) return b;
  if (!b.v) return a;
  if (*a.v != *b.v) return *a.v < *b.v ? a : b;
  return VersionEnd{a.v, a.inclusive && b.inclusive};
}

// Two unions overlap wherever an interval of one meets an interval of the other, so each pair is
// tried and empty overlaps are dropped. [1.19,1.21) against [1.20,) gives [1.20,1.21); nothing in
// common gives an empty range, which means no version.
VersionRange intersect(const VersionRange& a, const VersionRange& b) {
  VersionRange out;
  for (const VersionInterval& x : a)
    for (const VersionInterval& y : b) {
      VersionInterval i{tighterLo(x.lo, y.lo), tighterHi(x.hi, y.hi)};
      if (nonEmpty(i)) out.push_back(i);
    }
  return out;
}

VersionInterval exactly(McVersion v) { return VersionInterval{{v, true}, {v, true}}; }
VersionInterval from(McVersion lo, McVersion hiExclusive) { return VersionInterval{{lo, true}, {hiExclusive, false}}; }

// A version with wildcard parts: "1.20.x" → 1.20 with 2 fixed parts.
struct Partial {
  McVersion v;
  int fixed = 0;  // parts given before a wildcard (0 for "*")
};

// A version without a wildcard gets fixed 3 however many parts it names, so "1.20" is exactly
// 1.20.0, while "1.20.x" gets fixed 2. Parts not given stay 0.
std::optional<Partial> parsePartial(std::string_view text) {
  if (text == "*" || text == "x" || text == "X") return Partial{};
  std::size_t cut = text.find_first_of("-+");
  std::string_view core = text.substr(0, cut);
  std::vector<std::string_view> parts = splitOn(core, '.');
  if (parts.empty() || parts.size() > 3) return std::nullopt;
  Partial p;
  bool wild = false;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == "x" || parts[i] == "X" || parts[i] == "*") {
      wild = true;
      continue;
    }
    if (wild) return std::nullopt;  // "1.x.2"
    std::optional<int> n = number(parts[i]);
    if (!n) return std::nullopt;
    p.v.parts[i] = *n;
    p.fixed = static_cast<int>(i) + 1;
  }
  if (!wild) p.fixed = 3;
  return p;
}

// The first version after every version that starts with the first `n`
// parts of v: 1.20 with n 2 → 1.21.
McVersion bump(McVersion v, int n) {
  // n must be 1 to 3, as it indexes parts; parseOnePredicate deals with fixed 0 before it calls
  // here. Parts after the raised one stay 0, so 1.20.4 with n 2 gives 1.21.0.
  McVersion out;
  for (int i = 0; i < n - 1; ++i) out.parts[i] = v.parts[i];
  out.parts[n - 1] = v.parts[n - 1] + 1;
  return out;
}

// One predicate: an operator and a version.
std::optional<VersionRange> parseOnePredicate(std::string_view p) {
  std::string_view op;
  // The two-character operators come first; otherwise ">=1.20" would match ">" and leave "=1.20",
  // which parsePartial rejects.
  for (std::string_view o : {">=", "<=", ">", "<", "=", "~", "^"}) {
    if (p.starts_with(o)) {
      op = o;
      break;
    }
  }
  std::optional<Partial> part = parsePartial(trimSpace(p.substr(op.size())));
  if (!part) return std::nullopt;
  const McVersion v = part->v;
  const int fixed = part->fixed;
  // A bare wildcard admits everything, whatever operator stands before it, and must return here
  // because bump cannot take 0.
  if (fixed == 0) return anyVersion();
  if (op.empty() || op == "=") {
    if (fixed == 3) return VersionRange{exactly(v)};
    return VersionRange{from(v, bump(v, fixed))};
  }
  if (op == ">=") return VersionRange{{{v, true}, {}}};
  // With a wildcard the whole family is passed over: ">1.20.x" starts at 1.21 inclusive, while
  // ">1.20" starts just after 1.20.0 and so admits 1.20.1.
  if (op == ">") return VersionRange{{{fixed == 3 ? v : bump(v, fixed), fixed == 3 ? false : true}, {}}};
  if (op == "<") return VersionRange{{{}, {v, false}}};
  // "<=1.20.x" takes in the whole 1.20 family by ending before 1.21, while "<=1.20.1" ends on
  // 1.20.1 itself.
  if (op == "<=") return VersionRange{{{}, {fixed == 3 ? v : bump(v, fixed), fixed == 3}}};
  if (op == "~") return VersionRange{from(v, bump(v, 2))};
  // "^": the same major version.
  return VersionRange{from(v, bump(v, 1))};
}

// The blocks of a TOML text: a header line ("[[dependencies.mymod]]", empty
// for the part before the first) and the lines under it.
struct TomlBlock {
  std::string_view header;
  std::vector<std::string_view> lines;
};

// The first block is made up front with an empty header, so blocks.back() is valid for lines above
// the first table. Headers and lines are views into text, which must outlive the blocks.
std::vector<TomlBlock> tomlBlocks(std::string_view text) {
  std::vector<TomlBlock> blocks(1);
  for (std::string_view line : splitOn(text, '\n')) {
    std::string_view t = trimSpace(line);
    if (t.starts_with('[')) {
      blocks.push_back(TomlBlock{t, {}});
      continue;
    }
    blocks.back().lines.push_back(t);
  }
  return blocks;
}

// The string value of `key = "…"` (or '…') among a block's lines.
std::optional<std::string> tomlString(const TomlBlock& block, std::string_view key) {
  for (std::string_view line : block.lines) {
    // A longer key that begins with this one passes here but fails the next test, which wants '='
    // right after the key.
    if (!line.starts_with(key)) continue;
    std::string_view rest = trimSpace(line.substr(key.size()));
    if (!rest.starts_with('=')) continue;
    rest = trimSpace(rest.substr(1));
    if (rest.empty() || (rest[0] != '"' && rest[0] != '\'')) continue;
    const char q = rest[0];
    std::string value;
    for (std::size_t i = 1; i < rest.size(); ++i) {
      if (rest[i] == q) return value;
      // In a double-quoted value a backslash hands over the next character as it is, so an escaped
      // quote does not end the value. Single-quoted values keep their backslashes.
      if (q == '"' && rest[i] == '\\' && i + 1 < rest.size()) ++i;
      value.push_back(rest[i]);
    }
  }
  return std::nullopt;
}

std::optional<DeclaredMinecraft> fromModsToml(std::string_view source, std::string_view text) {
  for (const TomlBlock& b : tomlBlocks(text)) {
    if (!b.header.starts_with("[[dependencies")) continue;
    std::optional<std::string> id = tomlString(b, "modId");
    if (!id || *id != "minecraft") continue;
    // A missing versionRange reads as "", which parseMavenRange takes as any version. An
    // unreadable range still returns a declaration, with range nullopt, so declaredMinecraft stops
    // here instead of trying the next entry.
    std::string range = tomlString(b, "versionRange").value_or("");
    return DeclaredMinecraft{std::string(source), range, parseMavenRange(range)};
  }
  return std::nullopt;
}

// A string or a list of strings, any one of which may hold.
std::optional<VersionRange> anyOf(const json& v) {
  if (v.is_string()) return parseVersionPredicate(v.get<std::string>());
  if (!v.is_array()) return std::nullopt;
  VersionRange out;
  for (const json& e : v) {
    if (!e.is_string()) return std::nullopt;
    std::optional<VersionRange> r = parseVersionPredicate(e.get<std::string>());
    // One unreadable alternative makes the whole list unreadable, rather than giving a range
    // narrower than the mod declares.
    if (!r) return std::nullopt;
    out.insert(out.end(), r->begin(), r->end());
  }
  return out;
}

std::string textOf(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  return v.dump();
}

std::optional<DeclaredMinecraft> fromFabric(std::string_view text) {
  // Nesting too deep declares nothing; the pack's builder has said why.
  Result<json> read = readJsonLenient(text, "fabric.mod.json");
  if (!read) return std::nullopt;
  const json& doc = *read;
  if (!doc.is_object() || !doc.contains("depends") || !doc["depends"].is_object()) return std::nullopt;
  const json& deps = doc.at("depends");
  auto it = deps.find("minecraft");
  if (it == deps.end()) return std::nullopt;
  return DeclaredMinecraft{"fabric.mod.json", textOf(*it), anyOf(*it)};
}

// Quilt's "versions": a string, a list (any one), or {"any": [...]} /
// {"all": [...]}.
std::optional<VersionRange> quiltVersions(const json& v) {
  if (v.is_object()) {
    if (auto a = v.find("any"); a != v.end() && a->is_array()) {
      VersionRange out;
      for (const json& e : *a) {
        std::optional<VersionRange> r = quiltVersions(e);
        if (!r) return std::nullopt;
        out.insert(out.end(), r->begin(), r->end());
      }
      return out;
    }
    if (auto a = v.find("all"); a != v.end() && a->is_array()) {
      // Starting from every version lets the first element through unchanged; an empty range would
      // stay empty through each intersect. An "all" of ">=1.20" and "<1.21" gives [1.20,1.21).
      VersionRange out = anyVersion();
      for (const json& e : *a) {
        std::optional<VersionRange> r = quiltVersions(e);
        if (!r) return std::nullopt;
        out = intersect(out, *r);
      }
      return out;
    }
    return std::nullopt;
  }
  return anyOf(v);
}

std::optional<DeclaredMinecraft> fromQuilt(std::string_view text) {
  Result<json> read = readJsonLenient(text, "quilt.mod.json");
  if (!read || !read->is_object()) return std::nullopt;
  const json& doc = *read;
  auto loader = doc.find("quilt_loader");
  if (loader == doc.end() || !loader->is_object()) return std::nullopt;
  auto deps = loader->find("depends");
  if (deps == loader->end() || !deps->is_array()) return std::nullopt;
  for (const json& d : *deps) {
    if (d.is_string() && d.get<std::string>() == "minecraft")
      return DeclaredMinecraft{"quilt.mod.json", "*", anyVersion()};
    if (!d.is_object()) continue;
    auto id = d.find("id");
    if (id == d.end() || !id->is_string() || id->get<std::string>() != "minecraft") continue;
    auto versions = d.find("versions");
    if (versions == d.end()) return DeclaredMinecraft{"quilt.mod.json", "*", anyVersion()};
    return DeclaredMinecraft{"quilt.mod.json", textOf(*versions), quiltVersions(*versions)};
  }
  return std::nullopt;
}

// Together with endAtOrAbove this tests overlap: the interval must start no later than a row's
// last release and end no earlier than its first.
bool endAtOrBelow(const VersionEnd& lo, const McVersion& v) {
  return !lo.v || *lo.v < v || (*lo.v == v && lo.inclusive);
}
bool endAtOrAbove(const VersionEnd& hi, const McVersion& v) {
  return !hi.v || *hi.v > v || (*hi.v == v && hi.inclusive);
}

std::string releasesOf(const PackFormatRow& r) {
  return r.first == r.last ? r.first.text() : r.first.text() + "–" + r.last.text();
}

}  // namespace

std::string McVersion::text() const {
  std::string s = std::to_string(parts[0]) + "." + std::to_string(parts[1]);
  if (parts[2] != 0) s += "." + std::to_string(parts[2]);
  return s;
}

std::optional<McVersion> parseMcVersion(std::string_view text) {
  text = trimSpace(text);
  // A wildcard stands for many versions and this function must give one; parsePartial would accept
  // it and fill in 0.
  if (text.find_first_of("xX*") != std::string_view::npos) return std::nullopt;
  std::optional<Partial> p = parsePartial(text);
  if (!p) return std::nullopt;
  return p->v;
}

VersionRange anyVersion() { return VersionRange{VersionInterval{}}; }

std::optional<VersionRange> parseMavenRange(std::string_view text) {
  text = trimSpace(text);
  if (text.empty() || text == "*") return anyVersion();
  VersionRange out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ',' || text[i] == ' ')) ++i;
    if (i >= text.size()) break;
    if (text[i] == '[' || text[i] == '(') {
      const bool loIn = text[i] == '[';
      std::size_t close = text.find_first_of("])", i);
      if (close == std::string_view::npos) return std::nullopt;
      const bool hiIn = text[close] == ']';
      std::string_view inner = text.substr(i + 1, close - i - 1);
      std::size_t comma = inner.find(',');
      VersionInterval iv;
      if (comma == std::string_view::npos) {
        // "[1.20.1]": that version only.
        std::optional<McVersion> v = parseMcVersion(inner);
        // A single version needs both square brackets, since a round one would exclude the very
        // version it names.
        if (!v || !loIn || !hiIn) return std::nullopt;
        iv = exactly(*v);
      } else {
        std::string_view lo = trimSpace(inner.substr(0, comma)), hi = trimSpace(inner.substr(comma + 1));
        if (!lo.empty()) {
          std::optional<McVersion> v = parseMcVersion(lo);
          if (!v) return std::nullopt;
          iv.lo = {v, loIn};
        }
        if (!hi.empty()) {
          std::optional<McVersion> v = parseMcVersion(hi);
          if (!v) return std::nullopt;
          iv.hi = {v, hiIn};
        }
      }
      // A reversed pair such as "[1.21,1.20]" can be read but holds nothing, so it is dropped, and
      // the whole range may come back empty.
      if (nonEmpty(iv)) out.push_back(iv);
      i = close + 1;
      continue;
    }
    std::size_t end = text.find(',', i);
    std::optional<McVersion> v = parseMcVersion(text.substr(i, end == std::string_view::npos ? end : end - i));
    if (!v) return std::nullopt;
    out.push_back(exactly(*v));
    i = end == std::string_view::npos ? text.size() : end;
  }
  return out;
}

// Each alternative starts from every version and is narrowed part by part; the alternatives are
// then joined. ">=1.20 <1.21 || 1.19.2" gives [1.20,1.21) and 1.19.2 alone.
std::optional<VersionRange> parseVersionPredicate(std::string_view text) {
  text = trimSpace(text);
  if (text.starts_with('[') || text.starts_with('(')) return parseMavenRange(text);
  VersionRange out;
  std::size_t start = 0;
  // The <= gives a text that is empty or ends in "||" one more pass, where the empty alternative
  // leads to nullopt.
  while (start <= text.size()) {
    std::size_t bar = text.find("||", start);
    std::string_view alt = trimSpace(text.substr(start, bar == std::string_view::npos ? bar : bar - start));
    VersionRange all = anyVersion();
    bool any = false;
    std::size_t i = 0;
    while (i < alt.size()) {
      while (i < alt.size() && alt[i] == ' ') ++i;
      if (i >= alt.size()) break;
      std::size_t j = alt.find(' ', i);
      std::string_view part = alt.substr(i, j == std::string_view::npos ? j : j - i);
      // ">= 1.20" with a space after the operator belongs together.
      if (part.find_first_of("0123456789xX*") == std::string_view::npos && j != std::string_view::npos) {
        // alt is trimmed, so a space at j has more text after it. In ">= 1.20 <1.21" j moves from
        // 2 to 7 and part becomes ">= 1.20"; parseOnePredicate trims the inner space.
        std::size_t k = alt.find(' ', alt.find_first_not_of(' ', j));
        part = alt.substr(i, k == std::string_view::npos ? k : k - i);
        j = k;
      }
      std::optional<VersionRange> r = parseOnePredicate(part);
      if (!r) return std::nullopt;
      all = intersect(all, *r);
      any = true;
      i = j == std::string_view::npos ? alt.size() : j;
    }
    if (!any) return std::nullopt;
    out.insert(out.end(), all.begin(), all.end());
    if (bar == std::string_view::npos) break;
    start = bar + 2;
  }
  return out;
}

DeclaredMinecraft declaredMinecraft(const MetaReader& read) {
  for (std::string_view toml : {"META-INF/neoforge.mods.toml", "META-INF/mods.toml"}) {
    if (Result<std::string> t = read(toml))
      if (std::optional<DeclaredMinecraft> d = fromModsToml(toml, *t)) return *d;
  }
  if (Result<std::string> t = read("fabric.mod.json"))
    if (std::optional<DeclaredMinecraft> d = fromFabric(*t)) return *d;
  if (Result<std::string> t = read("quilt.mod.json"))
    if (std::optional<DeclaredMinecraft> d = fromQuilt(*t)) return *d;
  return {};
}

// The resource pack formats of the releases, from the "Pack format" page of
// the Minecraft Wiki (list of resource pack formats, releases only), checked
// against the pack format tables published with the pack-format npm package
// and the release notes of snapshot 25w31a (min_format / max_format).
// Add a row when a release brings a new format.
const std::vector<PackFormatRow>& resourcePackFormats() {
  // Rows must run from oldest to newest, because choosePackFormat takes the last one as the
  // newest. The table is built on the first call and kept, so the returned reference stays valid.
  static const std::vector<PackFormatRow> rows = {
      {1, V(1, 6, 1), V(1, 8, 9)},     {2, V(1, 9), V(1, 10, 2)},      {3, V(1, 11), V(1, 12, 2)},
      {4, V(1, 13), V(1, 14, 4)},      {5, V(1, 15), V(1, 16, 1)},     {6, V(1, 16, 2), V(1, 16, 5)},
      {7, V(1, 17), V(1, 17, 1)},      {8, V(1, 18), V(1, 18, 2)},     {9, V(1, 19), V(1, 19, 2)},
      {12, V(1, 19, 3), V(1, 19, 3)},  {13, V(1, 19, 4), V(1, 19, 4)}, {15, V(1, 20), V(1, 20, 1)},
      {18, V(1, 20, 2), V(1, 20, 2)},  {22, V(1, 20, 3), V(1, 20, 4)}, {32, V(1, 20, 5), V(1, 20, 6)},
      {34, V(1, 21), V(1, 21, 1)},     {42, V(1, 21, 2), V(1, 21, 3)}, {46, V(1, 21, 4), V(1, 21, 4)},
      {55, V(1, 21, 5), V(1, 21, 5)},  {63, V(1, 21, 6), V(1, 21, 6)}, {64, V(1, 21, 7), V(1, 21, 8)},
      {69, V(1, 21, 9), V(1, 21, 10)},
  };
  return rows;
}

PackFormatChoice choosePackFormat(const DeclaredMinecraft& declared) {
  const std::vector<PackFormatRow>& rows = resourcePackFormats();
  const PackFormatRow& newest = rows.back();
  auto newestChoice = [&](std::string why) {
    return PackFormatChoice{newest.format, newest.format, newest.format,
                            why + ", so the newest pack format was used (" + std::to_string(newest.format) +
                                ", Minecraft " + releasesOf(newest) + ")"};
  };
  // Tested before range, which is nullopt in this case too and would give the wrong reason.
  if (declared.source.empty()) return newestChoice("the mod declares no Minecraft version");
  if (!declared.range)
    return newestChoice("the mod's Minecraft version " + quote(declared.text) + " could not be read");

  // Without this, a mod with no limits would match each row and declare formats 1 to 69, with
  // pack_format 1.
  for (const VersionInterval& iv : *declared.range)
    if (!iv.lo.v && !iv.hi.v) return newestChoice("the mod accepts any Minecraft version");
  // 0 stands for no match yet, which works because the formats in the table start at 1.
  int lo = 0, hi = 0;
  bool newer = false;
  for (const VersionInterval& iv : *declared.range) {
    for (const PackFormatRow& r : rows) {
      // A row counts when the interval touches any of its releases. "[1.20.1,1.21)" matches the
      // rows from format 15 (1.20–1.20.1) to 32 (1.20.5–1.20.6); format 34 starts at 1.21, which
      // the exclusive end leaves out, so lo is 15 and hi is 32.
      if (!endAtOrBelow(iv.lo, r.last) || !endAtOrAbove(iv.hi, r.first)) continue;
      lo = lo == 0 ? r.format : std::min(lo, r.format);
      hi = std::max(hi, r.format);
    }
    // Used when no row matched, to tell versions past the table, such as ">=1.22", from those
    // before it, such as "1.5".
    if (!iv.hi.v || *iv.hi.v > newest.last) newer = true;
  }
  if (lo == 0) {
    if (newer) return newestChoice("Minecraft " + declared.text + " is newer than the pack formats Pelterra knows");
    return newestChoice("no resource pack format is known for Minecraft " + declared.text);
  }
  return PackFormatChoice{lo, lo, hi, ""};
}

nlohmann::ordered_json packMcmeta(const PackFormatChoice& choice, const std::string& description) {
  nlohmann::ordered_json pack;
  pack["pack_format"] = choice.packFormat;
  pack["description"] = description;
  // Formats 15 to 32 give supported_formats [15, 32] alone; 15 to 69 give it together with
  // min_format and max_format; 69 by itself gives just those two. pack_format is written in each
  // case.
  if (choice.minFormat != choice.maxFormat && choice.minFormat < kFirstMinMaxFormat)
    pack["supported_formats"] = {choice.minFormat, choice.maxFormat};
  if (choice.maxFormat >= kFirstMinMaxFormat) {
    pack["min_format"] = choice.minFormat;
    pack["max_format"] = choice.maxFormat;
  }
  return nlohmann::ordered_json{{"pack", pack}};
}

}  // namespace pelterra
