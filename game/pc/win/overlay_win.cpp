// The overlay painted with GDI.
#include "game/pc/win/overlay_win.hpp"

#include "common/win/gdi.hpp"

#include <cstring>

namespace mr {

namespace {

constexpr COLORREF kTextColour = RGB(240, 240, 240);

// The three panel fonts, made for one DPI and kept for the life of the program.
struct FontCache {
    // Zero matches no DPI in use, so the first request builds the fonts.
    int dpi = 0;
    win::Font fonts[std::size(kOverlayFontPoints)];
};

// Both painting paths share this one cache. When the DPI differs from the cached one, the loop
// replaces the fonts in place, so a handle taken earlier must not stay selected in a device
// context across a call with another DPI. The negative height asks CreateFontW for character
// height rather than cell height.
FontCache& fonts_for(int dpi) {
    static FontCache cache;
    if (cache.dpi != dpi || !cache.fonts[0]) {
        for (std::size_t i = 0; i < std::size(kOverlayFontPoints); ++i)
            cache.fonts[i].reset(CreateFontW(-overlay_font_pixels(kOverlayFontPoints[i], dpi), 0, 0, 0,
                                             FW_SEMIBOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                                             FIXED_PITCH | FF_MODERN, L"Consolas"));
        cache.dpi = dpi;
    }
    return cache;
}

// Answers the layout's size questions from the device context itself. Height and width refer to
// the font selected last, so select_font has to come before either query, and it leaves the
// context's font changed for the caller to restore.
class GdiMeasure final : public OverlayTextMeasure {
public:
    GdiMeasure(HDC dc, FontCache& fonts) : dc_(dc), fonts_(fonts) {}
    void select_font(int index) override { SelectObject(dc_, fonts_.fonts[index].get()); }
    int font_height() override {
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc_, &metrics);
        return metrics.tmHeight;
    }
    int text_width(const std::string& line) override {
        SIZE size{};
        GetTextExtentPoint32A(dc_, line.data(), static_cast<int>(line.size()), &size);
        return size.cx;
    }

private:
    HDC dc_;
    FontCache& fonts_;
};

// The painting of the draw list into a fresh top-down 32-bit bitmap, as the overlay picture; none
// when the bitmap cannot be made.
std::optional<RgbaImage> paint_overlay_picture(int width, int height, int dpi, const OverlayDrawList& list) {
    const win::MemoryDc dc(CreateCompatibleDC(nullptr));
    if (!dc) return std::nullopt;
    void* bits = nullptr;
    const win::Bitmap bitmap = win::make_dib_section(dc.get(), width, height, bits);
    if (!bitmap || bits == nullptr) return std::nullopt;

    // Declared after the bitmap so that it is destroyed first: GDI does not delete a bitmap while
    // it is selected into a device context.
    const win::Selection selected(dc.get(), bitmap.get());
    // Four bytes per pixel, with no row padding because 32-bit rows are already DWORD-aligned. The
    // text is therefore blended over zeroed pixels.
    std::memset(bits, 0, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    const std::vector<OverlayRect> rects = paint_overlay(dc.get(), width, height, dpi, list);
    // GDI may batch its drawing, so the batch has to be finished before the pixels are read
    // directly through `bits`.
    GdiFlush();
    return overlay_picture(static_cast<const std::uint32_t*>(bits), width, height, rects);
}

}  // namespace

std::vector<OverlayRect> paint_overlay(HDC dc, int width, int height, int dpi, const OverlayDrawList& list) {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kTextColour);
    if (list.empty()) return {};
    FontCache& fonts = fonts_for(dpi);
    // Saved before the layout runs, because measuring already selects fonts into the context.
    const HGDIOBJ previous = GetCurrentObject(dc, OBJ_FONT);
    GdiMeasure measure(dc, fonts);
    const OverlayLayout layout = layout_overlay(list.lines, width, height, dpi, measure);
    // Measuring may have ended on a different font from the one the layout chose.
    SelectObject(dc, fonts.fonts[layout.font].get());
    for (std::size_t i = 0; i < list.lines.size(); ++i) {
        const std::string& line = list.lines[i];
        TextOutA(dc, overlay_line_x(layout), overlay_line_y(layout, static_cast<int>(i)), line.data(),
                 static_cast<int>(line.size()));
    }
    SelectObject(dc, previous);
    return layout.strips;
}

void render_overlay_texture(OverlayTextureState& state, int width, int height, int dpi,
                            const OverlayDrawList& list,
                            const std::function<void(const RgbaImage&)>& hand_over) {
    update_overlay_texture(
        state, width, height, list.lines, [&] { return paint_overlay_picture(width, height, dpi, list); },
        hand_over);
}

}  // namespace mr
