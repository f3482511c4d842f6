/*
 * Builds the campaign screens' packed files from the settings in CampaignScreenFiles, where a
 * chain, layout or script that is not empty takes the place of generated filler. common_file and
 * briefing_file lay their blocks out in a fixed order; add_campaign_screen_files archives them
 * with the backgrounds and situation scenes, and writes the names into the data beside the files
 * they belong to. add_briefing_screen_words touches the data alone.
 */
#include "tests/support/campaign_screen_files.hpp"

#include "game/frontend/campaign_objects.hpp"
#include "game/gfx/screen_fades.hpp"

#include "tests/support/le_bytes.hpp"
#include "tests/support/msg_code_builder.hpp"
#include "tests/support/msg_scene_builder.hpp"
#include "tests/support/msg_script_builder.hpp"
#include "tests/support/text_fixtures.hpp"
#include "tests/support/texture_bank_builder.hpp"
#include "tests/support/transition_kinds.hpp"
#include "tests/support/ui_data_builder.hpp"

#include <bit>
#include <cstdio>

namespace mr::test {

namespace {

// The monitor picture followed by `banks` - 1 small banks.
std::vector<std::uint8_t> picture_chain(const CampaignScreenFiles& f, std::uint32_t banks) {
    std::vector<TibRecord> records;
    TibRecord picture;
    picture.psm = f.picture_psm;
    picture.clut = tib_transfer(0, 2100, 8, 2, 64, 1);
    const std::size_t width = f.picture_width_word & 0xFFFu;
    // Bytes in one row of pixels: half a byte a pixel for PSMT4, one for PSMT8, four otherwise.
    // The default width word 0x0080 is 128 pixels, so 64 bytes a row and, over 64 rows, 4096 bytes
    // of image.
    const std::size_t row_bytes = f.picture_psm == 0x14   ? (static_cast<std::uint16_t>(f.picture_width_word >> 1) & 0x7FFu)
                                  : f.picture_psm == 0x13 ? width
                                                          : 4 * width;
    const std::size_t bytes = row_bytes * (f.picture_rows & 0xFFFu);
    picture.image = tib_transfer(2, 64, f.picture_width_word, f.picture_height_word.value_or(f.picture_rows), bytes, 5);
    records.push_back(picture);
    // The test for 0 keeps the unsigned subtraction from wrapping; the monitor picture is written
    // even then.
    const std::vector<std::uint8_t> rest = clut_bank_chain(banks > 0 ? banks - 1 : 0);
    std::vector<std::uint8_t> out = build_texture_bank(records);
    if (rest.empty()) return out;
    // Link the picture to the small banks that follow it.
    put_le32(out, 12, static_cast<std::uint32_t>(out.size()));
    // The link above takes the size of `out` as the offset of the first small bank, which holds
    // only while nothing has been appended, so this insert has to come second.
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

}  // namespace

std::vector<std::uint8_t> situation_script(const MsgCode& offer_step) {
    const auto offer = MsgScriptEntry().wait(0xFFFFFFFDu).step(offer_step);
    return MsgScriptBuilder()
        .entry(MsgScriptEntry().wait(20).step(MsgCode().op("wait", {0, 0}).end()))
        .entry(offer)
        .entry(offer)
        .entry(offer)
        .build();
}

namespace {

std::int16_t rows_or_banks(std::int16_t rows, std::uint32_t banks) {
    // Only a negative count means as many rows as banks; 0 stays 0 and gives a layout without
    // rows.
    return rows >= 0 ? rows : static_cast<std::int16_t>(banks);
}

}  // namespace

std::string CampaignScreenFiles::background_name(std::uint32_t r) {
    char name[32];
    std::snprintf(name, sizeof name, "usr/ovo/dat/bg%02u.bin", r);
    return name;
}

std::vector<std::uint8_t> layout_data(std::int16_t rows, std::int16_t flag, std::uint8_t seed) {
    std::vector<std::uint8_t> out(4, 0);
    put_le16(out, 0, static_cast<std::uint16_t>(rows));
    put_le16(out, 2, static_cast<std::uint16_t>(flag));
    // Values are cut to 8 bits. With seed 40, row 1 holds 56 to 75; rows are 20 bytes long but
    // start 16 apart in value, so a row's last four bytes return as the next row's first four.
    for (std::int32_t i = 0; i < rows; ++i)
        for (std::uint32_t b = 0; b < 20; ++b) out.push_back(static_cast<std::uint8_t>(seed + 16 * i + b));
    return out;
}

std::vector<std::uint8_t> layout_data(const std::vector<SpriteLayoutRow>& rows, std::int16_t flag) {
    std::vector<std::uint8_t> out(4 + 20 * rows.size(), 0);
    put_le16(out, 0, static_cast<std::uint16_t>(rows.size()));
    put_le16(out, 2, static_cast<std::uint16_t>(flag));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Row 1 starts at byte 24, after the 4-byte head and one 20-byte row. Bytes 6, 7 and 16 to
        // 19 of a row are not written and stay 0.
        const std::size_t at = 4 + 20 * i;
        put_le16(out, at, static_cast<std::uint16_t>(rows[i].x));
        put_le16(out, at + 2, static_cast<std::uint16_t>(rows[i].y));
        put_le16(out, at + 4, rows[i].kind);
        put_le32(out, at + 8, std::bit_cast<std::uint32_t>(rows[i].x_scale));
        put_le32(out, at + 12, std::bit_cast<std::uint32_t>(rows[i].y_scale));
    }
    return out;
}

std::vector<std::uint8_t> common_file(const CampaignScreenFiles& f) {
    // Blocks are told apart by position, so the one-byte filler in third place keeps sets C3, C1
    // and C0 in fourth to sixth. Given rows take flag 0 because they are in pixels; filler rows
    // take flag 1.
    return title_pack({f.save_menu_layout.empty() ? layout_data(f.save_menu_rows, 1, 40)
                                                  : layout_data(f.save_menu_layout, 0),
                       f.save_menu_chain.empty() ? clut_bank_chain(f.save_menu_banks) : f.save_menu_chain,
                       {0},
                       f.c3_chain.empty() ? clut_bank_chain(f.c3_banks) : f.c3_chain,
                       clut_bank_chain(f.c1_banks),
                       f.c0_chain.empty() ? clut_bank_chain(f.c0_banks) : f.c0_chain});
}

std::vector<std::uint8_t> briefing_file(const CampaignScreenFiles& f) {
    TextSourceWriter text;
    if (f.description_lines.empty()) {
        for (std::uint32_t e = 0; e < f.description_entries; ++e)
            text.row(std::vector<std::uint16_t>(e + 1, static_cast<std::uint16_t>(0x8260 + e))).end_entry();
    } else {
        for (const std::string& line : f.description_lines) text.row(full_width_codes(line)).end_entry();
    }
    text.end_text();
    const auto& banks = f.briefing_banks;
    // Sets 1 and 0 keep their flags, 1 and 0, whether their rows are given or counted: rows given
    // for set 1 are read in layout units, those for set 0 in pixels. Set 3 has no layout.
    return title_pack({
        layout_data(rows_or_banks(f.briefing_rows[2], banks[2]), 2, 3),  // 0: set 2's layout
        clut_bank_chain(banks[2]),                                       // 1: set 2
        clut_bank_chain(banks[3]),                                       // 2: set 3
        f.briefing_set1_layout.empty() ? layout_data(rows_or_banks(f.briefing_rows[1], banks[1]), 1, 2)
                                       : layout_data(f.briefing_set1_layout, 1),  // 3: set 1's layout
        f.briefing_set1_chain.empty() ? clut_bank_chain(banks[1]) : f.briefing_set1_chain,  // 4: set 1
        f.briefing_set0_layout.empty() ? layout_data(rows_or_banks(f.briefing_rows[0], banks[0]), 0, 1)
                                       : layout_data(f.briefing_set0_layout, 0),  // 5: set 0's layout
        f.briefing_set0_chain.empty() ? picture_chain(f, banks[0]) : f.briefing_set0_chain,  // 6: set 0
        text.data(),                                                     // 7: the description
    });
}

void add_campaign_screen_files(const CampaignScreenFiles& f, FrontEndData& data, CdaArchiveBuilder& archive) {
    archive.add(f.common_name, common_file(f));
    data.put_string(0x3A0C90, f.common_name);
    for (std::uint32_t r = 0; r < 14; ++r) {
        // The list may be shorter than 14 or have empty places; both fall back to small banks, so
        // background 6 gets 1 + 6 % 4 = 3.
        const bool given = r < f.background_chains.size() && !f.background_chains[r].empty();
        archive.add(CampaignScreenFiles::background_name(r),
                    given ? f.background_chains[r] : clut_bank_chain(1 + r % 4));
        // Names stand 32 bytes apart, the last one too: 0x3A0CB0 + 32 * 13 is 0x3A0E50. A longer
        // name would run into the next.
        data.put_string(r < 13 ? 0x3A0CB0 + 32 * r : 0x3A0E50, CampaignScreenFiles::background_name(r));
    }
    archive.add(f.briefing_name, briefing_file(f));
    MsgSceneArchive scenes;
    for (std::uint32_t n = 1; n <= f.situation_scenes; ++n) {
        MsgSceneArchive::Scene scene(1, n);
        scene.with_script(f.situation_script.empty() ? situation_script(MsgCode().op("wait", {0, 0}).end())
                                                     : f.situation_script)
            .with_text(f.situation_text);
        if (!f.situation_choice_bank.empty()) scene.with_bank_file(1, f.situation_choice_bank);
        if (const auto third = f.situation_third_banks.find(n); third != f.situation_third_banks.end())
            scene.with_bank_file(2, third->second);
        scenes.situation_number(n, static_cast<std::int16_t>(n)).scene(scene);
    }
    if (f.situation_scenes > 0) scenes.add_to(data, archive);
    data.put_string(0x3A0EA8, f.briefing_name).put8(0x3A8A1E, 1).put_float(0x3A7CF0, 1.5f);
    data.put8(campaign_ee::kSaveMenuOpenFirst, 1).put8(campaign_ee::kSaveMenuCloseFirst, 1);
}

void add_briefing_screen_words(FrontEndData& d) {
    d.put8(0x3A8A69, 0xFF).put8(0x3A8A6E, 1);
    d.put8(0x3A8ACE, 1).put8(0x3A8AE0, 1).put8(0x3A8AF8, 1);
    d.put_float(0x3A7CD8, 0.5f);
    // In seconds: at 60 frames a second, 0.25 gives the fades' 15 frames.
    d.put_float(screen_fx::kFadeType2FromBlack, 0.25f).put_float(screen_fx::kFadeType2ToBlack, 0.25f);
    put_transition_kinds(d);
}

}  // namespace mr::test
