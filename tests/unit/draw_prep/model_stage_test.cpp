// The model stage: the eased light offsets around the pass, the 18 nearest units, creation and
// release by distance, ageing of released slots, the on-screen flags and the release of a unit's
// models with its effects. The slot creation, slot update, unit list and bone draws are recording
// stand-ins in the Simulation's draw queries.
#include "game/machine/simulation.hpp"
#include "game/machine/world_import.hpp"
#include "game/mission/effects/effect_stages.hpp"
#include "game/mission/effects/model_stage.hpp"
#include "tests/support/animation_builder.hpp"
#include "tests/support/mission_image_builder.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace mr {
namespace {

using test::AnimationBuilder;
using test::MissionImageBuilder;

constexpr float kCameraX = 1000.0f, kCameraZ = 2000.0f;
// Each of these four addresses is the first of three consecutive floats, one per colour channel:
// the current offsets, their targets, the colour of light 0 and the ambient colour.
constexpr std::uint32_t kOffsets = 0x3A94F0, kTargets = 0x3A7754;
constexpr std::uint32_t kRed0 = 0x310CBC, kAmbientRed = 0x310CF8;
// Bit 41 of the 64-bit flag word at offset 136 of a unit record.
constexpr std::uint64_t kOnScreen = std::uint64_t{1} << 41;

// Works in two phases. Until start() a test edits the image; start() copies it into EE memory,
// imports the world and builds the Simulation, so later changes must go through sim->memory() or
// unit(). The Simulation is built on the world and the memory, hence their place before it, which
// also has it destroyed first.
struct ModelRig {
    MissionImageBuilder image;
    AnimationBuilder anim{image, 0x1E00000};
    std::unique_ptr<EeRam> ram;
    std::unique_ptr<World> world;
    std::unique_ptr<Simulation> sim;
    // Address of the effect pool, 144 records of 208 bytes. A unit's effect references are indices
    // into it, so 143 is the last valid one.
    std::uint32_t pool = 0;
    std::uint32_t extra = 0;  // an instance outside the slot tables for units that hold one

    std::vector<std::pair<std::int32_t, std::int32_t>> created;  // unit, slot
    std::vector<std::int32_t> updated;
    std::size_t records_per_draw = 1;
    std::vector<float> red_seen;       // light 0 red while the bones were drawn
    std::vector<float> ambient_seen;   // the ambient red then
    std::vector<std::uint32_t> fog_seen;  // the draw fog block then

    explicit ModelRig(std::int16_t units = 6) {
        image.unit_count(units);
        for (int i = 0; i < units; ++i) image.unit(i, static_cast<std::int16_t>(i % 4), 1);
        image.unit_model_tables();
        anim.slot_instances(0, 2, 64);
        extra = anim.instance({-1});
        pool = anim.alloc(144 * 208);
        image.put32(0x3A8970, pool);
        // The reference bone of every type is bone 0.
        const std::uint32_t reference = anim.alloc(16);
        for (int t = 0; t < MissionImageBuilder::kUnitTypes; ++t)
            image.put32(image.unit_type_table() + 348 * static_cast<std::uint32_t>(t) + 8, reference);
        image.put_float(0x3108F0, kCameraX).put_float(0x3108F8, kCameraZ);
        // The view: identity; the clip volume takes |x|, |y| below 1000.
        for (std::uint32_t k = 0; k < 16; ++k) image.put_float(0x310D70 + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
        const float lo[4] = {-1000, -1000, 0, 0}, hi[4] = {1000, 1000, 0, 2};
        for (std::uint32_t k = 0; k < 4; ++k) image.put_float(0x39D800 + 4 * k, lo[k]).put_float(0x39D810 + 4 * k, hi[k]);
        // The screen is 640 by 448 pixels, and 0x8000 is the offset on both axes that a bone's
        // screen words carry, in sixteenths of a pixel.
        image.put32(0x3A7FC8, 640).put32(0x3A7FCC, 448).put32(0x3A7FD8, 0x8000).put32(0x3A7FDC, 0x8000);
        // Mode 1 has the stage zero the light offsets, so a test that is not about light sees the
        // plain light block. The light cases write their own mode before start().
        image.put16(0x3109A4, 1);  // camera mode
        image.put16(0x3A8860, 0);
        for (std::uint32_t i = 0; i < 3; ++i) {
            image.put_float(kOffsets + 4 * i, 0.0f).put_float(kTargets + 4 * i, 0.0f);
            image.put_float(kRed0 + 4 * i, 0.5f).put_float(kAmbientRed + 4 * i, 0.25f);
        }
    }

    void start() {
        ram = std::make_unique<EeRam>(image.ram());
        world = std::make_unique<World>(import_world(*ram));
        sim = std::make_unique<Simulation>(*world, *ram);
        sim->mission_mode = 5;
        // Goes over the whole unit array, not just the units in use: no effect references (-1), no
        // model instances and no flags, so whatever a test finds there later was put there by the
        // test or the pass.
        for (std::size_t i = 0; i < world->units.size(); ++i) {
            for (std::uint32_t k = 0; k < 8; ++k) world->units[i].set<std::int32_t>(72 + 4 * k, -1);
            for (std::uint32_t k = 0; k < 4; ++k) world->units[i].set<std::uint32_t>(24 + 4 * k, 0);
            world->units[i].set<std::uint64_t>(136, 0);
        }
        // A unit the test does not move stands at distance 0 from the camera and so qualifies for
        // a model.
        for (int i = 0; i < world->unit_count; ++i) place(i, 0, 0);
        Simulation::DrawQueries& q = sim->draw_queries;
        // Does the two writes the pass relies on afterwards: the slot's owner word at +312 names
        // the unit, and the unit's word at 24 points to the slot's instance.
        q.create_unit_models = [this](Simulation& s, std::int32_t unit, std::int32_t slot) {
            created.emplace_back(unit, slot);
            s.memory().write32(slot_instance(slot) + 312, static_cast<std::uint32_t>(unit));
            world->units[static_cast<std::size_t>(unit)].set<std::uint32_t>(24, slot_instance(slot));
        };
        q.update_model_slot = [this](Simulation&, std::int32_t slot) { updated.push_back(slot); };
        q.unit_model_list = [this](Simulation&, std::int32_t unit) {
            Simulation::DrawItem item;
            item.instance = world->units[static_cast<std::size_t>(unit)].u32(24);
            item.table_kind = 1;
            return std::vector<Simulation::DrawItem>{item};
        };
        // Samples the light block and the fog block while the pass is drawing. The offsets are
        // taken out of the light block again before the stage returns, so this is the one place
        // where a test can see them applied.
        q.draw_bones = [this](Simulation& s, std::uint32_t, std::uint32_t) {
            red_seen.push_back(s.memory().read_float(kRed0));
            ambient_seen.push_back(s.memory().read_float(kAmbientRed));
            fog_seen.push_back(s.draw_fog_block);
            return std::vector<BoneDrawRecord>(records_per_draw);
        };
    }

    // The slots are consecutive 328-byte instances in the first unit model table.
    std::uint32_t slot_instance(std::int32_t slot) const {
        return image.unit_model_table(0) + 328 * static_cast<std::uint32_t>(slot);
    }
    UnitRecord& unit(int i) { return world->units[static_cast<std::size_t>(i)]; }
    // A unit at (dx, dz) from the camera, height y.
    void place(int i, float dx, float dz, float y = 0.0f) {
        unit(i).set<float>(0, kCameraX + dx);
        unit(i).set<float>(4, y);
        unit(i).set<float>(8, kCameraZ + dz);
    }
    // Unit i owns slot s already.
    void owns(int i, std::int32_t slot) {
        sim->memory().write32(slot_instance(slot) + 312, static_cast<std::uint32_t>(i));
        unit(i).set<std::uint32_t>(24, slot_instance(slot));
    }
    // Read as signed, because a slot without a unit holds a negative value: -1 is free, and lower
    // values count up to it by one per pass.
    std::int32_t owner(std::int32_t slot) { return static_cast<std::int32_t>(sim->memory().read32(slot_instance(slot) + 312)); }
    float rf(std::uint32_t a) { return sim->memory().read_float(a); }
    void pass() { model_pass(*sim); }
    // The units in the order their models were created, which is also the order of the places they
    // hold among the nearest.
    std::vector<std::int32_t> created_units() const {
        std::vector<std::int32_t> units;
        for (const auto& c : created) units.push_back(c.first);
        return units;
    }
};

// Half open: range(0, 18) gives 0 to 17, the 18 slots.
std::vector<std::int32_t> range(std::int32_t from, std::int32_t to) {
    std::vector<std::int32_t> v;
    for (std::int32_t i = from; i < to; ++i) v.push_back(i);
    return v;
}

// The pass's edge cases, one row each: how the rig is set up, then what must hold after one pass.
struct PassCase {
    const char* name;
    std::int16_t units;
    std::function<void(ModelRig&)> setup;
    std::function<void(ModelRig&)> check;
};

TEST(ModelStage, TheModelPassEdgeCases) {
    const PassCase cases[] = {
        {"a unit 30 behind the camera is kept; one 41 away outside the clip volume released", 2,
         [](ModelRig& r) {
             // Height 5000 puts both units outside the clip volume, so distance alone decides: 30
             // is near enough to be kept regardless, 41 is not.
             r.place(0, 0, -30, 5000);
             r.place(1, 0, 41, 5000);
             r.owns(1, 4);
         },
         [](ModelRig& r) {
             EXPECT_EQ(r.created, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 0}}));
             EXPECT_EQ(r.owner(4), -2);
             EXPECT_EQ(r.unit(1).u32(24), 0u);
         }},
        {"of twenty equidistant units the first 18 hold", 20,
         [](ModelRig& r) {
             // A unit at the same distance does not displace one that already has a place, so
             // units 18 and 19 go without. Unit 18 holds an instance from outside the slot tables,
             // which shows that losing out also releases what a unit already has.
             for (int i = 0; i < 20; ++i) r.place(i, 10, 0);
             r.unit(18).set<std::uint32_t>(24, r.extra);
         },
         [](ModelRig& r) {
             EXPECT_EQ(r.created_units(), range(0, 18));
             EXPECT_EQ(r.created.back().second, 17);
             EXPECT_EQ(r.unit(18).u32(24), 0u);  // evicted: its models released
             EXPECT_EQ(r.sim->memory().read32(r.extra + 312), 0xFFFFFFFEu);
         }},
        {"a nearer unit takes the place of the first of the farthest", 20,
         [](ModelRig& r) {
             // Units 0 to 17 fill the places at distance 10. Unit 18 at distance 5 then replaces
             // unit 0, the first of the farthest, and unit 19 at 6 replaces unit 1. Each newcomer
             // takes over the position in the list, so creation runs 18, 19, 2, 3 and so on.
             for (int i = 0; i < 18; ++i) r.place(i, 10, 0);
             r.place(18, 5, 0);
             r.place(19, 6, 0);
         },
         [](ModelRig& r) {
             std::vector<std::int32_t> expected = {18, 19};
             for (std::int32_t i = 2; i < 18; ++i) expected.push_back(i);
             EXPECT_EQ(r.created_units(), expected);
         }},
        {"450 creates nothing", 1, [](ModelRig& r) { r.place(0, 450, 0); },
         [](ModelRig& r) { EXPECT_TRUE(r.created.empty()); }},
        {"450 keeps a model", 1,
         [](ModelRig& r) {
             // At 450 a unit without a model gets none, but one that has a model keeps it until
             // 500. The gap stops a unit near the limit from gaining and losing its model on
             // alternate ticks.
             r.place(0, 0, -450);
             r.owns(0, 2);
         },
         [](ModelRig& r) {
             EXPECT_EQ(r.owner(2), 0);
             EXPECT_EQ(r.unit(0).u32(24), r.slot_instance(2));
         }},
        {"500 releases", 1,
         [](ModelRig& r) {
             r.place(0, -500, 0);
             r.owns(0, 2);
         },
         [](ModelRig& r) {
             EXPECT_EQ(r.owner(2), -2);
             EXPECT_EQ(r.unit(0).u32(24), 0u);
         }},
        {"500 on z releases", 1,
         [](ModelRig& r) {
             r.place(0, 0, -500);
             r.owns(0, 2);
         },
         [](ModelRig& r) {
             EXPECT_EQ(r.owner(2), -2);
             EXPECT_EQ(r.unit(0).u32(24), 0u);
         }},
        {"a slot still ageing is skipped; one released last tick is free again", 2,
         [](ModelRig& r) {
             // Both units are about 566 away in a straight line and still get models, because the
             // limits apply to x and z separately and 400 is below 450 on each.
             r.place(0, 400, -400);
             r.place(1, -400, 400);
             // Ageing adds one per pass and comes before creation. Slot 0 goes from -3 to -2 and
             // is still closed, while slot 2 goes from -2 to -1 and can be taken in the same pass.
             // Unit 0 therefore gets slot 1 and unit 1 gets slot 2.
             r.sim->memory().write32(r.slot_instance(0) + 312, 0xFFFFFFFDu);  // -3
             r.sim->memory().write32(r.slot_instance(2) + 312, 0xFFFFFFFEu);  // -2
         },
         [](ModelRig& r) {
             EXPECT_EQ(r.created, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 1}, {1, 2}}));
             EXPECT_EQ(r.owner(0), -2);
         }},
        {"state 52 holds a place without a model", 19,
         [](ModelRig& r) {
             // Unit 0 is the nearest and takes one of the 18 places, though its state keeps it
             // from getting a model. Units 1 to 17 fill the other 17, which leaves none for unit
             // 18.
             r.unit(0).set<std::int16_t>(54, 52);
             r.place(0, 1, 0);
             for (int i = 1; i < 19; ++i) r.place(i, 10, 0);
         },
         [](ModelRig& r) { EXPECT_EQ(r.created_units(), range(1, 18)); }},
        {"inactive units take no place", 3,
         [](ModelRig& r) {
             r.unit(1).set<std::int16_t>(54, 0);
             r.unit(1).set<std::uint64_t>(136, kOnScreen);
         },
         [](ModelRig& r) {
             EXPECT_EQ(r.created_units(), (std::vector<std::int32_t>{0, 2}));
             EXPECT_EQ(r.unit(1).get<std::uint64_t>(136), 0u);  // cleared all the same
         }},
    };
    for (const PassCase& c : cases) {
        SCOPED_TRACE(c.name);
        ModelRig rig(c.units);
        rig.start();
        c.setup(rig);
        rig.pass();
        c.check(rig);
        // The slots are updated in order on each pass, whether or not a unit owns them.
        EXPECT_EQ(rig.updated, range(0, 18));
        EXPECT_EQ(rig.sim->hit_counters().at("FUN_00159cb0 view matrix for drawing"), 1u);
    }
}

TEST(ModelStage, AReleasedSlotReadsMinusTwoThenMinusOneAndIsNotReusedMeanwhile) {
    ModelRig rig(2);
    rig.start();
    // Owner 7 is no unit of this two-unit mission, so these slots count as taken and the pass does
    // not release them. Slot 3 is the only one that can come free.
    for (std::int32_t s = 0; s < 18; ++s)
        if (s != 3) rig.sim->memory().write32(rig.slot_instance(s) + 312, 7);  // held by no unit here
    rig.place(0, 600, 0);
    rig.owns(0, 3);
    rig.place(1, 20, 0);  // wants a model
    // Unit 0 at 600 is past the release limit and gives up slot 3. Unit 1 wants a slot in this
    // same pass but finds none, since the slot now reads -2.
    rig.pass();
    EXPECT_EQ(rig.owner(3), -2);
    EXPECT_TRUE(rig.created.empty());
    rig.place(1, 450, 0);  // no longer near enough for a model
    rig.pass();
    EXPECT_EQ(rig.owner(3), -1);
    EXPECT_TRUE(rig.created.empty());
    rig.place(1, 20, 0);
    // Slot 3 had reached -1 in the second pass, so unit 1, near enough again, takes it now.
    rig.pass();
    EXPECT_EQ(rig.created, (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 3}}));
}

TEST(ModelStage, TheOnScreenFlagFollowsTheReferenceBoneOfADrawnUnit) {
    struct Case {
        const char* name;
        std::size_t records;
        std::int32_t x, y;  // the reference bone's screen words less the offsets, 1/16 pixel
        bool on;
    };
    // The screen takes in 0 up to but not including 640 x 16 = 10240 across and 448 x 16 = 7168
    // down. The last column's final sixteenth, 639 x 16 + 15 = 10239, is on screen; 10240 and -1
    // are off it.
    const Case cases[] = {
        {"drawn, in the middle", 1, 320 * 16, 200 * 16, true},
        {"no bone records", 0, 320 * 16, 200 * 16, false},
        {"left of the screen", 1, -1, 200 * 16, false},
        {"at the last column", 1, 639 * 16 + 15, 447 * 16, true},
        {"right of the screen", 1, 640 * 16, 200 * 16, false},
        {"below the screen", 1, 320 * 16, 448 * 16, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelRig rig(1);
        rig.start();
        rig.records_per_draw = c.records;
        rig.place(0, 10, 10);
        rig.owns(0, 5);
        // The flag is set beforehand, so an off-screen case proves that it is cleared, and bit 0
        // proves that the rest of the word is kept.
        rig.unit(0).set<std::uint64_t>(136, kOnScreen | 1);
        // The word at +32 of the instance is the address of its bone array. The reference bone is
        // bone 0, so its screen x and y are at +32 and +36 of that array.
        const std::uint32_t bone = rig.sim->memory().read32(rig.slot_instance(5) + 32);
        rig.sim->memory().write32(bone + 32, static_cast<std::uint32_t>(0x8000 + c.x));
        rig.sim->memory().write32(bone + 36, static_cast<std::uint32_t>(0x8000 + c.y));
        rig.pass();
        EXPECT_EQ(rig.unit(0).get<std::uint64_t>(136), c.on ? (kOnScreen | 1) : 1u);
        EXPECT_EQ(rig.red_seen.size(), 1u);
    }
}

TEST(ModelStage, ReleasingAUnitStopsItsLiveEffects) {
    ModelRig rig(1);
    rig.start();
    rig.owns(0, 0);
    rig.unit(0).set<std::uint32_t>(28, rig.extra);
    // Of these eight references, 200 and 144 lie past the pool's end and -1 is empty. Records 6
    // and 0 are in range but not live, having owner -1 and no level. That leaves 3, 5 and 143, the
    // three stops counted below.
    const std::int32_t refs[8] = {3, 200, -1, 5, 6, 143, 144, 0};
    for (std::uint32_t k = 0; k < 8; ++k) rig.unit(0).set<std::int32_t>(72 + 4 * k, refs[k]);
    SimMemory mem = rig.sim->memory();
    for (std::uint32_t r = 0; r < 144; ++r) mem.write32(rig.pool + 208 * r + 180, 0xFFFFFFFFu);
    mem.write32(rig.pool + 208 * 3 + 180, 0);        // owned: live
    // Its owner stays -1, so the level alone makes this record live.
    mem.write_float(rig.pool + 208 * 5 + 152, 0.5f);  // level above 0: live
    mem.write32(rig.pool + 208 * 143 + 180, 2);      // live
    // The value passed in is written to the owner word of both instances the unit holds, the
    // slot's and the extra one; the pass itself releases with -2.
    release_unit_models(*rig.sim, 0, -5);
    EXPECT_EQ(rig.owner(0), -5);
    EXPECT_EQ(static_cast<std::int32_t>(mem.read32(rig.extra + 312)), -5);
    EXPECT_EQ(rig.unit(0).u32(24), 0u);
    EXPECT_EQ(rig.unit(0).u32(28), 0u);
    for (std::uint32_t k = 0; k < 8; ++k) EXPECT_EQ(rig.unit(0).s32(72 + 4 * k), -1) << k;
    EXPECT_EQ(rig.sim->hit_counters().at("FUN_00180098 effect stop"), 3u);
    // A unit without a body is left as it is.
    rig.unit(0).set<std::int32_t>(72, 3);
    // The first release zeroed the unit's word at 24, so this call stops early and leaves the
    // reference to record 3 alone, although that record was set up as live.
    release_unit_models(*rig.sim, 0, -2);
    EXPECT_EQ(rig.unit(0).s32(72), 3);
}

// The light offsets around the pass, one row per case.
struct LightCase {
    const char* name;
    std::int16_t camera_mode;
    std::uint8_t mission_mode;
    std::int16_t easing;  // the switch at EE 0x3A8860
    std::uint32_t delta;  // the tick delta
    std::int16_t stance;  // of the focused group
    std::int16_t gauge;   // of the focused group
    // The three channels' offsets before the stage, the targets they ease to with focus, and the
    // offsets expected afterwards.
    std::array<float, 3> before, targets, after;
    std::uint32_t fog_block;  // during the pass
    std::array<std::uint16_t, 6> view_words;
};

TEST(ModelStage, TheLightOffsetsEaseAndTintTheLightBlockOnlyDuringThePass) {
    constexpr std::uint16_t u = 0x7777;  // a view word left as it was
    // With focus the step is target / b times the delta, and it is added below the target and
    // subtracted above it. For target 1.2, b 120 and delta 2 the step is 0.02, so 0 becomes 0.02.
    // For target 0.3 it is 0.005, so 0.5 becomes 0.495. For target -1.2 it is -0.02, and
    // subtracting that turns 0.05 into 0.07. Without focus the step is a share of the value
    // itself: 1.5 loses 0.0125 per unit of delta.
    const LightCase cases[] = {
        {"camera mode 1 zeroes the offsets", 1, 5, 0, 2, 2, 1, {0.5f, -0.25f, 3}, {1, 1, 1}, {0, 0, 0}, 0x310C98,
         {0, u, u, u, u, u}},
        {"mission mode 4 zeroes the offsets", 2, 4, 0, 2, 2, 1, {0.5f, -0.25f, 3}, {1, 1, 1}, {0, 0, 0}, 0x310C98,
         {0, u, u, u, u, u}},
        {"b = 1 and c = 1 without focus: zero in one tick", 3, 5, 7, 1, 3, 0, {0.5f, -0.25f, 3}, {1, 1, 1},
         {0, 0, 0}, 0x310C98, {0, u, u, u, u, u}},
        {"b = 120 without focus: a 120th of the way home per tick", 9, 5, 0, 1, 1, 1, {1.5f, -0.75f, 0}, {1, 1, 1},
         {1.5f - 1.5f / 120, -0.75f + 0.75f / 120, 0}, 0x310C98, {2, 0, 0, 0, 0, 1}},
        {"b = 120 without focus at frame step 2: two 120ths", 9, 5, 0, 2, 1, 1, {1.5f, -0.75f, 0}, {1, 1, 1},
         {1.5f - 2 * 1.5f / 120, -0.75f + 2 * 0.75f / 120, 0}, 0x310C98, {2, 0, 0, 0, 0, 1}},
        {"stance 4 without focus", 4, 5, 0, 1, 4, 1, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, 0x310C98,
         {2, 16, 96, 16, 64, 1}},
        {"with focus: steps of the target over b; a negative target carries the value away", 2, 5, 0, 2, 2, 1,
         {0, 0.5f, 0.05f}, {1.2f, 0.3f, -1.2f}, {0.02f, 0.495f, 0.07f}, 0x334998, {2, 16, 16, 48, 40, 1}},
        {"with focus and b = 1: no further than the target", 10, 5, 1, 1, 5, 3, {0, 0, 0}, {0.25f, -0.5f, 2},
         {0.25f, 0.5f, 2}, 0x334998, {0, u, u, u, u, u}},
        {"with focus, stance 2 and the switch", 5, 5, 1, 1, 2, 1, {0, 0, 0}, {0.25f, 0.5f, 2}, {0.25f, 0.5f, 2},
         0x334998, {1, 16, 16, 48, 40, 256}},
        {"stance 2 without a gauge: no focus", 5, 5, 0, 1, 2, 0, {0.5f, 0, 0}, {1, 1, 1},
         {0.5f - 0.5f / 120, 0, 0}, 0x310C98, {2, 16, 16, 48, 40, 1}},
    };
    for (const LightCase& c : cases) {
        SCOPED_TRACE(c.name);
        ModelRig rig(1);
        // These writes must come before start(), which copies the image and reads the world from
        // it.
        rig.image.put16(0x3109A4, static_cast<std::uint16_t>(c.camera_mode)).put16(0x3A8860, static_cast<std::uint16_t>(c.easing));
        // A recognisable filler in the six view words tells a word the stage wrote from one it
        // left alone, even where the written value is 0.
        for (std::uint32_t k = 0; k < 6; ++k) rig.image.put16(0x3A88E2 + 2 * k, u);
        rig.image.frame_delta(c.delta).focused_unit(1);  // group 0
        for (std::uint32_t i = 0; i < 3; ++i)
            rig.image.put_float(kOffsets + 4 * i, c.before[i]).put_float(kTargets + 4 * i, c.targets[i]);
        rig.image.put16(0x30BCF8, static_cast<std::uint16_t>(c.gauge));
        rig.start();
        rig.world->groups[0].set<std::int16_t>(12, c.stance);
        rig.sim->mission_mode = c.mission_mode;
        // Gives the unit a model to draw, so the bones are asked for exactly once and the light is
        // sampled during the pass.
        rig.owns(0, 0);
        // Values no case expects, so a match below shows that the stage copied the new offsets
        // here as well as to EE memory.
        rig.sim->light_offsets = {9, 9, 9};
        model_stage(*rig.sim);
        for (std::uint32_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(rig.rf(kOffsets + 4 * i), c.after[i], 1e-6f) << i;
            EXPECT_NEAR(rig.sim->light_offsets[i], c.after[i], 1e-6f) << i;
        }
        // During the pass the light block carried the offsets; afterwards it is as before.
        ASSERT_EQ(rig.red_seen.size(), 1u);
        // Offset 0.25 on the first channel, for example, gives red 0.5 + 0.25 = 0.75 and ambient
        // 0.25 + 0.25 / 3, about 0.333.
        EXPECT_NEAR(rig.red_seen[0], 0.5f + c.after[0], 1e-6f);
        EXPECT_NEAR(rig.ambient_seen[0], 0.25f + c.after[0] / 3, 1e-6f) << "the ambient takes a third";
        EXPECT_EQ(rig.fog_seen[0], c.fog_block);
        // Unlike the light block, the choice of fog block and its flags stays in place after the
        // stage.
        EXPECT_EQ(rig.sim->draw_fog_block, c.fog_block);
        EXPECT_EQ(rig.sim->draw_fog_flags, c.fog_block == 0x334998 ? 256u : 0u);
        EXPECT_EQ(rig.sim->offsets_applied, 0);
        for (std::uint32_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(rig.rf(kRed0 + 4 * i), 0.5f, 1e-6f) << i;
            EXPECT_NEAR(rig.rf(kAmbientRed + 4 * i), 0.25f, 1e-6f) << i;
        }
        for (std::uint32_t k = 0; k < 6; ++k) EXPECT_EQ(rig.sim->memory().read16(0x3A88E2 + 2 * k), c.view_words[k]) << k;
    }
}

TEST(ModelStage, TheStageRunsThroughTheTicksRoutineTable) {
    ModelRig rig(1);
    rig.start();
    rig.place(0, 10, 0);
    // Calls the stage through the table entry the rig has not replaced, which shows that a new
    // Simulation is already wired to it. The empty list then shows that the run reached nothing
    // recorded as not ported.
    rig.sim->routines.model_stage(*rig.sim);
    EXPECT_EQ(rig.created.size(), 1u);
    EXPECT_TRUE(rig.sim->not_ported_by_text().empty());
}

}  // namespace
}  // namespace mr
