#pragma once
// Widescreen tile extension: a full-screen background drawn as a grid of untextured tiles in one
// long run of like primitives is continued into the side columns of the 16:9 view, by repeating
// its outer columns with the grid's horizontal period.
//
// What a reader must not miss: the result is empty when nothing was extended (the caller then
// draws its own list); otherwise it is the whole list with the copies inserted after each
// extended run, and the runs and their copies carry `placed`, so that the layer drawing neither
// clamps them to the console's frame nor analyses them again.

#include "game/gfx/gs_2d_layer.hpp"
#include "game/gfx/scene_renderer.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace mr {

// The sizes of the wide view in base pixels, as the Direct3D 11 renderer keeps them.
struct WideViewSizes {
    std::uint32_t game_width = 640;  // the console's frame
    std::uint32_t base_height = 448;
    std::uint32_t side_width = 0;  // each side column: 107 at 16:9
};

// The game frame's list with its tile grids continued into both side columns; empty when no run
// of the list was extended.
std::vector<LayerPrim> extend_wide_tiles(const WideViewSizes& view, std::span<const LayerPrim> prims,
                                         const GsContext& context);

}  // namespace mr
