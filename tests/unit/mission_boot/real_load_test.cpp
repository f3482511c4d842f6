// The boot driver over the real mission load on the stage fixture: a heap too small for the map
// fails every attempt the same way, each attempt starting from the image the boot found.
#include "game/audio/ee_sound.hpp"
#include "game/frontend/campaign.hpp"
#include "game/frontend/game.hpp"
#include "game/host/crash_log.hpp"
#include "game/frontend/pilot_roster.hpp"
#include "game/mission/boot/mission_load.hpp"
#include "game/mission/boot/stage_setup.hpp"
#include "game/mission/boot/stage_tables.hpp"
#include "game/mission/squads/camera/camera_record.hpp"
#include "game/pc/mission_edits.hpp"
#include "game/pc/mission_rolls.hpp"
#include "game/mission/boot/ai_setup.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/frontend/save_data.hpp"
#include "tests/support/builder_stage.hpp"
#include "tests/support/error_text.hpp"
#include "tests/unit/frontend_ui/ee_view.hpp"
#include "tests/support/front_end_machine.hpp"
#include "tests/support/hud_fixture.hpp"
#include "tests/support/stage_fixture.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/unit_world_builder.hpp"
#include "tests/unit/mission_boot/stage_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace mr {
namespace {

using test::StageFixture;

// Room for the load's first steps besides the stage bundle: too little for the map's header.
constexpr std::uint32_t kRoomBesidesTheBundle = 0x3000;
// Address of a memory word that the tests use as a mark. The failing load writes it to see whether
// the next attempt gets a restored image, and RoundTrip uses its first byte to tell a new mission
// from one already running.
constexpr std::uint32_t kLoadMarker = 0x300000;

// A Game on the stage fixture with the enemy rolls on and a heap too small for the map.
struct TightLoad {
    std::unique_ptr<test::FrontEndGame> g;
    TightLoad() {
        test::FrontEndData data;
        // Points the front end at the fixture's stage table, so the boot finds the stage that
        // add_to puts into the data and the archive.
        data.put32(roster_ee::kStageTableWord, StageFixture::kStageTable);
        test::CdaArchiveBuilder archive;
        StageFixture(test::stage_map_20x15()).add_to(data, archive);
        GameOptions options;
        options.randomizer.enabled = true;
        options.randomizer.enemies = true;
        g = std::make_unique<test::FrontEndGame>(data, options, archive);
        // The heap holds the stage bundle plus 0x3000 = 12288 bytes. The bundle fits, but the map
        // header's 19568 bytes are more than the whole remainder.
        g->boot().heap.init(
            static_cast<std::uint32_t>(test::hud_stage_bundle().size()) + kRoomBesidesTheBundle, 0);
        g->game->push_settings();
    }
    Game& game() const { return *g->game; }
};

// The text has to match in full, including the size and the tag, so a failure at another
// allocation would not pass for this one.
const char kMapHeaderExhausted[] = "heap exhausted: 19568 bytes, tag 67";

// Six attempts run: levels 0 to 4 each fail and leave a retry message, and the error of the sixth
// leaves mission_boot. Each attempt has to start with the same free heap and an unmarked memory
// word.
TEST(RealLoad, AHeapTooSmallForTheMapFailsAtEveryLevel) {
    TightLoad load;
    Game& game = load.game();
    BootImage& b = game.boot();

    // The real load, watched: the free heap and a marker word as each attempt finds them.
    std::vector<std::uint32_t> free_seen, marker_seen;
    // This replaces the driver's load step, so it has to call mission_load itself. The mark is
    // written before that call because the load throws; a later attempt that reads 0 therefore got
    // a restored image.
    game.mission_load_step = [&](Game& gm) {
        free_seen.push_back(gm.boot().heap.free_bytes());
        marker_seen.push_back(gm.boot().read32(kLoadMarker));
        gm.boot().write32(kLoadMarker, 0xDEADBEEF);
        mission_load(gm.boot());
    };
    // Taken before the boot and after the rig has shrunk the heap, as the value each attempt has
    // to find again.
    const std::uint32_t free_before = b.heap.free_bytes();
    const std::string error = kMapHeaderExhausted;
    EXPECT_EQ(test::error_text<std::runtime_error>([&] { game.mission_boot(0); }), error);

    ASSERT_EQ(free_seen.size(), 6u);
    for (std::size_t i = 0; i < free_seen.size(); ++i) {
        EXPECT_EQ(free_seen[i], free_before) << "attempt " << i;
        EXPECT_EQ(marker_seen[i], 0u) << "attempt " << i;
    }
    std::vector<std::string> tight;
    for (const std::string& m : game.messages())
        if (m.starts_with("randomizer: the mission boot at level")) tight.push_back(m);
    // One fewer than the attempts: the last failure is thrown to the caller and has no retry
    // message.
    ASSERT_EQ(tight.size(), 5u);
    for (int level = 0; level < 5; ++level)
        EXPECT_EQ(tight[static_cast<std::size_t>(level)], "randomizer: the mission boot at level " +
                                                              std::to_string(level) + " was too tight (" +
                                                              error + "); again with fewer enemy models");
    // After the error there is no half-built mission, and the game has not entered the mission
    // phase.
    EXPECT_EQ(game.mission(), nullptr);
    EXPECT_NE(game.phase(), kPhaseMission);
}

using test::BuilderStage;

// Follows a boot that succeeds: the load steps leave their lines, the start message comes last,
// and the resulting world's run-time block and counts are checked.
TEST(RealLoad, AnAcceptedBootHandsTheBuilderStageToAMission) {
    GameOptions options;
    options.message_scenes = false;  // story scenes skipped
    BuilderStage stage(options);
    Game& game = stage.game();
    // Messages already present are skipped by position, so the checks see what this boot added.
    const std::size_t before = game.messages().size();
    game.mission_boot(0);

    const std::vector<std::string> messages(game.messages().begin() + static_cast<std::ptrdiff_t>(before),
                                            game.messages().end());
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "mission started: stage 5, 15 units");
    const auto has = [&](const std::string& prefix) {
        return std::any_of(messages.begin(), messages.end(),
                           [&](const std::string& m) { return m.starts_with(prefix); });
    };
    // Only the start of each line is compared, so the sizes and counts that follow may vary.
    for (const char* line :
         {"boot: stage textures: ", "boot: map: ", "boot: stage tables: 5 groups, 15 units",
          "boot: AI: ", "boot: HUD: hud/hud_bundle.bin ", "boot: camera: focused unit 0"})
        EXPECT_TRUE(has(line)) << line;
    // The options leave the randomizer off, so the boot must not mention it.
    EXPECT_FALSE(has("randomizer: "));
    EXPECT_EQ(game.phase(), kPhaseMission);

    ASSERT_NE(game.mission(), nullptr);
    const World& world = game.mission()->world();
    const std::int32_t r = world.run_time_block.address;
    EXPECT_EQ(test::heap_tag(game.boot(), static_cast<std::uint32_t>(r)), 254);
    // The block's address is a multiple of 64, and the end checked below is 0xF800 bytes after it.
    // With the records at 0xF200, 0x600 bytes are left for them.
    EXPECT_EQ(r % 64, 0);
    EXPECT_EQ(world.run_time_block.records_offset, 0xF200);
    EXPECT_EQ(world.run_time_block.end, r + 0xF800);
    EXPECT_EQ(world.unit_count, 15);
    EXPECT_TRUE(world.epilogue_models.empty());
    EXPECT_EQ(game.mission()->archive, nullptr);
}

// The load clears bits 10, 12, 13 and 14 of the save data's option word and keeps the others; the
// camera takes its steering from bit 0.
TEST(RealLoad, TheLoadClearsFourOptionBitsAndTheCameraReadsTheSteeringBit) {
    const struct {
        std::uint32_t before, after;
        // In 0xF401 bits 0, 10 and 12 to 15 are set; clearing 10, 12, 13 and 14 takes away 0x7400
        // and leaves 0x8001. The word 0x00010B02 has none of the four and stays as it is.
        std::uint16_t steering;
    } cases[] = {{0x0000F401, 0x00008001, 1}, {0x00010B02, 0x00010B02, 0}};
    for (const auto& c : cases) {
        GameOptions options;
        options.message_scenes = false;
        BuilderStage stage(options);
        Game& game = stage.game();
        BootImage& b = game.boot();
        // Written before the boot because the load both clears the bits and starts the camera from
        // this word.
        b.write32(ee_sound::kOptionWord, c.before);
        game.mission_boot(0);
        ASSERT_NE(game.mission(), nullptr);
        EXPECT_EQ(b.read32(ee_sound::kOptionWord), c.after) << std::hex << c.before;
        EXPECT_EQ(b.read16(camera_ee::kSteerToggle), c.steering) << std::hex << c.before;
    }
}

// The training set-up runs in the load of a training stage (41..50) only: a stage of the second
// chapter (21..40) keeps the training words and the sortie slots the deployment left.
TEST(RealLoad, OnlyATrainingStageGetsTheTrainingSetUp) {
    // One stage of each kind runs through the same steps, so the stage number alone decides the
    // expected results.
    for (const std::uint16_t number : {std::uint16_t{25}, std::uint16_t{41}}) {
        SCOPED_TRACE(number);
        GameOptions options;
        options.message_scenes = false;
        BuilderStage stage(options, {}, true, number);
        Game& game = stage.game();
        BootImage& b = game.boot();
        // Values that the set-up does not produce; finding them after the boot proves that the
        // set-up did not run.
        b.write32(0x3A9524, 0xEEEEEEEE);
        b.write32(0x3A952C, 0xEEEEEEEE);
        b.write8(0x3A8510, 0x21);
        game.mission_boot(0);
        ASSERT_NE(game.mission(), nullptr);
        const bool training = number == 41;
        EXPECT_EQ(b.read32(0x3A9524), training ? 0u : 0xEEEEEEEEu);
        EXPECT_EQ(b.read32(0x3A952C), training ? 0x334BD8u : 0xEEEEEEEEu);
        // The deployment's suit 0x21 stays for stage 25, while the set-up gives slot 0 suit 3 in
        // stage 41.
        EXPECT_EQ(b.read8(0x3A8510), training ? 3 : 0x21) << "squad 0's suit";
    }
}

// The program's PC additions in the stage tables for one test.
struct MissionRollsInUse {
    // The routine table is shared by the whole program, so it is copied before the constructor's
    // body installs the additions and put back in the destructor. Without that, later tests in the
    // same process would run with the rolls.
    StageTablePcRoutines saved = stage_table_pc_routines();
    MissionRollsInUse() { use_mission_rolls_in_stage_tables(); }
    ~MissionRollsInUse() { stage_table_pc_routines() = saved; }
};

// A roll line takes two ways out: to the messages with the prefix "randomizer: ", and without it
// to one spoiler block handed to the service. The boot image's own list has to be empty
// afterwards.
TEST(RealLoad, EnemyRollLinesReachTheMessagesAndOneSpoilerBlock) {
    GameOptions options;
    options.message_scenes = false;
    options.randomizer.enabled = true;
    options.randomizer.enemies = true;
    test::StageUnitWorld world;
    world.vantframe_suits = true;  // the team's suits make a pool
    BuilderStage stage(options, world);
    Game& game = stage.game();
    // Mission byte 3 is what the expected line shows as "mission 3".
    game.boot().write8(kEeMissionNumber, 3);
    // Has to exist before mission_boot, which runs the stage tables, and stays in place until the
    // test ends.
    const MissionRollsInUse rolls;
    struct Block {
        std::string title;
        std::vector<std::string> lines;
    };
    std::vector<Block> blocks;
    PremissionServices services;
    // Stands in for the writer of the spoiler file and keeps each block, so the test can count the
    // calls as well as read the text.
    services.append_spoiler_block = [&](const RandomizerSettings&, const std::string& title,
                                        const std::vector<std::string>& lines) {
        blocks.push_back({title, lines});
    };
    game.services = &services;
    game.mission_boot(0);

    // Unit entry 3 (group 3) carries ability 5: the roll keeps it and says so.
    const std::string kept =
        "round 1 mission 3: enemy squad 3 (unit.mdl) kept: a story unit (ability 5, invulnerable)";
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].title, "seed 0, difficulty Normal: enemies (mission start)");
    EXPECT_EQ(blocks[0].lines, std::vector<std::string>{kept});
    const std::vector<std::string>& messages = game.messages();
    const auto at = std::find(messages.begin(), messages.end(), "randomizer: " + kept);
    ASSERT_NE(at, messages.end());
    EXPECT_EQ(messages.back(), "mission started: stage 5, 15 units");
    // The line was found above; the count makes sure it was not passed on a second time.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "randomizer: " + kept), 1);
    EXPECT_TRUE(game.boot().randomizer_lines.empty());
}

// The program's route edits and mission dump in the mission boot for one test, with its rolls and
// squad edits.
struct MissionEditsInUse {
    // Declared first, so the rolls are installed before the two tables below are copied. On the
    // way out the destructor's body restores those two tables, and then rolls, destroyed last,
    // restores the stage tables.
    MissionRollsInUse rolls;
    SquadSetupPcRoutines saved_setup = squad_setup_pc_routines();
    MissionLoadPcRoutines saved_load = mission_load_pc_routines();
    MissionEditsInUse() { use_mission_edits_in_mission_boot(); }
    ~MissionEditsInUse() {
        squad_setup_pc_routines() = saved_setup;
        mission_load_pc_routines() = saved_load;
    }
};

// The reports come in the order of the boot's steps, not of the file: the weapon edit and the suit
// refusal belong to the squad step with its summary, the hold line for group 9 is refused after
// it, and the dump comes last.
TEST(RealLoad, TheEditsAndTheDumpRunInsideTheBootInTheirOrder) {
    test::TempDir dir("real_load_edits");
    GameOptions options;
    options.message_scenes = false;
    options.randomizer.edits_path = dir / "mission_edits.txt";
    options.randomizer.stats_path = dir / "logs" / "mission_stats.txt";
    options.randomizer.mission_info = true;
    // Three edits for round 1 mission 3: one that applies, one for a group beyond the five
    // present, and one for the story unit in group 3, which is refused.
    dir.write("mission_edits.txt", "r1m3 group 4 weapon none\nr1m3 group 9 hold\nr1m3 group 3 suit 0\n");
    BuilderStage stage(options);
    Game& game = stage.game();
    game.boot().write8(kEeMissionNumber, 3);
    // The edits must be installed before the boot, since they run inside it.
    const MissionEditsInUse edits;
    const std::size_t before = game.messages().size();
    game.mission_boot(0);

    std::vector<std::string> reports;
    for (auto m = game.messages().begin() + static_cast<std::ptrdiff_t>(before); m != game.messages().end(); ++m)
        if (m->starts_with("boot: mission edit: ") || m->starts_with("boot: mission dump: ")) reports.push_back(*m);
    // The dump lands in the directory of the statistics path and carries the round and mission in
    // its name.
    const std::filesystem::path dump = dir / "logs" / "mission_info_r1m3.txt";
    EXPECT_EQ(reports, (std::vector<std::string>{
                           "boot: mission edit: group 4 weapon removed",
                           "boot: mission edit: 'r1m3 group 3 suit 0' refused: a story unit of this mission",
                           "boot: mission edit: 1 squad edit applied; types 4 -> 4, weapons 4 -> 4, 0 unit entries "
                           "copied",
                           "boot: mission edit: 'r1m3 group 9 hold' refused: group not in this mission (5 groups)",
                           "boot: mission dump: 5 groups, 3 routes written to " + narrow_path_text(dump),
                       }));
    EXPECT_TRUE(std::filesystem::exists(dump));
    EXPECT_EQ(game.messages().back(), "mission started: stage 5, 15 units");
    // The log counts the one edit that applied; the two refused ones do not add to the number.
    const std::string log = test::read_text_file(dir / "logs" / "mission_edits_log.txt");
    EXPECT_NE(log.find("== round 1 mission 3: 1 edit applied\n  group 4 weapon removed\n"), std::string::npos) << log;
}

// The builder stage as mission 3 of round 1 (stage 5), the Game's top machine running the
// campaign in its deployment state (a story deployment), the deployment menu answering a sortie
// once, and the mission's frame returning `code` on its third frame.
struct RoundTrip {
    BuilderStage stage;
    PremissionServices services;
    int menu_calls = 0;
    int sim_frames = 0;
    int missions = 0;  // missions whose frame ran: each new one lacks the mark its first frame leaves

    static constexpr std::uint32_t kSaveByte = kEeSaveHeader + 0x20;  // a byte of the save data
    static constexpr std::uint8_t kPreStageType = 9;

    // The callbacks set here capture this, so a RoundTrip has to stay where it was built for as
    // long as the game runs.
    explicit RoundTrip(std::uint32_t code) : stage(story_skipped(), {}, false) {
        Game& g = game();
        BootImage& b = g.boot();
        g.top_machine_frame = [](Game& gm) { gm.top_machine(); };
        b.write16(kEeTopMachineState, kTopCampaign);
        // Rounds are stored from 0: this byte shows up as "round 1" in the session text, while
        // mission 3 is stored as 3.
        b.write8(kEeRoundNumber, 0);
        b.write8(kEeMissionNumber, 3);
        // The mission's entry in the stage list, so mission 3 leads to stage 5.
        b.write8(kEeMissionStages + 3, 5);
        b.write8(kEeDeploymentKind, kDeployStory);
        b.write8(kEeStageType, kPreStageType);
        g.set_campaign_state(7);
        // Answers with a sortie on the first call and with 0 afterwards. Without the counter, the
        // return to the campaign would start the mission again.
        services.deployment_menu = [this](const FrontEnd&) { return ++menu_calls == 1 ? 1 : 0; };
        // The stage has no deployment screen files: the screen's assets are stand-ins.
        services.build_deployment_assets = [](const FrontEnd&) {};
        services.release_deployment_assets = [](const FrontEnd&) {};
        g.services = &services;
        // Replaces the mission's own frame, so no real simulation runs; the function's return
        // value is the exit code, and 0 means carry on.
        g.simulation_frame = [this, code](Simulation& sim) -> std::uint32_t {
            if (sim.memory().read8(kLoadMarker) != 0x5A) {
                ++missions;
                sim.memory().write8(kLoadMarker, 0x5A);
            }
            // Leaves a mark in the save data while the mission runs, to show later that the
            // campaign received it.
            sim.memory().write8(kSaveByte, 0x77);
            // The counter runs on across a restart, so the code is returned once; a second mission
            // starts at frame 4 and keeps going.
            return ++sim_frames == 3 ? code : 0;
        };
    }
    static GameOptions story_skipped() {
        GameOptions o;
        o.message_scenes = false;
        return o;
    }
    Game& game() const { return stage.game(); }
    std::string session() const { return session_text_for(game().session_position()); }
    // Ticks until the condition holds, at most 20.
    template <class F>
    bool tick_until(F&& done) {
        // A tick comes before each check, so at least one frame runs even if the condition already
        // holds. The limit turns a state that is never reached into a failed assertion instead of
        // an endless loop.
        for (int i = 0; i < 20; ++i) {
            game().tick();
            if (done()) return true;
        }
        return false;
    }
    // Searches the whole message list from the start, so it also finds messages from before the
    // latest tick.
    bool said(const std::string& prefix) const {
        return std::any_of(game().messages().begin(), game().messages().end(),
                           [&](const std::string& m) { return m.starts_with(prefix); });
    }
};

// On the way in the deployment leads to the stage set-up, two memory images and the mission. On
// the way out, exit code 5 brings back the image taken after the set-up with the mission's save
// data laid over it.
TEST(FrontEndRoundTrip, IntoTheMissionOnTheSortieAndBackOnItsExit) {
    RoundTrip r(5);
    Game& game = r.game();
    ASSERT_TRUE(r.tick_until([&] { return game.mission() != nullptr; }));
    EXPECT_TRUE(r.said("deployment accepted: stage 5 for mission 3"));
    EXPECT_EQ(game.messages().back(), "mission started: stage 5, 15 units");
    EXPECT_EQ(game.phase(), kPhaseMission);
    EXPECT_EQ(r.session(), "round 1 mission 3 (stage 5), in mission");
    // The campaign's stage set-up ran for real and both scene images were taken.
    ASSERT_FALSE(game.pre_stage_image().empty());
    ASSERT_FALSE(game.post_stage_image().empty());
    // The images are indexed by memory address. The first still has the stage type 9 written by
    // the rig, the second has the one the set-up chose.
    EXPECT_EQ(game.pre_stage_image()[kEeStageType], RoundTrip::kPreStageType);
    const std::uint8_t stage_type = game.post_stage_image()[kEeStageType];
    EXPECT_NE(stage_type, RoundTrip::kPreStageType);
    // The mission's mark has not reached the front end's memory yet; it may arrive only with the
    // exit.
    EXPECT_NE(game.boot().read8(RoundTrip::kSaveByte), 0x77);

    ASSERT_TRUE(r.tick_until([&] { return game.mission() == nullptr; }));
    EXPECT_EQ(r.sim_frames, 3);
    EXPECT_TRUE(r.said("mission exit 5 at game frame "));
    EXPECT_EQ(game.phase(), kPhaseCampaign);
    // The expected value comes from the second image, so going back to the first, with type 9,
    // would fail here.
    EXPECT_EQ(game.boot().read8(kEeStageType), stage_type) << "the stage image is back";
    EXPECT_EQ(game.boot().read8(RoundTrip::kSaveByte), 0x77) << "the mission's save data came along";
    EXPECT_EQ(game.campaign_state(), 7);
    EXPECT_EQ(r.session(), "campaign menus, round 1 mission 3");
    EXPECT_EQ(r.missions, 1);
}

// Exit code 2 builds the same mission anew without a visit to the campaign: the phase and the
// session text stay those of a mission, and one more start message appears.
TEST(FrontEndRoundTrip, ExitTwoRestartsTheMissionInPlace) {
    RoundTrip r(2);
    Game& game = r.game();
    ASSERT_TRUE(r.tick_until([&] { return game.mission() != nullptr; }));
    // Counted before the restart, so the check below asks for exactly one more.
    const std::size_t started = static_cast<std::size_t>(
        std::count(game.messages().begin(), game.messages().end(), "mission started: stage 5, 15 units"));
    ASSERT_TRUE(r.tick_until([&] { return r.said("mission restarted in place (1): retry count "); }));
    ASSERT_NE(game.mission(), nullptr);
    EXPECT_EQ(game.phase(), kPhaseMission);
    EXPECT_EQ(
        std::count(game.messages().begin(), game.messages().end(), "mission started: stage 5, 15 units"),
        static_cast<std::ptrdiff_t>(started + 1));
    EXPECT_EQ(r.session(), "round 1 mission 3 (stage 5), in mission");
    // The new mission is counted in its first frame, so one more tick is needed before the count
    // can reach 2.
    game.tick();
    EXPECT_EQ(r.missions, 2) << "a new mission runs";
}

// The first test swaps in its own load step; here the step is left empty, and the same error shows
// that the driver then runs the real load.
TEST(RealLoad, WithoutTheWatchTheDriverRunsTheLoadItself) {
    TightLoad load;
    ASSERT_FALSE(load.game().mission_load_step);
    EXPECT_EQ(test::error_text<std::runtime_error>([&] { load.game().mission_boot(0); }),
              kMapHeaderExhausted);
}

}  // namespace
}  // namespace mr
