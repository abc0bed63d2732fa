// Which texture of a catalogue a PNG file stands for, by its path or name:
// the rule a batch of images dropped on the page follows, and the command
// line with it. The page has the same rule in JavaScript (batchTargets in
// web/editrules.js); both run the cases of tests/png_match_cases.json.
#pragma once

#include <string>
#include <string_view>

#include "opening/catalog.h"

namespace pelterra {

// The texture path `name` goes to, or empty text for none, the first rule
// that finds one deciding:
//  1. a path ("/" or "\" separated) with a part "assets" names the texture
//     at the path from that part on, when the catalogue has it;
//  2. the texture whose file name equals the last part in lower case (of two
//     such textures, the later in path order);
//  3. the last part's stem (without a final ".png") lower-cased: the first
//     slot texture of the model whose id equals it, else of the first model
//     whose display name in lower case equals it.
std::string matchPngToTexture(const Catalog& catalog, std::string_view name);

}  // namespace pelterra
