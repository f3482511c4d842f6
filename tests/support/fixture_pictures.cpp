/*
 * Draws small test pictures as palette indices and packs them into 4-bit texture records with a
 * 16-colour CLUT. Shapes and text all end in set(), which clips, so drawing may run over the
 * picture's edges. Text goes through a built-in bitmap font. picture_records then places finished
 * pictures one after another in GS memory, and picture_chain builds a texture bank from those
 * records.
 */
#include "tests/support/fixture_pictures.hpp"

#include "tests/support/le_bytes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace mr::test {

namespace {

// Rows run from top to bottom, and bit 4 is the leftmost column. 'L' is thus 0x10 six times, then
// 0x1F for its foot.
struct GlyphRow {
    char c;
    std::array<std::uint8_t, kGlyphHeight> rows;
};

// Both glyph() and font_characters() read this table, so a new character needs just a row here.
// Lower-case letters have no rows, as glyph() folds them to capitals.
constexpr GlyphRow kFont[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},  {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},  {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},  {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},  {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},  {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},  {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},  {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},  {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},  {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},  {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},  {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},  {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}},  {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},  {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},  {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},  {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},  {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},  {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},  {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},  {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},  {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}},
    {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}},  {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}},
    {'\'', {0x0C, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00}}, {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
};

// Starts at 8, the smallest side picture_record accepts: 3 gives 8 and 9 gives 16.
int power_of_two_at_least(int n) {
    int p = 8;
    while (p < n) p *= 2;
    return p;
}

// Rounds up for other numbers, but picture_record passes it powers of two, where it is exact: 64
// gives 6.
int log2_of(int n) {
    int k = 0;
    while ((1 << k) < n) ++k;
    return k;
}

}  // namespace

// Entry 0 is black with alpha 0, whereas entry 2 is black with the alpha rgba gives by default.
Palette standard_palette() {
    return {rgba(0, 0, 0, 0),   rgba(255, 255, 255), rgba(0, 0, 0),      rgba(128, 128, 128),
            rgba(220, 40, 40),  rgba(40, 200, 60),   rgba(50, 90, 230),  rgba(240, 220, 40),
            rgba(10, 16, 40),   rgba(24, 40, 90),    rgba(30, 70, 30),   rgba(90, 110, 80),
            rgba(240, 140, 20), rgba(40, 210, 220),  rgba(210, 60, 200), rgba(120, 80, 40)};
}

// Throws for a character without a row, so a misspelt test text fails instead of leaving a gap.
std::array<std::uint8_t, kGlyphHeight> glyph(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const GlyphRow& g : kFont)
        if (g.c == c) return g.rows;
    throw std::invalid_argument(std::string("no glyph for '") + c + "'");
}

std::string font_characters() {
    std::string out;
    for (const GlyphRow& g : kFont) out += g.c;
    return out;
}

// Each character takes its glyph and one blank column, less the blank after the last. With glyphs
// 5 wide, two characters at scale 2 take 2 x 6 x 2 - 2 = 22 pixels. The empty text is handled
// apart, as the formula would give -scale.
int text_width(const std::string& text, int scale) {
    return text.empty() ? 0 : static_cast<int>(text.size()) * (kGlyphWidth + 1) * scale - scale;
}

IndexPicture::IndexPicture(int w, int h, std::uint8_t fill)
    : width(w), height(h), index(static_cast<std::size_t>(w * h), fill) {}

// Pixels outside the picture are dropped. The other drawing methods rely on this and do no
// clipping of their own.
void IndexPicture::set(int x, int y, std::uint8_t i) {
    if (x >= 0 && y >= 0 && x < width && y < height) index[static_cast<std::size_t>(y * width + x)] = i;
}

// The right and bottom ends are exclusive, and a width or height of 0 or less draws nothing.
void IndexPicture::rect(int x, int y, int w, int h, std::uint8_t i) {
    for (int yy = y; yy < y + h; ++yy)
        for (int xx = x; xx < x + w; ++xx) set(xx, yy, i);
}

// The border lies inside the w x h rectangle, so the frame covers the same outline as rect() with
// the same arguments.
void IndexPicture::frame(int x, int y, int w, int h, int thickness, std::uint8_t i) {
    rect(x, y, w, thickness, i);
    rect(x, y + h - thickness, w, thickness, i);
    rect(x, y, thickness, h, i);
    rect(x + w - thickness, y, thickness, h, i);
}

// Spans 2r + 1 pixels around the centre pixel, so radius 0 draws one pixel.
void IndexPicture::disc(int cx, int cy, int r, std::uint8_t i) {
    for (int y = -r; y <= r; ++y)
        for (int x = -r; x <= r; ++x)
            if (x * x + y * y <= r * r) set(cx + x, cy + y, i);
}

// The outer radius is included and the inner one is not: r 5 with thickness 2 keeps squared
// distances 10 to 25.
void IndexPicture::ring(int cx, int cy, int r, int thickness, std::uint8_t i) {
    const int inner = r - thickness;
    for (int y = -r; y <= r; ++y)
        for (int x = -r; x <= r; ++x) {
            const int d = x * x + y * y;
            if (d <= r * r && d > inner * inner) set(cx + x, cy + y, i);
        }
}

// Tests each pixel of the bounding box against the three edges. The corners may be given in either
// turning direction.
void IndexPicture::triangle(int x0, int y0, int x1, int y1, int x2, int y2, std::uint8_t i) {
    // Twice the signed area of the triangle a, b, p: its sign tells the side of the edge p lies
    // on, and 0 means on the line.
    const auto edge = [](int ax, int ay, int bx, int by, int px, int py) {
        return static_cast<long>(bx - ax) * (py - ay) - static_cast<long>(by - ay) * (px - ax);
    };
    const long area = edge(x0, y0, x1, y1, x2, y2);
    // Corners on one line enclose nothing, so nothing is drawn.
    if (area == 0) return;
    for (int y = std::min({y0, y1, y2}); y <= std::max({y0, y1, y2}); ++y)
        for (int x = std::min({x0, x1, x2}); x <= std::max({x0, x1, x2}); ++x) {
            const long a = edge(x1, y1, x2, y2, x, y), b = edge(x2, y2, x0, y0, x, y),
                       c = edge(x0, y0, x1, y1, x, y);
            // The sign of the whole area gives the turning direction and so which sign is inside.
            // Zero counts as inside, so the edges are drawn too.
            if (area > 0 ? (a >= 0 && b >= 0 && c >= 0) : (a <= 0 && b <= 0 && c <= 0)) set(x, y, i);
        }
}

void IndexPicture::line(int x0, int y0, int x1, int y1, int thickness, std::uint8_t i) {
    // One step per pixel of the longer side. The minimum of 1 keeps a line of a single point from
    // dividing by zero.
    const int steps = std::max({std::abs(x1 - x0), std::abs(y1 - y0), 1});
    for (int s = 0; s <= steps; ++s) {
        const int x = x0 + (x1 - x0) * s / steps, y = y0 + (y1 - y0) * s / steps;
        // The square is centred for odd thickness; for an even one the extra pixel lies to the
        // left and above, so 2 covers x - 1 and x.
        rect(x - thickness / 2, y - thickness / 2, thickness, thickness, i);
    }
}

// (x, y) is the top left of the first character. There is no line breaking: a newline has no glyph
// and throws.
void IndexPicture::text(int x, int y, const std::string& text, int scale, std::uint8_t i) {
    for (std::size_t k = 0; k < text.size(); ++k) {
        const auto rows = glyph(text[k]);
        const int left = x + static_cast<int>(k) * (kGlyphWidth + 1) * scale;
        // The shift brings column c's bit to the bottom, leftmost column from the highest bit, and
        // each set bit becomes a scale x scale square.
        for (int r = 0; r < kGlyphHeight; ++r)
            for (int c = 0; c < kGlyphWidth; ++c)
                if ((rows[static_cast<std::size_t>(r)] >> (kGlyphWidth - 1 - c) & 1) != 0)
                    rect(left + c * scale, y + r * scale, scale, scale, i);
    }
}

void IndexPicture::text_centred(int cx, int y, const std::string& line, int scale, std::uint8_t i) {
    text(cx - text_width(line, scale) / 2, y, line, scale, i);
}

// Cells count from the top left, which gets a; cell must not be 0. With cell 4, pixel (5, 2) is in
// cell (1, 0) and gets b.
void IndexPicture::checker(int cell, std::uint8_t a, std::uint8_t b) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) set(x, y, ((x / cell + y / cell) & 1) == 0 ? a : b);
}

// The four points overlap around the centre, where the east and west ones, drawn last, cover the
// north one's base.
void IndexPicture::compass_rose(int cx, int cy, int r, std::uint8_t north, std::uint8_t other) {
    const int w = std::max(r / 4, 1);
    triangle(cx, cy - r, cx - w, cy, cx + w, cy, north);
    triangle(cx, cy + r, cx - w, cy, cx + w, cy, other);
    triangle(cx - r, cy, cx, cy - w, cx, cy + w, other);
    triangle(cx + r, cy, cx, cy - w, cx, cy + w, other);
    const int scale = std::max(r / 12, 1);
    const int top = cy - r - (kGlyphHeight + 1) * scale;
    // The letter is left out when it would start above the picture. With glyphs 7 high, r 24 gives
    // scale 2, so cy must be at least 40.
    if (top >= 0) text_centred(cx, top, "N", scale, north);
}

// Sized for the widest line plus a margin of scale on each side, then rounded up to powers of two.
// With 5 x 7 glyphs, "OK" at scale 1 needs 13 x 9 and gets 16 x 16.
IndexPicture text_picture(const std::vector<std::string>& lines, int scale, std::uint8_t i) {
    int w = 0;
    for (const std::string& l : lines) w = std::max(w, text_width(l, scale));
    const int h = static_cast<int>(lines.size()) * (kGlyphHeight + 1) * scale - scale;
    IndexPicture p(power_of_two_at_least(w + 2 * scale), power_of_two_at_least(h + 2 * scale));
    int y = (p.height - h) / 2;
    for (const std::string& l : lines) {
        p.text_centred(p.width / 2, y, l, scale, i);
        y += (kGlyphHeight + 1) * scale;
    }
    return p;
}

TibRecord picture_record(const IndexPicture& picture, const Palette& palette, std::uint16_t image_block,
                         std::uint16_t clut_block) {
    // n & (n - 1) is 0 just for powers of two once n is positive, which the lower bound ensures.
    // The sides may differ.
    if (picture.width < 8 || picture.height < 8 || (picture.width & (picture.width - 1)) != 0 ||
        (picture.height & (picture.height - 1)) != 0 || picture.width > 1024 || picture.height > 1024)
        throw std::invalid_argument("picture_record: sides must be powers of two from 8 to 1024");
    TibRecord r;
    r.psm = 0x14;  // PSMT4
    TibTransfer clut;
    clut.format = 0;  // PSMCT32
    clut.dbp = clut_block;
    // 8 x 2 pixels hold the palette's 16 colours.
    clut.rrw = 8;
    clut.rrh = 2;
    for (const std::uint32_t c : palette) append_le32(clut.data, c);
    r.clut = clut;
    TibTransfer image;
    image.format = 16;  // written 1024 pixels wide, as the sprites read it
    image.dbp = image_block;
    // The side sits in the low bits and its log2 in the top four: 64 gives 0x6040. Even 1024 stays
    // below bit 12, so the two do not mix.
    image.rrw = static_cast<std::uint16_t>(picture.width | log2_of(picture.width) << 12);
    image.rrh = static_cast<std::uint16_t>(picture.height | log2_of(picture.height) << 12);
    image.data = pack_nibbles(picture.index);
    r.image = image;
    return r;
}

// Counts from the picture's first page to its last, including pages of the row it leaves unused:
// 256 x 256 is 2 x 2 pages, giving 8 + 2 = 10.
std::uint32_t picture_pages(const IndexPicture& picture) {
    // A PSMT4 page is 128 x 128 pixels; 1024 pixels make a row of 8 pages.
    const auto columns = static_cast<std::uint32_t>((picture.width + 127) / 128);
    const auto rows = static_cast<std::uint32_t>((picture.height + 127) / 128);
    return (rows - 1) * 8 + columns;
}

// A page is 32 blocks, and each picture has its own CLUT block. Two 128 x 128 pictures from page 2
// go to blocks 64 and 96, and next_page becomes 4. The caller must choose CLUT blocks outside the
// image pages.
std::vector<TibRecord> picture_records(const std::vector<IndexPicture>& pictures, const Palette& palette,
                                       std::uint32_t first_page, std::uint16_t first_clut_block,
                                       std::uint32_t* next_page) {
    std::vector<TibRecord> records;
    std::uint32_t page = first_page;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        records.push_back(picture_record(pictures[i], palette, static_cast<std::uint16_t>(32 * page),
                                         static_cast<std::uint16_t>(first_clut_block + i)));
        page += picture_pages(pictures[i]);
    }
    // Lets a further call continue behind these pictures; null when the caller does not need it.
    if (next_page) *next_page = page;
    return records;
}

std::vector<std::uint8_t> picture_chain(const std::vector<IndexPicture>& pictures, const Palette& palette,
                                        std::uint32_t first_page, std::uint16_t first_clut_block,
                                        std::uint32_t* next_page) {
    return build_texture_bank(picture_records(pictures, palette, first_page, first_clut_block, next_page));
}

// The colours a drawn picture should show, row by row from the top left, for comparing with
// output. The mask keeps the lookup within the 16 entries.
std::vector<std::uint32_t> picture_colours(const IndexPicture& picture, const Palette& palette) {
    std::vector<std::uint32_t> out;
    out.reserve(picture.index.size());
    for (const std::uint8_t i : picture.index) out.push_back(palette[i & 0xF]);
    return out;
}

}  // namespace mr::test
