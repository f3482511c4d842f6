// The PC overlay painted with GDI under Wine: the quit prompt's panel on a 32-bit bitmap, and the
// Direct3D 11 overlay picture handed over only when the lines or the size change.
// The game's headers come before any Windows header (<windows.h> defines `far` and `near` away).
#include "game/pc/overlay.hpp"
#include "game/pc/pc_menu.hpp"

#include "common/win/gdi.hpp"
#include "game/pc/win/overlay_win.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace mr {
namespace {

// A memory device context with a cleared top-down 32-bit bitmap of width x height selected.
struct Dib {
    int width;
    int height;
    win::MemoryDc dc{CreateCompatibleDC(nullptr)};
    std::uint32_t* bits = nullptr;
    win::Bitmap bitmap;
    HGDIOBJ old_bitmap = nullptr;

    Dib(int w, int h) : width(w), height(h) {
        void* p = nullptr;
        bitmap = win::make_dib_section(dc.get(), w, h, p);
        bits = static_cast<std::uint32_t*>(p);
        old_bitmap = SelectObject(dc.get(), bitmap.get());
        if (bits != nullptr)
            std::memset(bits, 0, static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    }
    ~Dib() { SelectObject(dc.get(), old_bitmap); }
    std::uint32_t at(int x, int y) const { return bits[y * width + x] & 0xFFFFFF; }
};

OverlayDrawList quit_prompt_lines(int row) {
    QuitPrompt prompt;
    prompt.open = true;
    prompt.row = row;
    return {prompt.draw()};
}

// The text-metric height of the panel's Consolas at a character height of `points` at `dpi`.
int panel_font_height(int points, int dpi) {
    const win::Font font(CreateFontW(-MulDiv(points, dpi, 72), 0, 0, 0, FW_SEMIBOLD, FALSE, FALSE, FALSE,
                                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                                     FIXED_PITCH | FF_MODERN, L"Consolas"));
    const win::MemoryDc dc(CreateCompatibleDC(nullptr));
    const win::Selection selected(dc.get(), font.get());
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc.get(), &metrics);
    return metrics.tmHeight;
}

// The painted pixels of a bitmap in [x0, x1) x [y0, y1): how many, and the columns they span.
struct Ink {
    int count = 0;
    int left = std::numeric_limits<int>::max();
    int right = -1;
};

Ink ink(const Dib& dib, int x0, int y0, int x1, int y1) {
    Ink found;
    for (int y = std::max(y0, 0); y < std::min(y1, dib.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, dib.width); ++x)
            if (dib.at(x, y) != 0) {
                ++found.count;
                found.left = std::min(found.left, x);
                found.right = std::max(found.right, x);
            }
    return found;
}

TEST(PaintOverlay, PaintsTheQuitPromptInsideTheCentredPanel) {
    Dib dib(960, 672);
    ASSERT_NE(dib.bits, nullptr);
    const HGDIOBJ font_before = GetCurrentObject(dib.dc.get(), OBJ_FONT);
    const OverlayDrawList list = quit_prompt_lines(0);
    const std::vector<OverlayRect> strips = paint_overlay(dib.dc.get(), 960, 672, 96, list);
    GdiFlush();
    EXPECT_EQ(GetCurrentObject(dib.dc.get(), OBJ_FONT), font_before) << "the previous font is selected again";
    EXPECT_EQ(GetTextColor(dib.dc.get()), RGB(240, 240, 240));
    EXPECT_EQ(GetBkMode(dib.dc.get()), TRANSPARENT);

    ASSERT_FALSE(strips.empty());
    const OverlayRect& first = strips.front();
    const OverlayRect& last = strips.back();
    // Centred, the strips one line height tall, touching, covering the margins too.
    const int line_height = first.bottom - first.top;
    EXPECT_GT(line_height, 10);
    EXPECT_LE(std::abs((first.left - 0) - (960 - first.right)), 1);
    EXPECT_LE(std::abs((first.top - 0) - (672 - last.bottom)), 1);
    for (std::size_t i = 1; i < strips.size(); ++i) {
        EXPECT_EQ(strips[i].top, strips[i - 1].bottom);
        EXPECT_EQ(strips[i].left, first.left);
        EXPECT_EQ(strips[i].right, first.right);
    }
    EXPECT_GT(strips.size(), list.lines.size());
    // The widest line (the key hint, 72 characters) sets the width: wider than 72 x 6 pixels.
    EXPECT_GT(first.right - first.left, 72 * 6 + 36);

    // Light text inside the panel, the first line after the top margin; nothing painted outside.
    int painted = 0, outside = 0, brightest = 0, first_text_row = -1;
    for (int y = 0; y < 672; ++y)
        for (int x = 0; x < 960; ++x) {
            const std::uint32_t p = dib.at(x, y);
            if (p == 0) continue;
            const bool inside = x >= first.left && x < first.right && y >= first.top && y < last.bottom;
            (inside ? painted : outside) += 1;
            brightest =
                std::max<int>(brightest, static_cast<int>(std::max({p & 0xFF, (p >> 8) & 0xFF, p >> 16})));
            if (first_text_row < 0) first_text_row = y;
        }
    EXPECT_GT(painted, 500);
    EXPECT_EQ(outside, 0);
    EXPECT_GE(brightest, 200);
    EXPECT_GE(first_text_row, first.top + 18);
    EXPECT_LT(first_text_row, first.top + 18 + line_height);
}

TEST(PaintOverlay, AnEmptyListPaintsNothing) {
    Dib dib(200, 100);
    EXPECT_TRUE(paint_overlay(dib.dc.get(), 200, 100, 96, {}).empty());
    GdiFlush();
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) ASSERT_EQ(dib.at(x, y), 0u);
}

// Each line in its own row (the rows of the empty lines stay blank), every line from the left
// margin, the widest one (the key hint, 72 characters) reaching the right margin with its last
// character.
TEST(PaintOverlay, EachLineInItsRowBetweenTheMargins) {
    Dib dib(960, 672);
    ASSERT_NE(dib.bits, nullptr);
    const OverlayDrawList list = quit_prompt_lines(0);
    const std::vector<OverlayRect> strips = paint_overlay(dib.dc.get(), 960, 672, 96, list);
    GdiFlush();
    ASSERT_FALSE(strips.empty());
    const OverlayRect& first = strips.front();
    const int line_height = first.bottom - first.top;
    constexpr int kMargin = 18;
    for (std::size_t i = 0; i < list.lines.size(); ++i) {
        const int y = first.top + kMargin + static_cast<int>(i) * line_height;
        EXPECT_EQ(ink(dib, 0, y, 960, y + line_height).count > 0, !list.lines[i].empty())
            << "line " << i << " \"" << list.lines[i] << '"';
    }
    const Ink all = ink(dib, 0, 0, 960, 672);
    const int char_width = (first.right - first.left - 2 * kMargin) / 72;
    EXPECT_GE(all.left, first.left + kMargin);
    EXPECT_LT(all.left, first.left + kMargin + 3);
    EXPECT_GT(all.right, first.right - kMargin - char_width / 2);
    EXPECT_LT(all.right, first.right - kMargin + 2);
}

// A window one pixel too narrow for a panel takes the next smaller font (13, 11, then 9 points),
// whose lines, the font's height plus 4 pixels apart, stay inside the smaller box.
TEST(PaintOverlay, ANarrowWindowTakesTheNextSmallerFont) {
    const OverlayDrawList list = quit_prompt_lines(1);
    int width = 960;
    for (const int points : {13, 11, 9}) {
        Dib dib(width, 400);
        ASSERT_NE(dib.bits, nullptr);
        const std::vector<OverlayRect> strips = paint_overlay(dib.dc.get(), width, 400, 96, list);
        GdiFlush();
        ASSERT_FALSE(strips.empty());
        const OverlayRect& first = strips.front();
        EXPECT_EQ(first.bottom - first.top, panel_font_height(points, 96) + 4) << points << " points, " << width;
        EXPECT_GE(first.left, 1);
        EXPECT_LE(first.right, width - 1);
        const Ink all = ink(dib, 0, 0, width, 400);
        const Ink inside = ink(dib, first.left, first.top, first.right, strips.back().bottom);
        EXPECT_GT(inside.count, 300) << points << " points";
        EXPECT_EQ(all.count, inside.count) << points << " points: text outside the box";
        width = first.right - first.left + 1;  // the next window is one pixel short of this panel
    }
}

// The fonts follow the window's DPI, and back again (a window moved between monitors).
TEST(PaintOverlay, TheFontsFollowTheDpi) {
    const OverlayDrawList list = quit_prompt_lines(0);
    for (const int dpi : {96, 192, 144, 96}) {
        Dib dib(2000, 1400);
        ASSERT_NE(dib.bits, nullptr);
        const std::vector<OverlayRect> strips = paint_overlay(dib.dc.get(), 2000, 1400, dpi, list);
        ASSERT_FALSE(strips.empty());
        EXPECT_EQ(strips.front().bottom - strips.front().top, panel_font_height(13, dpi) + MulDiv(4, dpi, 96))
            << dpi << " DPI";
    }
}

struct Handed {
    int count = 0;
    RgbaImage last;
};

TEST(RenderOverlayTexture, HandsOverOncePerChange) {
    OverlayTextureState state;
    Handed handed;
    const auto hand_over = [&handed](const RgbaImage& image) {
        ++handed.count;
        handed.last = image;
    };
    for (int i = 0; i < 4; ++i) render_overlay_texture(state, 640, 480, 96, {}, hand_over);
    ASSERT_EQ(handed.count, 1);
    EXPECT_TRUE(std::all_of(handed.last.pixels.begin(), handed.last.pixels.end(), [](std::uint32_t p) {
        return p == 0;
    })) << "nothing open: a transparent picture";

    for (int i = 0; i < 10; ++i) render_overlay_texture(state, 640, 480, 96, quit_prompt_lines(0), hand_over);
    ASSERT_EQ(handed.count, 2);
    ASSERT_EQ(handed.last.width, 640u);
    ASSERT_EQ(handed.last.height, 480u);
    // The panel's box at alpha 217 or more in the centre, transparent in the corner.
    const std::uint32_t centre = handed.last.pixels[240 * 640 + 320];
    EXPECT_GE(centre >> 24, 217u);
    EXPECT_EQ(handed.last.pixels[0], 0u);
    const bool has_text = std::any_of(handed.last.pixels.begin(), handed.last.pixels.end(),
                                      [](std::uint32_t p) { return (p & 0xFF) >= 200 && (p >> 24) >= 240; });
    EXPECT_TRUE(has_text);

    render_overlay_texture(state, 640, 480, 96, quit_prompt_lines(1), hand_over);
    render_overlay_texture(state, 640, 480, 96, quit_prompt_lines(1), hand_over);
    EXPECT_EQ(handed.count, 3) << "the row moved";
    render_overlay_texture(state, 800, 480, 96, quit_prompt_lines(1), hand_over);
    render_overlay_texture(state, 800, 480, 96, quit_prompt_lines(1), hand_over);
    EXPECT_EQ(handed.count, 4) << "a resize";
    EXPECT_EQ(handed.last.width, 800u);
    render_overlay_texture(state, 1, 1, 96, quit_prompt_lines(1), hand_over);
    EXPECT_EQ(handed.count, 5);
    EXPECT_EQ(handed.last.pixels.size(), 1u);
}

// The picture is the panel's box, black at 85 %, exactly where the panel's strips are, with light,
// nearly opaque text in it and transparent around it; painted at the window's DPI.
TEST(RenderOverlayTexture, TheBoxLiesWhereThePanelIs) {
    struct Case {
        int width, height, dpi;
    };
    for (const Case c : {Case{640, 480, 96}, Case{1920, 1344, 192}}) {
        OverlayTextureState state;
        RgbaImage picture;
        render_overlay_texture(state, c.width, c.height, c.dpi, quit_prompt_lines(0),
                               [&picture](const RgbaImage& image) { picture = image; });
        ASSERT_EQ(picture.width, static_cast<std::uint32_t>(c.width));
        ASSERT_EQ(picture.height, static_cast<std::uint32_t>(c.height));
        Dib dib(c.width, c.height);
        const std::vector<OverlayRect> strips =
            paint_overlay(dib.dc.get(), c.width, c.height, c.dpi, quit_prompt_lines(0));
        ASSERT_FALSE(strips.empty());
        const int left = strips.front().left, right = strips.front().right;
        const int top = strips.front().top, bottom = strips.back().bottom;
        const auto at = [&](int x, int y) { return picture.pixels[static_cast<std::size_t>(y * c.width + x)]; };
        constexpr std::uint32_t kBox = 0xD9000000;  // black at alpha 217
        EXPECT_EQ(at(left, top), kBox) << c.dpi;
        EXPECT_EQ(at(right - 1, top), kBox) << c.dpi;
        EXPECT_EQ(at(left, bottom - 1), kBox) << c.dpi;
        EXPECT_EQ(at(right - 1, bottom - 1), kBox) << c.dpi;
        EXPECT_EQ(at(left - 1, top), 0u) << c.dpi;
        EXPECT_EQ(at(right, top), 0u) << c.dpi;
        EXPECT_EQ(at(left, top - 1), 0u) << c.dpi;
        EXPECT_EQ(at(left, bottom), 0u) << c.dpi;
        int text = 0, outside = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const std::uint32_t p = at(x, y);
                if (x < left || x >= right || y < top || y >= bottom) outside += p != 0;
                else text += (p & 0xFF) >= 200 && (p >> 24) >= 240;
            }
        EXPECT_GT(text, 300) << c.dpi;
        EXPECT_EQ(outside, 0) << c.dpi;
    }
}

}  // namespace
}  // namespace mr
