// The overlay's layout over an injected text measure, its pixels, and when the texture is painted.
#include "game/pc/overlay.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace mr {
namespace {

// Monospaced fonts: each of the 13, 11 and 9 point fonts has a character width and a height.
class FakeMeasure final : public OverlayTextMeasure {
public:
    int char_width[3] = {8, 7, 6};
    int height[3] = {17, 15, 12};
    // No font is selected at first, and -1 is no valid index: the layout must call select_font
    // before asking for a height or a width.
    int selected = -1;
    std::vector<int> selections;

    void select_font(int index) override {
        selected = index;
        selections.push_back(index);
    }
    int font_height() override { return height[selected]; }
    int text_width(const std::string& line) override {
        return static_cast<int>(line.size()) * char_width[selected];
    }
};

TEST(OverlayLayout, ThreeLinesInAThousandPixelClient) {
    FakeMeasure measure;
    // 25 characters x 8 pixels: the widest line is 200 pixels in the 13-point font.
    const std::vector<std::string> lines = {"QUIT THE GAME?", "", std::string(25, 'x')};
    // At 96 DPI the margin is 18 and a line is 17 + 4 = 21 pixels. The width is 200 + 36 = 236, so
    // left is (1000 - 236) / 2 = 382. The height is 63 + 36 = 99, so top is 601 / 2, cut to 300.
    // The empty line takes up a full line of height.
    const OverlayLayout l = layout_overlay(lines, 1000, 700, 96, measure);
    EXPECT_EQ(l.font, 0);
    EXPECT_EQ(l.margin, 18);
    EXPECT_EQ(l.line_height, 21);
    EXPECT_EQ(l.width, 236);
    EXPECT_EQ(l.height, 3 * 21 + 36);
    EXPECT_EQ(l.left, 382);
    EXPECT_EQ(l.top, (700 - 99) / 2);
    EXPECT_EQ(overlay_line_x(l), 400);
    EXPECT_EQ(overlay_line_y(l, 2), l.top + 18 + 42);

    // Strips one line height tall from top to top + h, the last one cut there.
    ASSERT_EQ(l.strips.size(), 5u);  // 99 / 21 rounded up
    for (std::size_t i = 0; i < l.strips.size(); ++i) {
        const OverlayRect& s = l.strips[i];
        EXPECT_EQ(s.left, 382);
        EXPECT_EQ(s.right, 382 + 236);
        EXPECT_EQ(s.top, l.top + 21 * static_cast<int>(i));
    }
    EXPECT_EQ(l.strips.back().bottom, l.top + l.height);
    EXPECT_EQ(l.strips.back().bottom - l.strips.back().top, 99 - 4 * 21);
}

TEST(OverlayLayout, ANarrowClientFallsToSmallerFonts) {
    const std::vector<std::string> lines = {std::string(40, 'x'), "y"};
    struct Case {
        int width;
        int font;
        int panel_width;
    };
    // A panel needs its text width, 36 pixels of margins and one free pixel on either side. At 357
    // the 13-point panel would need 358, so 11 points is taken: 280 + 36 = 316. At 317 that one
    // would need 318, so 9 points gives 240 + 36 = 276.
    const Case cases[] = {
        {40 * 8 + 36 + 2, 0, 356},  // the 13-point panel fits exactly
        {40 * 8 + 36 + 1, 1, 316},  // one pixel short: 11 points
        {40 * 7 + 36 + 1, 2, 276},  // 9 points
        {200, 2, 198},              // not even 9 points fits: used, cut to width - 2
    };
    for (const Case& c : cases) {
        FakeMeasure measure;
        const OverlayLayout l = layout_overlay(lines, c.width, 400, 96, measure);
        EXPECT_EQ(l.font, c.font) << c.width;
        EXPECT_EQ(l.width, c.panel_width) << c.width;
        EXPECT_GE(l.left, 1) << c.width;
        EXPECT_EQ(measure.selected, c.font) << "the chosen font is the one left selected";
    }
}

TEST(OverlayLayout, ALowClientFallsToSmallerFontsAndIsCut) {
    const std::vector<std::string> lines(10, "x");
    FakeMeasure measure;
    // 10 lines of 21 pixels and the margins do not fit in 226 pixels; 10 lines of 19 do.
    const OverlayLayout l = layout_overlay(lines, 1000, 10 * 19 + 36, 96, measure);
    // The 13-point panel would be 210 + 36 = 246 high. The 11-point one is 226, exactly the
    // client, and still fits because height needs no free pixel, unlike width.
    EXPECT_EQ(l.font, 1);
    EXPECT_EQ(l.top, 0);
    FakeMeasure low;
    const OverlayLayout cut = layout_overlay(lines, 1000, 100, 96, low);
    // Even 9 points needs 10 x 16 + 36 = 196 pixels, so the smallest font is used and the panel is
    // cut to the client.
    EXPECT_EQ(cut.font, 2);
    EXPECT_EQ(cut.height, 100);
    EXPECT_EQ(cut.top, 0);
    EXPECT_EQ(cut.strips.back().bottom, 100);
}

TEST(OverlayLayout, ScalesWithTheDpi) {
    FakeMeasure measure;
    const OverlayLayout l = layout_overlay({std::string(10, 'x')}, 2000, 1000, 144, measure);
    // 144 DPI is 1.5 times 96, so the margin grows from 18 to 27 and the gap between lines from 4
    // to 6. The fake font stays 17 high.
    EXPECT_EQ(l.margin, 27);
    EXPECT_EQ(l.line_height, 17 + 6);
    // Points x DPI / 72, to the nearest pixel: 13 points give 17.33, so 17, and 11 points give
    // 14.67, so 15.
    EXPECT_EQ(overlay_font_pixels(13, 96), 17);
    EXPECT_EQ(overlay_font_pixels(11, 96), 15);
    EXPECT_EQ(overlay_font_pixels(9, 144), 18);
}

TEST(OverlayLayout, NoLinesNoPanel) {
    FakeMeasure measure;
    const OverlayLayout l = layout_overlay({}, 1000, 700, 96, measure);
    EXPECT_TRUE(l.strips.empty());
    EXPECT_TRUE(measure.selections.empty());
}

TEST(OverlayPixels, CoverageBecomesGreyAndAlpha) {
    struct Case {
        std::uint8_t coverage;
        OverlayPixel pixel;
    };
    // The values fit grey 240 text laid over a black panel of alpha 217. For coverage 128, alpha
    // is 128 + 217 x 127 / 255, about 236, and grey is 240 x 128 / 236, about 130. The grey is
    // thus not multiplied by alpha.
    const Case cases[] = {{0, {0, 217}}, {240, {227, 253}}, {128, {130, 236}}, {255, {240, 255}}};
    for (const Case& c : cases) {
        const OverlayPixel p = overlay_pixel(c.coverage);
        EXPECT_EQ(p.grey, c.pixel.grey) << int{c.coverage};
        EXPECT_EQ(p.alpha, c.pixel.alpha) << int{c.coverage};
    }
}

TEST(OverlayPixels, OnlyPixelsInsideTheStripsAreKept) {
    // A 4 x 3 painting (blue, green, red, unused): the largest colour byte is the coverage.
    const std::uint32_t painting[12] = {
        0x00000000, 0x000000F0, 0x0000F000, 0x00F00000,  //
        0x00000080, 0x00102080, 0x00000000, 0x00FFFFFF,  //
        0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF,
    };
    // Right and bottom are exclusive: the first strip covers columns 1 and 2 of rows 0 and 1. The
    // second covers column 3 from row 1 down, and its 9s must be clamped to the 4 x 3 picture.
    const RgbaImage image = overlay_picture(painting, 4, 3, {{1, 0, 3, 2}, {3, 1, 9, 9}});
    ASSERT_EQ(image.width, 4u);
    ASSERT_EQ(image.height, 3u);
    const auto rgba = [](int grey, int alpha) {
        return static_cast<std::uint32_t>(grey | grey << 8 | grey << 16) | static_cast<std::uint32_t>(alpha)
                                                                               << 24;
    };
    // Zero coverage inside a strip still gives the panel, (0, 217), while painted pixels outside
    // the strips become fully transparent, as the white ones in row 2 do.
    const std::uint32_t want[12] = {
        0,
        rgba(227, 253),
        rgba(227, 253),
        0,  //
        0,
        rgba(130, 236),
        rgba(0, 217),
        rgba(240, 255),  //
        0,
        0,
        0,
        rgba(240, 255),
    };
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(image.pixels[static_cast<std::size_t>(i)], want[i]) << "pixel " << i;
}

struct TextureRig {
    OverlayTextureState state;
    int paints = 0;
    int handed = 0;
    bool dib_fails = false;
    std::uint32_t last_width = 0;

    void frame(int width, int height, const std::vector<std::string>& lines) {
        update_overlay_texture(
            state, width, height, lines,
            [&]() -> std::optional<RgbaImage> {
                // Counted before the failure check, so paints holds attempts and handed holds the
                // pictures that were delivered.
                ++paints;
                if (dib_fails) return std::nullopt;
                RgbaImage image;
                make_rgba_image(image, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                0);
                return image;
            },
            [&](const RgbaImage& image) {
                ++handed;
                last_width = image.width;
            });
    }
};

TEST(OverlayTexture, PaintsOnlyWhenTheLinesOrTheSizeChange) {
    TextureRig rig;
    for (int i = 0; i < 5; ++i) rig.frame(800, 600, {});
    EXPECT_EQ(rig.handed, 1) << "the first frame uploads a transparent picture, then nothing";
    const std::vector<std::string> row0 = {"> KEEP PLAYING", "  QUIT TO DESKTOP"};
    const std::vector<std::string> row1 = {"  KEEP PLAYING", "> QUIT TO DESKTOP"};
    for (int i = 0; i < 5; ++i) rig.frame(800, 600, row0);
    EXPECT_EQ(rig.handed, 2);
    // Both lists have the same number of lines with the same lengths, so the change shows only
    // when the text itself is compared.
    rig.frame(800, 600, row1);
    rig.frame(800, 600, row1);
    EXPECT_EQ(rig.handed, 3) << "the marker moved";
    rig.frame(1024, 600, row1);
    rig.frame(1024, 600, row1);
    EXPECT_EQ(rig.handed, 4) << "a resize";
    EXPECT_EQ(rig.last_width, 1024u);
    rig.frame(1024, 700, row1);
    rig.frame(1024, 700, row1);
    EXPECT_EQ(rig.handed, 5) << "a resize in height only";
    rig.frame(1, 1, row1);
    EXPECT_EQ(rig.handed, 6);
    EXPECT_EQ(rig.paints, rig.handed);
}

TEST(OverlayTexture, AFailedPaintingIsTriedAgainNextFrame) {
    TextureRig rig;
    rig.frame(800, 600, {});
    rig.dib_fails = true;
    const std::vector<std::string> menu = {"OPTIONS (PC)"};
    // This frame paints but hands nothing over. If its lines were remembered anyway, the next
    // frame would look unchanged and the menu would stay missing until something else changed.
    rig.frame(800, 600, menu);
    EXPECT_EQ(rig.handed, 1);
    rig.dib_fails = false;
    rig.frame(800, 600, menu);
    EXPECT_EQ(rig.handed, 2) << "the failed frame's lines were not remembered";
    EXPECT_EQ(rig.paints, 3);
}

}  // namespace
}  // namespace mr
