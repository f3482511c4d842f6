/*
 * Builds the text data that front end tests read: message sources as Shift-JIS units, a font bank
 * with recognisable glyphs, and a glyph atlas. The parts fit together: full_width_codes makes the
 * units that TextSourceWriter stores, and sjis_of gives the unit that draws a glyph placed by
 * FontBank22.
 */
#include "tests/support/text_fixtures.hpp"

#include "tests/support/texture_bank_builder.hpp"

#include <stdexcept>
#include <string>

namespace mr::test {

std::vector<std::uint16_t> full_width_codes(std::string_view ascii) {
    std::vector<std::uint16_t> codes;
    for (const char c : ascii) {
        // Each of the three runs is contiguous in Shift-JIS, so an offset from its first letter is
        // enough: 'C' gives 0x8262 and '7' gives 0x8256.
        if (c >= 'A' && c <= 'Z') codes.push_back(static_cast<std::uint16_t>(0x8260 + (c - 'A')));
        else if (c >= 'a' && c <= 'z') codes.push_back(static_cast<std::uint16_t>(0x8281 + (c - 'a')));
        else if (c >= '0' && c <= '9') codes.push_back(static_cast<std::uint16_t>(0x824F + (c - '0')));
        else if (c == ' ') codes.push_back(0x8140);
        else if (c == '!') codes.push_back(0x8149);
        else if (c == '.') codes.push_back(0x8144);
        else if (c == ',') codes.push_back(0x8143);
        else throw std::invalid_argument(std::string("no full-width letter for '") + c + "'");
    }
    return codes;
}

TextSourceWriter& TextSourceWriter::row(const std::vector<std::uint16_t>& codes) {
    for (const std::uint16_t code : codes) {
        data_.push_back(static_cast<std::uint8_t>(code >> 8));
        data_.push_back(static_cast<std::uint8_t>(code & 0xFF));
    }
    return end_entry();
}

TextSourceWriter& TextSourceWriter::comment(std::string_view mark, const std::vector<std::uint16_t>& codes) {
    // at() throws std::out_of_range for a mark shorter than two characters; characters past the
    // second are ignored.
    data_.push_back(static_cast<std::uint8_t>(mark.at(0)));
    data_.push_back(static_cast<std::uint8_t>(mark.at(1)));
    return row(codes);
}

TextSourceWriter& TextSourceWriter::end_entry() {
    data_.push_back(0x0D);
    data_.push_back(0x0A);
    return *this;
}

// Writes the same two bytes as end_entry; what ends the text is their place, where the next
// entry's first unit would stand.
TextSourceWriter& TextSourceWriter::end_text() { return end_entry(); }

TextSourceWriter& TextSourceWriter::bytes(const std::vector<std::uint8_t>& raw) {
    data_.insert(data_.end(), raw.begin(), raw.end());
    return *this;
}

FontBank22& FontBank22::glyph(std::uint32_t index) {
    glyphs_.push_back(index);
    return *this;
}

std::uint8_t FontBank22::pattern(std::uint32_t index, std::uint32_t y, std::uint32_t c) {
    // The high nibble is the column plus 1 (1..11) and the low nibble runs 1..15, so neither is 0
    // and no carry mixes them. Glyph 20, row 3, column 2 gives 0x30 + 23 % 15 + 1 = 0x39.
    return static_cast<std::uint8_t>(0x10 * (c + 1) + (index + y) % 15 + 1);
}

void FontBank22::add_to(FrontEndData& data, std::uint32_t address) const {
    for (const std::uint32_t index : glyphs_) {
        std::vector<std::uint8_t> bytes(kGlyphBytes);
        for (std::uint32_t y = 0; y < 22; ++y)
            for (std::uint32_t c = 0; c < 11; ++c) bytes[11 * y + c] = pattern(index, y, c);
        // The place depends on the index alone, so the order of glyph() calls does not matter and
        // a repeated glyph just rewrites the same bytes.
        data.put_bytes(address + index * kGlyphBytes, bytes);
    }
    data.put32(0x3A8D34, address);
}

std::vector<std::uint8_t> glyph_atlas_bank() {
    TibRecord atlas;
    atlas.psm = 20;  // PSMT4
    atlas.clut = tib_transfer(0, 0x3A00, 8, 2, 64);
    std::vector<std::uint8_t> cells(128 * 352);
    // Each run of 32 texels gets the next index, four runs to a texel row: texel (40, 3) is i =
    // 424, so 424 / 32 = 13. The pattern repeats every four rows.
    for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<std::uint8_t>((i / 32) % 16);
    TibTransfer image = tib_transfer(2, 0x2000, 128 | 7 << 12, 352 | 9 << 12, 0);
    image.data = pack_nibbles(cells);
    atlas.image = image;
    return build_texture_bank({atlas});
}

std::uint16_t sjis_of(std::uint32_t index) {
    const std::uint32_t row = index / 94 + 0x21, cell = index % 94 + 0x21;
    std::uint32_t s1 = (row + 1) / 2 + 0x70;
    // Lead bytes skip 0xA0..0xDF, so row 0x5F moves from 0xA0 to 0xE0.
    if (s1 >= 0xA0) s1 += 0x40;
    std::uint32_t s2 = 0;
    if (row % 2 == 1) {
        // Two rows share a lead byte: odd rows take trail bytes from 0x40, stepping over 0x7F, and
        // even rows from 0x9F. Index 0 gives 0x8140, and index 220 (row 0x23, cell 0x41) gives
        // 0x8260, the full-width A.
        s2 = cell + 0x1F;
        if (s2 >= 0x7F) ++s2;
    } else {
        s2 = cell + 0x7E;
    }
    return static_cast<std::uint16_t>(s1 << 8 | s2);
}

}  // namespace mr::test
