#include "tests/support/campaign_stage.hpp"

#include "game/machine/pad_work_area.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/flow/stage_scripts.hpp"
#include "game/mission/flow/story_scene_ee.hpp"
#include "game/mission/hud/results_screen.hpp"
#include "game/mission/squads/camera/camera_record.hpp"
#include "tests/support/campaign_folder.hpp"
#include "tests/support/campaign_stage_pictures.hpp"
#include "tests/support/hud_fixture.hpp"
#include "tests/support/model_file_builder.hpp"
#include "tests/support/text_fixtures.hpp"

#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace mr::test {

namespace {

// Trigger numbers of the stage's script table besides the target's: 5 the win, 3 the loss.
constexpr std::uint32_t kWinTrigger = 5;
constexpr std::uint32_t kLossTrigger = 3;

// The results screen's strings, 32 bytes each, after the result texts.
constexpr std::uint32_t kResultLabels = kCampaignStageArea + 0x400;  // five
constexpr std::uint32_t kRankLetters = kCampaignStageArea + 0x4A0;   // seven
constexpr std::uint32_t kRankComments = kCampaignStageArea + 0x580;  // seven

constexpr std::size_t kPointTableSize = 0x30;  // twelve s32 bones
constexpr const char* kFriendModel = "friend.mdl";
constexpr const char* kEnemyModel = "enemy.mdl";

}  // namespace

const std::array<std::string, 14>& campaign_result_texts() {
    static const std::array<std::string, 14> texts = [] {
        std::array<std::string, 14> t;
        for (std::size_t k = 0; k < t.size(); ++k) t[k] = "RESULT " + std::to_string(k);
        t[8] = "TARGET DESTROYED";
        return t;
    }();
    return texts;
}

StageUnitWorld campaign_unit_world() {
    StageUnitWorld w;
    using Unit = StageUnitWorld::Unit;
    // Unit entries: the two player squads' and the enemy's (type 3, its own weapon, no shield).
    w.units = {Unit{0, 1, 0, 0, 0, -1, -1, 0}, Unit{1, 1, 0, 1, 0, -1, -1, 0}, Unit{3, 2, 0, 3, 0, -1, -1, 0}};
    // Groups 0 and 1 the player's squads (as many members as the sortie team's squads hold: 3 and
    // 2), 2..7 empty, 8 the enemy squad of three.
    w.groups = {{10, 0, 3}, {11, 1, 3}};
    for (std::int16_t g = 2; g < kCampaignEnemyGroup; ++g) w.groups.push_back({static_cast<std::int16_t>(10 + g), -1, 0});
    w.groups.push_back({20, 2, 3});
    // The sortie leaves slot 2 empty, so the stage's own names serve its third squad.
    w.type_names[2] = "suit_a.typ";
    w.weapon_names[2] = "gun_a.wpn";
    // The stage's route file holds routes for the kinds 0..2 only: kind 3 is absent (its three bits
    // 7), so ROUTE SETUP offers three squads.
    w.slot_flags = 0x7000;
    // The player's suits wear the friendly model, the enemy its own; the enemy's leader falls to the
    // first hit.
    w.model_files = {{kFriendModel, ModelFileBuilder(1).build()}, {kEnemyModel, ModelFileBuilder(1).build()}};
    w.shield_model = ModelFileBuilder(1).build();
    for (StageUnitWorld::TypeFile& f : w.type_files) {
        const bool enemy = f.name == "enemy.typ";
        w.type_models[f.name] = enemy ? kEnemyModel : kFriendModel;
        w.type_points[f.name] = std::vector<std::uint8_t>(kPointTableSize, 0);  // every point on the one bone
        if (enemy) f.hit_points = 1;
    }
    return w;
}

void add_campaign_stage(StageFixture& stage, FrontEndData& data, CdaArchiveBuilder& archive) {
    StageUnitWorld world = campaign_unit_world();
    add_campaign_unit_looks(world, archive);
    world.map_width = static_cast<std::int16_t>(10 * stage.map().width);
    world.map_depth = static_cast<std::int16_t>(10 * stage.map().depth);
    world.add_to(data, archive);
    paint_campaign_map(stage.map());
    add_campaign_vu1_programs(data);
    add_campaign_view_constants(data);
    stage.stage_table_file(world.table());

    // The mission's HUD: its bundle, the stage's message scenes, the map record and its picture.
    HudFixture hud;
    hud.stage = kFirstMissionStage;
    hud.tiles_x = static_cast<std::uint16_t>(stage.map().width);
    hud.tiles_z = static_cast<std::uint16_t>(stage.map().depth);
    hud.add_to(data, archive);

    // The camera's constants: blends that end within a second, the story camera's blend weights
    // home, cuts past 40 units.
    data.put_float(camera_ee::kBlendRateBase, 1.0f / 30.0f);
    data.put_float(camera_ee::kUnfinishedWeight, 0.8f);
    data.put_float(camera_ee::kCutDistance, 640.0f);
    data.put_float(camera_ee::kTargetAbove, 20.0f);
    data.put_float(camera_ee::kHeightAccelerationStep, 0.01f);
    for (const std::uint32_t weight : {story_ee::kBlendWeight, story_ee::kReturnWeight, story_ee::kDropWeight,
                                       story_ee::kQuickWeight})
        for (const std::uint32_t k : {0u, 4u}) data.put_float(weight + k, 1.0f);

    // The sticks: full tilt past the dead zone (90) gives the axis limit 8; angles in degrees.
    data.put_float(kEeStickDivisorX, 90.0f * 90.0f / 8.0f);
    data.put_float(kEeStickDivisorY, 90.0f * 90.0f / 8.0f);
    data.put_double(kEeRadiansToDegrees, 180.0 / std::numbers::pi);

    // The result messages' texts, each a one-row text source in full-width letters at its own 64
    // bytes.
    const auto& texts = campaign_result_texts();
    for (std::uint32_t k = 0; k < texts.size(); ++k) {
        const std::uint32_t at = kCampaignStageArea + 64 * k;
        data.put_bytes(at, TextSourceWriter().row(full_width_codes(texts[k])).end_entry().end_text().data());
        data.put32(flow_ee::kResultTexts + 4 * k, at);
    }

    // The results screen: its title, row labels, value and time formats, the rows' stop times, the
    // rank letters and comments.
    data.put_string(results_ee::kResultsTitle, "RESULTS");
    data.put_string(results_ee::kValueFormat, "%d");
    data.put_string(results_ee::kRankLabel, "RANK");
    data.put_string(results_ee::kTimeLabel, "TIME");
    data.put_string(results_ee::kTimeFormat, "%02d:%02d:%02d");
    for (std::uint32_t k = 0; k < 6; ++k) data.put16(results_ee::kStopTimes + 2 * k, 20);
    data.put_float(results_ee::kTimeScale, 0.5f);
    data.put_float(results_ee::kLetterScale, 1.0f);
    data.put_float(results_ee::kCommentScale, 0.5f);
    const auto strings = [&data](std::uint32_t table, std::uint32_t at, const std::vector<std::string>& texts) {
        for (std::uint32_t k = 0; k < texts.size(); ++k) {
            data.put_string(at + 32 * k, texts[k]);
            data.put32(table + 4 * k, at + 32 * k);
        }
    };
    strings(results_ee::kLabelTable, kResultLabels, {"ROW 1", "ROW 2", "ROW 3", "ROW 4", "ROW 5"});
    strings(results_ee::kRankLetters, kRankLetters, {"S", "A", "B", "C", "D", "E", "F"});
    strings(results_ee::kRankComments, kRankComments,
            {"RANK S", "RANK A", "RANK B", "RANK C", "RANK D", "RANK E", "RANK F"});

    // A player squad whose leader is active stays able for the jobs it starts with (0..7); job 8 is a
    // leader sent off, as the scripts do.
    for (std::uint32_t job = 0; job < 8; ++job) data.put8(flow_ee::kAbleGroups + job, 1);

    const std::optional<StageTriggerTable> table = stage_trigger_table(kFirstMissionStage);
    if (!table) throw std::logic_error("stage 5 has no script table");
    data.put32(table->address + 4 * kWinTrigger, stage5_routines::kWin);
    data.put32(table->address + 4 * kLossTrigger, stage5_routines::kLossConfirm);
    data.put32(table->address + 4 * kCampaignTargetTrigger, stage5_routines::kTargetDown);
    data.put32(table->address + StageTriggerTable::kGroupWordsOffset + 4 * kCampaignEnemyGroup,
               stage5_routines::kReleaseTarget);
}

}  // namespace mr::test
