// The campaign's edge cases: MISSION SELECT, CONTINUE, the training program index, the stage
// images around the deployment, the randomizer's seed and team roll, and the advance after a won
// mission with its ending movies.
#include "game/machine/simulation.hpp"
#include "game/machine/world.hpp"
#include "game/machine/world_import.hpp"
#include "tests/support/mission_image_builder.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/unit/campaign/campaign_rig.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace mr {
namespace {

using test::CampaignRig;
using Calls = std::vector<std::string>;

// Drives the campaign state machine through CampaignRig, one campaign_step at a time, and checks
// what each step leaves behind. A test first writes the EE bytes it depends on, then picks the
// state, steps, and compares the next state, the bytes, the recorded service calls and the notes.
// set_campaign_state leaves the state's entry work to the next step, while stand_in clears the
// entered flag so that the step goes straight to the state's body. take_calls empties the record,
// so each comparison covers the calls since the previous one. Notes are searched over their whole
// list, so a check that one is absent must come before the step that adds it.
constexpr std::uint32_t kMovieSkipByte = 0x3A8180;

// The other options keep their defaults, among them no movie player, so a test that needs a movie
// to play has to build its own GameOptions.
GameOptions with_randomizer(const RandomizerSettings& settings) {
    GameOptions options;
    options.randomizer = settings;
    return options;
}

// Every row starts from mission 7, so a 7 afterwards means the new game left the mission byte
// alone. The select only acts for start rounds 1 and 2, limits the mission to 13, and writes it
// only when it is above 1: 20 becomes 13, while 0 and 1 both leave 7.
TEST(CampaignEdges, NewGameMissionSelect) {
    struct Case {
        const char* name;
        std::int32_t start_round;
        std::int32_t start_mission;
        std::uint8_t round_before;
        std::uint8_t mission_after;
        std::uint8_t round_after;
        // The campaign block starts at 0 here. Starting in round 2 sets 0x2 from count 0, and 0x6
        // from count 100, the same values that finishing a first and a later round produce.
        std::uint32_t block_after;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"off", 0, 9, 0, 7, 0, 0, {"campaign: new game"}},
        {"any other round value is off", 3, 9, 0, 7, 0, 0, {"campaign: new game"}},
        {"round 1, mission 20 clamped to 13",
         1,
         20,
         0,
         13,
         0,
         0,
         {"MISSION SELECT: new game at round 1, mission 13 (cycle byte 0)", "campaign: new game"}},
        {"mission 1 is not written",
         1,
         1,
         0,
         7,
         0,
         0,
         {"MISSION SELECT: new game at round 1, mission 1 (cycle byte 0)", "campaign: new game"}},
        {"mission 0 counts as 1",
         1,
         0,
         0,
         7,
         0,
         0,
         {"MISSION SELECT: new game at round 1, mission 1 (cycle byte 0)", "campaign: new game"}},
        {"round 2 from the first round",
         2,
         5,
         0,
         5,
         1,
         0x2,
         {"MISSION SELECT: new game at round 2, mission 5 (cycle byte 1)", "campaign: new game"}},
        {"round 2 at count 100 keeps 100",
         2,
         1,
         100,
         7,
         100,
         0x6,
         {"MISSION SELECT: new game at round 2, mission 1 (cycle byte 100)", "campaign: new game"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RandomizerSettings s;
        s.start_round = c.start_round;
        s.start_mission = c.start_mission;
        CampaignRig r(with_randomizer(s));
        r.set_mission(7);
        r.set_round_count(c.round_before);
        // All ones show exactly which bits a round start clears: the byte 0xFF00 and the bits
        // 0x0E. 0xFFFFFFFF thus becomes 0xFFFF00F1, with bit 0 and the training index in bits 4 to
        // 7 kept.
        r.set_flags(0xFFFFFFFF);
        // 0x55 and the 0x77 below are fillers that cannot be confused with a cleared 0, so the
        // checks can tell a reset from bytes that were left as they were.
        r.boot().write8(kEeFailureCount, 0x55);
        for (std::uint32_t i = 0; i < kRoundClearSize; ++i) r.boot().write8(kEeRoundClearBytes + i, 0x77);
        r.game().set_campaign_state(0);
        // The argument is the continue word: 0 takes the new game path out of state 0 and 1 takes
        // CONTINUE. The returned 0 means the campaign goes on; it is 1 when it hands back to the
        // title.
        EXPECT_EQ(r.step(0), 0);
        EXPECT_EQ(r.game().campaign_state(), 3);
        EXPECT_EQ(r.mission(), c.mission_after);
        EXPECT_EQ(r.round_count(), c.round_after);
        EXPECT_EQ(r.block(), c.block_after);
        EXPECT_EQ(r.game().messages(), c.messages);
        // Only start round 2 does the round-start clearing. Round 1 with a chosen mission changes
        // at most the mission byte, so the flags, failure count and round-clear bytes must still
        // hold their fillers.
        const bool round_started = c.start_round == 2;
        EXPECT_EQ(r.flags(), round_started ? 0xFFFF00F1u : 0xFFFFFFFFu);
        EXPECT_EQ(r.boot().read8(kEeFailureCount), round_started ? 0 : 0x55);
        EXPECT_EQ(r.boot().read8(kEeRoundClearBytes), round_started ? 0 : 0x77);
        EXPECT_EQ(r.boot().read8(kEeRoundClearBytes + kRoundClearSize - 1), round_started ? 0 : 0x77);
        EXPECT_EQ(r.boot().read8(kEeRoundClearBytes + kRoundClearSize), 0) << "the byte after is not touched";
    }
}

// CONTINUE builds the briefing's assets itself and enters state 6 with the entered flag already
// clear. The next step therefore runs only the screen. Were the entry work to run as well, the
// assets would be built twice and flag 0x2 would be set.
TEST(CampaignEdges, ContinueGoesStraightIntoTheBriefingMenu) {
    CampaignRig r;
    r.set_mission(6);
    r.set_flags(0);  // the briefing's entry work would have opened the situation scene
    r.boot().write8(kEeBriefingState, 4);
    r.set_kind(kDeployStory);
    r.game().set_campaign_state(0);
    r.step(1);
    EXPECT_EQ(r.game().campaign_state(), 6);
    EXPECT_EQ(r.entered(), 0u);
    EXPECT_EQ(r.kind(), kDeployNone);
    EXPECT_EQ(r.boot().read8(kEeBriefingState), 0);
    EXPECT_EQ(r.take_calls(), (Calls{"build_briefing_assets 6", "build_campaign_objects"}));

    r.step(1);
    EXPECT_EQ(r.take_calls(), (Calls{"briefing_screen 0 0"})) << "built once, no entry work";
    EXPECT_EQ(r.boot().read8(kEeBriefingState), 0);
    EXPECT_EQ(r.flags(), 0u);
}

// The start state is chosen in a fixed order, and the rows pin that order. The first has mission
// 13 in round 0 and a program stage, and the stage wins: state 2, not 5. Its flags also stay 0, so
// opening the program list does not use up the situation scene.
TEST(CampaignEdges, BriefingStartState) {
    struct Case {
        const char* name;
        std::uint16_t stage;
        std::uint8_t mission;
        std::uint8_t round_count;
        std::uint32_t flags;
        std::uint8_t start;
        // Only the row that plays the situation scene changes the flags: 0x4 becomes 0x6. Bit 0x2
        // records that the scene was shown, which is why the row that starts with 0x2 goes to the
        // menu.
        std::uint32_t flags_after;
    };
    const Case cases[] = {
        {"a program stage opens the program list", 45, 13, 0, 0, 2, 0},
        {"chapter 3", 60, 2, 0, 0x2, 2, 0x2},
        {"the first round's mission 13 before its acceptance", 5, 13, 0, 0x2, 5, 0x2},
        {"mission 13 of a later round", 5, 13, 1, 0x2, 0, 0x2},
        {"the first opening plays the situation scene", 5, 3, 0, 0x4, 1, 0x6},
        {"later openings go to the menu", 5, 3, 0, 0x2, 0, 0x2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CampaignRig r;
        r.set_stage(c.stage);
        r.set_mission(c.mission);
        r.set_round_count(c.round_count);
        r.set_flags(c.flags);
        r.set_kind(kDeployStory);
        r.game().set_campaign_state(6);
        r.step();
        EXPECT_EQ(r.boot().read8(kEeBriefingState), c.start);
        EXPECT_EQ(r.flags(), c.flags_after);
        EXPECT_EQ(r.kind(), kDeployNone);
        EXPECT_EQ(r.take_calls(), (Calls{"build_briefing_assets " + std::to_string(c.mission),
                                         "build_campaign_objects", "briefing_screen 0 0"}))
            << "the briefing runs in its entry step";
    }
}

// Result 1 ends the briefing and choice 2 accepts the story mission. That sets flag 0x4, and the
// deployment kind becomes story for the state that follows.
TEST(CampaignEdges, BriefingEndsWithTheMissionAccepted) {
    CampaignRig r;
    r.set_mission(0);
    // Without stand_in, the entry work would run first and add the asset building calls to the
    // list compared below.
    r.stand_in(6);
    r.briefing_result = 1;
    r.briefing_choice = 2;
    r.step();
    EXPECT_EQ(r.mission(), 1) << "mission 0 is taken as 1";
    EXPECT_EQ(r.flags(), 0x4u);
    EXPECT_EQ(r.kind(), kDeployStory);
    EXPECT_TRUE(r.noted("FUN_001c80d0(1) campaign-screen flag (first mission) not evaluated"));
    EXPECT_EQ(r.take_calls(), (Calls{"briefing_screen 0 0", "release_briefing_assets"}));

    // A second acceptance finds 0x4 already set, so the flags do not change and the note carries 0
    // instead of 1.
    r.stand_in(6);
    r.step();
    EXPECT_EQ(r.flags(), 0x4u);
    EXPECT_TRUE(r.noted("FUN_001c80d0(0) campaign-screen flag not evaluated"));
}

// The first visit to each of these two stages sets its own bit in the campaign block: 0x400 for
// stage 51 and 0x800 for stage 53, so both together give 0xC00. The stage reached through the
// program table decides, not the program number.
TEST(CampaignEdges, FirstVisitsOfTheProgramsOfStages51And53) {
    CampaignRig r;
    r.set_program_stage(3, 51);
    r.set_program_stage(4, 53);
    r.briefing_result = 1;
    r.briefing_choice = 1;
    // Each choice puts state 6 back without its entry work, so that several briefings can be ended
    // on one rig while the block and the notes carry over from choice to choice.
    const auto choose = [&r](std::uint16_t p) {
        r.briefing_entry = p;
        r.stand_in(6);
        r.step();
        EXPECT_EQ(r.boot().read8(kEeProgramNumber), p & 0xFF);
        EXPECT_EQ(r.kind(), kDeploySimulator);
    };
    choose(0x0103);  // the entry's low byte is the program
    EXPECT_EQ(r.block(), 0x400u);
    choose(4);
    EXPECT_EQ(r.block(), 0xC00u);
    EXPECT_TRUE(r.noted("FUN_001c80d0(1) campaign-screen flag (first program visit) not evaluated"));
    // This holds only before the repeat visit below. Notes are never dropped during the test, so
    // after choose(3) the same search finds the entry.
    EXPECT_FALSE(r.noted("FUN_001c80d0(0) campaign-screen flag not evaluated"));
    choose(3);
    EXPECT_EQ(r.block(), 0xC00u);
    EXPECT_TRUE(r.noted("FUN_001c80d0(0) campaign-screen flag not evaluated"));
}

// A training program chosen in the briefing does its stage set-up in that same step and goes
// directly to state 8, without the deployment of state 7. Its state byte moves from 1 to 3, and a
// copy of the campaign data is put aside for the swap.
TEST(CampaignEdges, TrainingProgramFromTheList) {
    CampaignRig r;
    r.set_program_stage(36, 44);
    r.boot().write8(kEeProgramStates + 36, 1);
    r.boot().write8(kEeStageType, 9);
    r.briefing_result = 1;
    r.briefing_choice = 1;
    r.briefing_entry = 36;
    r.stand_in(6);
    r.step();
    EXPECT_EQ(r.game().campaign_state(), 8);
    EXPECT_EQ(r.kind(), kDeployTraining);
    EXPECT_EQ(r.stage(), 44);
    EXPECT_EQ(r.boot().read8(kEeProgramStates + 36), 3);
    EXPECT_EQ(r.game().program_swap_copy().size(), 32064u);
    EXPECT_EQ(r.take_calls(), (Calls{"briefing_screen 0 0", "release_briefing_assets", "stage_setup 3"}));
    EXPECT_EQ(r.game().pre_stage_image()[kEeStageType], 9) << "taken before the stage set-up";
    EXPECT_EQ(r.game().post_stage_image()[kEeStageType], 3) << "taken after it";

    r.step();  // the mission's entry: the deployment was skipped
    EXPECT_EQ(r.take_calls(), (Calls{"mission_boot 0"}));
}

TEST(CampaignEdges, DecliningTheOfferMovesTheProgramIndexOnByTwo) {
    // The index has four bits, so the sum wraps at 16: 15 + 2 = 17 becomes 1. The wrap must not
    // carry into bit 8, hence the check of all bits outside 0xF0.
    for (const auto& [k, after] : {std::pair{0u, 2u}, std::pair{13u, 15u}, std::pair{15u, 1u}}) {
        SCOPED_TRACE(k);
        CampaignRig r;
        r.set_flags(0xABCD0000 | 0x0E);
        r.set_training_index(k);
        r.stand_in(3);
        // Answer 2 is the refusal. The offer is placed in its closing phase with the screen
        // already black, so the very next step receives the answer and no fade has to be stepped
        // through.
        r.offer_answered(2);
        r.step();
        EXPECT_EQ(r.training_index(), after);
        EXPECT_EQ(r.flags() & ~0xF0u, 0xABCD000Eu) << "the other bits stay";
    }
}

// With no scene to ask in, the offer counts as declined instead of leaving the campaign stuck in
// state 3: the index goes from 0 to 2, as with a refusal by the player. This takes a second step,
// because the entry step only builds the assets and opens the offer.
TEST(CampaignEdges, TrainingOfferWithoutBriefingSceneDeclines) {
    CampaignRig r;
    r.set_mission(1);
    r.game().set_campaign_state(3);
    r.step();  // entry: the offer opens
    EXPECT_EQ(r.game().campaign_state(), 3);
    EXPECT_EQ(r.take_calls(), (Calls{"build_briefing_assets 1"}));
    EXPECT_EQ(r.boot().read32(scene_ee::kTrainingOfferPhase), 0u);
    r.step();  // no scene at EE 0x3A8B6C: the question cannot be asked
    EXPECT_EQ(r.game().campaign_state(), 6);
    EXPECT_EQ(r.training_index(), 2u);
}

// The skip is decided before the offer's entry work does anything, so state 6 follows within one
// step and not even the briefing assets are requested.
TEST(CampaignEdges, OfferSkippedWhenStoryScenesAre) {
    RandomizerSettings s;
    s.skip_story = true;
    CampaignRig r(with_randomizer(s));
    r.set_mission(1);
    r.game().set_campaign_state(3);
    r.step();
    EXPECT_EQ(r.game().campaign_state(), 6);
    EXPECT_TRUE(r.take_calls().empty());
}

// States 4 and 5 run the two programs of a pair, and k is the index within the flags word. Exit 4
// moves k on by one and exit 1 moves it to the next even value, leaving the rest of the pair out.
// Other exits keep k.
TEST(CampaignEdges, TrainingProgramMissionExitsMoveTheIndex) {
    struct Case {
        std::int32_t state;
        std::int32_t exit;
        std::uint32_t k;
        std::uint32_t k_after;
        std::int32_t next;
    };
    // Worked rows: exit 1 takes 3 to 4, but both 4 and 5 to 6. Exit 4 in state 4 goes on to state
    // 5 with the next program, and 15 wraps to 0; in state 5 it returns to the briefing, state 6.
    const Case cases[] = {
        {4, 1, 3, 4, 6}, {4, 1, 4, 6, 6},  {5, 1, 5, 6, 6}, {4, 4, 4, 5, 5},
        {5, 4, 5, 6, 6}, {4, 4, 15, 0, 5}, {4, 7, 4, 4, 6}, {5, 0, 9, 9, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("state " + std::to_string(c.state) + " exit " + std::to_string(c.exit) + " k " +
                     std::to_string(c.k));
        CampaignRig r;
        r.set_stage(41);
        // The campaign put aside holds k; the training template in place holds nonsense.
        r.boot().write32(0x323778, c.k << 4 | 0x1000);
        // The live word gets index 15 and lacks bit 0x1000, so a result built from it would be
        // recognisable. For k 4 and exit 1 the saved word 0x1040 must come back first and then
        // become 0x1060.
        r.set_flags(0xF0);
        r.stand_in(c.state);
        r.game().set_ended_exit_code(c.exit);
        r.step();
        EXPECT_EQ(r.flags(), 0x1000 | c.k_after << 4) << "restored, then moved on";
        EXPECT_EQ(r.game().campaign_state(), c.next);
        EXPECT_EQ(r.game().ended_exit_code(), 0);
        // Exits other than 1 and 4 are given a defined end: a note naming the exit code, and a
        // return to state 6. The exit code itself is reset to 0 in every row.
        const bool other = c.exit != 1 && c.exit != 4;
        EXPECT_EQ(r.noted("program mission exit " + std::to_string(c.exit) +
                          " (the original waits in FUN_00122af8 case 4 / 5): back to the briefing"),
                  other);
    }
}

// Index 2 leads to stage 43. The entry works in a fixed order: the stage number is written, the
// first image taken, the set-up run with type 0, and the second image taken. The first image
// therefore already has stage 43 but still the old type 9.
TEST(CampaignEdges, TrainingProgramMissionEntry) {
    CampaignRig r;
    r.set_training_index(2);
    r.boot().write8(kEeStageType, 9);
    r.game().set_campaign_state(4);
    r.step();
    EXPECT_EQ(r.stage(), 43);
    EXPECT_EQ(r.take_calls(), (Calls{"stage_setup 0", "mission_boot 0"}));
    EXPECT_EQ(r.game().pre_stage_image()[kEeStageType], 9);
    EXPECT_EQ(r.game().post_stage_image()[kEeStageType], 0);
    EXPECT_EQ(r.game().pre_stage_image()[kEeStageNumber], 43) << "the template is in place";
    EXPECT_EQ(r.entered(), 0u);
}

// While the game holds a mission, states 4, 5 and 8 neither move on nor consume the exit code,
// even though one is already waiting. Only when the mission is gone does state 8 act on exit 4,
// going to state 9 and resetting the code.
TEST(CampaignEdges, NothingWhileAMissionRuns) {
    CampaignRig r;
    test::MissionImageBuilder image;
    auto ram = std::make_unique<EeRam>(image.ram());
    auto world = std::make_unique<World>(import_world(*ram));
    auto sim = std::make_unique<Simulation>(*world, *ram);
    // The simulation is built on the world and the memory, so all three are handed over together.
    // Moving the unique_ptrs leaves the objects at their addresses.
    r.game().take_mission(std::move(ram), std::move(world), std::move(sim));
    r.game().set_ended_exit_code(4);
    for (const std::int32_t state : {4, 5, 8}) {
        SCOPED_TRACE(state);
        r.game().set_campaign_state(state);
        if (state == 8) {
            r.step();  // entry: a mission exists, none is booted
        } else {
            // States 4 and 5 would set up a stage in their entry work, so the flag is cleared to
            // test their waiting body alone. State 8 may take its entry step, since it boots
            // nothing when a mission is present.
            r.boot().write32(kEeCampaignEntered, 0);
        }
        r.step();
        EXPECT_EQ(r.game().campaign_state(), state);
        EXPECT_EQ(r.game().ended_exit_code(), 4);
    }
    EXPECT_TRUE(r.take_calls().empty());
    r.game().take_mission(nullptr, nullptr, nullptr);  // the mission ends
    r.step();
    EXPECT_EQ(r.game().campaign_state(), 9);
    EXPECT_EQ(r.game().ended_exit_code(), 0);
}

// A story mission's deployment with its stage images; back to the briefing, in again, a sortie,
// and the mission's exit 1 back into the deployment.
TEST(CampaignEdges, DeploymentImages) {
    RandomizerSettings s;
    s.enabled = true;
    s.seed = 5;
    CampaignRig r(with_randomizer(s));
    r.set_mission(2);
    r.set_mission_stage(2, 7);
    // Kind story takes the stage from the mission table, here 7 for mission 2. The entry then sets
    // the kind back to none, so one setting serves one deployment only.
    r.set_kind(kDeployStory);
    r.boot().write8(kEeStageType, 9);
    r.game().set_campaign_state(7);
    r.step();
    EXPECT_EQ(r.stage(), 7);
    EXPECT_EQ(r.kind(), kDeployNone);
    EXPECT_TRUE(r.noted("FUN_0011da98 / FUN_0011dbc0 PAK-set loader bracket not simulated"));
    EXPECT_EQ(r.take_calls(), (Calls{"stage_setup 1", "deployment_setup", "roll_team_loadouts",
                                     "build_deployment_assets", "deployment_menu"}));
    EXPECT_EQ(r.game().pre_stage_image()[kEeStageType], 9);
    EXPECT_EQ(r.game().post_stage_image()[kEeStageType], 1);
    EXPECT_TRUE(r.game().supply_allowance().active);

    r.menu_result = 11;  // back to the briefing
    r.step();
    EXPECT_EQ(r.take_calls(), (Calls{"deployment_menu", "release_deployment_assets",
                                     "release_deployment_menu_objects", "scene_teardown 0"}));
    EXPECT_EQ(r.game().campaign_state(), 6);

    // In again from the briefing: new images.
    r.boot().write8(kEeStageType, 8);
    // The kind has to be set again, because the first entry used it up. With none left in place,
    // this would count as a return from a mission and the old images, with type 9, would stay.
    r.set_kind(kDeployStory);
    r.menu_result = 0;
    r.game().set_campaign_state(7);
    r.step();
    EXPECT_EQ(r.game().pre_stage_image()[kEeStageType], 8);
    // Drops the calls of this second entry, which repeat the first, so that the next list starts
    // at the sortie.
    r.take_calls();

    // Menu result 1 starts the sortie. The menu's release and the change to state 8 belong to this
    // step, the mission boot to the next, and the list below spans both. Unlike the way back to
    // the briefing, there is no scene teardown.
    r.menu_result = 1;
    r.step();
    EXPECT_EQ(r.game().campaign_state(), 8);
    r.step();
    EXPECT_EQ(r.take_calls(), (Calls{"deployment_menu", "release_deployment_assets",
                                     "release_deployment_menu_objects", "mission_boot 0"}));

    // Exit 1: back to the deployment with kind 255.
    const std::vector<std::uint8_t> pre = r.game().pre_stage_image();
    // Copied by value, so that the comparison after the return can notice images that were taken
    // anew.
    const std::vector<std::uint8_t> post = r.game().post_stage_image();
    const std::size_t rolls = r.rolls.size();
    r.game().set_ended_exit_code(1);
    r.step();
    EXPECT_EQ(r.game().campaign_state(), 7);
    // The menu must stay open here. The 1 left over from the sortie would leave the deployment
    // again within the same step.
    r.menu_result = 0;
    r.step();
    EXPECT_EQ(r.take_calls(), (Calls{"deployment_setup", "build_deployment_assets", "deployment_menu"}))
        << "no stage set-up, no roll";
    EXPECT_TRUE(r.game().pre_stage_image() == pre);
    EXPECT_TRUE(r.game().post_stage_image() == post);
    EXPECT_TRUE(r.game().supply_allowance().active) << "the last roll stays in force";
    EXPECT_EQ(r.rolls.size(), rolls);
}

// Only a story deployment looks up the mission table: stage 26 stays although mission 0 is given
// stage 3. A deployment that rolls nothing also switches off a supply allowance left from an
// earlier roll.
TEST(CampaignEdges, SimulatorProgramKeepsItsStageAndTakesEmptyImagesOnly) {
    CampaignRig r;
    r.set_stage(26);
    r.set_mission_stage(0, 3);
    r.set_kind(kDeploySimulator);
    r.game().supply_allowance().active = true;
    r.game().set_campaign_state(7);
    r.step();
    EXPECT_EQ(r.stage(), 26);
    EXPECT_FALSE(r.game().supply_allowance().active);
    EXPECT_EQ(r.take_calls(),
              (Calls{"stage_setup 2", "deployment_setup", "build_deployment_assets", "deployment_menu"}));

    // Kind 255 on a chapter 3 stage keeps the stage; empty images are taken.
    CampaignRig c;
    // A fresh rig has no images yet, so they are taken even with kind none. In DeploymentImages
    // the same kind finds them filled and keeps them.
    c.set_stage(60);
    c.set_kind(kDeployNone);
    c.game().set_campaign_state(7);
    c.step();
    EXPECT_EQ(c.stage(), 60);
    EXPECT_EQ(c.game().pre_stage_image().size(), c.boot().ee_ram.size());
    EXPECT_EQ(c.game().post_stage_image().size(), c.boot().ee_ram.size());
}

// Settling the seed and rolling the team are separate decisions. The master menu row draws the new
// seed 777 yet rolls nothing, while a later round, a program stage and a simulator program do not
// even draw one and stay at 42.
TEST(CampaignEdges, RandomizerSeedAndTeamRoll) {
    struct Case {
        const char* name;
        RandomizerSettings settings;
        std::uint8_t kind;
        std::uint16_t stage;
        std::uint8_t round_count;
        std::uint8_t mission;
        std::uint32_t seed_after;
        // With one seed for the whole game the roll is given mission 0 although mission 3 is
        // played. With a seed per mission it gets the real numbers. The round counts from 0 here
        // but from 1 in the message, so round 1 of the roll reads as round 2 there.
        std::vector<std::string> rolls;
        std::vector<std::string> messages;
    };
    // Both roll switches are off, yet difficulty 0 alone is enough to cause a roll. With
    // difficulty 1 and the same switches, nothing_to_roll stays without one.
    RandomizerSettings easy;
    easy.enabled = true;
    easy.seed = 42;
    easy.difficulty = 0;
    easy.players = false;
    easy.supplies = false;
    RandomizerSettings per_mission = easy;
    per_mission.seed_mode = 1;
    per_mission.difficulty = 2;
    per_mission.players = true;
    RandomizerSettings master = per_mission;
    master.cheat_master = true;
    RandomizerSettings nothing_to_roll = easy;
    nothing_to_roll.difficulty = 1;
    RandomizerSettings off = easy;
    off.enabled = false;
    const Case cases[] = {
        {"one seed, Easy only",
         easy,
         kDeployStory,
         5,
         0,
         3,
         42,
         {"seed 42 round 0 mission 0"},
         {"randomizer: seed 42, difficulty Easy, round 1 mission 3: players (2 lines in the spoiler log)"}},
        {"a new seed every mission",
         per_mission,
         kDeployStory,
         30,
         1,
         5,
         777,
         {"seed 777 round 1 mission 5"},
         {"randomizer: seed 777 (this mission's), difficulty Hard, round 2 mission 5: players (2 lines in "
          "the "
          "spoiler log)"}},
        {"master menu: the seed only", master, kDeployStory, 5, 0, 3, 777, {}, {}},
        {"nothing to roll", nothing_to_roll, kDeployStory, 5, 0, 3, 42, {}, {}},
        {"randomizer off", off, kDeployStory, 5, 0, 3, 42, {}, {}},
        {"a later round", per_mission, kDeployStory, 5, 2, 3, 42, {}, {}},
        {"a program stage", per_mission, kDeployStory, 45, 0, 3, 42, {}, {}},
        {"a simulator program", per_mission, kDeploySimulator, 5, 0, 3, 42, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CampaignRig r(with_randomizer(c.settings));
        r.fresh_seed = 777;
        r.roll_lines = {"pilot 0: suit A", "pilot 1: suit B"};
        r.set_kind(c.kind);
        r.set_mission(c.mission);
        // A story deployment overwrites the stage number from the mission table, so the row's
        // stage goes into both places. Otherwise the program stage row would lose its 45 on entry.
        r.set_mission_stage(c.mission, static_cast<std::uint8_t>(c.stage));
        r.set_stage(c.stage);
        r.set_round_count(c.round_count);
        r.game().set_campaign_state(7);
        // Marked just before the step, so that messages from building the rig are not counted.
        const std::size_t at = r.mark();
        r.step();
        EXPECT_EQ(r.game().effective_seed(), c.seed_after);
        EXPECT_EQ(r.boot().seed, c.seed_after) << "pushed to the settings mirror";
        EXPECT_EQ(r.rolls, c.rolls);
        EXPECT_EQ(r.messages_since(at), c.messages);
        // Every message about a roll has exactly one spoiler block. The assertion stops the test
        // on a mismatch, because the first block is read below without another check.
        ASSERT_EQ(r.spoiler_blocks.size(), c.messages.size());
        if (!c.messages.empty()) {
            EXPECT_EQ("randomizer: " + r.spoiler_blocks[0].title + " (2 lines in the spoiler log)",
                      c.messages[0]);
            EXPECT_EQ(r.spoiler_blocks[0].lines, r.roll_lines);
        }
    }
}

// The deployment's team roll with the spoiler log's own entry in the services table: the block
// reaches the seed's file, and nothing is noted as missing.
TEST(CampaignEdges, DeploymentWritesItsSpoilerBlockThroughTheServicesEntry) {
    test::TempDir dir("campaign_spoilers");
    RandomizerSettings settings;
    settings.enabled = true;
    settings.seed = 42;
    // The test does not create the logs folder, so writing the block has to create the missing
    // directory as well as the file.
    settings.spoiler_path = dir / "logs" / "randomizer_spoilers_seed_42.txt";
    CampaignRig r(with_randomizer(settings));
    r.services.append_spoiler_block = [](const RandomizerSettings& s, const std::string& title,
                                         const std::vector<std::string>& lines) {
        s.append_spoiler_block(title, lines);
    };
    r.roll_lines = {"pilot  0: suit A", "pilot  1: suit B"};
    r.set_kind(kDeployStory);
    r.set_mission(3);
    r.set_mission_stage(3, 5);
    r.set_stage(5);
    r.set_round_count(0);
    r.game().set_campaign_state(7);
    r.step();
    EXPECT_EQ(test::read_text_file(settings.spoiler_path),
              "== seed 42, difficulty Normal, round 1 mission 3: players\n"
              "  pilot  0: suit A\n"
              "  pilot  1: suit B\n");
    const std::vector<std::string>& notes = r.game().notes();
    EXPECT_EQ(std::find(notes.begin(), notes.end(),
                        "append_spoiler_block not installed: no spoiler log is written"),
              notes.end());
}

// Mission 13 of the first round won: the round is complete, movie 5 cannot be skipped, then the
// save prompt and the title.
TEST(CampaignEdges, FirstRoundCompleted) {
    GameOptions options;
    // With a player present, state 11 requests the movie in one step and stays until a later one.
    // Without it, the state leaves a note and moves on in a single step.
    options.movie_player = true;
    CampaignRig r(options);
    r.set_mission(13);
    r.set_stage(20);
    r.set_flags(0xFF0E);
    r.boot().write8(kEeStageType, 1);
    // Starts at 1 so that the change shows: completing the first round sets it to 0, which makes
    // the movie request not skippable, and it returns to 1 once the movie is over.
    r.boot().write8(kMovieSkipByte, 1);
    r.boot().write8(kEeRoundClearBytes + 4, 9);
    r.game().set_campaign_state(9);
    r.step();
    EXPECT_EQ(r.mission(), 1);
    EXPECT_EQ(r.round_count(), 1);
    EXPECT_EQ(r.block(), 0x2u);
    EXPECT_EQ(r.flags(), 0x0000u) << "mission flags and the round byte cleared";
    EXPECT_EQ(r.boot().read8(kEeRoundClearBytes + 4), 0);
    EXPECT_EQ(r.boot().read8(kMovieSkipByte), 0);
    EXPECT_EQ(r.game().campaign_state(), 11);

    std::size_t at = r.mark();
    r.step();
    EXPECT_EQ(r.messages_since(at), (std::vector<std::string>{"movie: MV5.PSS requested (volume 0x0000, not "
                                                              "skippable)"}));
    EXPECT_EQ(r.game().campaign_state(), 11) << "the movie plays";
    r.step();
    EXPECT_EQ(r.game().campaign_state(), 12);
    EXPECT_EQ(r.boot().read8(kMovieSkipByte), 1);
    // State 12 needs two steps before it gives way to state 1. It is the step taken in state 1
    // that returns 1 and ends the campaign loop.
    r.step();
    r.step();
    EXPECT_EQ(r.game().campaign_state(), 1);
    EXPECT_EQ(r.step(), 1) << "back to the title";
}

// The round count stops at 100, while 1 becomes 2. Block bit 0x4 is added to the 0x2 from the
// first round, and the skip byte is left at 1, so the ending may be skipped from the second round
// on.
TEST(CampaignEdges, LaterRoundCompleted) {
    for (const std::uint8_t count : {std::uint8_t{1}, std::uint8_t{100}}) {
        SCOPED_TRACE(count);
        CampaignRig r;
        r.set_mission(13);
        r.set_round_count(count);
        r.set_block(0x2);
        r.boot().write8(kEeStageType, 1);
        r.boot().write8(kMovieSkipByte, 1);
        r.game().set_campaign_state(9);
        r.step();
        EXPECT_EQ(r.round_count(), count == 100 ? 100 : 2);
        EXPECT_EQ(r.block(), 0x6u);
        EXPECT_EQ(r.boot().read8(kMovieSkipByte), 1) << "keeps its value";
        EXPECT_EQ(r.game().campaign_state(), 11);
        r.step();
        EXPECT_TRUE(r.noted("FUN_00123680 ending movie 5 skipped (no movie player in this host)"));
        EXPECT_EQ(r.game().campaign_state(), 12);
    }
}

// Follows the whole chain after mission 12: the advance in state 9, movie 4 in state 10, the
// training offer that passes straight through, and the briefing. Start state 5 at the end is the
// one for mission 13 of the first round before its acceptance.
TEST(CampaignEdges, TwelfthMissionLeadsThroughMovie4ToTheBriefingOfMission13) {
    CampaignRig r;
    r.set_mission(12);
    r.set_flags(0x0E);
    r.boot().write8(kEeStageType, 1);
    r.boot().write8(kEeFailureCount, 3);
    r.game().set_campaign_state(9);
    r.step();
    EXPECT_EQ(r.mission(), 13);
    EXPECT_EQ(r.boot().read8(kEeFailureCount), 0) << "the next mission starts without failures";
    EXPECT_EQ(r.game().campaign_state(), 10);
    EXPECT_EQ(r.boot().read8(kMovieSkipByte), 0);
    r.step();
    EXPECT_TRUE(r.noted("FUN_00123680 ending movie 4 skipped (no movie player in this host)"));
    EXPECT_EQ(r.boot().read8(kMovieSkipByte), 1);
    r.step();  // the offer does not apply to mission 13
    EXPECT_EQ(r.game().campaign_state(), 6);
    r.step();
    EXPECT_EQ(r.boot().read8(kEeBriefingState), 5);
}

TEST(CampaignEdges, SimulatorProgramWonOnAChapter3StageReturnsToTheProgramList) {
    CampaignRig r;
    r.set_mission(6);
    r.set_stage(55);
    r.set_flags(0x0E);
    // Type 2 marks the stage as a simulator program, where the tests that advance use 1. State 9
    // then leaves the mission, flags and failure count alone and goes to state 6, and stage 55
    // makes that briefing open on the program list.
    r.boot().write8(kEeStageType, 2);
    r.boot().write8(kEeFailureCount, 2);
    r.set_kind(kDeploySimulator);
    r.stand_in(8);
    r.game().set_ended_exit_code(4);
    r.step();
    EXPECT_EQ(r.game().campaign_state(), 9);
    r.step();
    EXPECT_EQ(r.mission(), 6) << "no advance";
    EXPECT_EQ(r.flags(), 0x0Eu);
    EXPECT_EQ(r.boot().read8(kEeFailureCount), 2) << "the story mission's failures stay";
    EXPECT_EQ(r.game().campaign_state(), 6);
    r.step();
    EXPECT_EQ(r.boot().read8(kEeBriefingState), 2);
}

// The win itself unlocks programs: state 9 compares the list's entries with the campaign's
// progress, and program 1, whose entry is set up below, gets state 1 in the same step that
// advances from mission 4.
TEST(CampaignEdges, WonMissionScansTheProgramList) {
    CampaignRig r;
    r.set_mission(4);
    r.boot().write8(0x333218, 5);  // program 1: open once the count is above 4
    r.boot().write8(0x33344B, 5);
    r.boot().write8(kEeStageType, 1);
    r.game().set_campaign_state(9);
    r.step();
    EXPECT_EQ(r.boot().read8(kEeProgramStates + 1), 1);
}

}  // namespace
}  // namespace mr
