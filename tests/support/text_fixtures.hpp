#pragma once
// Fixtures of the front end's text: the message text sources of text fields (2-byte Shift-JIS
// units, rows ended by CR LF, comment rows, an empty row after each entry), the 22-pixel font bank
// with chosen glyphs, and the glyph atlas bank chain of text objects.

#include "tests/support/front_end_data.hpp"

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

namespace mr::test {

// Writes a text source unit by unit. A unit is given as its Shift-JIS code: the high byte comes
// first in memory (0x8260 is the bytes 0x82 0x60).
class TextSourceWriter {
public:
    // A row of units and its break unit (bytes 0x0D 0x0A).
    TextSourceWriter& row(const std::vector<std::uint16_t>& codes);
    // A comment row: the mark's two bytes ("//" or ";;") as its first unit, then the units.
    TextSourceWriter& comment(std::string_view mark = "//", const std::vector<std::uint16_t>& codes = {});
    // The empty row that ends an entry.
    TextSourceWriter& end_entry();
    // The break unit with which the next entry would begin, which ends the text.
    TextSourceWriter& end_text();
    // Raw bytes, for texts that are no well-formed source.
    TextSourceWriter& bytes(const std::vector<std::uint8_t>& raw);
    const std::vector<std::uint8_t>& data() const { return data_; }

private:
    std::vector<std::uint8_t> data_;
};

// The Shift-JIS codes of an ASCII text in full-width letters: A..Z, a..z, 0..9, the space and
// ! . , (std::invalid_argument for any other character).
std::vector<std::uint16_t> full_width_codes(std::string_view ascii);

// The 22-pixel font bank: glyph i at i x 242, 22 rows of 11 bytes (two pixels a byte, low nibble
// first). Only the chosen glyphs are written; every other glyph is blank (zero bytes in EE RAM).
class FontBank22 {
public:
    static constexpr std::uint32_t kGlyphBytes = 242;
    // Glyph `index` with every byte of pixel row y, column c (0..10) equal to pattern(index, y, c).
    FontBank22& glyph(std::uint32_t index);
    // The byte a chosen glyph holds at row y, column c: never 0, and different for each column.
    static std::uint8_t pattern(std::uint32_t index, std::uint32_t y, std::uint32_t c);
    // Puts the chosen glyphs at `address` and the bank's address into EE 0x3A8D34.
    void add_to(FrontEndData& data, std::uint32_t address) const;

private:
    std::vector<std::uint32_t> glyphs_;
};

// The Shift-JIS code of a grid index of the font (JIS X 0208 row and cell from 0x21): the unit
// that draws glyph `index`.
std::uint16_t sjis_of(std::uint32_t index);

// The text objects' glyph atlas: one PSMT4 bank of 128 x 352 texels (44 cells of 32 x 32, four a
// row) with a 16-entry CLUT, as it lies in EE memory.
std::vector<std::uint8_t> glyph_atlas_bank();

}  // namespace mr::test
