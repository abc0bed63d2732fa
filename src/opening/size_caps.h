// Size caps on the entries of an opened file that the catalogue builder and
// the openers read whole, and the reads of the record's entries under them.
//
// A zip entry of a few kilobytes can inflate to hundreds of megabytes, and a
// JSON document tree costs many times the text it came from, so each kind of
// file that is parsed has a cap far above what a real file of that kind
// holds. The cap is checked against the entry's declared size before any
// byte is inflated (the zip reader never inflates past the declared size);
// an entry over its cap is skipped with a note, and the open goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "opening/budget.h"
#include "util/result.h"

namespace pelterra {

struct Jar;

// Mod metadata (fabric.mod.json, mods.toml): real ones are a few kilobytes.
inline constexpr std::uint64_t kMetadataCap = 2ull << 20;
// Model and other resource JSON (item, block, quad and geo models): the
// largest real ones are a few hundred kilobytes; their document trees cost
// up to about sixteen times the text.
inline constexpr std::uint64_t kModelJsonCap = 4ull << 20;
// Language files: big mods ship about a megabyte of strings. They are kept
// as a flat table of strings, not a tree, so they may be larger.
inline constexpr std::uint64_t kLangCap = 8ull << 20;
// The game's block and item models and blockstates: real ones are a few
// kilobytes, a large multipart blockstate some tens.
inline constexpr std::uint64_t kGameModelCap = 256ull << 10;
// A texture's animation (<texture>.png.mcmeta): a few hundred bytes, a few
// kilobytes with a long list of frames.
inline constexpr std::uint64_t kMcmetaCap = 1ull << 20;
// Blockbench documents inside a jar: they carry their textures inline as
// base64, so they are by far the largest JSON a mod holds.
inline constexpr std::uint64_t kBlockbenchCap = 32ull << 20;
// Textures are read whole to hash them and read their size. The largest in
// use are 4096 x 4096; stored raw, with no compression at all, such an image
// is 64 MiB.
inline constexpr std::uint64_t kTextureCap = 96ull << 20;
// Class files are scanned for the texture names they mention. The format's
// own limits (65,535 constants, 64 KiB of code per method) keep compiled
// classes far below this.
inline constexpr std::uint64_t kClassCap = 16ull << 20;

// The size an entry will have once read: a virtual entry's length or the zip
// entry's declared uncompressed size; 0 for a path that is not there.
std::uint64_t declaredSize(const Jar& jar, std::string_view path);

// Reads an entry whose declared size is at most `cap`. Over the cap nothing
// is read and `skipped` (when given) gets a note naming the entry; other
// errors are Jar::Read's. With a budget, the read is taken from it (see
// OpenBudget::reserve), and refused with a note like an entry over its cap
// when the budget cannot cover it.
[[nodiscard]] Result<std::string> readCapped(const Jar& jar, std::string_view path, std::uint64_t cap,
                                             std::vector<std::string>* skipped = nullptr, OpenBudget* budget = nullptr);

// The same for a read already taken from the budget's inflated bytes
// (OpenBudget::spend), keeping its bytes counted as held until `held` is
// released or destroyed: for reads on many threads at once.
[[nodiscard]] Result<std::string> readHeld(const Jar& jar, std::string_view path, std::uint64_t cap,
                                           std::vector<std::string>* skipped, OpenBudget& budget,
                                           std::optional<OpenBudget::Hold>& held);

// Takes the reads of `paths` (each under its cap, cap(path)) from the
// budget's inflated bytes in their order, so that which ones a spent budget
// leaves out never depends on the threads. Gives which may be read; a
// refused one gets a note in `skipped`. In-memory entries cost nothing.
std::vector<bool> spendInOrder(const Jar& jar, const std::vector<const std::string*>& paths,
                               const std::function<std::uint64_t(const std::string&)>& cap, OpenBudget& budget,
                               std::vector<std::string>& skipped);

// The note for an entry whose bytes or derived data the open's budget had
// no room for.
std::string overBudgetNote(std::string_view path);

// The catalogue's warning text for entries skipped as too large ("" for none).
std::string skippedNote(const std::vector<std::string>& skipped);

}  // namespace pelterra
