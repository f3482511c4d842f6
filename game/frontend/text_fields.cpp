// Text fields: a prepared text rendered once into one 4-bit image per entry, with the GS packet
// and the Sprite that draw it. See text.hpp for the record and the font.
#include "game/frontend/front_end.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/text.hpp"
#include "game/frontend/ui_text_field.hpp"
#include "game/machine/ee_float.hpp"

#include <algorithm>
#include <vector>

namespace mr {

namespace {

// TextField fields.
constexpr std::uint32_t kImages = 64, kEntryBlocks = 68, kFont = 72, kFieldSprites = 76, kFieldFlags = 80, kCount = 84,
                        kPackets = 96, kWidths = 108, kZero = 112, kDrawCount = 114, kFieldFontCode = 116;

constexpr std::uint32_t kGlyphSize = 22;
constexpr std::uint32_t kGlyphBytes = 242;  // 22 rows of 11 bytes
constexpr std::uint32_t kRowGlyphs = 50;    // units a row holds; a longer row continues on a new one
constexpr std::uint32_t kEntryCopyBytes = 5000;
constexpr std::uint32_t kEntryCopyUnits = kEntryCopyBytes / 2;
constexpr std::uint16_t kEntrySpriteFlags = 0x102A;

// A source is read unit by unit; this many units are as many as the EE RAM holds. A source that
// has not ended by then ends there, as at a zero unit.
constexpr std::uint32_t kMostUnits = kEeRamSize / 2;

struct Unit {
    std::uint8_t s1, s2;
};
Unit unit_at(const BootImage& b, std::uint32_t at) { return {b.read8(at), b.read8(at + 1)}; }
bool is_break(Unit u) { return u.s1 == 0x0D && u.s2 == 0x0A; }
bool is_zero(Unit u) { return u.s1 == 0 && u.s2 == 0; }
bool is_comment(Unit u) { return (u.s1 == ';' && u.s2 == ';') || (u.s1 == '/' && u.s2 == '/'); }

// Entries of the source: each runs up to the first pair of break units; the text ends at an entry
// that begins with a break unit. A zero unit met on the way ends the count and takes one off it
// (so a source whose first unit is 0 counts -1).
std::int32_t count_entries(const BootImage& b, std::uint32_t source) {
    std::int32_t count = 0;
    std::uint32_t at = source;
    std::uint32_t budget = kMostUnits;
    while (!is_break(unit_at(b, at))) {
        for (;;) {
            if (budget-- == 0 || is_zero(unit_at(b, at))) return count - 1;
            if (is_break(unit_at(b, at)) && is_break(unit_at(b, at + 2))) {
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
class EntryCopy {
public:
    EntryCopy(BootImage& b, std::uint32_t base) : b_(b), base_(base) {}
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
        b_.write8(at, u.s1);
        b_.write8(at + 1, u.s2);
    }
    BootImage& b_;
    std::uint32_t base_;
    std::uint32_t n_ = 0;
    bool cut_ = false;
    bool last_break_ = false;
};

// The address after the break unit of the row at `at` (or at a zero unit, which ends the text).
std::uint32_t skip_row(const BootImage& b, std::uint32_t at) {
    for (std::uint32_t i = 0; i < kMostUnits; ++i, at += 2) {
        const Unit u = unit_at(b, at);
        if (is_zero(u)) return at;
        if (is_break(u)) return at + 2;
    }
    return at;
}

// Copies one entry cleaned (comment rows dropped, rows of at most 50 units, each closed by a
// break unit, the entry by one more); returns where the next entry of the source starts.
std::uint32_t copy_entry(BootImage& b, std::uint32_t at, EntryCopy& out) {
    while (is_comment(unit_at(b, at))) at = skip_row(b, at);
    if (is_break(unit_at(b, at))) {
        out.close_entry();  // an entry of comments only, or an empty one: a single break unit
        return at + 2;
    }
    for (std::uint32_t rows = 0; rows < kMostUnits; ++rows) {
        const Unit first = unit_at(b, at);
        if (is_break(first)) {  // the empty row that ends the entry
            out.close_entry();
            return at + 2;
        }
        if (is_zero(first)) break;
        if (is_comment(first)) {
            at = skip_row(b, at);
            continue;
        }
        std::uint32_t copied = 0;
        for (Unit u = first; !is_break(u) && !is_zero(u) && copied < kMostUnits; u = unit_at(b, at)) {
            if (copied != 0 && copied % kRowGlyphs == 0) out.row_break();
            out.unit(u);
            ++copied;
            at += 2;
        }
        out.row_break();
        if (is_break(unit_at(b, at))) at += 2;
    }
    out.close_entry();
    return at;
}

// The rows of one cleaned entry: where each starts and how many units it holds.
struct Row {
    std::uint32_t start, units;
};
std::vector<Row> entry_rows(const BootImage& b, std::uint32_t base) {
    std::vector<Row> rows;
    std::uint32_t i = 0;
    while (i < kEntryCopyUnits && !is_break(unit_at(b, base + 2 * i))) {
        const std::uint32_t start = i;
        while (i < kEntryCopyUnits && !is_break(unit_at(b, base + 2 * i))) ++i;
        rows.push_back({base + 2 * start, i - start});
        ++i;
    }
    return rows;
}

std::uint32_t entry_width(const std::vector<Row>& rows) {
    std::uint32_t m = 1;
    for (const Row& r : rows) m = std::max(m, r.units);
    return (m * kGlyphSize + 15) & ~15u;
}

std::uint8_t ceil_log2(std::uint32_t v) {
    std::uint8_t k = 0;
    while (k < 32 && (std::uint64_t{1} << k) < v) ++k;
    return v == 0 ? 0 : k;
}

// Font columns of a glyph: the glyph whose columns are copied and the first and last column;
// solid for a block of pixel value 15 that reads no font.
struct Columns {
    std::uint32_t glyph, first, last;
    bool solid;
};
Columns glyph_columns(std::uint32_t index) {
    const auto cols = [index](std::uint32_t first, std::uint32_t last) {
        return Columns{index, first, last, false};
    };
    switch (index) {
        case 0:
        case 40:
            return cols(0, 5);
        case 5:
            return cols(4, 10);
        case 9:
            return cols(2, 6);
        case 38:
            return cols(1, 3);
        case 78:
            return {4, 0, 5, false};
        case 228:
        case 257:
        case 260:
        case 261:
        case 263:
        case 271:
            return cols(4, 7);
        case 232:
        case 242:
        case 264:
        case 274:
            return cols(1, 10);
        case 234:
        case 236:
            return cols(1, 9);
        case 269:
            return cols(2, 7);
        default:
            break;
    }
    if ((index >= 203 && index <= 212) || (index >= 220 && index <= 246)) return cols(2, 9);  // digits, A..Z
    if (index >= 252 && index <= 278) return cols(2, 8);                                      // a..z
    if ((index >= 8398 && index <= 8424) || (index >= 8430 && index <= 8456)) return cols(0, 6);
    if (index < 280) return cols(0, 10);
    return {index, 0, 10, true};
}

// Glyph of one unit, with the single-byte letter rule: before a unit is decoded, the byte under a
// byte cursor that starts at the source's first byte and is never reset is looked at; an ASCII
// letter or space gives its own glyph and moves that cursor on by one byte.
std::uint32_t unit_glyph(const BootImage& b, Unit u, std::uint32_t& byte_cursor) {
    const std::uint8_t c = b.read8(byte_cursor);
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
    return text_glyph_index(u.s1, u.s2);
}

// A size for the heap: one that no 32-bit size holds asks for more than any heap has, so that the
// allocation fails as exhausted instead of wrapping to a small block.
std::uint32_t heap_size(std::uint64_t bytes) {
    return bytes > 0xFFFFFF00u ? 0xFFFFFF00u : static_cast<std::uint32_t>(bytes);
}

void clear_field(BootImage& b, std::uint32_t field) {
    for (const std::uint32_t at : {kImages, kEntryBlocks, kFieldSprites, kFieldFlags, kPackets, kWidths})
        b.write32(field + at, 0);
    b.write16(field + kCount, 0);
    b.write16(field + kDrawCount, 0);
    b.write16(field + kZero, 0);
}

}  // namespace

std::uint32_t text_glyph_index(std::uint8_t s1, std::uint8_t s2) {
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

std::uint32_t text_field_blit_row(BootImage& boot, std::uint32_t destination, std::uint32_t font,
                                  std::uint32_t glyph_size, std::uint32_t count, const std::uint32_t* offsets,
                                  std::uint32_t width) {
    const std::uint32_t row_bytes = width / 2;
    const std::uint32_t glyph_row_bytes = glyph_size / 2;
    const std::uint32_t glyph_bytes = glyph_row_bytes * glyph_size;
    count = std::min(count, kRowGlyphs);
    std::uint32_t at = destination;
    for (std::uint32_t y = 0; y < glyph_size; ++y) {
        std::uint32_t written = 0;
        for (std::uint32_t g = 0; g < count; ++g) {
            const Columns c = glyph_columns(glyph_bytes == 0 ? 0 : offsets[g] / glyph_bytes);
            for (std::uint32_t col = c.first; col <= c.last && written < row_bytes; ++col, ++written) {
                const std::uint8_t v =
                    c.solid ? 0xFF : boot.read8(font + c.glyph * glyph_bytes + glyph_row_bytes * y + col);
                boot.write8(at + written, v);
            }
        }
        for (; written < row_bytes; ++written) boot.write8(at + written, 0);
        at += row_bytes;
    }
    return at;
}

bool text_field_build(BootImage& boot, std::uint32_t field, std::uint8_t font_code, std::uint32_t source,
                      std::uint32_t red, std::uint32_t green, std::uint32_t blue, bool keep_alpha) {
    BootImage& b = boot;
    b.write8(field + kFieldFontCode, font_code);
    const std::uint32_t font = b.read32(kFontBankWord);
    b.write32(field + kFont, font);

    const std::int32_t count_signed = count_entries(b, source);
    if (count_signed < 0) {
        clear_field(b, field);
        return false;
    }
    const auto count = static_cast<std::uint32_t>(count_signed);
    b.write16(field + kDrawCount, count);

    const std::uint32_t work = b.alloc_top_zeroed(heap_size(std::uint64_t{count} * kEntryCopyBytes), 16, 208);
    b.write32(kTextWorkWord, work);
    std::uint32_t at = source;
    for (std::uint32_t e = 0; e < count; ++e) {
        EntryCopy copy(b, work + kEntryCopyBytes * e);
        at = copy_entry(b, at, copy);
    }

    std::vector<std::vector<Row>> rows(count);
    std::vector<std::uint32_t> widths(count);
    const std::uint32_t width_block = b.alloc(count * 2, 16, 201);
    b.write32(field + kWidths, width_block);
    std::uint64_t image_bytes = 0;
    for (std::uint32_t e = 0; e < count; ++e) {
        rows[e] = entry_rows(b, work + kEntryCopyBytes * e);
        widths[e] = entry_width(rows[e]);
        b.write16(width_block + 2 * e, widths[e]);
        image_bytes += std::uint64_t{widths[e] / 2} * kGlyphSize * rows[e].size();
    }

    const std::uint32_t images = b.alloc_zeroed(heap_size(image_bytes), 16, 202);
    b.write32(field + kImages, images);
    b.write32(field + kEntryBlocks, b.alloc(count * 16, 16, 203));
    const std::uint32_t sprites = b.alloc(count * kSpriteSize, 16, 204);
    b.write32(field + kFieldSprites, sprites);
    const std::uint32_t flags = b.alloc_zeroed(count, 16, 206);
    b.write32(field + kFieldFlags, flags);
    const std::uint32_t packets = b.alloc(count * kTextFieldPacketBytes, 16, 207);
    b.write32(field + kPackets, packets);
    b.write16(field + kCount, count);

    std::uint32_t image = images;
    std::uint32_t byte_cursor = source;
    for (std::uint32_t e = 0; e < count; ++e) {
        const std::uint32_t entry_image = image;
        const std::uint32_t w = widths[e];
        for (const Row& row : rows[e]) {
            std::uint32_t offsets[kRowGlyphs];
            const std::uint32_t n = std::min(row.units, kRowGlyphs);
            for (std::uint32_t i = 0; i < n; ++i)
                offsets[i] = unit_glyph(b, unit_at(b, row.start + 2 * i), byte_cursor) * kGlyphBytes;
            image = text_field_blit_row(b, image, font, kGlyphSize, n, offsets, w);
        }
        const std::uint32_t h = kGlyphSize * static_cast<std::uint32_t>(rows[e].size());

        const std::uint32_t packet = packets + kTextFieldPacketBytes * e;
        std::uint32_t p =
            gs_transfer_packet(b, packet, entry_image, kTextFieldImageBlock, 16, kPsmT4, 0, 0, w, h);
        p = gs_transfer_packet(b, p, field, kTextFieldPaletteBlock, 16, kPsmCt32, 0, 0, 8, 2);
        packet_add_texflush(b, p);

        const std::uint32_t sprite = sprites + kSpriteSize * e;
        b.ee().fill(sprite, kSpriteSize, 0);
        b.write32(sprite + 0, kTextFieldImageBlock);
        b.write32(sprite + 4, kTextFieldPaletteBlock);
        b.write16(sprite + 8, w);
        b.write16(sprite + 10, h);
        b.write16(sprite + 12, 16);
        b.write8(sprite + 14, kPsmT4);
        b.write8(sprite + 15, ceil_log2(w));
        b.write8(sprite + 16, ceil_log2(h));
        b.write16(sprite + 18, kEntrySpriteFlags);
        b.write16(sprite + 36, w * 16);
        b.write16(sprite + 38, h * 16);
        b.write_float(sprite + 40, 1.0f);
        b.write_float(sprite + 44, 1.0f);
        b.write32(sprite + 52, 0x80808080u);
        b.write8(flags + e, 1);
    }

    {
        EeFpuScope fpu;
        FrontEnd::over(b).scale_palette_colours(ee_div(eefp::cvtsi2ss(static_cast<std::int32_t>(red)), 255.0f),
                                                ee_div(eefp::cvtsi2ss(static_cast<std::int32_t>(green)), 255.0f),
                                                ee_div(eefp::cvtsi2ss(static_cast<std::int32_t>(blue)), 255.0f), field, keep_alpha);
    }

    b.heap.free(work);
    b.write32(kTextWorkWord, 0);
    b.write16(field + kZero, 0);
    return true;
}

void FrontEnd::text_field_draw_line(float x, float y, std::uint32_t field, std::int16_t entry,
                                    std::uint16_t priority) const {
    std::int32_t x16 = 0;
    std::int32_t y16 = 0;
    {
        EeFpuScope fpu;
        x16 = static_cast<std::int16_t>(f2i_fixed4(x));
        y16 = static_cast<std::int16_t>(f2i_fixed4(y));
    }
    EeView m = ee;
    ui_text_field::draw_line(*this, m, x16, y16, field, entry, priority);
}

void FrontEnd::text_field_release(std::uint32_t field) const {
    if (field == 0) return;
    for (const std::uint32_t at : {kImages, kWidths, kEntryBlocks}) {
        boot->heap.free(ee.read32(field + at));
        ee.write32(field + at, 0);
    }
    const std::uint32_t sprites = ee.read32(field + kFieldSprites);
    const std::uint32_t flags = ee.read32(field + kFieldFlags);
    const auto count = static_cast<std::int16_t>(ee.read16(field + kCount));
    if (flags != 0) {
        for (std::int32_t i = 0; i < count; ++i)
            if (ee.read8(flags + static_cast<std::uint32_t>(i)) != 0)
                draw_queue_remove(sprites + kSpriteSize * static_cast<std::uint32_t>(i));
    }
    draw_queue_remove(sprites);
    boot->heap.free(sprites);
    boot->heap.free(flags);
    boot->heap.free(ee.read32(field + kPackets));
    for (const std::uint32_t at : {kFieldSprites, kFieldFlags, kPackets}) ee.write32(field + at, 0);
}

}  // namespace mr
