#include "tests/support/campaign_folder.hpp"
#include "tests/support/campaign_stage.hpp"

#include "game/frontend/campaign.hpp"
#include "game/frontend/deployment_ee.hpp"
#include "game/frontend/pilot_roster.hpp"
#include "game/frontend/route_setup_screen.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/team_setup_ee.hpp"
#include "game/frontend/topic_scenes.hpp"
#include "game/machine/world.hpp"
#include "tests/support/campaign_menu_pictures.hpp"
#include "tests/support/campaign_route_pictures.hpp"
#include "tests/support/campaign_options_pictures.hpp"
#include "tests/support/campaign_team_pictures.hpp"
#include "tests/support/campaign_topic_pictures.hpp"
#include "tests/support/campaign_saves.hpp"
#include "tests/support/deployment_pack_builder.hpp"
#include "tests/support/deployment_screen_files.hpp"
#include "tests/support/model_file_builder.hpp"
#include "tests/support/msg_code_builder.hpp"
#include "tests/support/msg_scene_builder.hpp"
#include "tests/support/msg_script_builder.hpp"
#include "tests/support/roster_data_builder.hpp"
#include "tests/support/stage_fixture.hpp"
#include "tests/support/team_setup_data.hpp"
#include "tests/support/text_fixtures.hpp"
#include "tests/support/transition_kinds.hpp"
#include "tests/support/unit_world_builder.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace mr::test {

namespace {

constexpr std::uint16_t kTitleClutBlock = 3000;  // + the pack block
constexpr std::uint16_t kBootImageBlock = 32;
constexpr std::uint16_t kBootClutBlock = 2000;
constexpr std::uint16_t kCampaignClutBlock = 3100;

TitlePicture lettered(const std::vector<std::string>& lines, int scale, std::uint8_t colour, std::int16_t x,
                      std::int16_t y, std::uint8_t shown = 1) {
    TitlePicture t;
    t.picture = text_picture(lines, scale, colour);
    t.x = x;
    t.y = y;
    t.shown = shown;
    return t;
}

// Emblem frame k: a ring with a hand turned 30 k degrees clockwise from north.
IndexPicture emblem(int k) {
    IndexPicture p(64, 64);
    p.disc(32, 32, 30, ink::kNavy);
    p.ring(32, 32, 30, 4, ink::kCyan);
    const double a = k * std::numbers::pi / 6.0;
    p.line(32, 32, 32 + static_cast<int>(std::lround(22 * std::sin(a))),
           32 - static_cast<int>(std::lround(22 * std::cos(a))), 4, ink::kRed);
    p.disc(32, 32, 4, ink::kWhite);
    return p;
}

}  // namespace

IndexPicture campaign_card_picture(std::uint32_t k) {
    return text_picture({"MISSION " + std::to_string(k + 1)}, 2, ink::kWhite);
}

IndexPicture campaign_card_backdrop(std::uint32_t k) {
    IndexPicture p(256, 64, ink::kNavy);
    p.frame(0, 0, 256, 64, 3, ink::kCyan);
    p.text_centred(128, 8, "CARD BACKDROP " + std::to_string(k), 1, ink::kCyan);
    return p;
}

namespace {

// Bank k of campaign background r: the same quiet emblem for every background and bank (rings and
// a cross in navy, clear between them), so that the screens drawn over it look the same whichever
// one the screens' build chooses.
IndexPicture background(std::uint32_t, std::uint32_t) {
    IndexPicture p(128, 128);
    p.ring(64, 64, 56, 5, ink::kNavy);
    p.ring(64, 64, 30, 4, ink::kNavy);
    p.line(64, 4, 64, 124, 3, ink::kNavy);
    p.line(4, 64, 124, 64, 3, ink::kNavy);
    return p;
}

}  // namespace

std::array<TitlePicture, 31> campaign_title_pictures() {
    std::array<TitlePicture, 31> t;
    IndexPicture background(512, 512);
    background.checker(64, ink::kDarkNavy, ink::kNavy);
    t[0].picture = background;
    t[0].x = 320;
    t[0].y = 224;
    t[1] = lettered({"CAMPAIGN", "FIXTURE"}, 4, ink::kYellow, 320, 90);
    t[2] = lettered({"SYNTHETIC TEST DATA"}, 2, ink::kWhite, 320, 160);
    for (int k = 0; k < 12; ++k) {
        TitlePicture& e = t[static_cast<std::size_t>(3 + k)];
        e.picture = emblem(k);
        e.x = 560;
        e.y = 80;
        e.shown = k == 0 ? 1 : 0;  // the title shows one frame at a time
    }
    for (int i = 15; i < 18; ++i)
        t[static_cast<std::size_t>(i)] = lettered({"OBJECT " + std::to_string(i)}, 1, ink::kGrey,
                                                  static_cast<std::int16_t>(120 + 200 * (i - 15)), 420);
    t[18] = lettered({"PRESS START"}, 2, ink::kWhite, 320, 330, 0);
    const char* items[] = {"NEW GAME", "LOAD", "MOVIE", "MOVIE 1", "MOVIE 2", "MOVIE 3", "MOVIE 4"};
    for (int i = 0; i < 7; ++i)
        t[static_cast<std::size_t>(19 + i)] = lettered({items[i]}, 2, ink::kWhite, 320, 332, 0);
    for (int i = 26; i < 29; ++i)
        t[static_cast<std::size_t>(i)] =
            lettered({"OBJECT " + std::to_string(i)}, 1, ink::kGrey, 320, 400, 0);
    t[29] = lettered({"LOAD (CLEARED)"}, 2, ink::kWhite, 320, 332, 0);
    t[30] = lettered({"CAMPAIGN", "CLEARED"}, 4, ink::kYellow, 320, 90, 0);
    return t;
}

IndexPicture campaign_boot_picture() {
    IndexPicture p(256, 256, ink::kBlue);
    p.rect(0, 160, 256, 96, ink::kDarkGreen);
    p.disc(196, 70, 24, ink::kYellow);
    p.triangle(10, 160, 80, 90, 150, 160, ink::kBrown);
    p.triangle(110, 160, 170, 110, 240, 160, ink::kGreenGrey);
    p.text_centred(128, 20, "BOOT IMAGE", 3, ink::kWhite);
    p.text_centred(128, 200, "TEST PICTURE", 2, ink::kWhite);
    p.frame(0, 0, 256, 256, 4, ink::kWhite);
    return p;
}

RosterData campaign_roster() {
    RosterData roster = RosterData::standard();
    for (const std::uint32_t p : {0u, 1u}) roster.pilots[p].flags |= roster_ee::kSecondOption;
    return roster;
}

FrontEndFiles campaign_front_end_files() {
    FrontEndFiles files;
    // The UI data's roster part holds the 30 pilot records that each title build resets in place (a
    // shorter part is written past, into the card UI data loaded behind it). It is the only roster:
    // the UI start-up points the UI data word at this file.
    files.ui.ui.roster = campaign_roster().records();
    const Palette palette = standard_palette();
    files.boot_image.bank = build_texture_bank(
        {picture_record(campaign_boot_picture(), palette, kBootImageBlock, kBootClutBlock)});

    const std::array<TitlePicture, 31> pictures = campaign_title_pictures();
    std::uint32_t page = 1;  // GS page 0 is left alone
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const TitlePicture& p = pictures[i];
        files.title.block_banks.push_back(picture_chain(
            {p.picture}, palette, page, static_cast<std::uint16_t>(kTitleClutBlock + i), &page));
        TitleObjectRow& row = files.title.rows[i];
        row.block = static_cast<std::int16_t>(i);
        row.x = p.x;
        row.y = p.y;
        row.flags = spriteflag::kAlphaBlend;
        row.shown = p.shown;
    }

    // The campaign screens: the mission title cards (set C0), the card's backdrop (set C3) and the
    // backgrounds, each chain on GS pages of its own.
    CampaignScreenFiles& c = files.campaign;
    std::uint32_t next = 1;
    std::vector<IndexPicture> cards;
    for (std::uint32_t k = 0; k < c.c0_banks; ++k) cards.push_back(campaign_card_picture(k));
    c.c0_chain = picture_chain(cards, palette, next, kCampaignClutBlock, &next);
    std::vector<IndexPicture> backdrop;
    for (std::uint32_t k = 0; k < c.c3_banks; ++k) backdrop.push_back(campaign_card_backdrop(k));
    c.c3_chain = picture_chain(backdrop, palette, next, kCampaignClutBlock + 16, &next);
    for (std::uint32_t r = 0; r < 14; ++r) {
        std::vector<IndexPicture> banks;
        for (std::uint32_t k = 0; k < 1 + r % 4; ++k) banks.push_back(background(r, k));
        c.background_chains.push_back(picture_chain(banks, palette, next, kCampaignClutBlock + 32, &next));
    }
    add_situation_pictures(c);
    // The first mission's stage shares its third scene bank between its situation and deployment
    // scenes: ADVICE's rows.
    c.situation_third_banks[kFirstMissionStage] = advice_rows_bank_file();
    add_briefing_menu_pictures(c);
    add_letter_font(files.ui);
    add_options_pictures(files.ui);
    // VIBRATION on the OPTIONS screens plays a pattern of the disc's vibration file.
    files.ui.vibration = vibration_patterns_file();
    // The card screens show over the title and over the campaign screens: on pages after both.
    add_campaign_saves_files(files, std::max(page, next));
    return files;
}

void add_campaign_screen_words(FrontEndData& data) {
    add_briefing_screen_words(data);
    add_briefing_menu_tables(data);
    // Each scene screen of the campaign is entered with its fade-start flag set.
    for (const std::uint32_t flag : {scene_ee::kAdviceFadeFlag, scene_ee::kInformationFadeFlag,
                                     scene_ee::kBriefingSceneFadeFlag, scene_ee::kSituationFadeFlag})
        data.put8(flag, 1);
    // The deployment menu opens with its first-frame flag set.
    data.put8(deploy_ee::kOpenFirst, 1);
    // The OPTIONS screen's words; before the stage's, whose map record word the game settings
    // page's start-afresh flag shares.
    add_options_words(data);
}

void add_campaign_first_mission(FrontEndData& data, CdaArchiveBuilder& archive) {
    // The stage: the small map, every model a one-bone model file, its index, AI, field, table and
    // route files; missions 1 and 2 are fought on it (the campaign goes on into mission 2 after the
    // first one's win, and its deployment sets up that mission's stage), and so are the two programs
    // of the training offered before mission 2 (stages 41 and 42).
    StageFixture stage = small_stage_fixture();
    stage.stage_files(kFirstMissionStage).also_stage_files(kFirstTrainingStage)
        .also_stage_files(kFirstTrainingStage + 1)
        .model_file(ModelFileBuilder(1).build());
    add_campaign_stage(stage, data, archive);
    stage.add_to(data, archive);
    for (const std::uint32_t mission : {1u, 2u})
        data.put8(kEeMissionStages + mission, static_cast<std::uint8_t>(kFirstMissionStage));

    // The deployment: the stage table's sortie section (every pilot unlocked, as far as the
    // campaign's progress allows), the screen's files with the stage's target text, its scene pack
    // (whose map window data stands for the radio window's map record; the terrain is the stage's
    // own, built by the stage set-up) and the stage's briefing scene. The pilots are the UI data
    // file's roster (campaign_front_end_files).
    put_stage_sortie(data, 0x0000, 0xFFFFFFFF, StageFixture::kStageTable);
    DeploymentScreenFiles deployment;
    for (const char* suffix : {"", "b"}) {
        char name[32];
        std::snprintf(name, sizeof name, "target_%02u%s.txt", kFirstMissionStage, suffix);
        // One row of full-width letters, and the file's closing zero.
        std::vector<std::uint8_t> target = TextSourceWriter().row(full_width_codes(kFirstMissionTarget)).data();
        target.push_back(0);
        deployment.targets[deployment.target_directory + name] = std::move(target);
    }
    end_target_entries(deployment);
    add_deployment_menu_pictures(deployment);
    add_topic_panel_pictures(deployment);
    add_deployment_screen_files(deployment, data, archive);
    add_deployment_menu_tables(data);
    add_route_setup_words(data);
    DeploymentPack pack;
    pack.put(data);
    data.put32(route_ee::kMapHeaderWord, 0);
    pack.map.add_textures(archive);
    pack.add_to(archive);
    data.put32(world_ee::kMap, pack.map.header);
    MsgSceneArchive scenes;
    scenes.scene(campaign_deployment_scene(kFirstMissionStage, false));
    scenes.scene(campaign_deployment_scene(kFirstMissionStage, true));
    scenes.add_to(data, archive);
    add_topic_words(data);
    add_letter_font_words(data);
}

void add_campaign_road_words(FrontEndData& data) {
    for (std::uint32_t p = 0; p < roster_ee::kStoryPilots; ++p)
        for (std::int32_t m = 1; m <= kMissionsPerRound; ++m)
            put_stored_availability(data, p, static_cast<std::uint32_t>(m), 2);
    // Each pilot's campaign record is its own.
    for (std::uint32_t p = 0; p < roster_ee::kPilots; ++p)
        data.put16(roster_ee::kPilotCampaignIndex + 2 * p, static_cast<std::uint16_t>(p));
    // The sortie team carries no shield and no melee weapon: the stage's lists offer none.
    for (std::uint32_t g = 0; g < 17; ++g) data.put8(roster_ee::kShieldTypes + g, 0xFF);
    for (std::uint32_t m = 0; m <= 5; ++m) data.put8(roster_ee::kMeleeTypes + m, 0xFF);
    data.put8(deploy_ee::kCloseFirst, 1);
    data.put8(team_ee::kStartFlag, 1);
    data.put8(route_setup_ee::kBuildFlag, 1);
    put_team_setup_tables(data);
    add_team_setup_words(data);
}

void write_campaign_folder(const std::filesystem::path& folder, const FrontEndFiles& front_end) {
    FrontEndData data;
    CdaArchiveBuilder archive;
    add_front_end(front_end, data, archive);
    add_campaign_screen_words(data);
    add_campaign_first_mission(data, archive);
    add_campaign_road_words(data);
    add_campaign_card_words(data);
    add_campaign_initial_save(data);
    // The slides of every fade on the road, the front end's and the missions'.
    put_transition_kinds(data);
    write_front_end_folder(folder, data, archive, front_end);
}

}  // namespace mr::test
