// What texture names tell of how textures belong together: glow layers and
// their base, and which model's texture a loose texture is a variant of
// (bear.png → bear_sleep.png, baby_bear.png). Pure text rules over archive
// paths; thread safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelterra {

// The base texture a glow layer belongs to, by its name:
// "<base>_glowmask.png", "<base>_glow.png" or "<base>_e.png" beside
// "<base>.png". Nullopt for any other name.
std::optional<std::string> glowBaseOf(std::string_view path);

// How well a loose texture fits a model's texture of the same size, for
// showing it on that model: 0 when they share neither the folder nor a name
// stem, higher the closer (same folder and stem, then same folder, then a
// stem alone; more shared name words rank higher within each).
int variantAffinity(std::string_view loosePath, std::string_view modelTexturePath);

// The words of a texture's file name: "baby_bear-sleep2.png" → {"baby",
// "bear", "sleep"} (split at "_", "-", "." and digits, lower case, words of
// at least three letters).
std::vector<std::string> nameWords(std::string_view path);

}  // namespace pelterra
