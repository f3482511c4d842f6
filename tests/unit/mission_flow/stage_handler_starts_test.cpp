// Every trigger handler of the stages' own scripts on the first pass of a mission: it sets its work
// words to their start values and does nothing else (no line, no trigger, no bonus, no report).
#include "game/mission/flow/stage_scripts.hpp"
#include "game/mission/flow/stage_script_kit.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "tests/unit/mission_flow/stage_script_rig.hpp"

#include <gtest/gtest.h>

#include <cstdio>

namespace mr {
namespace {

using namespace flow_ee;

// One work word in simulated memory with the value a handler should leave there. A default-built
// Word has address 0, and the test's loops use that to skip an unused slot.
struct Word {
    std::uint32_t address = 0;  // 0: none
    int width = 0;              // bytes
    std::uint32_t value = 0;
};

// One row of the table: the stage picks the trigger entry, the routine address is the argument
// passed to it, and a and b hold up to two words it should start. A row with both slots empty
// still checks that the handler leaves the radio, flags, bonus, phase and reports alone.
struct StartCase {
    std::uint8_t stage;
    std::uint32_t routine;
    Word a, b;
};

// Takes a stage number and returns a pointer to the member function that runs that stage's
// triggers. Cases are in hex while the method names are decimal, so 0x16 is stage22_trigger. The
// default serves the 0x42 rows (66), but it would also catch a stage without a case, so rows for a
// new stage need their own case here.
void (MissionSystems::*trigger_of(std::uint8_t stage))(std::uint32_t) {
    switch (stage) {
        case 0x01: return &MissionSystems::stage1_trigger;
        case 0x02: return &MissionSystems::stage2_trigger;
        case 0x03: return &MissionSystems::stage3_trigger;
        case 0x04: return &MissionSystems::stage4_trigger;
        case 0x05: return &MissionSystems::stage5_trigger;
        case 0x06: return &MissionSystems::stage6_trigger;
        case 0x16: return &MissionSystems::stage22_trigger;
        case 0x17: return &MissionSystems::stage23_trigger;
        default: return &MissionSystems::stage66_trigger;
    }
}

// Any width other than 1 or 2 is read as 32 bits, including the 0 of an empty Word, so callers
// must test the address first.
std::uint32_t read_word(SimMemory& m, const Word& w) {
    return w.width == 1 ? m.read8(w.address) : w.width == 2 ? m.read16(w.address) : m.read32(w.address);
}

// The pattern differs from every start value in the table, so a handler that never writes its word
// fails even where the start value is 0. It also exposes a write that is too narrow: storing 1 as
// a byte in a 4-byte word would leave 0xA5A5A501.
void fill_word(SimMemory& m, const Word& w) {
    if (w.width == 1) m.write8(w.address, 0xA5);
    if (w.width == 2) m.write16(w.address, 0xA5A5);
    if (w.width == 4) m.write32(w.address, 0xA5A5A5A5);
}

// The digit in each helper's name is the width in bytes, which must match what the handler writes.
constexpr Word b1(std::uint32_t a, std::uint32_t v) { return {a, 1, v}; }
constexpr Word h2(std::uint32_t a, std::uint32_t v) { return {a, 2, v}; }
constexpr Word w4(std::uint32_t a, std::uint32_t v) { return {a, 4, v}; }

// Values are those expected after a single call. The 3720 in stage 3 depends on the fixed draw of
// 9 installed in the test, so the two must change together.
const StartCase kStarts[] = {
    // Stage 1.
    {0x01, 0x126B08, h2(0x3A8340, 0), {}},
    {0x01, 0x126BE8, h2(0x3A8344, 0), {}},
    {0x01, 0x126D10, h2(0x3A8348, 0), {}},
    {0x01, 0x126E70, {}, {}},
    {0x01, 0x126F68, {}, {}},
    {0x01, 0x126FE0, w4(0x3A8354, 0), {}},
    {0x01, 0x1270E0, {}, {}},
    {0x01, 0x1270E8, b1(0x3A8358, 1), {}},
    {0x01, 0x127158, b1(0x3A8359, 1), b1(0x3A835A, 1)},
    {0x01, 0x127550, {}, {}},
    // Stage 2.
    {0x02, 0x127838, w4(0x3A836C, 0), {}},
    {0x02, 0x127960, w4(0x3A8374, 0), {}},
    {0x02, 0x1279D0, w4(0x3A8378, 1), {}},
    {0x02, 0x127A28, b1(0x3A837C, 1), {}},
    {0x02, 0x127A90, b1(0x3A837D, 1), {}},
    {0x02, 0x127AF8, b1(0x3A837E, 1), {}},
    {0x02, 0x127B60, {}, {}},
    {0x02, 0x127BC0, {}, {}},
    {0x02, 0x127C28, w4(0x3A8380, 0), {}},
    {0x02, 0x127CF8, w4(0x3A8384, 0), {}},
    {0x02, 0x127D70, w4(0x3A8388, 0), {}},
    {0x02, 0x127DE8, w4(0x3A838C, 0), {}},
    {0x02, 0x127E68, {}, {}},
    {0x02, 0x127F50, {}, {}},
    {0x02, 0x128000, w4(0x3A8390, 0), {}},
    {0x02, 0x128078, {}, {}},
    {0x02, 0x1282F0, {}, {}},
    {0x02, 0x128378, {}, {}},
    // Stage 3 (the countdown draws R = 9: 3600 + 60 x 2).
    {0x03, 0x12AD68, {}, {}},
    {0x03, 0x12AE98, {}, {}},
    {0x03, 0x12B070, {}, {}},
    {0x03, 0x12B150, {}, {}},
    {0x03, 0x12B280, {}, {}},
    {0x03, 0x12B310, w4(0x3A83F8, 0), {}},
    {0x03, 0x12B448, h2(0x3A83FC, 0), {}},
    {0x03, 0x12B4F8, w4(0x3A8400, 3720), {}},
    {0x03, 0x12B5B0, {}, {}},
    {0x03, 0x12B6C8, w4(0x3A8404, 0), {}},
    {0x03, 0x12B798, {}, {}},
    {0x03, 0x12B820, w4(0x3A8408, 0), {}},
    {0x03, 0x12B890, {}, {}},
    {0x03, 0x12B910, {}, {}},
    {0x03, 0x12B968, {}, {}},
    {0x03, 0x12B9C0, {}, {}},
    {0x03, 0x12BA60, {}, {}},
    {0x03, 0x12BAC8, {}, {}},
    {0x03, 0x12BB30, w4(0x3A8410, 0), {}},
    {0x03, 0x12BF78, {}, {}},
    {0x03, 0x12C1B0, {}, {}},
    // Stage 4.
    {0x04, 0x12C820, w4(0x3A8424, 0), {}},
    {0x04, 0x12C8E8, {}, {}},
    {0x04, 0x12C970, {}, {}},
    {0x04, 0x12C9F0, {}, {}},
    {0x04, 0x12CA48, h2(0x3A8428, 0), {}},
    {0x04, 0x12CB88, h2(0x3A842A, 0), {}},
    {0x04, 0x12CCB0, {}, {}},
    {0x04, 0x12CCB8, w4(0x3A842C, 0), {}},
    {0x04, 0x12CD48, w4(0x3A8430, 0), {}},
    {0x04, 0x12CDD8, w4(0x3A8434, 0), {}},
    {0x04, 0x12CE68, w4(0x3A8438, 0), {}},
    {0x04, 0x12CEF8, w4(0x3A843C, 0), {}},
    {0x04, 0x12CF88, w4(0x3A8440, 0), {}},
    {0x04, 0x12D308, {}, {}},
    {0x04, 0x12D398, {}, {}},
    {0x04, 0x12D478, {}, {}},
    // Stage 5.
    {0x05, 0x12DB48, {}, {}},
    {0x05, 0x12DC10, {}, {}},
    {0x05, 0x12DD08, {}, {}},
    {0x05, 0x12DE00, {}, {}},
    {0x05, 0x12DE50, {}, {}},
    {0x05, 0x12DE58, {}, {}},
    {0x05, 0x12DF50, {}, {}},
    {0x05, 0x12E338, {}, {}},
    {0x05, 0x12E390, {}, {}},
    // Stage 6.
    {0x06, 0x12E6B8, h2(0x3A847E, 0), {}},
    {0x06, 0x12E728, w4(0x3A8480, 1), {}},
    {0x06, 0x12E790, w4(0x3A8484, 1), {}},
    {0x06, 0x12E7F8, w4(0x3A8488, 1), {}},
    {0x06, 0x12E868, w4(0x3A848C, 1), {}},
    {0x06, 0x12E8D0, {}, {}},
    {0x06, 0x12E9B0, w4(0x3A8490, 0), {}},
    {0x06, 0x12EA40, {}, {}},
    {0x06, 0x12EA48, w4(0x3A8494, 0), w4(0x3A8498, 1)},
    {0x06, 0x12EB40, {}, {}},
    {0x06, 0x12EBA0, {}, {}},
    {0x06, 0x12EC30, {}, {}},
    {0x06, 0x12EC98, {}, {}},
    {0x06, 0x12F048, {}, {}},
    {0x06, 0x12F0A0, {}, {}},
    // Stage 0x16.
    {0x16, 0x128AB0, w4(0x3A83A4, 0), {}},
    {0x16, 0x128BB0, {}, {}},
    {0x16, 0x128D38, w4(0x3A83A8, 0), {}},
    {0x16, 0x128DB0, {}, {}},
    {0x16, 0x128E20, {}, {}},
    {0x16, 0x128E90, w4(0x3A83AC, 0), {}},
    {0x16, 0x129230, {}, {}},
    {0x16, 0x129288, {}, {}},
    // Stage 0x17.
    {0x17, 0x129538, h2(0x3A83BE, 0), {}},
    {0x17, 0x129670, w4(0x3A83C4, 0), {}},
    {0x17, 0x129770, h2(0x3A83C8, 0), {}},
    {0x17, 0x1298D8, w4(0x3A83D0, 0), {}},
    {0x17, 0x1299D8, h2(0x3A83D6, 0), {}},
    {0x17, 0x129B48, w4(0x3A83D8, 0), {}},
    {0x17, 0x129C48, h2(0x3A83DE, 0), {}},
    {0x17, 0x129DB8, w4(0x3A83E0, 0), {}},
    {0x17, 0x129EB8, {}, {}},
    {0x17, 0x129F68, {}, {}},
    {0x17, 0x12A088, w4(0x3A83E8, 0), {}},
    {0x17, 0x12A180, {}, {}},
    {0x17, 0x12A1C8, {}, {}},
    {0x17, 0x12A220, {}, {}},
    {0x17, 0x12A280, w4(0x3A83EC, 0), {}},
    {0x17, 0x12A750, {}, {}},
    {0x17, 0x12A838, {}, {}},
    // Stage 0x42.
    {0x42, 0x12F7B8, {}, {}},
    {0x42, 0x12F8B8, {}, {}},
};

TEST(StageHandlerStarts, EveryTriggerHandlerOnlyResetsItsWorkWordsOnTheFirstPass) {
    // Each row gets its own image and run, so nothing one handler writes can reach the next.
    for (const StartCase& c : kStarts) {
        char name[48];
        std::snprintf(name, sizeof name, "stage 0x%02X routine 0x%08X", c.stage, c.routine);
        // Names the row in any failure message; the EXPECT checks don't stop the loop, so one run
        // reports every failing row.
        SCOPED_TRACE(name);
        // With 34 groups the image clears 62 + 34 = 96 table words. The line kind stays at its
        // default of 1, whose requests are all accepted, so a stray radio line would show up
        // below.
        test::StageScriptImage s(c.stage, 0x305AB0, 34);
        // These bytes go into the builder before the run is constructed from it.
        s.b.put8(squad_ee::kMissionStart, 1).put8(kObjectiveDone, 0);
        test::StageScriptRun run(s);
        // Replaces the random draw with a constant so that the countdown's start value is
        // predictable.
        run.r.sim.routines.squad_random7 = [](Simulation&) { return 9; };
        // The outcome is decided: the loss confirmations would act but for the first pass.
        run.m.write8(kOutcomeDecided, 1);
        // Must come before the handler call, or it would wipe out the values being checked.
        for (const Word& w : {c.a, c.b})
            if (w.address != 0) fill_word(run.m, w);
        // Taken after the fill, so it is the state the handler actually sees.
        const std::vector<int> flags_before = run.flags();
        (run.ms.*trigger_of(c.stage))(c.routine);
        for (const Word& w : {c.a, c.b}) {
            if (w.address != 0) {
                EXPECT_EQ(read_word(run.m, w), w.value);
            }
        }
        // 0xFFFF is the request value the image starts with, meaning no line was asked for.
        EXPECT_EQ(run.line(), 0xFFFFu);
        // Compares the numbers of the set flags, so a flag cleared by the handler fails as well as
        // one set.
        EXPECT_EQ(run.flags(), flags_before);
        // Covers the first two tally bytes, which the run zeroes when it is built.
        EXPECT_EQ(run.bonus(), 0u);
        // The image starts the script in phase 1, and the handler must not move it on.
        EXPECT_EQ(run.m.read16(kScriptPhase), 1u);
        EXPECT_TRUE(run.r.sim.reports().empty());
    }
}

}  // namespace
}  // namespace mr
