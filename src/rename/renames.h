// Renaming a character across a mod: which names are valid, how an old name
// is found and replaced inside a text, and how one entry (its path and its
// bytes) and one Java class file are rewritten.
//
// Bytes travel as std::string / std::string_view and are never decoded: names
// are ASCII, so replacing them keeps any UTF-8 (or the class format's modified
// UTF-8) around them intact.
//
// Thread safety: a Renames is immutable after construction; any number of
// threads may call its const members at once.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/result.h"

namespace pelterra {

// The reserved key that restricts a rename to entry paths: the byte 0
// followed by "paths". Its value is "1". It is never validated, searched for
// or replaced.
inline constexpr std::string_view kPathsMarker{"\0paths", 6};

// A text after replacement and how many occurrences were replaced.
struct Replaced {
  std::string text;
  int count = 0;
};

// One entry after transformEntry.
struct TransformedEntry {
  std::string path;
  std::string bytes;
  int count = 0;  // replacements in the path plus in the content
};

// A class file after renameClass.
struct RenamedClass {
  std::string bytes;
  int count = 0;  // Utf8 constants' replacements
};

class Renames {
 public:
  Renames() = default;
  // Pairs old name -> new name; may hold the paths marker.
  explicit Renames(std::map<std::string, std::string> pairs);
  Renames(std::initializer_list<std::pair<const std::string, std::string>> pairs)
      : Renames(std::map<std::string, std::string>(pairs)) {}

  const std::map<std::string, std::string>& pairs() const { return pairs_; }
  bool hasPathsMarker() const { return pathsOnly_; }
  // True when there is no pair besides the paths marker.
  bool empty() const { return ordered_.empty(); }
  Renames withPathsMarker() const;
  Renames withoutPathsMarker() const;

  // Both names of every pair must be 2 to 40 characters of a-z, 0-9 and "_".
  // Error: "names may only use a-z, 0-9 and _ (got %q → %q)" for the first
  // failing pair in ascending order of old names.
  [[nodiscard]] Status validate() const;

  // Replaces every token occurrence of each old name, longest names first;
  // each name is applied to the result of the longer ones before it.
  Replaced replaceTokens(std::string_view text) const;

  // Replaces the title-cased display form of each old name ("big_wolf" ->
  // "Big Wolf") by that of its new name, under the same token rule; longer
  // display forms first.
  Replaced replaceDisplay(std::string_view text) const;

  // Rewrites one entry of an opened file: its path and, unless the paths
  // marker is present, its content (class files through renameClass, text
  // entries through replaceTokens, translations also through replaceDisplay).
  // Error: "<path>: <class error>" when a class file cannot be rewritten.
  [[nodiscard]] Result<TransformedEntry> transformEntry(std::string_view path, std::string_view bytes) const;

  // True when transformEntry may change the entry's bytes (a class or text
  // entry, without the paths marker, outside the kept META-INF entries);
  // every other entry keeps its bytes exactly.
  bool rewritesContent(std::string_view path) const;

  // The path an entry gets from transformEntry, with the number of
  // replacements in it, without touching its content. Without the paths
  // marker, class files and META-INF entries other than .toml keep their path.
  Replaced entryPath(std::string_view path) const;

  // Rewrites the string constants of a Java class file; type names and
  // descriptors are kept so the class still links. Data that is not a class
  // file (shorter than 10 bytes or without the CA FE BA BE magic) comes back
  // unchanged with count 0.
  // Errors: "broken class file" (the data ends inside the constant pool),
  // "unknown constant tag %d".
  [[nodiscard]] Result<RenamedClass> renameClass(std::string_view bytes) const;

 private:
  std::map<std::string, std::string> pairs_;
  bool pathsOnly_ = false;
  // The pairs without the marker, longest old name first (ties in ascending
  // order of old names).
  std::vector<std::pair<std::string, std::string>> ordered_;
  // Display forms, longest old form first; pairs with an empty old form left out.
  std::vector<std::pair<std::string, std::string>> display_;
};

// True when the path is of a text entry: it ends, in any letter case, with
// .json, .toml, .mcmeta, .txt, .lang, .properties, .cfg or .mcfunction.
bool isTextEntry(std::string_view path);

// True when a class-file text is a type name or descriptor (contains ";",
// "(", ")" or "[", or is a slash path of Java identifiers whose last part
// begins with A-Z), which renaming must leave alone.
bool looksLikeTypeName(std::string_view text);

// True when the whole text is 2 to 40 characters of a-z, 0-9 and "_".
bool isValidName(std::string_view name);

}  // namespace pelterra
