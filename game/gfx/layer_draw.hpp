#pragma once
// The portable rules of drawing a 2D layer with the GS-emulating programs: the vertices of each
// LayerPrim (with the wide view's stretching into the side columns), the line-shift sprites, which
// primitives share one draw, the scissor rectangle of a draw and the box of the frame that a
// frame-buffer texture reads. The Direct3D 11 renderer only binds and draws what these give.
//
// What a reader must not miss: positions here are base pixels with the side column already added
// (x = 0 is the left edge of the widened target); rectangles are pixels of the colour target, that
// is base pixels times the render scale.

#include "game/gfx/gs_2d_layer.hpp"
#include "game/gfx/scene_renderer.hpp"
#include "game/gfx/texture.hpp"
#include "game/gfx/d3d11_vertex.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace mr {

// The renderer's sizes a layer is drawn at.
struct LayerDrawSizes {
    std::uint32_t game_width = 640;   // the console's frame width
    std::uint32_t base_width = 640;   // game width plus both side columns
    std::uint32_t base_height = 448;
    std::uint32_t side = 0;           // side column width, 0 at 4:3
    std::uint32_t scale = 1;          // render scale
    bool in_game = false;             // a mission (or the 3D route map) is shown
    std::uint32_t target_width() const { return base_width * scale; }
    std::uint32_t target_height() const { return base_height * scale; }
};

// What a layer draw is asked to draw besides its primitives.
struct LayerDrawMode {
    bool mission_view = false;  // the mission view's effect packets: depth-tested, no wide-view rules
    bool first_slice = false;   // the part of the game frame drawn before a mission's scene
};

// One line-shift record's vertices: its line sprites, then the quad of its whole region.
struct LineShiftDraw {
    std::uint64_t first_sprite_vertex = 0;
    std::uint64_t sprite_count = 0;
    std::uint64_t quad_vertex = 0;
};

// The vertices of one layer draw: three per primitive in list order, then the line-shift sprites.
struct LayerVertices {
    std::vector<VSIn> vertices;
    std::vector<std::uint8_t> clamp;  // per primitive: keep it inside the game area
    std::vector<LineShiftDraw> line_shifts;
};

// A rectangle of colour-target pixels, right and bottom exclusive.
struct PixelRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const PixelRect&) const = default;
};

// Fills `out` (reusing its storage) with the vertices of every primitive and, for the game frame,
// of every line-shift record.
void build_layer_vertices(std::span<const LayerPrim> prims, std::span<const DecodedTexture> textures,
                          const GsContext& context, const LayerDrawSizes& sizes, LayerDrawMode mode,
                          std::span<const LineShiftRecord> records, LayerVertices& out);

// Appends two triangles covering (x0, y0)..(x1, y1) that sample the texels (left, top)..(right,
// bottom) of a texture_width x texture_height texture with DECAL and TCC, colour 128, depth 0.
void push_sprite_quad(std::vector<VSIn>& vertices, float x0, float y0, float x1, float y1, float left,
                      float top, float right, float bottom, float texture_width, float texture_height);

// Channels of the colour target as bits of a write mask (Direct3D's order).
inline constexpr std::uint8_t kWriteRed = 1, kWriteGreen = 2, kWriteBlue = 4, kWriteAlpha = 8;
inline constexpr std::uint8_t kWriteColour = kWriteRed | kWriteGreen | kWriteBlue;

// The channels the GS writes under FRAME's mask: a channel whose eight mask bits are all set is
// left alone, every other one is written.
std::uint8_t frame_write_channels(std::uint32_t fbmsk);
// The channels a drawn primitive writes into the colour target. An alpha-only primitive writes
// alpha (its marks); any other writes the colour channels its mask lets through and never alpha,
// whose target channel holds what the alpha-only primitives wrote.
std::uint8_t layer_write_mask(std::uint32_t fbmsk);

// True when `next` may be drawn in the same draw as the batch that `first` started.
bool layer_batch_continues(const LayerPrim& first, bool first_clamp, const LayerPrim& next, bool next_clamp,
                           bool mission_view);

// The scissor rectangle of a batch that `prim` started (the GS scissor or the clip box, widened or
// clamped for the wide view).
PixelRect layer_scissor(const LayerPrim& prim, bool clamp, const LayerDrawSizes& sizes);

// A mission-view batch that tests the destination alpha has the stencil inside its box marked
// from a copy of the colour target before it is drawn: 1 where the stored alpha is GS 128 or more,
// as the GS tests the alpha of the frame itself. `box` is in colour-target pixels; the quad (six
// vertices from `quad_vertex`) covers it and samples the copy texel for texel.
struct DestinationAlphaMark {
    std::size_t first_prim = 0;  // the batch's first primitive
    PixelRect box;
    std::uint64_t quad_vertex = 0;
};

// The batches of a mission-view list (as `layer_batch_continues` makes them) that test the
// destination alpha: appends each one's marking quad to `vertices` and returns the marks in list
// order. The box is the batch's positions, one pixel wider on the top left and two on the bottom
// right, clamped to the target; an empty box makes no mark. The game frame has none.
std::vector<DestinationAlphaMark> append_destination_alpha_marks(std::span<const LayerPrim> prims,
                                                                 std::span<const std::uint8_t> clamp,
                                                                 const LayerDrawSizes& sizes, bool mission_view,
                                                                 std::vector<VSIn>& vertices);

// The box of the colour target that a batch of frame-buffer-textured vertices samples, one pixel
// wider on the top left and two on the bottom right, clamped to the target; none when empty.
std::optional<PixelRect> frame_copy_box(std::span<const VSIn> vertices, std::uint32_t target_width,
                                        std::uint32_t target_height);

}  // namespace mr
