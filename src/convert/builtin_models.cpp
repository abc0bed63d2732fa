// The parent models the game itself ships, which mods name but never hold:
// their shapes as the model format's documentation describes them (boxes in
// 1/16 of a block, faces named by texture variables). Only the shape matters
// here; the display transforms of the game's own files are left out.
#include <unordered_map>

#include "convert/block_model.h"

namespace pelterra {
namespace {

// One row of the table: a model id paired with its JSON text. Both fields are views, so a row owns
// no memory; that works because the rows below are filled from string literals, which live as long
// as the program. A row built from a temporary std::string would dangle. The struct must also stay
// a literal type, or the constexpr array could not be built. Rows are filled by position, id first
// and json second, and since both fields have the same type, swapping them would compile without
// complaint and turn the JSON text into the lookup key.
struct Builtin {
  // Full id including the "minecraft:" namespace, and it becomes the map key exactly as written
  // here. The "parent" values inside the JSON leave the namespace out: the cube_all row is keyed
  // "minecraft:block/cube_all" but names its parent "block/cube". Whoever follows a parent through
  // builtinModel therefore has to add "minecraft:" first, because a lookup of plain "block/cube"
  // matches no row. The folder part counts too: "minecraft:block/chest" and "minecraft:item/chest"
  // are separate rows.
  std::string_view id;
  // Model text as a raw string literal, so quotes need no escapes, but the text must never contain
  // a closing parenthesis followed by a quote, which would end the literal early. Coordinates are
  // not confined to 0..16: crop planes start at y -1 and fence_inventory rails run from z -2 to
  // 18. They may be fractional, as in pressure_plate_down at 0.5 high, and a box may be flat, like
  // rail_flat with y 1 to 1. A uv with its ends reversed, such as [3,0,0,16] on doors, mirrors the
  // texture, so the ends must not be sorted.
  std::string_view json;
};

// Rows lean on each other through "parent" and texture variables. Take orientable: it only sets
// bottom to "#top"; its parent orientable_with_bottom maps down to "#bottom"; and that one's
// parent, cube, holds the box whose down face reads "#down". The down face thus resolves #down,
// #bottom, #top, and the mod's model supplies top. Renaming a variable in one row breaks the rows
// and mod models built on it. Row order is free, since parents are not resolved while loading. The
// parents "builtin/generated" and "builtin/entity" have no row, so a walk up the chain must handle
// them itself.
constexpr Builtin kBuiltins[] = {
    {"minecraft:block/block", R"({"gui_light":"side"})"},
    {"minecraft:block/thin_block", R"({"parent":"block/block"})"},
    {"minecraft:block/cube",
     R"({"parent":"block/block","elements":[{"from":[0,0,0],"to":[16,16,16],"faces":{"down":{"texture":"#down","cullface":"down"},"up":{"texture":"#up","cullface":"up"},"north":{"texture":"#north","cullface":"north"},"south":{"texture":"#south","cullface":"south"},"west":{"texture":"#west","cullface":"west"},"east":{"texture":"#east","cullface":"east"}}}]})"},
    {"minecraft:block/cube_all",
     R"({"parent":"block/cube","textures":{"particle":"#all","down":"#all","up":"#all","north":"#all","south":"#all","west":"#all","east":"#all"}})"},
    {"minecraft:block/cube_column",
     R"({"parent":"block/cube","textures":{"particle":"#side","down":"#end","up":"#end","north":"#side","south":"#side","west":"#side","east":"#side"}})"},
    {"minecraft:block/cube_column_horizontal",
     R"({"parent":"block/block","textures":{"particle":"#side"},"elements":[{"from":[0,0,0],"to":[16,16,16],"faces":{"down":{"texture":"#side","cullface":"down","rotation":180},"up":{"texture":"#side","cullface":"up"},"north":{"texture":"#end","cullface":"north"},"south":{"texture":"#end","cullface":"south"},"west":{"texture":"#side","cullface":"west","rotation":270},"east":{"texture":"#side","cullface":"east","rotation":90}}}]})"},
    {"minecraft:block/cube_bottom_top",
     R"({"parent":"block/cube","textures":{"particle":"#side","down":"#bottom","up":"#top","north":"#side","south":"#side","west":"#side","east":"#side"}})"},
    {"minecraft:block/cube_top",
     R"({"parent":"block/cube","textures":{"particle":"#side","down":"#side","up":"#top","north":"#side","south":"#side","west":"#side","east":"#side"}})"},
    {"minecraft:block/orientable_with_bottom",
     R"({"parent":"block/cube","textures":{"particle":"#front","down":"#bottom","up":"#top","north":"#front","south":"#side","west":"#side","east":"#side"}})"},
    {"minecraft:block/orientable", R"({"parent":"block/orientable_with_bottom","textures":{"bottom":"#top"}})"},
    {"minecraft:block/orientable_vertical",
     R"({"parent":"block/cube","textures":{"particle":"#front","down":"#side","up":"#front","north":"#side","south":"#side","west":"#side","east":"#side"}})"},
    {"minecraft:block/cube_mirrored_all",
     R"({"parent":"block/cube","textures":{"particle":"#all","down":"#all","up":"#all","north":"#all","south":"#all","west":"#all","east":"#all"}})"},
    {"minecraft:block/leaves",
     R"({"parent":"block/block","textures":{"particle":"#all"},"elements":[{"from":[0,0,0],"to":[16,16,16],"faces":{"down":{"texture":"#all","cullface":"down","tintindex":0},"up":{"texture":"#all","cullface":"up","tintindex":0},"north":{"texture":"#all","cullface":"north","tintindex":0},"south":{"texture":"#all","cullface":"south","tintindex":0},"west":{"texture":"#all","cullface":"west","tintindex":0},"east":{"texture":"#all","cullface":"east","tintindex":0}}}]})"},
    {"minecraft:block/cross", R"({"parent":"block/block","ambientocclusion":false,"textures":{"particle":"#cross"},"elements":[{"from":[0.8,0,8],"to":[15.2,16,8],"faces":{"north":{"texture":"#cross","uv":[0,0,16,16]},"south":{"texture":"#cross","uv":[0,0,16,16]}},"rotation":{"origin":[8,8,8],"axis":"y","angle":45,"rescale":true},"shade":false},{"from":[8,0,0.8],"to":[8,16,15.2],"faces":{"west":{"texture":"#cross","uv":[0,0,16,16]},"east":{"texture":"#cross","uv":[0,0,16,16]}},"rotation":{"origin":[8,8,8],"axis":"y","angle":45,"rescale":true},"shade":false}]})"},
    {"minecraft:block/tinted_cross",
     R"({"parent":"block/block","ambientocclusion":false,"textures":{"particle":"#cross"},"elements":[{"from":[0.8,0,8],"to":[15.2,16,8],"faces":{"north":{"texture":"#cross","uv":[0,0,16,16],"tintindex":0},"south":{"texture":"#cross","uv":[0,0,16,16],"tintindex":0}},"rotation":{"origin":[8,8,8],"axis":"y","angle":45,"rescale":true},"shade":false},{"from":[8,0,0.8],"to":[8,16,15.2],"faces":{"west":{"texture":"#cross","uv":[0,0,16,16],"tintindex":0},"east":{"texture":"#cross","uv":[0,0,16,16],"tintindex":0}},"rotation":{"origin":[8,8,8],"axis":"y","angle":45,"rescale":true},"shade":false}]})"},
    {"minecraft:block/crop",
     R"({"parent":"block/block","ambientocclusion":false,"textures":{"particle":"#crop"},"elements":[{"from":[4,-1,0],"to":[4,15,16],"faces":{"west":{"texture":"#crop","uv":[0,0,16,16]},"east":{"texture":"#crop","uv":[0,0,16,16]}},"shade":false},{"from":[12,-1,0],"to":[12,15,16],"faces":{"west":{"texture":"#crop","uv":[0,0,16,16]},"east":{"texture":"#crop","uv":[0,0,16,16]}},"shade":false},{"from":[0,-1,4],"to":[16,15,4],"faces":{"north":{"texture":"#crop","uv":[0,0,16,16]},"south":{"texture":"#crop","uv":[0,0,16,16]}},"shade":false},{"from":[0,-1,12],"to":[16,15,12],"faces":{"north":{"texture":"#crop","uv":[0,0,16,16]},"south":{"texture":"#crop","uv":[0,0,16,16]}},"shade":false}]})"},
    {"minecraft:block/slab",
     R"({"parent":"block/block","textures":{"particle":"#side"},"elements":[{"from":[0,0,0],"to":[16,8,16],"faces":{"down":{"texture":"#bottom","cullface":"down"},"up":{"texture":"#top"},"north":{"texture":"#side","cullface":"north"},"south":{"texture":"#side","cullface":"south"},"west":{"texture":"#side","cullface":"west"},"east":{"texture":"#side","cullface":"east"}}}]})"},
    {"minecraft:block/slab_top",
     R"({"parent":"block/block","textures":{"particle":"#side"},"elements":[{"from":[0,8,0],"to":[16,16,16],"faces":{"down":{"texture":"#bottom"},"up":{"texture":"#top","cullface":"up"},"north":{"texture":"#side","cullface":"north"},"south":{"texture":"#side","cullface":"south"},"west":{"texture":"#side","cullface":"west"},"east":{"texture":"#side","cullface":"east"}}}]})"},
    {"minecraft:block/stairs",
     R"({"parent":"block/block","textures":{"particle":"#side"},"elements":[{"from":[0,0,0],"to":[16,8,16],"faces":{"down":{"texture":"#bottom","cullface":"down"},"up":{"texture":"#top"},"north":{"texture":"#side","cullface":"north"},"south":{"texture":"#side","cullface":"south"},"west":{"texture":"#side","cullface":"west"},"east":{"texture":"#side","cullface":"east"}}},{"from":[8,8,0],"to":[16,16,16],"faces":{"down":{"texture":"#bottom"},"up":{"texture":"#top","cullface":"up"},"north":{"texture":"#side","cullface":"north"},"south":{"texture":"#side","cullface":"south"},"west":{"texture":"#side"},"east":{"texture":"#side","cullface":"east"}}}]})"},
    {"minecraft:block/inner_stairs",
     R"({"parent":"block/block","textures":{"particle":"#side"},"elements":[{"from":[0,0,0],"to":[16,8,16],"faces":{"down":{"texture":"#bottom","cullface":"down"},"up":{"texture":"#top"},"north":{"texture":"#side","cullface":"north"},"south":{"texture":"#side","cullface":"south"},"west":{"texture":"#side","cullface":"west"},"east":{"texture":"#side","cullface":"east"}}},{"from":[8,8,0],"to":[16,16,16],"faces":{"down":{"texture":"#bottom"},"up":{"texture":"#top","cullface":"up"},"north":{"texture":"#side","cullface":"north"},"south":{"texture":"#side","cullface":"south"},"west":{"texture":"#side"},"east":{"texture":"#side","cullface":"east"}}},{"from":[0,8,8],"to":[8,16,16],"faces":{"down":{"texture":"#bottom"},"up":{"texture":"#top","cullface":"up"},"north":{"texture":"#side"},"south":{"texture":"#side","cullface":"south"},"west":{"texture":"#side","cullface":"west"},"east":{"texture":"#side"}}}]})"},
    {"minecraft:block/outer_stairs",
     R"({"parent":"block/block","textures":{"particle":"#side"},"elements":[{"from":[0,0,0],"to":[16,8,16],"faces":{"down":{"texture":"#bottom","cullface":"down"},"up":{"texture":"#top"},"north":{"texture":"#side","cullface":"north"},"south":{"texture":"#side","cullface":"south"},"west":{"texture":"#side","cullface":"west"},"east":{"texture":"#side","cullface":"east"}}},{"from":[8,8,8],"to":[16,16,16],"faces":{"down":{"texture":"#bottom"},"up":{"texture":"#top","cullface":"up"},"north":{"texture":"#side"},"south":{"texture":"#side","cullface":"south"},"west":{"texture":"#side"},"east":{"texture":"#side","cullface":"east"}}}]})"},
    {"minecraft:block/fence_post",
     R"({"parent":"block/block","textures":{"particle":"#texture"},"elements":[{"from":[6,0,6],"to":[10,16,10],"faces":{"down":{"texture":"#texture","cullface":"down"},"up":{"texture":"#texture","cullface":"up"},"north":{"texture":"#texture"},"south":{"texture":"#texture"},"west":{"texture":"#texture"},"east":{"texture":"#texture"}}}]})"},
    {"minecraft:block/fence_side",
     R"({"textures":{"particle":"#texture"},"elements":[{"from":[7,12,0],"to":[9,15,9],"faces":{"down":{"texture":"#texture"},"up":{"texture":"#texture"},"north":{"texture":"#texture","cullface":"north"},"south":{"texture":"#texture"},"west":{"texture":"#texture"},"east":{"texture":"#texture"}}},{"from":[7,6,0],"to":[9,9,9],"faces":{"down":{"texture":"#texture"},"up":{"texture":"#texture"},"north":{"texture":"#texture","cullface":"north"},"south":{"texture":"#texture"},"west":{"texture":"#texture"},"east":{"texture":"#texture"}}}]})"},
    {"minecraft:block/fence_inventory",
     R"({"parent":"block/block","textures":{"particle":"#texture"},"elements":[{"from":[6,0,0],"to":[10,16,4],"faces":{"down":{"texture":"#texture"},"up":{"texture":"#texture"},"north":{"texture":"#texture"},"south":{"texture":"#texture"},"west":{"texture":"#texture"},"east":{"texture":"#texture"}}},{"from":[6,0,12],"to":[10,16,16],"faces":{"down":{"texture":"#texture"},"up":{"texture":"#texture"},"north":{"texture":"#texture"},"south":{"texture":"#texture"},"west":{"texture":"#texture"},"east":{"texture":"#texture"}}},{"from":[7,13,-2],"to":[9,15,18],"faces":{"down":{"texture":"#texture"},"up":{"texture":"#texture"},"north":{"texture":"#texture"},"south":{"texture":"#texture"},"west":{"texture":"#texture"},"east":{"texture":"#texture"}}},{"from":[7,5,-2],"to":[9,7,18],"faces":{"down":{"texture":"#texture"},"up":{"texture":"#texture"},"north":{"texture":"#texture"},"south":{"texture":"#texture"},"west":{"texture":"#texture"},"east":{"texture":"#texture"}}}]})"},
    {"minecraft:block/wall_post",
     R"({"textures":{"particle":"#wall"},"elements":[{"from":[4,0,4],"to":[12,16,12],"faces":{"down":{"texture":"#wall","cullface":"down"},"up":{"texture":"#wall","cullface":"up"},"north":{"texture":"#wall"},"south":{"texture":"#wall"},"west":{"texture":"#wall"},"east":{"texture":"#wall"}}}]})"},
    {"minecraft:block/template_wall_post",
     R"({"textures":{"particle":"#wall"},"elements":[{"from":[4,0,4],"to":[12,16,12],"faces":{"down":{"texture":"#wall","cullface":"down"},"up":{"texture":"#wall","cullface":"up"},"north":{"texture":"#wall"},"south":{"texture":"#wall"},"west":{"texture":"#wall"},"east":{"texture":"#wall"}}}]})"},
    {"minecraft:block/wall_side",
     R"({"textures":{"particle":"#wall"},"elements":[{"from":[5,0,0],"to":[11,14,8],"faces":{"down":{"texture":"#wall","cullface":"down"},"up":{"texture":"#wall"},"north":{"texture":"#wall","cullface":"north"},"south":{"texture":"#wall"},"west":{"texture":"#wall"},"east":{"texture":"#wall"}}}]})"},
    {"minecraft:block/template_wall_side", R"({"textures":{"particle":"#wall"},"elements":[{"from":[5,0,0],"to":[11,14,8],"faces":{"down":{"texture":"#wall","cullface":"down"},"up":{"texture":"#wall"},"north":{"texture":"#wall","cullface":"north"},"south":{"texture":"#wall"},"west":{"texture":"#wall"},"east":{"texture":"#wall"}}}]})"},
    {"minecraft:block/wall_side_tall",
     R"({"textures":{"particle":"#wall"},"elements":[{"from":[5,0,0],"to":[11,16,8],"faces":{"down":{"texture":"#wall","cullface":"down"},"up":{"texture":"#wall","cullface":"up"},"north":{"texture":"#wall","cullface":"north"},"south":{"texture":"#wall"},"west":{"texture":"#wall"},"east":{"texture":"#wall"}}}]})"},
    {"minecraft:block/template_wall_side_tall",
     R"({"textures":{"particle":"#wall"},"elements":[{"from":[5,0,0],"to":[11,16,8],"faces":{"down":{"texture":"#wall","cullface":"down"},"up":{"texture":"#wall","cullface":"up"},"north":{"texture":"#wall","cullface":"north"},"south":{"texture":"#wall"},"west":{"texture":"#wall"},"east":{"texture":"#wall"}}}]})"},
    {"minecraft:block/wall_inventory",
     R"({"parent":"block/block","textures":{"particle":"#wall"},"elements":[{"from":[4,0,4],"to":[12,16,12],"faces":{"down":{"texture":"#wall"},"up":{"texture":"#wall"},"north":{"texture":"#wall"},"south":{"texture":"#wall"},"west":{"texture":"#wall"},"east":{"texture":"#wall"}}},{"from":[5,0,0],"to":[11,13,16],"faces":{"down":{"texture":"#wall"},"up":{"texture":"#wall"},"north":{"texture":"#wall"},"south":{"texture":"#wall"},"west":{"texture":"#wall"},"east":{"texture":"#wall"}}}]})"},
    {"minecraft:block/template_glass_pane_post",
     R"({"ambientocclusion":false,"textures":{"particle":"#pane"},"elements":[{"from":[7,0,7],"to":[9,16,9],"faces":{"down":{"texture":"#edge","cullface":"down"},"up":{"texture":"#edge","cullface":"up"},"north":{"texture":"#edge"},"south":{"texture":"#edge"},"west":{"texture":"#edge"},"east":{"texture":"#edge"}}}]})"},
    {"minecraft:block/template_glass_pane_side",
     R"({"ambientocclusion":false,"textures":{"particle":"#pane"},"elements":[{"from":[7,0,0],"to":[9,16,7],"faces":{"down":{"texture":"#edge","cullface":"down"},"up":{"texture":"#edge","cullface":"up"},"north":{"texture":"#edge","cullface":"north"},"south":{"texture":"#edge"},"west":{"texture":"#pane"},"east":{"texture":"#pane"}}}]})"},
    {"minecraft:block/template_glass_pane_side_alt", R"({"ambientocclusion":false,"textures":{"particle":"#pane"},"elements":[{"from":[7,0,9],"to":[9,16,16],"faces":{"down":{"texture":"#edge","cullface":"down"},"up":{"texture":"#edge","cullface":"up"},"north":{"texture":"#edge"},"south":{"texture":"#edge","cullface":"south"},"west":{"texture":"#pane"},"east":{"texture":"#pane"}}}]})"},
    {"minecraft:block/template_glass_pane_noside",
     R"({"ambientocclusion":false,"textures":{"particle":"#pane"},"elements":[{"from":[7,0,7],"to":[9,16,9],"faces":{"north":{"texture":"#pane","cullface":"north"}}}]})"},
    {"minecraft:block/template_glass_pane_noside_alt",
     R"({"ambientocclusion":false,"textures":{"particle":"#pane"},"elements":[{"from":[7,0,7],"to":[9,16,9],"faces":{"east":{"texture":"#pane","cullface":"east"}}}]})"},
    {"minecraft:block/door_bottom_left",
     R"({"parent":"block/block","textures":{"particle":"#bottom"},"elements":[{"from":[0,0,0],"to":[3,16,16],"faces":{"down":{"texture":"#bottom","uv":[13,0,16,16],"cullface":"down"},"north":{"texture":"#bottom","uv":[3,0,0,16],"cullface":"north"},"south":{"texture":"#bottom","uv":[0,0,3,16],"cullface":"south"},"west":{"texture":"#bottom","uv":[0,0,16,16],"cullface":"west"},"east":{"texture":"#bottom","uv":[16,0,0,16]}}}]})"},
    {"minecraft:block/door_bottom_left_open",
     R"({"parent":"block/block","textures":{"particle":"#bottom"},"elements":[{"from":[0,0,0],"to":[3,16,16],"faces":{"down":{"texture":"#bottom","uv":[13,0,16,16],"cullface":"down"},"north":{"texture":"#bottom","uv":[3,0,0,16],"cullface":"north"},"south":{"texture":"#bottom","uv":[0,0,3,16],"cullface":"south"},"west":{"texture":"#bottom","uv":[16,0,0,16],"cullface":"west"},"east":{"texture":"#bottom","uv":[0,0,16,16]}}}]})"},
    {"minecraft:block/door_bottom_right",
     R"({"parent":"block/block","textures":{"particle":"#bottom"},"elements":[{"from":[0,0,0],"to":[3,16,16],"faces":{"down":{"texture":"#bottom","uv":[13,0,16,16],"cullface":"down"},"north":{"texture":"#bottom","uv":[3,0,0,16],"cullface":"north"},"south":{"texture":"#bottom","uv":[0,0,3,16],"cullface":"south"},"west":{"texture":"#bottom","uv":[16,0,0,16],"cullface":"west"},"east":{"texture":"#bottom","uv":[0,0,16,16]}}}]})"},
    {"minecraft:block/door_bottom_right_open", R"({"parent":"block/block","textures":{"particle":"#bottom"},"elements":[{"from":[0,0,0],"to":[3,16,16],"faces":{"down":{"texture":"#bottom","uv":[13,0,16,16],"cullface":"down"},"north":{"texture":"#bottom","uv":[3,0,0,16],"cullface":"north"},"south":{"texture":"#bottom","uv":[0,0,3,16],"cullface":"south"},"west":{"texture":"#bottom","uv":[0,0,16,16],"cullface":"west"},"east":{"texture":"#bottom","uv":[16,0,0,16]}}}]})"},
    {"minecraft:block/door_top_left",
     R"({"parent":"block/block","textures":{"particle":"#top"},"elements":[{"from":[0,0,0],"to":[3,16,16],"faces":{"up":{"texture":"#top","uv":[13,0,16,16],"cullface":"up"},"north":{"texture":"#top","uv":[3,0,0,16],"cullface":"north"},"south":{"texture":"#top","uv":[0,0,3,16],"cullface":"south"},"west":{"texture":"#top","uv":[0,0,16,16],"cullface":"west"},"east":{"texture":"#top","uv":[16,0,0,16]}}}]})"},
    {"minecraft:block/door_top_left_open",
     R"({"parent":"block/block","textures":{"particle":"#top"},"elements":[{"from":[0,0,0],"to":[3,16,16],"faces":{"up":{"texture":"#top","uv":[13,0,16,16],"cullface":"up"},"north":{"texture":"#top","uv":[3,0,0,16],"cullface":"north"},"south":{"texture":"#top","uv":[0,0,3,16],"cullface":"south"},"west":{"texture":"#top","uv":[16,0,0,16],"cullface":"west"},"east":{"texture":"#top","uv":[0,0,16,16]}}}]})"},
    {"minecraft:block/door_top_right",
     R"({"parent":"block/block","textures":{"particle":"#top"},"elements":[{"from":[0,0,0],"to":[3,16,16],"faces":{"up":{"texture":"#top","uv":[13,0,16,16],"cullface":"up"},"north":{"texture":"#top","uv":[3,0,0,16],"cullface":"north"},"south":{"texture":"#top","uv":[0,0,3,16],"cullface":"south"},"west":{"texture":"#top","uv":[16,0,0,16],"cullface":"west"},"east":{"texture":"#top","uv":[0,0,16,16]}}}]})"},
    {"minecraft:block/door_top_right_open",
     R"({"parent":"block/block","textures":{"particle":"#top"},"elements":[{"from":[0,0,0],"to":[3,16,16],"faces":{"up":{"texture":"#top","uv":[13,0,16,16],"cullface":"up"},"north":{"texture":"#top","uv":[3,0,0,16],"cullface":"north"},"south":{"texture":"#top","uv":[0,0,3,16],"cullface":"south"},"west":{"texture":"#top","uv":[0,0,16,16],"cullface":"west"},"east":{"texture":"#top","uv":[16,0,0,16]}}}]})"},
    {"minecraft:block/template_trapdoor_bottom",
     R"({"parent":"block/thin_block","textures":{"particle":"#texture"},"elements":[{"from":[0,0,0],"to":[16,3,16],"faces":{"down":{"texture":"#texture"},"up":{"texture":"#texture"},"north":{"texture":"#texture"},"south":{"texture":"#texture"},"west":{"texture":"#texture"},"east":{"texture":"#texture"}}}]})"},
    {"minecraft:block/template_trapdoor_top",
     R"({"parent":"block/thin_block","textures":{"particle":"#texture"},"elements":[{"from":[0,13,0],"to":[16,16,16],"faces":{"down":{"texture":"#texture"},"up":{"texture":"#texture"},"north":{"texture":"#texture"},"south":{"texture":"#texture"},"west":{"texture":"#texture"},"east":{"texture":"#texture"}}}]})"},
    {"minecraft:block/template_trapdoor_open",
     R"({"parent":"block/thin_block","textures":{"particle":"#texture"},"elements":[{"from":[0,0,13],"to":[16,16,16],"faces":{"down":{"texture":"#texture"},"up":{"texture":"#texture"},"north":{"texture":"#texture"},"south":{"texture":"#texture"},"west":{"texture":"#texture"},"east":{"texture":"#texture"}}}]})"},
    {"minecraft:block/template_orientable_trapdoor_bottom",
     R"({"parent":"block/thin_block","textures":{"particle":"#texture"},"elements":[{"from":[0,0,0],"to":[16,3,16],"faces":{"down":{"texture":"#texture"},"up":{"texture":"#texture"},"north":{"texture":"#texture"},"south":{"texture":"#texture"},"west":{"texture":"#texture"},"east":{"texture":"#texture"}}}]})"},
    {"minecraft:block/template_orientable_trapdoor_top",
     R"({"parent":"block/thin_block","textures":{"particle":"#texture"},"elements":[{"from":[0,13,0],"to":[16,16,16],"faces":{"down":{"texture":"#texture"},"up":{"texture":"#texture"},"north":{"texture":"#texture"},"south":{"texture":"#texture"},"west":{"texture":"#texture"},"east":{"texture":"#texture"}}}]})"},
    {"minecraft:block/template_orientable_trapdoor_open",
     R"({"parent":"block/thin_block","textures":{"particle":"#texture"},"elements":[{"from":[0,0,13],"to":[16,16,16],"faces":{"down":{"texture":"#texture"},"up":{"texture":"#texture"},"north":{"texture":"#texture"},"south":{"texture":"#texture"},"west":{"texture":"#texture"},"east":{"texture":"#texture"}}}]})"},
    {"minecraft:block/button",
     R"({"parent":"block/block","textures":{"particle":"#texture"},"elements":[{"from":[5,0,6],"to":[11,2,10],"faces":{"down":{"texture":"#texture","cullface":"down"},"up":{"texture":"#texture"},"north":{"texture":"#texture"},"south":{"texture":"#texture"},"west":{"texture":"#texture"},"east":{"texture":"#texture"}}}]})"},
    {"minecraft:block/button_pressed",
     R"({"parent":"block/block","textures":{"particle":"#texture"},"elements":[{"from":[5,0,6],"to":[11,1,10],"faces":{"down":{"texture":"#texture","cullface":"down"},"up":{"texture":"#texture"},"north":{"texture":"#texture"},"south":{"texture":"#texture"},"west":{"texture":"#texture"},"east":{"texture":"#texture"}}}]})"},
    {"minecraft:block/button_inventory",
     R"({"parent":"block/block","textures":{"particle":"#texture"},"elements":[{"from":[5,6,6],"to":[11,10,10],"faces":{"down":{"texture":"#texture"},"up":{"texture":"#texture"},"north":{"texture":"#texture"},"south":{"texture":"#texture"},"west":{"texture":"#texture"},"east":{"texture":"#texture"}}}]})"},
    {"minecraft:block/pressure_plate_up",
     R"({"parent":"block/thin_block","textures":{"particle":"#texture"},"elements":[{"from":[1,0,1],"to":[15,1,15],"faces":{"down":{"texture":"#texture","cullface":"down"},"up":{"texture":"#texture"},"north":{"texture":"#texture"},"south":{"texture":"#texture"},"west":{"texture":"#texture"},"east":{"texture":"#texture"}}}]})"},
    {"minecraft:block/pressure_plate_down",
     R"({"parent":"block/thin_block","textures":{"particle":"#texture"},"elements":[{"from":[1,0,1],"to":[15,0.5,15],"faces":{"down":{"texture":"#texture","cullface":"down"},"up":{"texture":"#texture"},"north":{"texture":"#texture"},"south":{"texture":"#texture"},"west":{"texture":"#texture"},"east":{"texture":"#texture"}}}]})"},
    {"minecraft:block/carpet",
     R"({"parent":"block/thin_block","textures":{"particle":"#wool"},"elements":[{"from":[0,0,0],"to":[16,1,16],"faces":{"down":{"texture":"#wool","cullface":"down"},"up":{"texture":"#wool"},"north":{"texture":"#wool"},"south":{"texture":"#wool"},"west":{"texture":"#wool"},"east":{"texture":"#wool"}}}]})"},
    {"minecraft:block/template_torch",
     R"({"ambientocclusion":false,"textures":{"particle":"#torch"},"elements":[{"from":[7,0,7],"to":[9,10,9],"faces":{"down":{"texture":"#torch","uv":[7,13,9,15]},"up":{"texture":"#torch","uv":[7,6,9,8]},"north":{"texture":"#torch","uv":[7,6,9,16]},"south":{"texture":"#torch","uv":[7,6,9,16]},"west":{"texture":"#torch","uv":[7,6,9,16]},"east":{"texture":"#torch","uv":[7,6,9,16]}},"shade":false}]})"},
    {"minecraft:block/template_torch_wall",
     R"({"ambientocclusion":false,"textures":{"particle":"#torch"},"elements":[{"from":[-1,3.5,7],"to":[1,13.5,9],"faces":{"down":{"texture":"#torch","uv":[7,13,9,15]},"up":{"texture":"#torch","uv":[7,6,9,8]},"north":{"texture":"#torch","uv":[7,6,9,16]},"south":{"texture":"#torch","uv":[7,6,9,16]},"west":{"texture":"#torch","uv":[7,6,9,16]},"east":{"texture":"#torch","uv":[7,6,9,16]}},"shade":false,"rotation":{"origin":[0,3.5,8],"axis":"z","angle":-22.5}}]})"},
    {"minecraft:block/template_fence_gate",
     R"({"parent":"block/block","textures":{"particle":"#texture"},"elements":[{"from":[0,5,7],"to":[2,16,9],"faces":{"down":{"texture":"#texture"},"up":{"texture":"#texture"},"north":{"texture":"#texture"},"south":{"texture":"#texture"},"west":{"texture":"#texture"},"east":{"texture":"#texture"}}},{"from":[14,5,7],"to":[16,16,9],"faces":{"down":{"texture":"#texture"},"up":{"texture":"#texture"},"north":{"texture":"#texture"},"south":{"texture":"#texture"},"west":{"texture":"#texture"},"east":{"texture":"#texture"}}},{"from":[6,6,7],"to":[8,15,9],"faces":{"down":{"texture":"#texture"},"up":{"texture":"#texture"},"north":{"texture":"#texture"},"south":{"texture":"#texture"},"west":{"texture":"#texture"},"east":{"texture":"#texture"}}},{"from":[8,6,7],"to":[10,15,9],"faces":{"down":{"texture":"#texture"},"up":{"texture":"#texture"},"north":{"texture":"#texture"},"south":{"texture":"#texture"},"west":{"texture":"#texture"},"east":{"texture":"#texture"}}},{"from":[2,6,7],"to":[6,9,9],"faces":{"down":{"texture":"#texture"},"up":{"texture":"#texture"},"north":{"texture":"#texture"},"south":{"texture":"#texture"},"west":{"texture":"#texture"},"east":{"texture":"#texture"}}},{"from":[2,12,7],"to":[6,15,9],"faces":{"down":{"texture":"#texture"},"up":{"texture":"#texture"},"north":{"texture":"#texture"},"south":{"texture":"#texture"},"west":{"texture":"#texture"},"east":{"texture":"#texture"}}},{"from":[10,6,7],"to":[14,9,9],"faces":{"down":{"texture":"#texture"},"up":{"texture":"#texture"},"north":{"texture":"#texture"},"south":{"texture":"#texture"},"west":{"texture":"#texture"},"east":{"texture":"#texture"}}},{"from":[10,12,7],"to":[14,15,9],"faces":{"down":{"texture":"#texture"},"up":{"texture":"#texture"},"north":{"texture":"#texture"},"south":{"texture":"#texture"},"west":{"texture":"#texture"},"east":{"texture":"#texture"}}}]})"},
    {"minecraft:block/template_fence_gate_open",
     R"({"parent":"block/block","textures":{"particle":"#texture"},"elements":[{"from":[0,5,7],"to":[2,16,9],"faces":{"down":{"texture":"#texture"},"up":{"texture":"#texture"},"north":{"texture":"#texture"},"south":{"texture":"#texture"},"west":{"texture":"#texture"},"east":{"texture":"#texture"}}},{"from":[14,5,7],"to":[16,16,9],"faces":{"down":{"texture":"#texture"},"up":{"texture":"#texture"},"north":{"texture":"#texture"},"south":{"texture":"#texture"},"west":{"texture":"#texture"},"east":{"texture":"#texture"}}},{"from":[0,6,13],"to":[2,15,15],"faces":{"down":{"texture":"#texture"},"up":{"texture":"#texture"},"north":{"texture":"#texture"},"south":{"texture":"#texture"},"west":{"texture":"#texture"},"east":{"texture":"#texture"}}},{"from":[14,6,13],"to":[16,15,15],"faces":{"down":{"texture":"#texture"},"up":{"texture":"#texture"},"north":{"texture":"#texture"},"south":{"texture":"#texture"},"west":{"texture":"#texture"},"east":{"texture":"#texture"}}},{"from":[0,6,9],"to":[2,9,13],"faces":{"down":{"texture":"#texture"},"up":{"texture":"#texture"},"north":{"texture":"#texture"},"south":{"texture":"#texture"},"west":{"texture":"#texture"},"east":{"texture":"#texture"}}},{"from":[0,12,9],"to":[2,15,13],"faces":{"down":{"texture":"#texture"},"up":{"texture":"#texture"},"north":{"texture":"#texture"},"south":{"texture":"#texture"},"west":{"texture":"#texture"},"east":{"texture":"#texture"}}},{"from":[14,6,9],"to":[16,9,13],"faces":{"down":{"texture":"#texture"},"up":{"texture":"#texture"},"north":{"texture":"#texture"},"south":{"texture":"#texture"},"west":{"texture":"#texture"},"east":{"texture":"#texture"}}},{"from":[14,12,9],"to":[16,15,13],"faces":{"down":{"texture":"#texture"},"up":{"texture":"#texture"},"north":{"texture":"#texture"},"south":{"texture":"#texture"},"west":{"texture":"#texture"},"east":{"texture":"#texture"}}}]})"},
    {"minecraft:block/template_fence_gate_wall", R"({"parent":"block/template_fence_gate"})"},
    {"minecraft:block/template_fence_gate_wall_open", R"({"parent":"block/template_fence_gate_open"})"},
    {"minecraft:block/template_farmland",
     R"({"parent":"block/block","textures":{"particle":"#dirt"},"elements":[{"from":[0,0,0],"to":[16,15,16],"faces":{"down":{"texture":"#dirt","cullface":"down"},"up":{"texture":"#top"},"north":{"texture":"#dirt","cullface":"north"},"south":{"texture":"#dirt","cullface":"south"},"west":{"texture":"#dirt","cullface":"west"},"east":{"texture":"#dirt","cullface":"east"}}}]})"},
    {"minecraft:block/template_single_face",
     R"({"parent":"block/block","elements":[{"from":[0,0,0],"to":[16,16,16],"faces":{"south":{"texture":"#texture","cullface":"south"}}}]})"},
    {"minecraft:block/template_rail_raised_ne",
     R"({"ambientocclusion":false,"textures":{"particle":"#rail"},"elements":[{"from":[0,9,0],"to":[16,9,16],"faces":{"up":{"texture":"#rail","uv":[0,0,16,16]},"down":{"texture":"#rail","uv":[0,16,16,0]}},"rotation":{"origin":[8,9,8],"axis":"x","angle":45,"rescale":true}}]})"},
    {"minecraft:block/rail_flat",
     R"({"ambientocclusion":false,"textures":{"particle":"#rail"},"elements":[{"from":[0,1,0],"to":[16,1,16],"faces":{"up":{"texture":"#rail","uv":[0,0,16,16]},"down":{"texture":"#rail","uv":[0,16,16,0]}}}]})"},
    {"minecraft:block/rail_curved", R"({"parent":"block/rail_flat"})"},
    {"minecraft:item/generated", R"({"parent":"builtin/generated","gui_light":"front"})"},
    {"minecraft:item/handheld", R"({"parent":"item/generated"})"},
    {"minecraft:item/handheld_rod", R"({"parent":"item/handheld"})"},
    {"minecraft:item/handheld_mace", R"({"parent":"item/handheld"})"},
    {"minecraft:item/template_spawn_egg",
     R"({"parent":"item/generated","textures":{"layer0":"item/spawn_egg","layer1":"item/spawn_egg_overlay"}})"},
    {"minecraft:item/chest", R"({"parent":"builtin/entity"})"},
    {"minecraft:block/chest", R"({"parent":"builtin/entity"})"},
    {"minecraft:block/template_chest", R"({"parent":"builtin/entity"})"},
};

}  // namespace

// Returns the parsed JSON of one shipped model, or nullptr when the id has no entry. The result is
// that row alone: nothing here follows "parent" or fills in texture variables. For
// "minecraft:block/cube_all" the caller gets a parent and a textures map but no "elements"; the
// box has to be fetched with a second call for "minecraft:block/cube", and a third call for
// "minecraft:block/block" ends the chain, as that row has no parent. The Doc belongs to the static
// map, so callers must not delete it, and the pointer stays good until static objects are
// destroyed at program exit.
const Doc* builtinModel(std::string_view modelId) {
  // Parsed once, on first use, by whichever thread comes first.
  static const std::unordered_map<std::string_view, Doc> parsed = [] {
    // The keys are views, so the map stores no copy of the ids; they stay valid because they point
    // into the literals of kBuiltins and not into anything local to this lambda. Keying by view
    // also lets the later lookup take the caller's string_view directly, without building a
    // std::string. If ids ever come from a source with a shorter life, the key type has to become
    // an owning string. The Doc values are held by the map itself, which is what makes it possible
    // to hand out pointers to them.
    std::unordered_map<std::string_view, Doc> m;
    // The whole table is parsed in one go, even when the first caller wants a single model, so
    // that first call bears the full cost and later ones only do a hash lookup. In exchange the
    // map never changes after this loop. Supporting another model takes just a new row in the
    // table, as nothing here depends on the number of rows or on their order. The body must not
    // call builtinModel, directly or through the parser: entering the function again while its
    // static is still being initialised is undefined behaviour.
    for (const Builtin& b : kBuiltins) {
      // The row's text is parsed on its own, with no knowledge of the other rows, so a child such
      // as "block/stairs" can be read before or after its parent. The outcome is a Result, which
      // holds either a Doc or a failure, and it has to be tested before it is dereferenced. The
      // text passed in is a view of a literal and therefore outlives both this loop and the
      // finished map.
      Result<Doc> d = parseDoc(b.json);
      // A row whose JSON does not parse is left out and the loop goes on, so one malformed row
      // does not cost the others. Nothing is reported: a later lookup of that id gives nullptr,
      // just as for an id that was never in the table. After editing a row, check that
      // builtinModel still finds it. The Doc is moved into the map, which is fine because d is not
      // used again in this pass. If two rows carried the same id, emplace would keep the first and
      // drop the second, so a later row cannot override an earlier one.
      if (d) m.emplace(b.id, std::move(*d));
    }
    // The finished map becomes the static, which is const, so from here on there are only reads.
    // No pointer into it has been given out yet, so it does not matter whether the map is moved or
    // built in place. Other threads that arrive during the first call wait until this return
    // completes, and so never see a half-filled map. Should something in the lambda throw, for
    // instance on running out of memory, the static counts as uninitialised, the exception reaches
    // the caller, and the next call starts the parsing again.
    return m;
  }();
  // The match is exact and case-sensitive, with no default namespace added and no trimming.
  // "minecraft:block/slab" is found, while "block/slab" and "minecraft:block/Slab" are not. An
  // empty id matches no row and simply ends up as not found. The caller's text is only read during
  // this call, so modelId may view a temporary. Several threads may search at once without a lock,
  // because find on a const map changes nothing; adding entries lazily here would end that and
  // call for a mutex.
  auto it = parsed.find(modelId);
  // The address points at the value inside the map's own node, so repeated calls with the same id
  // give the same pointer, and it can be kept or compared. It is const because every caller shares
  // the one Doc; code that wants to merge a child's textures or elements into a parent has to work
  // on its own copy. The nullptr case is an ordinary answer for ids outside the table, such as a
  // mod's own models or "minecraft:builtin/entity", so callers must test the result before using
  // it.
  return it == parsed.end() ? nullptr : &it->second;
}

}  // namespace pelterra
