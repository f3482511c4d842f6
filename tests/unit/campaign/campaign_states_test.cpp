// The campaign state machine's transitions, one step each from a state that has done its entry
// work (or is about to), driven by stand-in screens and the mission's exit codes.
#include "tests/unit/campaign/campaign_rig.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace mr {
namespace {

using test::CampaignRig;

// Drives the campaign state machine one transition at a time and compares the state it lands in,
// the step's result, the messages and the entered flag with a table row. For each row a fresh rig
// gets the common mission data from base, then the start state, then the row's own setup, which
// may override either. The helpers that return lambdas build those setups from an exit code, a
// briefing choice, a menu result or a won mission. Two smaller tests pin how the state word is
// stored and how a stage number is looked up in the program list.
const std::string kRestored = "program mission: the campaign save restored (FUN_0016fcb8)";

struct Transition {
    const char* name;
    std::int32_t from;
    // False clears the flag, so the step runs as if the entry work were behind it; true leaves it
    // as set_campaign_state raised it.
    bool entered;  // the entered flag at the start
    std::int32_t continue_word;
    // Runs after base and after the start state is set, so what it writes wins over both.
    std::function<void(CampaignRig&)> setup;
    int steps;
    std::int32_t to;
    std::int32_t result;  // of the last step
    std::vector<std::string> messages;
};

// Mission 4 of the first round on its own stage 5, no deployment kind.
void base(CampaignRig& r) {
    r.set_mission(4);
    // The count starts at zero for the first round; the later-round row of state 3 sets 1.
    r.set_round_count(0);
    r.set_mission_stage(4, 5);
    r.set_stage(5);
    r.set_kind(kDeployNone);
}

// The code is captured by value, since the returned lambda runs long after this call has ended.
auto exit_code(std::int32_t e) {
    return [e](CampaignRig& r) { r.game().set_ended_exit_code(e); };
}

// Sets stage 41 as well, because the restore acts only while a training stage is current; on
// base's stage 5 the restored message these rows expect would not appear.
auto training_exit(std::int32_t e) {
    return [e](CampaignRig& r) {
        r.set_stage(41);
        r.game().set_ended_exit_code(e);
    };
}

// With choice 1 the entry is a program number and its stage decides the path: program 5 on stage
// 25 goes to deployment (state 7), while program 35 on stage 43 is a training stage and goes
// straight to state 8 with the template swapped in. With choice 0 the mission is accepted and
// state 7 follows.
auto briefing_ends(std::uint16_t choice, std::uint16_t entry) {
    return [choice, entry](CampaignRig& r) {
        r.briefing_result = 1;
        r.briefing_choice = choice;
        r.briefing_entry = entry;
        r.set_program_stage(5, 25);
        r.set_program_stage(35, 43);
    };
}

// Result 1 leaves the menu for the sortie, 11 goes back to the briefing, and 3 keeps state 7
// waiting.
auto menu(std::int32_t result) {
    return [result](CampaignRig& r) { r.menu_result = result; };
}

// Stage type 1 makes the win count as a story stage, so mission 4 advances to 5; with type 2 the
// next mission stays 4 and the briefing returns.
auto won(std::uint8_t mission, std::uint8_t stage_type, std::uint16_t stage) {
    return [=](CampaignRig& r) {
        r.set_mission(mission);
        r.set_stage(stage);
        r.boot().write8(kEeStageType, stage_type);
    };
}

TEST(CampaignStates, Transitions) {
    const auto none = [](CampaignRig&) {};
    const Transition table[] = {
        {"0 CONTINUE", 0, true, 1, none, 1, 6, 0, {"campaign: continue -> briefing of mission 4"}},
        {"0 NEW GAME", 0, true, 0, none, 1, 3, 0, {"campaign: new game"}},
        {"0 any other continue word", 0, true, 2, none, 1, 0, 0, {}},
        {"1 back to the title", 1, false, 0, none, 1, 0, 1, {}},
        {"2 is reset", 2, false, 0, none, 1, 0, 0, {}},
        {"13 is reset", 13, false, 0, none, 1, 0, 0, {}},
        {"-1 is reset", -1, false, 0, none, 1, 0, 0, {}},
        {"3 offer not applicable in a later round",
         3,
         true,
         0,
         [](CampaignRig& r) { r.set_round_count(1); },
         1,
         6,
         0,
         {}},
        {"3 offer not applicable for mission 4", 3, true, 0, none, 1, 6, 0, {}},
        {"3 offer opens for mission 2",
         3,
         true,
         0,
         [](CampaignRig& r) { r.set_mission(2); },
         1,
         3,
         0,
         {"campaign: training offer for mission 2 (FUN_00123538)"}},
        {"3 accepted",
         3,
         false,
         0,
         [](CampaignRig& r) { r.offer_answered(1); },
         1,
         4,
         0,
         {"campaign: training accepted: stage 41 (state 4)"}},
        {"3 declined",
         3,
         false,
         0,
         [](CampaignRig& r) { r.offer_answered(2); },
         1,
         6,
         0,
         {"campaign: training declined: the program index + 2, the briefing"}},
        {"3 the offer still fading",
         3,
         false,
         0,
         [](CampaignRig& r) {
             // The answer is in, but five fade frames remain, so the state must hold at 3 and say
             // nothing yet. Without them the same answer leads to state 4.
             r.offer_answered(1);
             r.boot().write16(CampaignRig::kFadeFramesLeft + 2, 5);
         },
         1,
         3,
         0,
         {}},
        {"4 program cleared",
         4,
         false,
         0,
         training_exit(4),
         1,
         5,
         0,
         {kRestored, "campaign: program cleared, the next program (state 5)"}},
        {"4 other exit",
         4,
         false,
         0,
         training_exit(1),
         1,
         6,
         0,
         {kRestored, "campaign: program mission over (exit 1), back to the briefing"}},
        {"5 program cleared",
         5,
         false,
         0,
         training_exit(4),
         1,
         6,
         0,
         {kRestored, "campaign: program mission over (exit 4), back to the briefing"}},
        {"5 any exit",
         5,
         false,
         0,
         training_exit(9),
         1,
         6,
         0,
         {kRestored, "campaign: program mission over (exit 9), back to the briefing"}},
        {"6 simulator program chosen",
         6,
         false,
         0,
         briefing_ends(1, 5),
         1,
         7,
         0,
         {"campaign: simulator program 5 (stage 25) chosen"}},
        {"6 training program chosen",
         6,
         false,
         0,
         briefing_ends(1, 35),
         1,
         8,
         0,
         {"program mission: the training template in place of the campaign save, stage 43 (FUN_0016faa0)",
          "campaign: training program 35 (stage 43) chosen from the simulator list"}},
        {"6 mission accepted", 6, false, 0, briefing_ends(0, 0), 1, 7, 0, {}},
        {"6 briefing still running", 6, false, 0, none, 1, 6, 0, {}},
        {"7 sortie", 7, false, 0, menu(1), 1, 8, 0, {"deployment accepted: stage 5 for mission 4"}},
        {"7 back", 7, false, 0, menu(11), 1, 6, 0, {"deployment menu: back to the briefing"}},
        {"7 menu still running", 7, false, 0, menu(3), 1, 7, 0, {}},
        {"8 exit 1", 8, false, 0, exit_code(1), 1, 7, 0, {}},
        {"8 exit 3", 8, false, 0, exit_code(3), 1, 1, 0, {}},
        {"8 exit 4", 8, false, 0, exit_code(4), 1, 9, 0, {}},
        {"8 exit 5", 8, false, 0, exit_code(5), 1, 7, 0, {}},
        {"8 exit 6", 8, false, 0, exit_code(6), 1, 9, 0, {}},
        {"8 exit 7", 8, false, 0, exit_code(7), 1, 6, 0, {}},
        {"8 exit 0", 8, false, 0, exit_code(0), 1, 6, 0, {}},
        {"8 a training program from the list",
         8,
         false,
         0,
         [](CampaignRig& r) {
             // The training kind takes precedence over the exit code: exit 4 alone would lead from
             // state 8 to 9, here it leads back to 6 after the restore. The second call runs the
             // lambda that training_exit returns.
             r.set_kind(kDeployTraining);
             training_exit(4)(r);
         },
         1,
         6,
         0,
         {kRestored}},
        {"9 the first round's twelfth mission",
         9,
         false,
         0,
         won(12, 1, 5),
         1,
         10,
         0,
         {"campaign: mission 12 done, next mission 13"}},
        {"9 round completed",
         9,
         false,
         0,
         won(13, 1, 5),
         1,
         11,
         0,
         {"campaign: mission 13 done, next mission 1 (campaign cycle complete)"}},
        {"9 other story stage",
         9,
         false,
         0,
         won(4, 1, 5),
         1,
         3,
         0,
         {"campaign: mission 4 done, next mission 5"}},
        {"9 not a story stage",
         9,
         false,
         0,
         won(4, 2, 55),
         1,
         6,
         0,
         {"campaign: mission 4 done, next mission 4"}},
        {"10 movie skipped", 10, false, 0, none, 1, 3, 0, {}},
        {"11 movie skipped", 11, false, 0, none, 1, 12, 0, {}},
        {"12 prompt finished",
         12,
         false,
         0,
         none,
         2,
         1,
         0,
         {"campaign: the campaign is cleared (cycle 0, next mission 4): save prompt (FUN_001237b0)"}},
    };
    for (const Transition& t : table) {
        SCOPED_TRACE(t.name);
        // A new rig per row keeps memory and messages of one transition out of the next.
        CampaignRig r;
        base(r);
        // Setting the state also raises the entered flag, so the clearing below has to come after
        // it.
        r.game().set_campaign_state(t.from);
        if (!t.entered) r.boot().write32(kEeCampaignEntered, 0);
        t.setup(r);
        // Taken after the setup, so only messages of the steps themselves are compared.
        const std::size_t at = r.mark();
        // No row expects -99, so a row that ran no step would fail instead of passing by chance.
        std::int32_t result = -99;
        // Messages add up over the steps, but only the last result is kept; the save prompt row
        // needs two steps.
        for (int i = 0; i < t.steps; ++i) result = r.step(t.continue_word);
        EXPECT_EQ(r.game().campaign_state(), t.to);
        EXPECT_EQ(result, t.result);
        EXPECT_EQ(r.messages_since(at), t.messages);
        if (t.to != t.from) {
            // A change of state leaves the flag raised for the new state's entry work. CONTINUE,
            // from 0 to 6, is the one exception and ends with it cleared. Rows that stay in their
            // state are not checked.
            EXPECT_EQ(r.entered(), t.to == 6 && t.from == 0 ? 0u : 1u) << "entered flag";
        }
    }
}

TEST(CampaignStates, StateWordIsSixteenBitsReadSignExtended) {
    CampaignRig r;
    // The low half 0xFFFF reads as -1 and the high half 0x1234 must play no part. Writing 7 then
    // gives 0x12340007.
    r.boot().write32(kEeCampaignState, 0x1234FFFF);
    EXPECT_EQ(r.game().campaign_state(), -1);
    r.game().set_campaign_state(7);
    EXPECT_EQ(r.boot().read32(kEeCampaignState), 0x12340007u) << "only the low 16 bits are written";
    EXPECT_EQ(r.entered(), 1u);
}

// Programs 7 and 9 share stage 51 and the lower number wins; 39 is the last program searched, and
// 0 means that no program has the stage.
TEST(CampaignStates, ProgramOfStageIsTheFirstMatch) {
    CampaignRig r;
    r.set_program_stage(7, 51);
    r.set_program_stage(9, 51);
    r.set_program_stage(39, 53);
    EXPECT_EQ(program_of_stage(r.boot(), 51), 7);
    EXPECT_EQ(program_of_stage(r.boot(), 53), 39);
    EXPECT_EQ(program_of_stage(r.boot(), 52), 0);
    // Index 40 is one past the last program, so a search that ran one entry too far would return
    // 40 here.
    r.boot().write8(kEeProgramStages + 40, 52);  // past the list
    EXPECT_EQ(program_of_stage(r.boot(), 52), 0);
}

}  // namespace
}  // namespace mr
