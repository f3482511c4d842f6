#include "tests/support/campaign_stage.hpp"

#include "game/frontend/campaign.hpp"
#include "game/machine/pad_report.hpp"
#include "game/machine/pad_work_area.hpp"
#include "game/mission/effects/draw_prep.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/flow/stage_scripts.hpp"
#include "game/mission/flow/story_scene_ee.hpp"
#include "game/mission/hud/command_menu.hpp"
#include "game/mission/hud/results_screen.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/squads/camera/camera_record.hpp"
#include "game/mission/squads/input/input_systems.hpp"
#include "game/mission/squads/training/training_script.hpp"
#include "game/mission/units/lock_on.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "tests/support/campaign_folder.hpp"
#include "tests/support/campaign_stage_pictures.hpp"
#include "tests/support/hud_fixture.hpp"
#include "tests/support/model_file_builder.hpp"
#include "tests/support/text_fixtures.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>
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

// The story camera's shots of the opening: the height of the camera's target over the unit (the
// player's camera holds its target 20 over the unit; y grows downward, so a height over the unit
// is negative), the distance, the pitch (a negative one raises the camera over its target, to look
// down on it) and the yaw from the unit's facing.
struct Shot {
    float height, distance, pitch, yaw;
};
// The drop-in's first shot looks down from behind the first squad at the ground it lands on (the
// drop starts 90 over it, so the target is lifted by as much), wide enough for both squads and the
// map about them; the landing and the second squad's shots come in closer.
constexpr Shot kDropShot{-90.0f, kCampaignOpeningDistance, -0.9f, 0.3f};
constexpr Shot kLandShot{-20.0f, 80.0f, -0.5f, -0.3f};
constexpr Shot kSecondShot{-90.0f, 100.0f, -0.55f, 0.5f};
constexpr Shot kSceneShot{-20.0f, 60.0f, -0.35f, 0.0f};

}  // namespace

void add_campaign_opening_camera(FrontEndData& data) {
    const auto shot = [&data](std::uint32_t at, const Shot& s, bool with_height, bool with_yaw) {
        if (with_height) {
            data.put_float(at, s.height);
            at += 4;
        }
        data.put_float(at, s.distance).put_float(at + 4, s.pitch);
        if (with_yaw) data.put_float(at + 8, s.yaw);
    };
    data.put_float(story_ee::kSceneHeight, kSceneShot.height).put_float(story_ee::kScenePitch, kSceneShot.pitch);
    // The scene shot drifts: its pitch flattens and the camera rises.
    data.put_float(story_ee::kDriftPitch, 0.002f).put_float(story_ee::kDriftRaise, -0.05f);
    shot(story_ee::kDropHeight, kDropShot, true, true);
    shot(story_ee::kDrop3Height, kDropShot, true, false);
    shot(story_ee::kLandDistance, kLandShot, false, true);
    shot(story_ee::kSecondHeight, kSecondShot, true, true);
    shot(story_ee::kReturnDistance, kLandShot, false, false);
    shot(story_ee::kQuickHeight, kSecondShot, true, true);
    data.put_float(story_ee::kShotPitch, kSceneShot.pitch);
}

void add_campaign_player_controls(FrontEndData& data) {
    data.put16(input_ee::kPauseButtons, pad_button::kStart);
    const auto bind = [&data](std::uint32_t binding, std::uint16_t mask) {
        data.put16(binding, 0).put16(binding + input_ee::kBindingMaskOffset, mask);
    };
    bind(lock_ee::kLockBinding, kCampaignFireButton);
    bind(input_ee::kNextSquad[0], kCampaignNextSquadButton);
    bind(input_ee::kPreviousSquad[0], kCampaignPreviousSquadButton);
    // The direction tables: a stick pushed at least half way gives the nearest of eight directions,
    // 1 ahead (pushed up, y negative) and on clockwise as seen from above; each step turns the
    // steering's point a quarter of pi times the step angle, pi: 45 degrees.
    for (int y = -8; y <= 8; ++y)
        for (int x = -8; x <= 8; ++x) {
            const auto entry = static_cast<std::uint32_t>(2 * (17 * y + x));
            std::uint16_t direction = 0;
            if (std::max(std::abs(x), std::abs(y)) >= 4) {
                const double degrees = std::atan2(static_cast<double>(x), static_cast<double>(-y)) * 180.0 / std::numbers::pi;
                const int sector = static_cast<int>(std::lround((degrees < 0.0 ? degrees + 360.0 : degrees) / 45.0)) % 8;
                direction = static_cast<std::uint16_t>(1 + sector);
            }
            data.put16(camera_ee::kDirectionTable + entry, direction);
            data.put16(camera_ee::kMovesTable + entry, direction != 0 ? 1 : 0);
        }
    for (const std::uint32_t step : {camera_ee::kStepAngle3, camera_ee::kStepAngle4, camera_ee::kStepAngle5,
                                     camera_ee::kStepAngle6, camera_ee::kStepAngle8})
        data.put_float(step, std::numbers::pi_v<float>);
}

void add_campaign_training(FrontEndData& data) {
    struct Op {
        std::int32_t code, a, b;
    };
    // The ops: 18 a box around unit a's screen place (its half-size 8 b pixels), 14 wait until unit
    // a no longer stands (it walks), 13 until it stands again, 23 wait for a press of a's buttons,
    // 17 clear the boxes, 54 end the program cleared; a negative code ends the list.
    constexpr std::int32_t kLeader = 0, kEnemyLeader = 24, kBox = 4;
    const std::vector<Op> walk = {{18, kLeader, kBox}, {14, kLeader, 0}, {13, kLeader, 0}, {17, 0, 0}, {54, 0, 0}, {-1, 0, 0}};
    const std::vector<Op> fire = {
        {18, kEnemyLeader, kBox}, {23, kCampaignFireButton, 0}, {17, 0, 0}, {54, 0, 0}, {-1, 0, 0}};
    std::int32_t stage = kFirstTrainingStage;
    for (const std::vector<Op>* script : {&walk, &fire}) {
        std::uint32_t at = training_ee::kScripts + static_cast<std::uint32_t>(stage++) * training_ee::kScriptBlock;
        for (const Op& op : *script) {
            data.put32(at, static_cast<std::uint32_t>(op.code))
                .put32(at + 4, static_cast<std::uint32_t>(op.a))
                .put32(at + 8, static_cast<std::uint32_t>(op.b));
            at += training_ee::kOpSize;
        }
    }
}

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
    // Unit entries: the player's three squads' (entry v is sortie slot v's, of side 1, the team: the
    // sortie writes its suit over it when the slot is filled) and the enemy's (type 3, its own
    // weapon, no shield, side 2, which the player's lock-on tells from the team's).
    w.units = {Unit{0, 1, 0, 0, 0, -1, -1, 0}, Unit{1, 1, 0, 1, 0, -1, -1, 0}, Unit{2, 1, 0, 2, 0, -1, -1, 0},
               Unit{3, 2, 0, 3, 0, -1, -1, 0}};
    // Groups 0 and 1 the player's squads (as many members as the sortie team's squads hold, within
    // what the slot flags allow: 3 and 2), 2..7 empty, 8 the enemy squad of three.
    w.groups = {{10, 0, 3}, {11, 1, 3}};
    for (std::int16_t g = 2; g < kCampaignEnemyGroup; ++g) w.groups.push_back({static_cast<std::int16_t>(10 + g), -1, 0});
    w.groups.push_back({20, 3, 3});
    // The sortie leaves slot 2 empty, so the stage's own names serve its third squad.
    w.type_names[2] = "suit_a.typ";
    w.weapon_names[2] = "gun_a.wpn";
    // The stage's route file holds routes for the kinds 0..2 only: kind 3 is absent (its three bits
    // 7), so ROUTE SETUP offers three squads. The second squad's third member is not allowed (bit
    // 4 + 2): the new game's pilots both lead squads of three, and the stage takes two of the second.
    w.slot_flags = 0x7000 | 1u << (4 * 1 + 2);
    // The player's suits wear the friendly model, the enemy its own; the enemy's leader falls to the
    // first hit.
    w.model_files = {{kFriendModel, ModelFileBuilder(1).build()}, {kEnemyModel, ModelFileBuilder(1).build()}};
    w.shield_model = ModelFileBuilder(1).build();
    // Every suit walks, turns and aims, falls to the ground and sees from 8 above it (y grows
    // downward), and is aimed at 8 above its bone.
    for (StageUnitWorld::TypeFile& f : w.type_files) {
        const bool enemy = f.name == "enemy.typ";
        w.type_models[f.name] = enemy ? kEnemyModel : kFriendModel;
        w.type_points[f.name] = std::vector<std::uint8_t>(kPointTableSize, 0);  // every point on the one bone
        if (enemy) f.hit_points = 1;
        for (const auto& [offset, value] : std::initializer_list<std::pair<std::uint32_t, float>>{
                 {type_param::kAdvanceSpeed, 1.0f}, {type_param::kTurnRate, 0.1f},  {type_param::kAimRate, 0.1f},
                 {type_param::kWalkSpeed, 0.5f},    {type_param::kSideSpeed, 0.5f}, {type_param::kBackSpeed, 0.5f},
                 {type_param::kFallSpeed, 2.0f},    {type_param::kRiseSpeed, 2.0f}, {type_param::kAcceleration, 0.1f},
                 {type_param::kDeceleration, 0.1f}, {type_param::kLowHeight, -4.0f}, {type_param::kEyeHeight, -8.0f},
                 {type_param::kHighHeight, -12.0f}, {type_param::kAimOffset, -8.0f}})
            f.words.push_back({offset, std::bit_cast<std::uint32_t>(value)});
    }
    // Every gun is of class 2 firing direct (no projectile), locks on within 300 and turns its
    // bearer at the suit's turn rate. The player's hit 95 times in 100 for 20 points every half
    // second; the enemy's 30 times in 100 for 1 point every two seconds, so the player's squads
    // outlast it.
    for (StageUnitWorld::WeaponFile& f : w.weapon_files) {
        const bool enemy = f.name == "enemy.wpn";
        f.half_c = 2;
        f.words = {{weapon_param::kFacingRate, std::bit_cast<std::uint32_t>(1.0f)},
                   {weapon_param::kRefireDelay, enemy ? 60u : 15u},
                   {weapon_param::kProjectile, 0xFFFFFFFFu},
                   {weapon_param::kLockRange, std::bit_cast<std::uint32_t>(300.0f)}};
        // A flat curve: its value at thresholds 0, 100, 200 and 300 units (tenths of the distance).
        const auto flat = [&f](std::uint32_t curve, std::uint32_t value) {
            for (std::uint32_t n = 0; n < 4; ++n) f.words.push_back({curve + 4 * n, value << 16 | 1000 * n});
        };
        flat(weapon_param::kHitCurve, enemy ? 30 : 95);
        flat(weapon_param::kDamageCurve, enemy ? 1 : 20);
    }
    return w;
}

void flatten_campaign_ground(StageMap& map) {
    // A unit stands on the tiles' ground while it holds one of the few model slots (the units near
    // the camera) and on the height layer's ground otherwise, so the two must agree or a unit jumps
    // between them as the slots move. The layer's byte 0 is the map's lowest height: 0, the tiles'
    // height. No tile is raised or sunk and nothing stands on one: a squad in a pit (the shared
    // stage's sunken tile under the squads' starting cells) sees nothing beyond its rim, and the
    // fight is about guns.
    for (StageMapTile& tile : map.tiles) tile = StageMapTile{};
    map.lowest = 0;
}

void add_campaign_stage(StageFixture& stage, FrontEndData& data, CdaArchiveBuilder& archive) {
    StageUnitWorld world = campaign_unit_world();
    add_campaign_unit_looks(world, archive);
    world.map_width = static_cast<std::int16_t>(10 * stage.map().width);
    world.map_depth = static_cast<std::int16_t>(10 * stage.map().depth);
    world.add_to(data, archive);
    paint_campaign_map(stage.map());
    // One level ground first: the ground's models take each tile's heights.
    flatten_campaign_ground(stage.map());
    add_campaign_ground(stage);
    add_campaign_sky(stage);
    add_campaign_vu1_programs(data);
    add_campaign_view_constants(data);
    stage.stage_table_file(world.table());

    // The squads' AI: the player's two squads and the enemy's see 8 cells about them. Squad j (0, 1)
    // takes the player's route j from ROUTE SETUP (the stage's routes of 3 and 2 points that ROUTE SETUP
    // offers), the enemy the stage's third route. The player's routes start at a hold of kind 0 at
    // (15, 14) and go on east, the enemy's holds under the same kind at (28, 14), out of sight, then
    // comes west to meet the squads and stays at (17, 14) under kind 1; so the first one-shot order
    // (release kind 0) starts the fight, which the squads win. Every first point lies within the
    // path grid's border (cells 10..28 by 10..18 of this 40 by 30 map): a squad whose first point
    // is in the border has no formation cell for its followers, which stay off the map.
    StageAiData ai;
    for (const std::int32_t g : {0, 1, kCampaignEnemyGroup}) ai.sensor_ranges[static_cast<std::size_t>(6 * g)] = 8;
    ai.route_choices.resize(kCampaignEnemyGroup + 1);  // a stored choice is the file's minus 1
    ai.route_choices[0] = {1, 1, 1, 1, 0};
    ai.route_choices[1] = {2, 2, 2, 2, 0};
    ai.route_choices[kCampaignEnemyGroup] = {3, 3, 3, 3, 0};
    stage.ai_data(ai);
    const auto point = [](std::int16_t x, std::int8_t direction, std::uint8_t kind) {
        return RoutePointSpec{x, 14, direction, 0, 0, 0, kind, 0, 0};  // walking, not defensive
    };
    stage.routes({{point(15, 4, 0), point(19, 4, 5), point(24, 4, 5)},
                  {point(15, 4, 0), point(24, 4, 5)},
                  {point(28, 4, 0), point(20, 4, 5), point(17, 4, 1)}},
                 {0, 1, -1, -1, 1, -1, 0, -1, -1});

    // The mission's HUD: its bundle, the stage's message scenes, the map record and its picture.
    HudFixture hud;
    hud.bank_file = campaign_hud_bank_file;
    hud.nine_set_banks = kPauseMenuBanks;
    hud.stage = kFirstMissionStage;
    hud.more_stages = {kFirstTrainingStage, kFirstTrainingStage + 1};
    hud.tiles_x = static_cast<std::uint16_t>(stage.map().width);
    hud.tiles_z = static_cast<std::uint16_t>(stage.map().depth);
    hud.add_to(data, archive);

    // The camera's constants: blends that end within a second, the story camera's blend weights
    // home, cuts past 40 units.
    data.put_float(camera_ee::kBlendRateBase, 1.0f / 30.0f);
    data.put_float(camera_ee::kUnfinishedWeight, 0.8f);
    data.put_float(camera_ee::kCutDistance, 640.0f);
    data.put_float(camera_ee::kTargetAbove, -20.0f);
    data.put_float(camera_ee::kHeightAccelerationStep, 0.01f);
    for (const std::uint32_t weight : {story_ee::kBlendWeight, story_ee::kReturnWeight, story_ee::kDropWeight,
                                       story_ee::kQuickWeight})
        for (const std::uint32_t k : {0u, 4u}) data.put_float(weight + k, 1.0f);
    add_campaign_opening_camera(data);

    // The units' view test: a unit more than 40 from the camera on either axis gets its models only
    // while its position projects inside this volume (x and y the whole GS drawing area, in front
    // of the near depth and within the draw distance). Left 0, no unit beyond those 40 had models:
    // the squads stayed unseen through the opening, whose shots look at them from 80 to 150 away.
    const float clip_minimum[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float clip_maximum[4] = {4095.0f, 4095.0f, 0.0f, 2000.0f};
    for (std::uint32_t k = 0; k < 4; ++k) {
        data.put_float(draw_ee::kUnitClipMinimum + 4 * k, clip_minimum[k]);
        data.put_float(draw_ee::kUnitClipMaximum + 4 * k, clip_maximum[k]);
    }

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
    // (The screen's glyph atlas has lower-case letters only, which it draws upper-case.)
    data.put_string(results_ee::kResultsTitle, "results");
    data.put_string(results_ee::kValueFormat, "%d");
    data.put_string(results_ee::kRankLabel, "rank");
    data.put_string(results_ee::kTimeLabel, "time");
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
    strings(results_ee::kLabelTable, kResultLabels, {"row 1", "row 2", "row 3", "row 4", "row 5"});
    strings(results_ee::kRankLetters, kRankLetters, {"s", "a", "b", "c", "d", "e", "f"});
    strings(results_ee::kRankComments, kRankComments,
            {"rank s", "rank a", "rank b", "rank c", "rank d", "rank e", "rank f"});

    // A player squad whose leader is active stays able for the jobs it starts with (0..7); job 8 is a
    // leader sent off, as the scripts do.
    for (std::uint32_t job = 0; job < 8; ++job) data.put8(flow_ee::kAbleGroups + job, 1);

    // No default target: a member without one from its sensors or orders has none.
    data.put8(squad_ee::kDefaultTargetGroup, 0xFF);
    data.put8(squad_ee::kDefaultTargetSlot, 0xFF);
    // Circle gives the first one-shot order (kind 0), which releases the squads holding at the start.
    data.put16(command_menu_ee::kOneShotBindings + input_ee::kBindingMaskOffset, pad_button::kCircle);
    add_campaign_player_controls(data);
    add_campaign_training(data);

    const std::optional<StageTriggerTable> table = stage_trigger_table(kFirstMissionStage);
    if (!table) throw std::logic_error("stage 5 has no script table");
    data.put32(table->address + 4 * kWinTrigger, stage5_routines::kWin);
    data.put32(table->address + 4 * kLossTrigger, stage5_routines::kLossConfirm);
    data.put32(table->address + 4 * kCampaignTargetTrigger, stage5_routines::kTargetDown);
    data.put32(table->address + StageTriggerTable::kGroupWordsOffset + 4 * kCampaignEnemyGroup,
               stage5_routines::kReleaseTarget);
}

}  // namespace mr::test
