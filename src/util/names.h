// The name-pattern filter used wherever ids and file names are made from
// names found in files.
#pragma once

#include <string>
#include <string_view>

namespace pelterra {

// Lower-cases `text` (Unicode, character by character) and replaces every run
// of characters outside a-z, 0-9, "_", "." and "-" by one "_".
// "My Dragon!" → "my_dragon_"; "Ωmega" → "_mega"; "" → "".
std::string filterName(std::string_view text);

}  // namespace pelterra
