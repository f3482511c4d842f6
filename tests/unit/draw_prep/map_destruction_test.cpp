// Destructible map objects: damage from the last terrain query, the queue of destruction records
// that map_update counts down, the swap to the destroyed kind, the effects and sounds of an object
// destroyed with no hit points left.
#include "game/audio/ee_sound.hpp"
#include "game/mission/effects/fx_state.hpp"
#include "game/mission/effects/draw_prep.hpp"
#include "tests/unit/draw_prep/map_rig.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace mr {
namespace {

using test::MapPassSetup;
using test::MapRig;
using test::StageMap;
using test::StageMapKind;
namespace mh = map_header;

// Looked up by exact text among the simulation's named counters, so a reworded counter name reads
// as zero queued.
constexpr char kQueued[] = "M25: map object destruction queued (FUN_001fc050 / FUN_001fbc18)";

// Kinds: 1 small destructible (extent 10 x 10), 2 what both destructible kinds become (9 hit
// points), 3 large destructible (extent 11 in x), 4 not destructible. One entry on the one tile.
StageMap destruction_map(std::uint8_t kind, std::uint8_t hit_points) {
    StageMap map(1, 1);
    StageMapKind small;
    small.flags = mh::kDestructible;
    small.x_min = -5, small.x_max = 5, small.z_min = -5, small.z_max = 5;
    small.destroyed_kind = 2;
    StageMapKind destroyed;
    destroyed.hit_points = 9;
    StageMapKind large = small;
    // Large is a copy of small except for this bound: 6 - (-5) = 11 against 10. One unit more is
    // enough to select the other effects, sound and debris time in the case table.
    large.x_max = 6;
    StageMapKind plain;
    // An extent of 40 without the destructible flag shows that size alone does not get an object
    // queued.
    plain.x_min = -20, plain.x_max = 20;
    map.kinds = {StageMapKind{}, small, destroyed, large, plain};
    map.tile(0, 0).placements = {{kind, 0, 0, 0, 0, hit_points}};
    return map;
}

// Puts one entry on the map and makes it the object of the last terrain query, ready for
// damage_map_object. The map is declared before the rig because the rig is built from it.
struct DestructionRig {
    StageMap map;
    MapRig rig;
    std::uint32_t entry;

    DestructionRig(std::uint8_t kind, std::uint8_t hit_points)
        : map(destruction_map(kind, hit_points)), rig(map, setup(), [](test::MissionImageBuilder& b) {
              b.put32(ee_sound::kEffectsEnable, 1).put32(ee_sound::kEffectTable, 100);
              // Clears all 30 records of 48 bytes. State byte 0 means free, so the first
              // destruction lands in record 0, where the tests look for it.
              for (std::uint32_t o = mh::kDestruction; o < mh::kDestruction + 30 * 48; ++o)
                  b.put8(b.map_header() + o, 0);
          }) {
        entry = rig.placement(map, 0);
        rig.map_update();  // the origin of the last pass: x 100, z -200
        // The fractions show how the point is cut to whole numbers: toward zero, so -56.9 becomes
        // -56 and not -57.
        const float point[3] = {123.7f, 40.2f, -56.9f};
        // The terrain result holds the address of the entry hit at byte 36 and the three floats of
        // the point from byte 40.
        std::memcpy(rig.sim->terrain_result.data() + 36, &entry, 4);
        std::memcpy(rig.sim->terrain_result.data() + 40, point, 12);
    }
    static MapPassSetup setup() {
        MapPassSetup s;
        s.columns = 1;
        s.rows = 1;
        s.camera_x = 100.0f;
        s.camera_z = -200.0f;
        return s;
    }
    // An offset within the map header. The rig's h8, h16, h32 and hf take it as it is, while raw
    // memory writes must add map_header_address.
    std::uint32_t record(std::uint32_t k) const { return mh::kDestruction + 48 * k; }
    std::uint32_t kind() { return rig.mem().read8(entry); }
    std::uint32_t hit_points() { return rig.mem().read8(entry + 5); }
};

// The effect values that differ between cases; owner, position, matrix and b1 are the same for
// each effect and are checked in the loop.
struct Effect {
    std::int32_t kind;
    std::uint32_t i;
    float f;
    std::uint8_t b2;
};

TEST(MapDestruction, DamageCases) {
    struct Case {
        const char* name;
        std::uint8_t kind, hit_points, damage;
        // Runs on the finished rig just before the damage; left empty when the case needs no
        // prepared records.
        std::function<void(DestructionRig&)> before;
        bool queued;
        std::uint32_t kind_after, hit_points_after;
        std::vector<Effect> effects;
        std::uint32_t sound;  // 0: none
        std::int32_t debris;  // the record's debris time when queued with effects
    };
    // With no record free the object cannot wait: its kind changes at once to 2, and its hit
    // points stay 0 instead of becoming the destroyed kind's 9.
    const auto fill_all = [](DestructionRig& d) {
        auto& view = d.rig;
        for (std::uint32_t k = 0; k < 30; ++k) view.mem().write8(view.world.terrain.map_header_address + d.record(k), 1);
    };
    // Record 5 already holds the entry while those before it are free, so the search for a waiting
    // entry must go past free records. Hit points still drop to 0, but no second record is made.
    const auto waiting = [](DestructionRig& d) {
        d.rig.mem().write32(d.rig.world.terrain.map_header_address + d.record(5) + 4, d.entry);
        d.rig.mem().write8(d.rig.world.terrain.map_header_address + d.record(5), 1);
    };
    // Effects and sound belong to objects that had no hit points before the damage, not to those
    // that reach 0 through it. Damage stops at 0: 5 - 255 must not wrap round to 6 in the byte.
    const Case cases[] = {
        {"no hit points, damage 0, small", 1, 0, 0, {}, true, 1, 0, {{9, 60, 1.0f, 6}, {21, 100, 2.5f, 3}}, 73, 300},
        {"no hit points, large", 3, 0, 0, {}, true, 3, 0, {{19, 50, 0.5f, 0}, {17, 0, 1.0f, 0}}, 74, 600},
        {"damage 0 leaves hit points", 1, 3, 0, {}, false, 1, 3, {}, 0, 0},
        {"damage below the hit points", 1, 5, 3, {}, false, 1, 2, {}, 0, 0},
        {"damage equal to the hit points", 1, 5, 5, {}, true, 1, 0, {}, 0, 0},
        {"one hit point, damage 1: queued without the effects", 1, 1, 1, {}, true, 1, 0, {}, 0, 0},
        {"damage beyond the hit points", 1, 5, 255, {}, true, 1, 0, {}, 0, 0},
        {"not destructible", 4, 0, 127, {}, false, 4, 0, {}, 0, 0},
        {"every record in use", 1, 0, 127, fill_all, false, 2, 0, {}, 0, 0},
        {"already waiting", 1, 4, 127, waiting, false, 1, 0, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case keeps counters, effects and sound requests from carrying over.
        DestructionRig d(c.kind, c.hit_points);
        if (c.before) c.before(d);
        d.rig.sim->damage_map_object(c.damage);
        EXPECT_EQ(d.kind(), c.kind_after);
        EXPECT_EQ(d.hit_points(), c.hit_points_after);
        const auto& counters = d.rig.sim->by_name_counters();
        const auto counted = counters.find(kQueued);
        EXPECT_EQ(counted == counters.end() ? 0u : counted->second, c.queued ? 1u : 0u);
        if (c.queued) {
            const std::uint32_t r = d.record(0);
            EXPECT_EQ(d.rig.h8(r), 1u);
            // The number of map_update passes to wait before the swap.
            EXPECT_EQ(d.rig.h16(r + 2), 10u);
            EXPECT_EQ(d.rig.h32(r + 4), d.entry);
            EXPECT_EQ(static_cast<std::int16_t>(d.rig.h16(r + 32)), 123);
            EXPECT_EQ(static_cast<std::int16_t>(d.rig.h16(r + 34)), 40);
            EXPECT_EQ(static_cast<std::int16_t>(d.rig.h16(r + 36)), -56);
            // Worked from the whole-number point, not the floats: 123 - 100 = 23, and in z -56 -
            // (-200) = 144.
            EXPECT_EQ(d.rig.hf(r + 16), 23.0f) << "relative to the last pass's origin";
            EXPECT_EQ(d.rig.hf(r + 20), 40.0f);
            EXPECT_EQ(d.rig.hf(r + 24), 144.0f);
        } else if (!c.before) {
            EXPECT_EQ(d.rig.h8(d.record(0)), 0u);
        }
        ASSERT_EQ(d.rig.effects.size(), c.effects.size());
        for (std::size_t k = 0; k < c.effects.size(); ++k) {
            const EffectAtMatrix& e = d.rig.effects[k];
            EXPECT_EQ(e.kind, c.effects[k].kind);
            EXPECT_EQ(e.owner, fx::ee::kMainView);
            // The effect is given the address of the position inside the record.
            EXPECT_EQ(e.position, d.rig.world.terrain.map_header_address + d.record(0) + 16);
            EXPECT_EQ(e.matrix, draw_ee::kDestructionMatrix);
            EXPECT_EQ(e.b1, 1u);
            EXPECT_EQ(e.i, c.effects[k].i);
            EXPECT_EQ(e.f, c.effects[k].f);
            EXPECT_EQ(e.b2, c.effects[k].b2);
        }
        if (c.sound) {
            ASSERT_EQ(d.rig.sim->sound_requests.size(), 1u);
            EXPECT_EQ(d.rig.sim->sound_requests[0].id, c.sound);
            EXPECT_EQ(d.rig.sim->sound_requests[0].value, 0u);
            EXPECT_EQ(static_cast<std::int32_t>(d.rig.h32(d.record(0) + 40)), c.debris);
            // Indices 0, 5, 10 and 15 are the diagonal, so this expects the identity matrix.
            for (std::uint32_t i = 0; i < 16; ++i)
                EXPECT_EQ(d.rig.f(draw_ee::kDestructionMatrix + 4 * i), i % 5 == 0 ? 1.0f : 0.0f);
        } else {
            EXPECT_TRUE(d.rig.sim->sound_requests.empty());
        }
    }
}

TEST(MapDestruction, TheTenthPassSwapsTheKindAndTheDebrisRunsOut) {
    DestructionRig d(1, 0);
    d.rig.sim->damage_map_object(0);
    const std::uint32_t r = d.record(0);
    // The pass in the rig's constructor came before the queueing and does not count, so nine
    // passes leave one of the ten.
    for (int pass = 1; pass <= 9; ++pass) d.rig.map_update();
    EXPECT_EQ(d.kind(), 1u);
    EXPECT_EQ(d.rig.h8(r), 1u);
    d.rig.map_update();
    EXPECT_EQ(d.kind(), 2u);
    EXPECT_EQ(d.hit_points(), 9u) << "the destroyed kind's hit points";
    // State 2 is the debris phase: the record lets go of the entry but stays in use until its
    // debris time runs out.
    EXPECT_EQ(d.rig.h8(r), 2u);
    EXPECT_EQ(d.rig.h16(r + 2), 60u);
    EXPECT_EQ(d.rig.h32(r + 4), 0u);
    EXPECT_EQ(static_cast<std::int32_t>(d.rig.h32(r + 40)), 300) << "the debris time runs from the next pass";

    // The position follows the camera, with the origin of the pass before.
    d.rig.mem().write_float(draw_ee::kCameraOriginX, 150.0f);
    d.rig.mem().write_float(draw_ee::kCameraOriginZ, -180.0f);
    // This pass still works with the old origin, 100 and -200. The next one uses the new: 123 -
    // 150 = -27 and -56 + 180 = 124.
    d.rig.map_update();
    EXPECT_EQ(d.rig.hf(r + 16), 23.0f);
    EXPECT_EQ(d.rig.hf(r + 24), 144.0f);
    d.rig.map_update();
    EXPECT_EQ(d.rig.hf(r + 16), -27.0f);
    EXPECT_EQ(d.rig.hf(r + 24), 124.0f);

    // The two passes above took the debris time from 300 to 298; 297 more leave 1, so the record
    // is still in use.
    for (int pass = 0; pass < 297; ++pass) d.rig.map_update();
    EXPECT_EQ(d.rig.h8(r), 2u);
    d.rig.map_update();
    EXPECT_EQ(d.rig.h8(r), 0u) << "free 300 passes after the swap";
    EXPECT_EQ(d.rig.h16(r + 2), 0u);
}

TEST(MapDestruction, DestroyTurnsAnEntryIntoItsDestroyedKind) {
    DestructionRig d(3, 7);
    // Address 0 stands for no object and leaves the entry as it was.
    d.rig.sim->destroy_map_object(0);
    EXPECT_EQ(d.kind(), 3u);
    // Unlike damage, this swaps at once, whatever hit points are left: the 7 give way to the 9 of
    // kind 2, with no map_update between.
    d.rig.sim->destroy_map_object(d.entry);
    EXPECT_EQ(d.kind(), 2u);
    EXPECT_EQ(d.hit_points(), 9u);
}

}  // namespace
}  // namespace mr
