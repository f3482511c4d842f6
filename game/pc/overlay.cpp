/*
 * Places a panel of text lines in the window and turns a painting of it into an RGBA picture.
 * layout_overlay picks the font and cuts the panel into strips of the same rectangle type
 * overlay_picture takes, which sends each pixel inside them through overlay_pixel.
 * update_overlay_texture decides whether that work runs at all. Nothing is kept here between
 * calls: the last painted size and lines live in the caller's OverlayTextureState, and the
 * selected font in the measure.
 */
#include "game/pc/overlay.hpp"

#include "common/mul_div.hpp"

#include <algorithm>

namespace mr {

// A point is 1/72 inch, so 9 points at 96 DPI are 12 pixels.
int overlay_font_pixels(int points, int dpi) { return mul_div(points, dpi, 72); }

OverlayLayout layout_overlay(const std::vector<std::string>& lines, int width, int height, int dpi,
                             OverlayTextMeasure& measure) {
    OverlayLayout l;
    if (lines.empty()) return l;
    l.margin = mul_div(18, dpi, 96);
    const int spacing = mul_div(4, dpi, 96);
    int panel_width = 0;
    int panel_height = 0;
    constexpr int kFonts = static_cast<int>(std::size(kOverlayFontPoints));
    // Without a break the values of the last, smallest font stay in `l` and the panel sizes, which
    // are cut to the window below.
    for (int font = 0; font < kFonts; ++font) {
        measure.select_font(font);
        l.font = font;
        l.line_height = measure.font_height() + spacing;
        int text_width = 0;
        // Empty lines add no width but still count in the panel's height.
        for (const std::string& line : lines)
            if (!line.empty()) text_width = std::max(text_width, measure.text_width(line));
        panel_width = text_width + 2 * l.margin;
        panel_height = static_cast<int>(lines.size()) * l.line_height + 2 * l.margin;
        if (panel_width <= width - 2 && panel_height <= height) break;
    }
    // With the left edge held at 1 or more, this keeps a free column on both sides: a 900 pixel
    // panel in an 800 pixel window becomes 798 wide at x = 1.
    l.width = std::min(panel_width, width - 2);
    l.height = std::min(panel_height, height);
    l.left = std::max(1, (width - l.width) / 2);
    l.top = (height - l.height) / 2;
    // A line height of 0 would never advance y. The last strip is cut at the panel's bottom:
    // height 100 with line height 30 gives strips of 30, 30, 30 and 10.
    if (l.line_height > 0)
        for (int y = l.top; y < l.top + l.height; y += l.line_height)
            l.strips.push_back({l.left, y, l.left + l.width, std::min(y + l.line_height, l.top + l.height)});
    return l;
}

OverlayPixel overlay_pixel(std::uint8_t coverage) {
    const float c = static_cast<float>(coverage) / 255.0f;
    // Text of opacity c laid over a black box of opacity 0.85. Grey is divided by the combined
    // alpha because the picture holds colour not multiplied by alpha: coverage 0 gives grey 0,
    // alpha 217; coverage 255 gives grey 240, alpha 255.
    const float a = (1.0f - c) * 0.85f + c;
    const float g = a > 0.0f ? c * 240.0f / a : 0.0f;
    return {static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(a * 255.0f + 0.5f)};
}

RgbaImage overlay_picture(const std::uint32_t* painting, int width, int height,
                          const std::vector<OverlayRect>& rects) {
    RgbaImage image;
    make_rgba_image(image, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 0);
    for (const OverlayRect& r : rects) {
        // Clipping keeps the index inside both the painting and the image. Overlapping rectangles
        // do no harm, since each pixel is computed from the painting and not from the image.
        const int x0 = std::max(r.left, 0), x1 = std::min(r.right, width);
        const int y0 = std::max(r.top, 0), y1 = std::min(r.bottom, height);
        for (int y = y0; y < y1; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
            for (int x = x0; x < x1; ++x) {
                const std::uint32_t p = painting[row + static_cast<std::size_t>(x)];
                const std::uint8_t coverage =
                    static_cast<std::uint8_t>(std::max({p & 0xFFu, (p >> 8) & 0xFFu, (p >> 16) & 0xFFu}));
                const OverlayPixel o = overlay_pixel(coverage);
                image.pixels[row + static_cast<std::size_t>(x)] = o.grey | (std::uint32_t{o.grey} << 8) |
                                                                  (std::uint32_t{o.grey} << 16) |
                                                                  (std::uint32_t{o.alpha} << 24);
            }
        }
    }
    return image;
}

void update_overlay_texture(OverlayTextureState& state, int width, int height,
                            const std::vector<std::string>& lines,
                            const std::function<std::optional<RgbaImage>()>& paint,
                            const std::function<void(const RgbaImage&)>& hand_over) {
    if (!state.due(width, height, lines)) return;
    const std::optional<RgbaImage> picture = paint();
    if (!picture) return;
    hand_over(*picture);
    state.remember(width, height, lines);
}

}  // namespace mr
