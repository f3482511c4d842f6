#pragma once
// Pictures for fixtures that a person looks at: letters from a small built-in 5 x 7 font, filled
// shapes, a checker and a compass rose, drawn as 4-bit palette indices and made into PSMT4 texture
// bank records whose sprites show the whole picture (the transfer's width and height words carry
// the texture size exponents, and the image is written with the buffer width the game's sprites
// read, 1024 pixels).

#include "tests/support/texture_bank_builder.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mr::test {

// 16 colours, R in bits 0-7, G 8-15, B 16-23, A 24-31 (alpha 0x80 draws the full colour).
using Palette = std::array<std::uint32_t, 16>;

constexpr std::uint32_t rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 0x80) {
    return std::uint32_t{r} | std::uint32_t{g} << 8 | std::uint32_t{b} << 16 | std::uint32_t{a} << 24;
}

// Index 0 transparent black, then opaque white, black, grey, red, green, blue, yellow, dark
// navy, navy, dark green, green-grey, orange, cyan, magenta, brown.
Palette standard_palette();
namespace ink {
inline constexpr std::uint8_t kClear = 0, kWhite = 1, kBlack = 2, kGrey = 3, kRed = 4, kGreen = 5, kBlue = 6,
                              kYellow = 7, kDarkNavy = 8, kNavy = 9, kDarkGreen = 10, kGreenGrey = 11,
                              kOrange = 12, kCyan = 13, kMagenta = 14, kBrown = 15;
}

// The font: 5 x 7 cells, a glyph per upper-case letter, digit, space and ".,:-!?/'()" ; lower-case
// letters draw as upper-case. Rows top first, bit 4 the leftmost column.
inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;
// The glyph of a character; std::invalid_argument for one the font lacks.
std::array<std::uint8_t, kGlyphHeight> glyph(char c);
// The characters the font has.
std::string font_characters();
// Pixels a line of text takes at `scale`: each character 6 x scale wide (one column of space after
// it), less the space after the last one; 7 x scale high.
int text_width(const std::string& text, int scale);

struct IndexPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> index;  // row after row from the top

    IndexPicture(int w, int h, std::uint8_t fill = ink::kClear);
    std::uint8_t at(int x, int y) const { return index[static_cast<std::size_t>(y * width + x)]; }
    // Writes that fall outside the picture are left out.
    void set(int x, int y, std::uint8_t i);
    void rect(int x, int y, int w, int h, std::uint8_t i);
    void frame(int x, int y, int w, int h, int thickness, std::uint8_t i);
    void disc(int cx, int cy, int r, std::uint8_t i);
    void ring(int cx, int cy, int r, int thickness, std::uint8_t i);
    // A filled triangle.
    void triangle(int x0, int y0, int x1, int y1, int x2, int y2, std::uint8_t i);
    // A line `thickness` pixels wide.
    void line(int x0, int y0, int x1, int y1, int thickness, std::uint8_t i);
    // Text with its top-left corner at (x, y), each font pixel scale x scale.
    void text(int x, int y, const std::string& text, int scale, std::uint8_t i);
    // Text centred on the picture's column cx, its top at y.
    void text_centred(int cx, int y, const std::string& text, int scale, std::uint8_t i);
    // Cells of `cell` pixels, a at the top-left.
    void checker(int cell, std::uint8_t a, std::uint8_t b);
    // A compass rose centred on (cx, cy): four points of radius r, north in `north` and the rest in
    // `other`, with "N" above the north point when room is left.
    void compass_rose(int cx, int cy, int r, std::uint8_t north, std::uint8_t other);
};

// A picture of the smallest power-of-two size (at least 8 x 8) that holds the lines of text, one
// under another with `scale` pixels between them, centred, with a margin of `scale` pixels.
IndexPicture text_picture(const std::vector<std::string>& lines, int scale, std::uint8_t i);

// A PSMT4 bank record of the picture (whose width and height are powers of two, at least 8): its
// image at GS block `image_block` written 1024 pixels wide, its CLUT at `clut_block`.
TibRecord picture_record(const IndexPicture& picture, const Palette& palette, std::uint16_t image_block,
                         std::uint16_t clut_block);
// The GS pages (32 blocks each) the record's image takes from its first page to its last, written
// 1024 pixels wide: pictures placed that many pages apart do not overlap.
std::uint32_t picture_pages(const IndexPicture& picture);

// A bank chain of one record per picture: the images on GS pages of their own from `first_page` on,
// the CLUTs at blocks from `first_clut_block` on. `next_page`, when given, receives the first page
// after them.
std::vector<TibRecord> picture_records(const std::vector<IndexPicture>& pictures, const Palette& palette,
                                       std::uint32_t first_page, std::uint16_t first_clut_block,
                                       std::uint32_t* next_page = nullptr);
std::vector<std::uint8_t> picture_chain(const std::vector<IndexPicture>& pictures, const Palette& palette,
                                        std::uint32_t first_page, std::uint16_t first_clut_block,
                                        std::uint32_t* next_page = nullptr);

// The same picture's colours, row after row, as a renderer decodes them.
std::vector<std::uint32_t> picture_colours(const IndexPicture& picture, const Palette& palette);

}  // namespace mr::test
