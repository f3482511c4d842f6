#pragma once
// The PC overlay's layout and pixels, without GDI: where the panel of text lines goes in the
// window (font size, margins, panel, the strips it covers), how a grey-on-black painting of it
// becomes the Direct3D 11 overlay picture, and when that picture must be painted again.
// game/pc/win/overlay_win.hpp measures and paints with GDI around these rules.
//
// What a reader must not miss: the panel's strips cover the margins too, so there are more strips
// than lines, and only pixels inside them are kept in the picture.

#include "game/gfx/software_rasterizer.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mr {

// A rectangle in client pixels, right and bottom exclusive.
struct OverlayRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool operator==(const OverlayRect&) const = default;
};

// The panel fonts' sizes in points, in the order they are tried.
inline constexpr int kOverlayFontPoints[3] = {13, 11, 9};

// The text measures the layout needs, in the font chosen last.
class OverlayTextMeasure {
public:
    virtual ~OverlayTextMeasure() = default;
    // Selects font `index` of kOverlayFontPoints for the measures that follow.
    virtual void select_font(int index) = 0;
    // The selected font's text-metric height in pixels.
    virtual int font_height() = 0;
    // The width of `line` in the selected font, in pixels.
    virtual int text_width(const std::string& line) = 0;
};

struct OverlayLayout {
    int font = 0;         // index into kOverlayFontPoints; the font left selected
    int margin = 0;       // 18 pixels at 96 DPI
    int line_height = 0;  // the font's height plus 4 pixels at 96 DPI
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<OverlayRect> strips;  // one line height tall each, top to top + height
};

// The font's character height for `points` at `dpi` (the font is asked for with its negative).
int overlay_font_pixels(int points, int dpi);

// The panel of `lines` in a `width` x `height` client area at `dpi`: the largest font whose panel
// fits (at most width - 2 wide and height high; the smallest font otherwise), centred, never left
// of pixel 1. Nothing (no strips) for no lines.
OverlayLayout layout_overlay(const std::vector<std::string>& lines, int width, int height, int dpi,
                             OverlayTextMeasure& measure);

// Where line `i` is drawn.
inline int overlay_line_x(const OverlayLayout& l) { return l.left + l.margin; }
inline int overlay_line_y(const OverlayLayout& l, int i) { return l.top + l.margin + i * l.line_height; }

// A painted pixel's coverage (the largest of its colour bytes) as the overlay shows it: a dark box
// at 85 % where nothing was painted, light grey text up to full opacity.
struct OverlayPixel {
    std::uint8_t grey = 0;
    std::uint8_t alpha = 0;
    bool operator==(const OverlayPixel&) const = default;
};
OverlayPixel overlay_pixel(std::uint8_t coverage);

// The overlay picture from a top-down 32-bit painting (bytes blue, green, red, unused) of
// `width` x `height`: the pixels inside `rects` (clipped to the picture) converted, the rest
// transparent black.
RgbaImage overlay_picture(const std::uint32_t* painting, int width, int height,
                          const std::vector<OverlayRect>& rects);

// What the overlay texture was painted from last: a new painting is due only when the size or
// the lines differ.
struct OverlayTextureState {
    int width = 0;
    int height = 0;
    std::vector<std::string> lines;

    bool due(int new_width, int new_height, const std::vector<std::string>& new_lines) const {
        return new_width != width || new_height != height || new_lines != lines;
    }
    void remember(int new_width, int new_height, const std::vector<std::string>& new_lines) {
        width = new_width;
        height = new_height;
        lines = new_lines;
    }
};

// One display frame of the overlay texture: when a painting is due, `paint` makes the picture
// (none when it could not: nothing is handed over and the next frame tries again) and
// `hand_over` gives it to the renderer; the size and lines are remembered only then.
void update_overlay_texture(OverlayTextureState& state, int width, int height,
                            const std::vector<std::string>& lines,
                            const std::function<std::optional<RgbaImage>()>& paint,
                            const std::function<void(const RgbaImage&)>& hand_over);

}  // namespace mr
