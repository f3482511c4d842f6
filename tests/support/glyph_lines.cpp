/*
 * Builds sixteen lines of textured glyph sprites over a made-up font, and judges a picture of them
 * pixel by pixel. The builder records each glyph twice, as layer triangles for a renderer and as
 * integer corners in sixteenths. The checker ignores the triangles and works out each pixel's
 * colour from the corners and the font's texels, so its expectation does not rest on the drawing
 * code. The picture has to come from the same lines, drawn over black.
 */
#include "tests/support/glyph_lines.hpp"

#include "tests/support/layer_prim_builder.hpp"

#include <array>

namespace mr::test {
namespace {

constexpr std::uint32_t kTransparent = 0;

DecodedTexture glyph_font() {
    DecodedTexture font;
    font.width = font.height = static_cast<std::int32_t>(kGlyphFontSize);
    font.tex0 = std::uint64_t{1} << 34 | std::uint64_t{6} << 26 | std::uint64_t{6} << 30;  // TCC, 64 x 64
    font.pixels.resize(std::size_t{kGlyphFontSize} * kGlyphFontSize);
    for (std::uint32_t y = 0; y < kGlyphFontSize; ++y)
        for (std::uint32_t x = 0; x < kGlyphFontSize; ++x) {
            const std::uint32_t gx = x % kGlyphCell, gy = y % kGlyphCell;
            const std::uint32_t cell = y / kGlyphCell * 4 + x / kGlyphCell;
            std::uint32_t texel = kGlyphRing;
            // Across a glyph the remainder steps by 3, giving ink at 0, 3 and 5 of every seven
            // texels, so sampling one texel aside changes the colour at six places in seven. The
            // cell number shifts the pattern from cell to cell.
            if (gx < kGlyphSize && gy < kGlyphSize)
                texel = (gx * 3 + gy * 5 + cell) % 7 < 3 ? kGlyphInk : kTransparent;
            font.pixels[std::size_t{y} * kGlyphFontSize + x] = texel;
        }
    font.id = next_texture_id();
    return font;
}

// The texel (0..63) that a sprite from p0 to p1 (1/16 pixel) with texture coordinates t0 to t1
// (1/16 texel) samples at pixel p: the exact position, floored.
std::uint32_t exact_texel(std::int64_t p, std::int64_t p0, std::int64_t p1, std::int64_t t0,
                          std::int64_t t1) {
    const std::int64_t span = p1 - p0;
    // Kept multiplied by the span so that no fraction is lost before the one division. The span
    // must not be zero, and p must not lie before p0, since the division floors only non-negative
    // values. For p0 = 64, p1 = 176 (half size) and texels 0 to 223, pixel 6 gives 32 * 223 / 1792
    // = 3.98, texel 3.
    const std::int64_t sixteenths = t0 * span + (16 * p - p0) * (t1 - t0);  // times span
    return static_cast<std::uint32_t>(sixteenths / (16 * span)) % kGlyphFontSize;
}

}  // namespace

GlyphLines glyph_lines(const GsContext& context) {
    GlyphLines lines;
    lines.font = glyph_font();
    constexpr std::array<std::int32_t, 3> kSizes = {14, 7, 21};  // pixels: 1:1, half, one and a half
    for (std::int32_t j = 0; j < 16; ++j) {
        const std::int32_t size = kSizes[static_cast<std::size_t>(j % 3)];
        const std::int32_t step = size + 4;
        // The extra pixel leaves room for a shift of up to 15 sixteenths, so no glyph crosses the
        // right edge.
        for (std::int32_t i = 0; 4 + i * step + size + 1 < 640; ++i) {
            const std::uint32_t cell = static_cast<std::uint32_t>(i + 5 * j) % 16;
            GlyphSprite g;
            g.x0 = 16 * (4 + i * step) + (i % 2 == 0 ? 0 : (i * 7 + j * 3) % 16);
            // Lines stand 26 pixels apart and the tallest glyph is 21, so even shifted glyphs
            // never overlap; the check keeps one expected colour per pixel and relies on this.
            g.y0 = 16 * (4 + j * 26) + (j % 2 == 0 ? 0 : j);
            g.x1 = g.x0 + 16 * size;
            g.y1 = g.y0 + 16 * size;
            g.u0 = static_cast<std::int32_t>(16 * kGlyphCell * (cell % 4));
            g.v0 = static_cast<std::int32_t>(16 * kGlyphCell * (cell / 4));
            // One sixteenth short, so that a pixel exactly on an included right edge still samples
            // texel 13 (223 / 16 = 13.94) and not the ring at 14.
            g.u1 = g.u0 + 16 * static_cast<std::int32_t>(kGlyphSize) - 1;
            g.v1 = g.v0 + 16 * static_cast<std::int32_t>(kGlyphSize) - 1;
            lines.glyphs.push_back(g);
            LayerLook look;
            look.prim = 3 | kPrimTmeBit | kPrimFstBit | kPrimAbeBit;
            look.tex0 = lines.font.tex0;
            look.texture = 0;
            look.rgba = 0x80808080u;
            look.u0 = static_cast<float>(g.u0) / 16.0f;
            look.v0 = static_cast<float>(g.v0) / 16.0f;
            look.u1 = static_cast<float>(g.u1) / 16.0f;
            look.v1 = static_cast<float>(g.v1) / 16.0f;
            add_layer_rect(lines.prims, context, static_cast<float>(g.x0) / 16.0f,
                           static_cast<float>(g.y0) / 16.0f, static_cast<float>(g.x1) / 16.0f,
                           static_cast<float>(g.y1) / 16.0f, look);
        }
    }
    return lines;
}

GlyphPictureCheck check_glyph_picture(const GlyphLines& lines, const RgbaImage& image, SpriteEdges edges) {
    const std::size_t w = image.width, h = image.height;
    std::vector<std::uint32_t> expected(w * h, 0);
    std::vector<std::uint8_t> covered(w * h, 0);
    const auto inside = [edges](std::int64_t p, std::int64_t p0, std::int64_t p1) {
        return p0 <= 16 * p && (edges == SpriteEdges::kIncluded ? 16 * p <= p1 : 16 * p < p1);
    };
    // The ranges are a little wider than the sprite; the edge rule decides which pixels count.
    for (const GlyphSprite& g : lines.glyphs)
        for (std::int64_t y = g.y0 / 16; y <= g.y1 / 16 + 1 && y < static_cast<std::int64_t>(h); ++y)
            for (std::int64_t x = g.x0 / 16; x <= g.x1 / 16 + 1 && x < static_cast<std::int64_t>(w); ++x) {
                if (!inside(x, g.x0, g.x1) || !inside(y, g.y0, g.y1)) continue;
                const std::uint32_t u = exact_texel(x, g.x0, g.x1, g.u0, g.u1);
                const std::uint32_t v = exact_texel(y, g.y0, g.y1, g.v0, g.v1);
                const std::uint32_t texel = lines.font.pixels[std::size_t{v} * kGlyphFontSize + u];
                const std::size_t at = static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x);
                // A transparent texel leaves the black background, so black is expected there.
                expected[at] = (texel >> 24) != 0 ? texel & 0xFFFFFF : 0;
                covered[at] = 1;
            }
    GlyphPictureCheck check;
    bool ring_named = false, outside_named = false, wrong_named = false;
    const auto name = [&](bool& named, const char* what, std::size_t at) {
        if (named) return;
        named = true;
        check.first += std::string(check.first.empty() ? "" : "; ") + what + " at (" +
                       std::to_string(at % w) + ", " + std::to_string(at / w) + ")";
    };
    for (std::size_t at = 0; at < w * h && at < image.pixels.size(); ++at) {
        const std::uint32_t colour = image.pixels[at] & 0xFFFFFF;
        // Tested first, so a red pixel counts as ring only, wherever it lies.
        if (colour == (kGlyphRing & 0xFFFFFF)) {
            ++check.ring;
            name(ring_named, "ring texel", at);
        } else if (!covered[at] && colour != 0) {
            ++check.outside;
            name(outside_named, "lit outside the glyphs", at);
        } else if (covered[at] && colour != expected[at]) {
            ++check.wrong;
            name(wrong_named, "another texel", at);
        }
    }
    return check;
}

}  // namespace mr::test
