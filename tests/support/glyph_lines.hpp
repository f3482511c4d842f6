#pragma once
// Lines of text as the 2D layer draws them, over a font whose cells hold a bright ring just outside
// each glyph: for checks that a glyph's sprite shows its own glyph's texels and nothing beside
// them, wherever it stands in sixteenths of a pixel, and the picture the GS draws of them.

#include "game/gfx/gs_2d_layer.hpp"
#include "game/gfx/scene_renderer.hpp"
#include "game/gfx/software_rasterizer.hpp"
#include "game/gfx/texture.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mr::test {

// The font: 64 x 64 texels, 16 cells of 16 x 16, four a row. A cell's glyph fills its texels
// 0..13 each way (a pattern of white ink on transparent texels, different in each cell); its
// texels 14 and 15 each way are opaque red, so the row and the column just outside every glyph,
// on each side, are red (above and left of the first row and column of cells through the
// texture's wrap).
inline constexpr std::uint32_t kGlyphFontSize = 64, kGlyphCell = 16, kGlyphSize = 14;
inline constexpr std::uint32_t kGlyphInk = 0xFFFFFFFFu, kGlyphRing = 0xFF0000FFu;

// One glyph as the layer kicks it: corners in 1/16 pixel (GS window coordinates without the
// drawing offset) and its texture rectangle in 1/16 texel, the end one sixteenth short of the
// glyph's end as a sprite's is.
struct GlyphSprite {
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::int32_t u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

struct GlyphLines {
    DecodedTexture font;
    std::vector<LayerPrim> prims;  // two triangles per glyph, texture 0, MODULATE at 128, blended
    std::vector<GlyphSprite> glyphs;
};

// Sixteen lines of glyphs over a 640 x 448 frame, at 1:1, half and one and a half times the font's
// size by turns: every other glyph of a line at a whole pixel across and the others each at its
// own sixteenth; every other line at a whole pixel down and the others each at its own sixteenth.
GlyphLines glyph_lines(const GsContext& context);

// Which pixels a sprite covers: the GS's rule (from its top-left corner up to, not including, its
// right and bottom edges) or the software rasterizer's (its edges included).
enum class SpriteEdges { kGs, kIncluded };

// How a picture of the lines drawn over black differs from the GS's: pixels that show a ring
// texel, lit pixels outside every glyph's sprite, and pixels inside one that show another texel
// than the GS samples there (the texel holding the exact position u0 + (x - x0)(u1 - u0)/(x1 -
// x0), likewise down). `first` names the first pixel of each kind found.
struct GlyphPictureCheck {
    std::size_t ring = 0, outside = 0, wrong = 0;
    std::string first;
};
GlyphPictureCheck check_glyph_picture(const GlyphLines& lines, const RgbaImage& image, SpriteEdges edges);

}  // namespace mr::test
