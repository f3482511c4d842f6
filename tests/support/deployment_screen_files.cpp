/*
 * Assembles the archive files and EE words for the deployment screen from one
 * DeploymentScreenFiles value. The two file builders turn its counts or given contents into packs
 * whose block order is the entry numbering. add_deployment_screen_files stores the packs under
 * their names and writes the same names into the data, so both sides agree. deployment_front_end
 * calls it after the roster, UI start-up and campaign files, then adds the map, briefing scenes,
 * fades and transitions.
 */
#include "tests/support/deployment_screen_files.hpp"

#include "game/frontend/game.hpp"
#include "game/frontend/ui_objects.hpp"
#include "game/gfx/screen_fades.hpp"
#include "game/machine/frame_words.hpp"
#include "tests/support/campaign_screen_files.hpp"
#include "tests/support/msg_code_builder.hpp"
#include "tests/support/msg_scene_builder.hpp"
#include "tests/support/msg_script_builder.hpp"
#include "tests/support/roster_data_builder.hpp"
#include "tests/support/text_fixtures.hpp"
#include "tests/support/transition_kinds.hpp"
#include "tests/support/ui_data_builder.hpp"

namespace mr::test {

namespace {

// A negative row count stands for the set's bank count, while 0 is kept as a layout without rows.
// With the defaults, menu set 0 has -1 rows and 61 banks, so it gets 61 rows.
std::int16_t layout_rows(std::int16_t rows, std::uint32_t banks) {
    return rows >= 0 ? rows : static_cast<std::int16_t>(banks);
}

// A text of `entries` entries, entry e one row of e + 1 units.
std::vector<std::uint8_t> entries_text(std::uint32_t entries, std::uint16_t first) {
    TextSourceWriter text;
    // Length and unit both tell the entry: with first 0x8260, entry 2 is 0x8262 three times.
    for (std::uint32_t e = 0; e < entries; ++e)
        text.row(std::vector<std::uint16_t>(e + 1, static_cast<std::uint16_t>(first + e))).end_entry();
    return text.end_text().data();
}

}  // namespace

// The last line also ends in CR LF, and one zero byte closes the text: {"A", "B"} gives 41 0D 0A
// 42 0D 0A 00. An empty list gives just the zero.
std::vector<std::uint8_t> DeploymentScreenFiles::target_lines(const std::vector<std::string>& lines) {
    std::vector<std::uint8_t> out;
    for (const std::string& line : lines) {
        out.insert(out.end(), line.begin(), line.end());
        out.push_back(0x0D);
        out.push_back(0x0A);
    }
    out.push_back(0);
    return out;
}

// Every entry gets a block, even one without a chain, because a block's position is its entry
// number and a skipped one would shift those after it.
std::vector<std::uint8_t> deployment_file(const DeploymentScreenFiles& f) {
    std::vector<std::vector<std::uint8_t>> blocks;
    for (std::uint32_t e = 0; e < f.banks.size(); ++e) {
        // A given chain wins over the bank count, even where that count is 0.
        const auto given = f.chains.find(e);
        blocks.push_back(given != f.chains.end() ? given->second
                         : f.banks[e] == 0       ? std::vector<std::uint8_t>{0}
                                                 : clut_bank_chain(f.banks[e]));
    }
    return title_pack(blocks);
}

// Blocks start as a single zero byte and are then overwritten in order: counted texts, given
// texts, menu layouts. A text given for one of the layout entries would therefore be replaced by
// the layout.
std::vector<std::uint8_t> deployment_layout_file(const DeploymentScreenFiles& f) {
    std::vector<std::vector<std::uint8_t>> blocks(13, std::vector<std::uint8_t>{0});
    blocks[0] = entries_text(f.menu_entries, 0x8260);
    blocks[1] = entries_text(2, 0x8281);
    blocks[12] = entries_text(1, 0x8250);
    // at() throws for an entry above 12 instead of growing the file.
    for (const auto& [entry, rows] : f.texts) {
        TextSourceWriter text;
        for (const std::vector<std::uint16_t>& row : rows) text.row(row).end_entry();
        blocks.at(entry) = text.end_text().data();
    }
    // The two files number the menu sets differently: set 0 takes its bank count from deployment
    // entry 6 but is written to layout entry 7. Counted layouts also get values that differ by
    // set, such as 3 and 31 for set 3.
    for (std::uint32_t j = 0; j < 6; ++j)
        blocks[DeploymentScreenFiles::kMenuLayoutEntry[j]] =
            !f.menu_layouts[j].empty()
                ? layout_data(f.menu_layouts[j], f.menu_layout_flags[j])
                : layout_data(layout_rows(f.menu_rows[j], f.banks[DeploymentScreenFiles::kMenuSetEntry[j]]),
                              static_cast<std::int16_t>(j), static_cast<std::uint8_t>(10 * j + 1));
    return title_pack(blocks);
}

void add_deployment_screen_files(const DeploymentScreenFiles& f, FrontEndData& data,
                                 CdaArchiveBuilder& archive) {
    archive.add(f.deployment_name, deployment_file(f));
    archive.add(f.layout_name, deployment_layout_file(f));
    for (const auto& [name, bytes] : f.targets) archive.add(name, bytes);
    data.put_string(0x3A0B78, f.deployment_name).put_string(0x3A0B98, f.layout_name);
    data.put_string(0x3A0B20, f.target_directory).put_string(0x3A0B48, f.target_template);

    // The chains the UI start-up publishes: glyph atlas, font, UI icons (also the radio window's).
    data.put_bytes(DeploymentScreenFiles::kGlyphChain, glyph_atlas_bank());
    // The word holds the chain's address, so it has to match where the bytes were put.
    data.put32(0x3A8DD8, DeploymentScreenFiles::kGlyphChain);
    FontBank22().glyph(0).add_to(data, DeploymentScreenFiles::kFont);
    data.put_bytes(DeploymentScreenFiles::kIcons, clut_bank_chain(18));
    data.put32(0x3A8DCC, DeploymentScreenFiles::kIcons).put32(0x3A95EC, DeploymentScreenFiles::kIcons);

    // The status panel: labels, number format and text sizes.
    data.put_string(0x3A8A30, "MISSION").put_string(0x3A8A38, "%02d").put_string(0x3A8A40, "PROGRAM");
    data.put_float(0x3A7CCC, 0.75f).put_float(0x3A7CD0, 0.625f);
    // The menu TextField's line heights: no-team, confirmation, closing, help.
    data.put_float(0x3A7CC0, 380.0f).put_float(0x3A7CC4, 384.0f).put_float(0x3A7CC8, 388.0f);
    data.put_float(0x3A7CD4, 392.0f);
}

// Takes files by non-const reference because default targets are written into it, where the caller
// can read them afterwards.
FrontEndData deployment_front_end(DeploymentScreenFiles& files, const MapData& map, CdaArchiveBuilder& archive) {
    FrontEndData d;
    RosterData::standard().put(d);
    put_stage_sortie(d, 0x0000, 0xFFFFFFFF);
    d.screen(640, 448).margins(0, 0).primitive_offsets(0, 0).zbuffer_format(2).sound_words(1, 1, 1, 200);
    add_ui_boot_files(UiBootFiles(), d, archive);
    CampaignScreenFiles campaign;
    campaign.situation_scenes = 0;
    campaign.c0_banks = 41;  // the status panel's frame and indicators are C0's sprites 38 to 40
    add_campaign_screen_files(campaign, d, archive);
    // One given target is enough to suppress both defaults. The default names follow
    // target_directory but not target_template.
    if (files.targets.empty()) {
        files.targets[files.target_directory + "target_03.txt"] = DeploymentScreenFiles::target_lines({"A", "B", "C"});
        files.targets[files.target_directory + "target_03b.txt"] =
            DeploymentScreenFiles::target_lines({"A2", "B2", "C2"});
    }
    // Has to come after the defaults are filled in, since it copies the targets into the archive.
    add_deployment_screen_files(files, d, archive);
    map.put(d);
    map.add_textures(archive);
    d.put32(kMapRecordWord, map.header);
    MsgSceneArchive scenes;
    const auto script =
        MsgScriptBuilder().entry(MsgScriptEntry().wait(20).step(MsgCode().op("wait", {0, 0}).end())).build();
    scenes.scene(MsgSceneArchive::Scene(2, kDeploymentStage).with_script(script));
    scenes.scene(MsgSceneArchive::Scene(2, kDeploymentStage).later_cycle().with_script(script));
    scenes.add_to(d, archive);
    d.put16(kEeStageNumber, kDeploymentStage).put8(kEeMissionNumber, 3);
    // The screens' fades of type 2 take 15 frames.
    d.put_float(screen_fx::kFadeType2FromBlack, 0.25f).put_float(screen_fx::kFadeType2ToBlack, 0.25f);
    put_transition_kinds(d);
    return d;
}

}  // namespace mr::test
