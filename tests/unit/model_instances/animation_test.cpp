// Animation hooks and motion start: the unit bridge's generator, tracks-done and the start rules of
// a motion behind a running script.

#include "game/machine/ee_ram.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world_import.hpp"
#include "game/mission/effects/animation.hpp"
#include "tests/support/mission_image_builder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// The instance, its motion table at 0x1F01000 and its track block at 0x1F02000 sit in separate
// address ranges, so the rig can fill each one without touching the others.
constexpr std::uint32_t kInst = 0x1F00000;
constexpr std::uint32_t kTable = 0x1F01000;
// The 0x40 bytes before the scripts hold the table's count word and at most 15 offsets; a
// sixteenth motion would overwrite the first script.
constexpr std::uint32_t kScripts = kTable + 0x40;  // motion n's script at kScripts + 16 (n - 1)

// Changes to the image belong before start(), which builds ram, world and sim from it in that
// order. Until then sim is null, so r32 must not be called. Since sim is declared last it is
// destroyed first, before the world and memory it was constructed on.
struct AnimRig {
    mr::test::MissionImageBuilder image;
    std::unique_ptr<mr::EeRam> ram;
    std::unique_ptr<mr::World> world;
    std::unique_ptr<mr::Simulation> sim;

    // An instance with a track block and three motions; the first opcodes are the given halfword
    // triples.
    explicit AnimRig(const std::vector<std::vector<std::uint16_t>>& scripts = {{0}, {0}, {0}}) {
        // Both +68 and +92 must be nonzero for a motion to start, and +92 is one more than the
        // number of motions.
        image.put32(kInst + 68, 0x1F02000).put32(kInst + 92, static_cast<std::uint32_t>(scripts.size()) + 1);
        image.put32(kInst + 96, kTable).put32(kTable, static_cast<std::uint32_t>(scripts.size()));
        // Motions count from 1 because word 0 of the table holds their number.
        for (std::uint32_t n = 1; n <= scripts.size(); ++n) {
            // Table entries are offsets from the table itself, not addresses: motions 1, 2 and 3
            // get 0x40, 0x50 and 0x60.
            image.put32(kTable + 4 * n, kScripts + 16 * (n - 1) - kTable);
            // Scripts lie 16 bytes apart, so one longer than eight halfwords would run into the
            // next.
            for (std::uint32_t k = 0; k < scripts[n - 1].size(); ++k)
                image.put16(kScripts + 16 * (n - 1) + 2 * k, scripts[n - 1][k]);
        }
    }
    void start() {
        ram = std::make_unique<mr::EeRam>(image.ram());
        world = std::make_unique<mr::World>(mr::import_world(*ram));
        sim = std::make_unique<mr::Simulation>(*world, *ram);
    }
    std::uint32_t r32(std::uint32_t a) const { return sim->memory().read32(a); }
};

std::uint32_t script(std::int32_t n) { return kScripts + 16 * static_cast<std::uint32_t>(n - 1); }

TEST(Animator, WithoutTracksOrMotionsEveryStartIsRefused) {
    // Each pass clears just one of the two fields in a fresh rig, which shows that either one
    // alone is enough for the refusal.
    for (const std::uint32_t field : {68u, 92u}) {
        AnimRig rig;
        rig.image.put32(kInst + field, 0);
        rig.start();
        mr::UnitSystems u(*rig.sim);
        EXPECT_EQ(mr::start_motion(u, 0, kInst, 1), -1) << field;
        EXPECT_EQ(rig.r32(kInst + 104), 0u);
    }
    AnimRig rig;
    rig.start();
    mr::UnitSystems u(*rig.sim);
    // A motion number of zero or below gives 0 rather than the refusal's -1, and still leaves no
    // script running.
    EXPECT_EQ(mr::start_motion(u, 0, kInst, 0), 0);
    EXPECT_EQ(mr::start_motion(u, 0, kInst, -2), 0);
    EXPECT_EQ(rig.r32(kInst + 104), 0u);
}

TEST(Animator, AMotionBehindARunningScriptStartsByItsFirstOpcode) {
    struct Case {
        std::vector<std::uint16_t> first;  // opcode and its two halfwords
        std::uint16_t flags;               // motion flags +108
        std::uint32_t busy;                // tracks-busy +72
        std::int32_t result;
    };
    const Case cases[] = {
        {{5, 0x0F, 0x03}, 0x13, 0, 1},  // (flags & 0x0F) == 3
        {{5, 0x0F, 0x03}, 0x12, 0, 0},
        {{2}, 0, 0, 1},   {{2}, 0, 1, 0},  // tracks done / busy
        {{9}, 0, 0, 0},   {{11}, 0, 0, 0}, {{0xFFFF}, 0, 0, 0},
        {{0}, 0, 0, 1},   {{7}, 0, 0, 1},  {{10}, 0, 0, 1},
        {{8, 1, 0}, 0, 0, 1},  // random(0) is 0: 1 >= 1
        {{8, 0, 5}, 0, 0, 0},  // 0 >= r + 1 never holds
        // From the seed 0x10000 the draw is (0x70005 >> 16) mod 5 = 2: a limit of 3 starts, 2 waits.
        {{8, 3, 5}, 0, 0, 1},  {{8, 2, 5}, 0, 0, 0},
        {{1}, 0, 0, 1},   {{3}, 0, 0, 1},  {{4}, 0, 0, 1},   {{6}, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first[0] << " " << c.flags << " " << c.busy);
        AnimRig rig({{0}, {0}, c.first});
        // A script address in +104 makes motion 1 count as running, so the request for motion 3 is
        // decided by the first opcode of motion 3's script.
        rig.image.put32(kInst + 104, script(1)).put16(kInst + 108, c.flags).put32(kInst + 72, c.busy);
        rig.start();
        mr::UnitSystems u(*rig.sim);
        *u.seed = 0x10000;
        EXPECT_EQ(mr::start_motion(u, 0, kInst, 3), c.result);
        // A result of 1 replaces the running script and leaves +100 empty; a result of 0 keeps the
        // running script and parks the requested one in +100.
        EXPECT_EQ(rig.r32(kInst + 104), c.result == 1 ? script(3) : script(1));
        EXPECT_EQ(rig.r32(kInst + 100), c.result == 1 ? 0u : script(3));
    }
}

TEST(Animator, FirstMotionStartsAndTheUnitEntryRunsIt) {
    AnimRig rig;
    // The stale value in +100 shows that a successful start clears the waiting script.
    rig.image.put32(kInst + 100, 0x1234);
    rig.start();
    EXPECT_EQ(rig.sim->routines.start_motion(*rig.sim, 2, kInst, 2), 1);
    EXPECT_EQ(rig.r32(kInst + 104), script(2));
    EXPECT_EQ(rig.r32(kInst + 100), 0u);
}

TEST(Animator, TracksDoneIgnoresBonesInsideTheMasks) {
    struct Case {
        std::uint32_t lo, hi, busy_lo, busy_hi, tracks_busy;
        bool done;
    };
    // With both masks zero, +72 alone decides and the busy bits are ignored. With a mask set, the
    // busy bits outside it decide instead: 0x1F outside 0x0F leaves 0x10, so the tracks are not
    // done although +72 is 0.
    for (const Case& c : {Case{0, 0, 0xFF, 0xFF, 0, true}, Case{0, 0, 0, 0, 1, false},
                          Case{0x0F, 0, 0x0F, 0, 1, true}, Case{0x0F, 0, 0x1F, 0, 0, false},
                          Case{0, 0x100, 0, 0x100, 1, true}, Case{0, 0x100, 0, 0x101, 0, false}}) {
        AnimRig rig;
        rig.image.put32(kInst + 112, c.lo).put32(kInst + 116, c.hi).put32(kInst + 84, c.busy_lo);
        rig.image.put32(kInst + 88, c.busy_hi).put32(kInst + 72, c.tracks_busy);
        rig.start();
        mr::UnitSystems u(*rig.sim);
        mr::AnimBridge bridge(*rig.sim, u.seed, u.draw_count, 0);
        mr::Animator animator(u.mem, bridge, 1, 1.0f);
        EXPECT_EQ(animator.tracks_done(kInst), c.done) << c.lo << " " << c.busy_lo << " " << c.busy_hi;
    }
}

TEST(AnimBridge, RandomStepsTheSeedAndTheDrawCounter) {
    AnimRig rig;
    rig.start();
    std::uint32_t seed = 1000;
    std::uint32_t draws = 4;
    mr::AnimBridge bridge(*rig.sim, &seed, &draws, 3);
    // A range of 0 returns 0 but still uses up a draw: the seed becomes 1000 * 7 + 5 = 7005 and
    // the counter goes from 4 to 5.
    EXPECT_EQ(bridge.random(0), 0u);
    EXPECT_EQ(seed, 7005u);
    EXPECT_EQ(draws, 5u);
    // The bridge works through the pointers it was given, so a seed written here is the one its
    // next draw steps.
    seed = 0x12345678;
    // The result comes from the upper half of the stepped seed: 0x7F6E5D4D gives 0x7F6E = 32622,
    // and modulo 100 that is 22.
    const std::uint32_t next = 0x12345678u * 7 + 5;
    EXPECT_EQ(bridge.random(100), (next >> 16) % 100);
    EXPECT_EQ(draws, 6u);
    bridge.report("motion text");
    ASSERT_EQ(rig.sim->reports().size(), 1u);
    // The unit number in the prefix is the bridge's last constructor argument.
    EXPECT_EQ(rig.sim->reports()[0], "tick 0 unit 3: motion text");
}

}  // namespace
