/*
 * Builds the start-up files of the front end's UI and title screen in memory, and writes into the
 * boot data what goes with them. Texture banks are made first, then packed behind offset tables
 * whose values are the output's size just before each part is appended. The two add_ functions
 * come last: they give the packed bytes to the archive and put the same file name into the data,
 * so a changed name reaches both sides. Pixel bytes, GS blocks and positions are derived from the
 * index of their bank or row, which lets a test tell one from another.
 */
#include "tests/support/ui_data_builder.hpp"

#include "game/frontend/pilot_roster.hpp"

#include "tests/support/le_bytes.hpp"
#include "tests/support/text_fixtures.hpp"
#include "tests/support/texture_bank_builder.hpp"

namespace mr::test {

namespace {

// Rounds the size up to a multiple of 16 with zero bytes: 81 becomes 96, while 80 stays 80.
void align16(std::vector<std::uint8_t>& out) { out.resize((out.size() + 15) & ~std::size_t{15}); }

// A one-row text source of two units, ended as a whole text.
std::vector<std::uint8_t> short_text() {
    return TextSourceWriter().row({0x8260, 0x8261}).end_entry().end_text().data();
}

}  // namespace

std::vector<std::uint8_t> clut_bank_chain(std::uint32_t banks) {
    std::vector<TibRecord> records;
    for (std::uint32_t k = 0; k < banks; ++k) {
        TibRecord r;
        r.psm = 0x14;  // PSMT4
        // Each bank at GS blocks of its own, so that its sprites can be told apart.
        r.clut =
            tib_transfer(0, static_cast<std::uint16_t>(2000 + k), 8, 2, 64, static_cast<std::uint8_t>(k));
        // 8 x 8 texels at 4 bits are 32 bytes. With 30 banks, the most that standard() asks for,
        // the last image starts at block 960, well below the first CLUT at 2000.
        r.image = tib_transfer(1, static_cast<std::uint16_t>(32 * (k + 1)), 8, 8, 32,
                               static_cast<std::uint8_t>(3 * k));
        records.push_back(r);
    }
    return build_texture_bank(records);
}

UiDataParts UiDataParts::standard() {
    UiDataParts p;
    p.glyph_chain = glyph_atlas_bank();
    // The 30 pilot records the roster's build rewrites in place, all zero.
    p.roster = std::vector<std::uint8_t>(roster_ee::kPilots * roster_ee::kRecordSize, 0);
    p.font22 = std::vector<std::uint8_t>(FontBank22::kGlyphBytes * 4, 0);
    // Bank 17 is the one whose CLUT is copied, so the chain must hold at least 18 banks.
    p.icons = clut_bank_chain(18);
    p.options_sprites = clut_bank_chain(30);
    p.third_label = short_text();
    p.prompt_marker = clut_bank_chain(2);
    p.labels = short_text();
    p.radio_window = clut_bank_chain(1);
    return p;
}

std::vector<std::uint8_t> ui_data_file(const UiDataParts& parts, std::vector<std::uint32_t>* part_offsets) {
    // This order is the file's layout: entry i gets the offset at 8i, so moving an entry changes
    // which part a reader finds there.
    const std::vector<std::uint8_t>* ordered[] = {
        &parts.glyph_chain, &parts.roster,        &parts.font22, &parts.icons,       &parts.options_sprites,
        &parts.third_label, &parts.prompt_marker, &parts.labels, &parts.radio_window};
    // Nine entries of 8 bytes take 72 bytes; 80 puts the first part at a 16-byte boundary. The
    // second word of each entry stays 0.
    std::vector<std::uint8_t> out(80, 0);
    for (std::size_t i = 0; i < std::size(ordered); ++i) {
        // Taken before the part is appended, and already a multiple of 16 thanks to the padding
        // behind the previous part. An empty part shares its offset with the one after it.
        const auto offset = static_cast<std::uint32_t>(out.size());
        put_le32(out, 8 * i, offset);
        if (part_offsets) part_offsets->push_back(offset);
        out.insert(out.end(), ordered[i]->begin(), ordered[i]->end());
        align16(out);
    }
    return out;
}

std::vector<std::uint8_t> card_ui_data_file(std::uint32_t list_banks, std::uint32_t message_banks) {
    return card_ui_data_file(clut_bank_chain(list_banks), clut_bank_chain(message_banks));
}

std::vector<std::uint8_t> card_ui_data_file(const std::vector<std::uint8_t>& list_chain,
                                            const std::vector<std::uint8_t>& message_chain) {
    std::vector<std::uint8_t> out(16, 0);
    put_le32(out, 0, static_cast<std::uint32_t>(out.size()));
    out.insert(out.end(), list_chain.begin(), list_chain.end());
    // Padding goes between the chains, not behind the second: a list chain of 100 bytes ends at
    // 116, and the message chain then starts at 128.
    align16(out);
    put_le32(out, 8, static_cast<std::uint32_t>(out.size()));
    out.insert(out.end(), message_chain.begin(), message_chain.end());
    return out;
}

std::vector<std::uint8_t> vibration_patterns_file() {
    constexpr std::uint32_t kPatterns = 5, kPatternBytes = 8;
    // The zero fill also supplies what the loop leaves unwritten: the second word of each table
    // entry and the end opcode at +4 of each pattern.
    std::vector<std::uint8_t> out(8 * kPatterns + kPatternBytes * kPatterns, 0);
    for (std::uint32_t i = 0; i < kPatterns; ++i) {
        // Patterns follow the 40-byte table. Pattern 4 lies at 40 + 32 = 72 and has 30 frames at
        // level 220, which still fits a byte.
        const std::uint32_t at = 8 * kPatterns + kPatternBytes * i;
        put_le32(out, 8 * i, at);
        // Set (opcode 1): 10 frames more, motor 0 and motor 1 levels; then end (opcode 0).
        const auto level = static_cast<std::uint8_t>(60 + 40 * i);
        out[at] = 1;
        out[at + 1] = static_cast<std::uint8_t>(10 + 5 * i);
        out[at + 2] = level;
        out[at + 3] = level;
    }
    return out;
}

void add_ui_boot_files(const UiBootFiles& files, FrontEndData& data, CdaArchiveBuilder& archive) {
    archive.add(files.ui_name, ui_data_file(files.ui));
    // A chain that is given replaces its bank count. The two are chosen separately, so a test can
    // supply one and keep the small banks for the other.
    archive.add(files.card_name,
                card_ui_data_file(files.card_list_chain.empty() ? clut_bank_chain(files.card_list_banks)
                                                                : files.card_list_chain,
                                  files.card_message_chain.empty() ? clut_bank_chain(files.card_message_banks)
                                                                   : files.card_message_chain));
    archive.add(files.vibration_name, files.vibration);
    data.put_string(0x3A11B8, files.ui_name)
        .put_string(0x3A1B70, files.card_name)
        .put_string(0x399710, files.vibration_name)
        .put8(0x3A8CF8, 1)
        .put_float(0x3A7D18, 120.0f)
        .put_float(0x3A7D1C, 330.0f)
        .put8(0x3A8DA0, 6)
        .put8(0x3A8DA1, 7)
        .put8(0x3A8DA2, 0xFF)  // -1: no sprite
        .put8(0x3A8D98, 0)
        .put8(0x3A8D99, 0);
    // Card sprite j at (10 j, 20 + j).
    for (std::uint32_t j = 0; j < 16; ++j)
        data.put16(0x342AD0 + 4 * j, static_cast<std::uint16_t>(10 * j))
            .put16(0x342AD2 + 4 * j, static_cast<std::uint16_t>(20 + j));
}

std::array<TitleObjectRow, 31> TitleFiles::standard_rows() {
    std::array<TitleObjectRow, 31> rows;
    for (std::int16_t i = 0; i < 31; ++i) {
        TitleObjectRow& r = rows[static_cast<std::size_t>(i)];
        // Blocks run against the object order, so object index and block number agree only at
        // object 15.
        r.block = static_cast<std::int16_t>(30 - i);
        r.x = static_cast<std::int16_t>(16 + i);
        r.y = static_cast<std::int16_t>(8 + 2 * i);
        r.flags = 0x0008;
        // The whole condition selects the value: objects 4 to 14 and 18 to 25, 19 of the 31, are
        // hidden.
        r.shown = (i >= 4 && i <= 14) || (i >= 18 && i <= 25) ? 0 : 1;
    }
    return rows;
}

std::array<float, 16> TitleFiles::standard_durations() {
    std::array<float, 16> t;
    t.fill(0.25f);
    t[2] = 0.125f;
    t[3] = 0.125f;
    return t;
}

std::vector<std::uint8_t> title_pack_block(std::int32_t b, std::uint16_t size) {
    TibRecord r;
    r.psm = 0x14;  // PSMT4
    const auto k = static_cast<std::uint8_t>(b);
    r.clut = tib_transfer(0, static_cast<std::uint16_t>(3000 + b), 8, 2, 64, static_cast<std::uint8_t>(100 + k));
    // Two texels share a byte: size 8 gives 32 bytes, size 16 gives 128. Widening the first factor
    // keeps the product from overflowing int at large sizes.
    r.image = tib_transfer(1, static_cast<std::uint16_t>(32 * (b + 1)), size, size,
                           std::size_t{size} * size / 2, k);
    return build_texture_bank({r});
}

std::vector<std::uint8_t> title_pack(const std::vector<std::vector<std::uint8_t>>& blocks) {
    std::vector<std::uint8_t> out(8 * blocks.size(), 0);
    // The table of 31 blocks takes 248 bytes, so the first block starts at 256.
    align16(out);
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        put_le32(out, 8 * b, static_cast<std::uint32_t>(out.size()));
        // The block's own size, without the padding that align16 adds behind it.
        put_le32(out, 8 * b + 4, static_cast<std::uint32_t>(blocks[b].size()));
        out.insert(out.end(), blocks[b].begin(), blocks[b].end());
        align16(out);
    }
    return out;
}

void add_title_files(const TitleFiles& files, FrontEndData& data, CdaArchiveBuilder& archive) {
    std::vector<std::vector<std::uint8_t>> blocks;
    for (std::int32_t b = 0; b < files.blocks; ++b) {
        const auto at = static_cast<std::size_t>(b);
        // A non-empty bank comes first, then a given size, then 8. Both vectors may be shorter
        // than the block count, and entries beyond that count are ignored.
        if (at < files.block_banks.size() && !files.block_banks[at].empty()) {
            blocks.push_back(files.block_banks[at]);
            continue;
        }
        blocks.push_back(title_pack_block(b, at < files.block_sizes.size() ? files.block_sizes[at] : 8));
    }
    archive.add(files.pack_name, title_pack(blocks));
    data.put_string(0x399AC8, files.pack_name);
    for (std::uint32_t i = 0; i < 31; ++i) {
        const TitleObjectRow& r = files.rows[i];
        // The 31 rows end exactly at 0x305808, where the three-item id table begins, so one more
        // row would run into it.
        const std::uint32_t row = 0x305618 + 16 * i;
        data.put32(row, 0)
            .put16(row + 4, static_cast<std::uint16_t>(r.block))
            .put16(row + 6, static_cast<std::uint16_t>(r.x))
            .put16(row + 8, static_cast<std::uint16_t>(r.y))
            .put16(row + 10, r.flags)
            .put8(row + 12, r.shown);
    }
    for (std::uint32_t k = 0; k < 16; ++k) data.put_float(0x3A7228 + 4 * k, files.durations[k]);
    for (std::uint32_t i = 0; i < 3; ++i) data.put16(0x305808 + 2 * i, static_cast<std::uint16_t>(files.ids3[i]));
    for (std::uint32_t i = 0; i < 2; ++i) data.put16(0x305810 + 2 * i, static_cast<std::uint16_t>(files.ids2[i]));
    for (std::uint32_t i = 0; i < 4; ++i)
        data.put16(0x305818 + 2 * i, static_cast<std::uint16_t>(files.movies[i]));
}

}  // namespace mr::test
