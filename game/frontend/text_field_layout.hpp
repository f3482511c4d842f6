#pragma once
// Laying out a TextField (text.hpp: the record, the font, the source format), once, over either of
// the game's memories: the front end's `text_field_build` (the BootImage's EeView, memory from the
// game heap) and a mission's result message (`SimMemory`, memory from an arena in the World's
// run-time block). What differs is a parameter, `TextFieldRules`:
//  - where memory comes from (`alloc`: the heap throws when exhausted, the arena answers 0 and the
//    layout fails);
//  - how many units a copied row holds before a break is inserted (50 in the front end, 51 in a
//    mission), and whether a row's glyphs past the fiftieth are dropped or each overwrite the
//    fiftieth;
//  - the glyph range drawn with the letters' narrow columns;
//  - the fonts there are (22 pixels only, or 22 and 26).
//
// Glyph columns are chosen by the glyph's byte offset in units of a 22-pixel glyph (242 bytes),
// whatever the font size, as the game compares fixed offsets.

#include "game/frontend/text.hpp"
#include "game/frontend/ui_packets.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/ee_float.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace mr::text_field_layout {

// TextField fields.
inline constexpr std::uint32_t kImages = 64, kEntryBlocks = 68, kFont = 72, kSprites = 76, kFlags = 80, kCount = 84,
                               kPackets = 96, kWidths = 108, kZero = 112, kDrawCount = 114, kFontCode = 116;

inline constexpr std::uint32_t kEntryCopyBytes = 5000;
inline constexpr std::uint32_t kEntryCopyUnits = kEntryCopyBytes / 2;
inline constexpr std::uint32_t kRowGlyphs = 50;  // glyphs a row draws
inline constexpr std::uint32_t kGlyphBytes22 = 242;
inline constexpr std::uint16_t kEntrySpriteFlags = 0x102A;
inline constexpr std::uint32_t kBasePalette = 0x342128;  // the UI palette: 16 RGBA entries
inline constexpr std::uint32_t kFontBank26Word = 0x3A8D30;

// What a layout asks of its memory, in the order it asks: the working copy, the widths, the
// images, the entry blocks, the sprites, the built flags and the packets.
enum class Block { kWork, kWidths, kImages, kEntryBlocks, kSprites, kFlags, kPackets };

// A source is read unit by unit; this many units are as many as the EE RAM holds. A source that
// has not ended by then ends there, as at a zero unit.
inline constexpr std::uint32_t kMostUnits = kEeRamSize / 2;

struct Unit {
    std::uint8_t s1, s2;
};
inline bool is_break(Unit u) { return u.s1 == 0x0D && u.s2 == 0x0A; }
inline bool is_zero(Unit u) { return u.s1 == 0 && u.s2 == 0; }
inline bool is_comment(Unit u) { return (u.s1 == ';' && u.s2 == ';') || (u.s1 == '/' && u.s2 == '/'); }
template <class M>
Unit unit_at(M& m, std::uint32_t at) {
    return {static_cast<std::uint8_t>(m.read8(at)), static_cast<std::uint8_t>(m.read8(at + 1))};
}

// Entries of the source: each runs up to the first pair of break units; the text ends at an entry
// that begins with a break unit. A zero unit met on the way ends the count and takes one off it
// (so a source whose first unit is 0 counts -1).
template <class M>
std::int32_t count_entries(M& m, std::uint32_t source) {
    std::int32_t count = 0;
    std::uint32_t at = source;
    std::uint32_t budget = kMostUnits;
    while (!is_break(unit_at(m, at))) {
        for (;;) {
            if (budget-- == 0 || is_zero(unit_at(m, at))) return count - 1;
            if (is_break(unit_at(m, at)) && is_break(unit_at(m, at + 2))) {
                at += 4;
                break;
            }
            at += 2;
        }
        ++count;
    }
    return count;
}

// Writes one entry's cleaned copy into its 2,500 units of the working copy. Two units stay free
// for the breaks that close a row and the entry, so an entry too long for its part is cut at the
// last unit that fits and still ends with a closed row and a closed entry.
template <class M>
class EntryCopy {
public:
    EntryCopy(M& m, std::uint32_t base) : m_(m), base_(base) {}
    void unit(Unit u) {
        if (cut_ || n_ + 2 >= kEntryCopyUnits) {
            cut_ = true;
            return;
        }
        put(u);
        last_break_ = false;
    }
    void row_break() {
        if (cut_) return;
        put({0x0D, 0x0A});
        last_break_ = true;
    }
    void close_entry() {
        if (cut_ && !last_break_) put({0x0D, 0x0A});
        put({0x0D, 0x0A});
    }

private:
    void put(Unit u) {
        const std::uint32_t at = base_ + 2 * n_++;
        m_.write8(at, u.s1);
        m_.write8(at + 1, u.s2);
    }
    M& m_;
    std::uint32_t base_;
    std::uint32_t n_ = 0;
    bool cut_ = false;
    bool last_break_ = false;
};

// The address after the break unit of the row at `at` (or at a zero unit, which ends the text).
template <class M>
std::uint32_t skip_row(M& m, std::uint32_t at) {
    for (std::uint32_t i = 0; i < kMostUnits; ++i, at += 2) {
        const Unit u = unit_at(m, at);
        if (is_zero(u)) return at;
        if (is_break(u)) return at + 2;
    }
    return at;
}

// Copies one entry cleaned (comment rows dropped, rows of at most `row_units` units, each closed by
// a break unit, the entry by one more); returns where the next entry of the source starts.
template <class M>
std::uint32_t copy_entry(M& m, std::uint32_t at, EntryCopy<M>& out, std::uint32_t row_units) {
    while (is_comment(unit_at(m, at))) at = skip_row(m, at);
    if (is_break(unit_at(m, at))) {
        out.close_entry();  // an entry of comments only, or an empty one: a single break unit
        return at + 2;
    }
    for (std::uint32_t rows = 0; rows < kMostUnits; ++rows) {
        const Unit first = unit_at(m, at);
        if (is_break(first)) {  // the empty row that ends the entry
            out.close_entry();
            return at + 2;
        }
        if (is_zero(first)) break;
        if (is_comment(first)) {
            at = skip_row(m, at);
            continue;
        }
        std::uint32_t copied = 0;
        for (Unit u = first; !is_break(u) && !is_zero(u) && copied < kMostUnits; u = unit_at(m, at)) {
            if (copied != 0 && copied % row_units == 0) out.row_break();
            out.unit(u);
            ++copied;
            at += 2;
        }
        out.row_break();
        if (is_break(unit_at(m, at))) at += 2;
    }
    out.close_entry();
    return at;
}

// The rows of one cleaned entry: where each starts and how many units it holds.
struct Row {
    std::uint32_t start, units;
};
template <class M>
std::vector<Row> entry_rows(M& m, std::uint32_t base) {
    std::vector<Row> rows;
    std::uint32_t i = 0;
    while (i < kEntryCopyUnits && !is_break(unit_at(m, base + 2 * i))) {
        const std::uint32_t start = i;
        while (i < kEntryCopyUnits && !is_break(unit_at(m, base + 2 * i))) ++i;
        rows.push_back({base + 2 * start, i - start});
        ++i;
    }
    return rows;
}

inline std::uint32_t entry_width(const std::vector<Row>& rows, std::uint32_t glyph_size) {
    std::uint32_t widest = 1;
    for (const Row& r : rows) widest = std::max(widest, r.units);
    return (widest * glyph_size + 15) & ~15u;
}

inline std::uint8_t ceil_log2(std::uint32_t v) {
    std::uint8_t k = 0;
    while (k < 32 && (std::uint64_t{1} << k) < v) ++k;
    return v == 0 ? 0 : k;
}

// Font columns of a glyph: the glyph whose columns are copied and the first and last column;
// solid for a block of pixel value 15 that reads no font. `narrow` tells the glyphs of the
// single-byte letters (columns 0..6).
struct Columns {
    std::uint32_t glyph, first, last;
    bool solid;
};
template <class Narrow>
Columns glyph_columns(std::uint32_t index, Narrow&& narrow) {
    const auto cols = [index](std::uint32_t first, std::uint32_t last) { return Columns{index, first, last, false}; };
    switch (index) {
        case 0:
        case 40: return cols(0, 5);
        case 5: return cols(4, 10);
        case 9: return cols(2, 6);
        case 38: return cols(1, 3);
        case 78: return {4, 0, 5, false};
        case 228:
        case 257:
        case 260:
        case 261:
        case 263:
        case 271: return cols(4, 7);
        case 232:
        case 242:
        case 264:
        case 274: return cols(1, 10);
        case 234:
        case 236: return cols(1, 9);
        case 269: return cols(2, 7);
        default: break;
    }
    if ((index >= 203 && index <= 212) || (index >= 220 && index <= 246)) return cols(2, 9);  // digits, A..Z
    if (index >= 252 && index <= 278) return cols(2, 8);                                      // a..z
    if (narrow(index)) return cols(0, 6);
    if (index < 280) return cols(0, 10);
    return {index, 0, 10, true};
}

// The letters' glyphs as the front end and a mission draw them narrow.
inline bool front_end_narrow(std::uint32_t g) { return (g >= 8398 && g <= 8424) || (g >= 8430 && g <= 8456); }
inline bool mission_narrow(std::uint32_t g) { return g >= 8398 && g <= 8455; }

// The grid index of the font for one 2-byte unit (first byte s1, second byte s2): Shift-JIS to
// JIS X 0208; the unit of two spaces is glyph 0.
inline std::uint32_t glyph_index(std::uint8_t s1, std::uint8_t s2) {
    if (s1 == 0x20 && s2 == 0x20) return 0;
    if (s1 == 0x87 && s2 == 0x54) return 1178;
    if (s1 == 0x87 && s2 == 0x55) return 1179;
    std::uint32_t t1 = s1;
    if (s1 >= 0x81 && s1 <= 0x9F) t1 = s1 - 0x81u;
    if (s1 >= 0xE0 && s1 <= 0xEF) t1 = s1 - 0xC1u;
    std::uint32_t row = 2 * t1;
    std::uint32_t t2 = s2;
    if (s2 >= 0x40 && s2 <= 0x7E) {
        t2 = s2 - 0x40u;
    } else if (s2 >= 0x80 && s2 <= 0x9E) {
        t2 = s2 - 0x41u;
    } else if (s2 >= 0x9F && s2 <= 0xFC) {
        t2 = s2 - 0x9Fu;
        row += 1;
    }
    const std::uint32_t j = t2 + 0x2121 + 0x100 * row;
    return (j >> 8) * 94 + (j & 0xFF) - 3135;
}

// Glyph of one unit, with the single-byte letter rule: before a unit is decoded, the byte under a
// byte cursor that starts at the source's first byte and is never reset is looked at; an ASCII
// letter or space gives its own glyph and moves that cursor on by one byte.
template <class M>
std::uint32_t unit_glyph(M& m, Unit u, std::uint32_t& byte_cursor) {
    const std::uint8_t c = m.read8(byte_cursor);
    if (c >= 'a' && c <= 'z') {
        ++byte_cursor;
        return 8430 + (c - 'a');
    }
    if (c >= 'A' && c <= 'Z') {
        ++byte_cursor;
        return 8398 + (c - 'A');
    }
    if (c == ' ') {
        ++byte_cursor;
        return 0;
    }
    return glyph_index(u.s1, u.s2);
}

// Composes one text row (glyph_size pixel rows) of an entry image `width` pixels wide at
// `destination` from `count` glyphs (at most 50) given by their byte offsets in the font; returns
// the address after the row.
template <class M, class Narrow>
std::uint32_t blit_row(M& m, std::uint32_t destination, std::uint32_t font, std::uint32_t glyph_size,
                       std::uint32_t count, const std::uint32_t* offsets, std::uint32_t width, Narrow&& narrow) {
    const std::uint32_t row_bytes = width / 2;
    const std::uint32_t glyph_row_bytes = glyph_size / 2;
    const std::uint32_t glyph_bytes = glyph_row_bytes * glyph_size;
    count = std::min(count, kRowGlyphs);
    std::uint32_t at = destination;
    for (std::uint32_t y = 0; y < glyph_size; ++y) {
        std::uint32_t written = 0;
        for (std::uint32_t g = 0; g < count; ++g) {
            const Columns c = glyph_columns(offsets[g] / kGlyphBytes22, narrow);
            // The glyph's own bytes, or glyph 4's for the one that borrows them.
            const std::uint32_t base = c.glyph == offsets[g] / kGlyphBytes22 ? offsets[g] : c.glyph * glyph_bytes;
            for (std::uint32_t col = c.first; col <= c.last && written < row_bytes; ++col, ++written)
                m.write8(at + written, c.solid ? 0xFF : m.read8(font + base + glyph_row_bytes * y + col));
        }
        for (; written < row_bytes; ++written) m.write8(at + written, 0);
        at += row_bytes;
    }
    return at;
}

// The field's palette: entry i of the UI palette with R, G, B scaled (truncated to a byte), and
// its alpha when keep_alpha or i > 4, else alpha 0.
template <class M>
void scale_palette_colours(M& m, float red, float green, float blue, std::uint32_t destination, bool keep_alpha) {
    const float scale[3] = {red, green, blue};
    for (std::uint32_t i = 0; i < 16; ++i) {
        const std::uint32_t from = kBasePalette + 4 * i, to = destination + 4 * i;
        for (std::uint32_t k = 0; k < 3; ++k)
            m.write8(to + k, static_cast<std::uint32_t>(f2i_sat(eefp::mulss(eefp::cvtsi2ss(m.read8(from + k)), scale[k]))));
        m.write8(to + 3, keep_alpha || i > 4 ? m.read8(from + 3) : 0);
    }
}

template <class M>
void zero(M& m, std::uint32_t address, std::uint32_t length) {
    for (std::uint32_t i = 0; i < length; ++i) m.write8(address + i, 0);
}

// The memory's rules. `alloc` (block, bytes) gives a 16-byte aligned block or 0 (the layout then
// fails); `font_word` (size) the EE word that holds the font's address, none for a size without a
// font; `work_done` (address) is told when the working copy is no longer needed.
struct TextFieldRules {
    std::uint32_t row_units;
    bool last_glyph_overwritten;
    bool (*narrow)(std::uint32_t glyph);
    bool no_entries_fails;  // a source that starts with its end (a mission fails; the front end lays out nothing)
};

// Lays the source out into the field; false on failure (no entries, no font of that size, or
// memory refused). The field's words written before a failure stay as they are; the caller
// decides what a failure leaves.
template <class M, class Memory>
bool layout(M& m, Memory& memory, const TextFieldRules& rules, std::uint32_t field, std::uint8_t size,
            std::uint32_t source, std::uint32_t red, std::uint32_t green, std::uint32_t blue, bool keep_alpha) {
    m.write8(field + kFontCode, size);
    const std::optional<std::uint32_t> font_word = memory.font_word(size);
    if (!font_word) return false;
    const std::uint32_t font = m.read32(*font_word);
    m.write32(field + kFont, font);

    const std::int32_t count_signed = count_entries(m, source);
    if (count_signed < 0 || (count_signed == 0 && rules.no_entries_fails)) return false;
    const auto count = static_cast<std::uint32_t>(count_signed);
    m.write16(field + kDrawCount, count);

    const std::uint32_t work = memory.alloc(Block::kWork, std::uint64_t{count} * kEntryCopyBytes);
    if (work == 0) return false;
    zero(m, work, count * kEntryCopyBytes);
    std::uint32_t at = source;
    for (std::uint32_t e = 0; e < count; ++e) {
        EntryCopy<M> copy(m, work + kEntryCopyBytes * e);
        at = copy_entry(m, at, copy, rules.row_units);
    }

    std::vector<std::vector<Row>> rows(count);
    std::vector<std::uint32_t> widths(count);
    const std::uint32_t width_block = memory.alloc(Block::kWidths, std::uint64_t{count} * 2);
    if (width_block == 0) return false;
    m.write32(field + kWidths, width_block);
    std::uint64_t image_bytes = 0;
    for (std::uint32_t e = 0; e < count; ++e) {
        rows[e] = entry_rows(m, work + kEntryCopyBytes * e);
        widths[e] = entry_width(rows[e], size);
        m.write16(width_block + 2 * e, widths[e]);
        image_bytes += std::uint64_t{widths[e] / 2} * size * rows[e].size();
    }

    const std::uint32_t images = memory.alloc(Block::kImages, image_bytes);
    const std::uint32_t blocks = images == 0 ? 0 : memory.alloc(Block::kEntryBlocks, std::uint64_t{count} * 16);
    const std::uint32_t sprites = blocks == 0 ? 0 : memory.alloc(Block::kSprites, std::uint64_t{count} * kSpriteSize);
    const std::uint32_t flags = sprites == 0 ? 0 : memory.alloc(Block::kFlags, count);
    const std::uint32_t packets =
        flags == 0 ? 0 : memory.alloc(Block::kPackets, std::uint64_t{count} * kTextFieldPacketBytes);
    if (packets == 0) return false;
    m.write32(field + kImages, images);
    m.write32(field + kEntryBlocks, blocks);
    m.write32(field + kSprites, sprites);
    m.write32(field + kFlags, flags);
    m.write32(field + kPackets, packets);
    zero(m, images, static_cast<std::uint32_t>(image_bytes));
    zero(m, flags, count);
    m.write16(field + kCount, count);

    const std::uint32_t glyph_bytes = (size / 2u) * size;
    std::uint32_t image = images;
    std::uint32_t byte_cursor = source;
    for (std::uint32_t e = 0; e < count; ++e) {
        const std::uint32_t entry_image = image;
        const std::uint32_t w = widths[e];
        for (const Row& row : rows[e]) {
            std::uint32_t offsets[kRowGlyphs];
            const std::uint32_t n = rules.last_glyph_overwritten ? row.units : std::min(row.units, kRowGlyphs);
            for (std::uint32_t i = 0; i < n; ++i)
                offsets[std::min(i, kRowGlyphs - 1)] = unit_glyph(m, unit_at(m, row.start + 2 * i), byte_cursor) * glyph_bytes;
            image = blit_row(m, image, font, size, std::min(n, kRowGlyphs), offsets, w, rules.narrow);
        }
        const std::uint32_t h = size * static_cast<std::uint32_t>(rows[e].size());

        const std::uint32_t packet = packets + kTextFieldPacketBytes * e;
        std::uint32_t p = ui_packets::gs_transfer_packet(m, packet, entry_image, kTextFieldImageBlock, 16, 0x14, 0, 0, w, h);
        p = ui_packets::gs_transfer_packet(m, p, field, kTextFieldPaletteBlock, 16, 0x00, 0, 0, 8, 2);
        ui_packets::texflush_packet(m, p);

        const std::uint32_t sprite = sprites + kSpriteSize * e;
        zero(m, sprite, kSpriteSize);
        m.write32(sprite + 0, kTextFieldImageBlock);
        m.write32(sprite + 4, kTextFieldPaletteBlock);
        m.write16(sprite + 8, w);
        m.write16(sprite + 10, h);
        m.write16(sprite + 12, 16);
        m.write8(sprite + 14, 0x14);
        m.write8(sprite + 15, ceil_log2(w));
        m.write8(sprite + 16, ceil_log2(h));
        m.write16(sprite + 18, kEntrySpriteFlags);
        m.write16(sprite + 36, w * 16);
        m.write16(sprite + 38, h * 16);
        m.write_float(sprite + 40, 1.0f);
        m.write_float(sprite + 44, 1.0f);
        m.write32(sprite + 52, 0x80808080u);
        m.write8(flags + e, 1);
    }

    {
        EeFpuScope fpu;
        scale_palette_colours(m, ee_div(eefp::cvtsi2ss(static_cast<std::int32_t>(red)), 255.0f),
                              ee_div(eefp::cvtsi2ss(static_cast<std::int32_t>(green)), 255.0f),
                              ee_div(eefp::cvtsi2ss(static_cast<std::int32_t>(blue)), 255.0f), field, keep_alpha);
    }
    memory.work_done(work);
    m.write16(field + kZero, 0);
    return true;
}

}  // namespace mr::text_field_layout
