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

TEST(PaintOverlay, ANarrowWindowTakesASmallerFont) {
    Dib wide(960, 672);
    const OverlayDrawList list = quit_prompt_lines(1);
    const std::vector<OverlayRect> wide_strips = paint_overlay(wide.dc.get(), 960, 672, 96, list);
    ASSERT_FALSE(wide_strips.empty());
    const int wide_height = wide_strips.front().bottom - wide_strips.front().top;
    Dib narrow(480, 400);
    const std::vector<OverlayRect> strips = paint_overlay(narrow.dc.get(), 480, 400, 96, list);
    ASSERT_FALSE(strips.empty());
    EXPECT_LT(strips.front().bottom - strips.front().top, wide_height);
    EXPECT_GE(strips.front().left, 1);
    EXPECT_LE(strips.front().right, 479);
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

}  // namespace
}  // namespace mr
