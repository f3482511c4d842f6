// The fire check: its reasons in order, the point heights and the terrain walk of the sight line.
#include "game/machine/simulation.hpp"
#include "game/mission/units/fire_check.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "tests/support/error_text.hpp"
#include "tests/support/unit_rig.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace mr {
namespace {
using namespace unit_field;
using test::MissionImageBuilder;
using test::StageMap;
using test::UnitRig;

// Heights grow downward: a point is under the ground when its y is at or above the ground's.
// Crests across x inside tile (1, 0) (x 100..200): corners 30 up (-30) at the given x corners.
void ridges(StageMap& map, std::initializer_list<int> corners) {
    test::StageMapTileType t = test::StageMapTileType::flat(0);
    for (int i : corners)
        for (int j = 0; j <= 10; ++j) t.heights.at(static_cast<std::size_t>(i * 11 + j)) = -30;
    map.tile_types.push_back(t);
    map.tile(1, 0).type = static_cast<std::uint8_t>(map.tile_types.size() - 1);
}

// 30 units, 10 groups; every type's fixed point heights 5 above its y (-5). Enemy shooter 27 (group 9,
// range 200) at (60, 50), player target 3 at (240, 50), in the clear.
struct FireRig {
    explicit FireRig(const std::function<void(MissionImageBuilder&, StageMap&)>& more = {})
        : rig(30, [&](MissionImageBuilder& b, StageMap& map) {
              b.group_count(10);
              for (int t = 0; t < MissionImageBuilder::kUnitTypes; ++t)
                  for (std::uint32_t o : {type_param::kLowHeight, type_param::kEyeHeight, type_param::kHighHeight})
                      test::set_type_float(b, t, o, -5.0f);
              if (more) more(b, map);
          }) {
        rig.place(27, 3, 60.0f, 50.0f);
        rig.place(3, 3, 240.0f, 50.0f);
        rig.unit(27).set<std::uint8_t>(kAwareness + 1, 2);
        rig.world.groups.at(9).set<float>(group_field::kLockRange, 200.0f);
        rig.world.groups.at(1).set<float>(group_field::kLockRange, 200.0f);
    }
    FireCheck check(std::int32_t shooter = 27, std::int32_t group = 9, std::int32_t target = 3,
                    std::uint32_t word = 0) {
        UnitSystems u(*rig.sim);
        return fire_check(u, shooter, group, target, word);
    }
    UnitRig rig;
};

TEST(FireCheck, ReasonsInOrder) {
    struct Case {
        const char* name;
        std::function<void(FireRig&)> change;
        std::int32_t shooter, group, target;
        std::uint32_t word;
        bool ok;
        std::string reason;
        std::int16_t checked;  // the shooter's last checked target afterwards
    };
    const Case cases[] = {
        {"clear", {}, 27, 9, 3, 0, true, "line of sight clear", 3},
        {"own flag", [](FireRig& f) { f.rig.unit(27).set<std::uint64_t>(kFlagsB, test::flag_bit(36)); }, 27,
         9, 3, 0, false, "own flag f90.36 set", -1},
        {"no target", {}, 27, 9, -1, 0, false, "no target", -1},
        {"itself", {}, 27, 9, 27, 0, false, "no target", -1},
        // Same side before detection: enemy group at an undetected enemy target.
        {"same side", {}, 27, 9, 28, 0, false, "same side", -1},
        {"player on player", {}, 4, 1, 3, 0, false, "same side", -1},
        // Group 8 is the first enemy group: it may fire at the player.
        {"group 8 at a player",
         [](FireRig& f) {
             f.rig.place(24, 3, 60.0f, 50.0f);
             f.rig.unit(24).set<std::uint8_t>(kAwareness + 1, 2);
             f.rig.world.groups.at(8).set<float>(group_field::kLockRange, 200.0f);
         },
         24, 8, 3, 0, true, "line of sight clear", 3},
        {"group 7 at a player", {}, 27, 7, 3, 0, false, "same side", -1},
        {"dead shooter", [](FireRig& f) { f.rig.unit(27).set<std::int8_t>(kHitPoints, 0); }, 27, 9, 3, 0,
         false, "own hp <= 0", -1},
        {"squad unknown", [](FireRig& f) { f.rig.unit(27).set<std::uint8_t>(kAwareness + 1, 1); }, 27, 9, 3,
         0, false, "player squad not yet known (aware < 2)", -1},
        {"other squad's awareness",
         [](FireRig& f) {
             f.rig.unit(27).set<std::uint8_t>(kAwareness + 1, 0);
             f.rig.unit(27).set<std::uint8_t>(kAwareness, 2);
         },
         27, 9, 3, 0, false, "player squad not yet known (aware < 2)", -1},
        // Unit 9, the first of squad 3, is judged by its detection bit, not by a squad awareness byte
        // (the shooter knows no squad 3: the byte after squad 2's is its accuracy, 0 here).
        {"ally squad 3 detected",
         [](FireRig& f) {
             f.rig.place(9, 3, 240.0f, 60.0f);
             f.rig.unit(9).set<std::uint64_t>(kFlagsB, test::flag_bit(9));
             f.rig.unit(27).set<std::int8_t>(kAccuracy, 0);
         },
         27, 9, 9, 0, true, "line of sight clear", 9},
        {"enemy undetected", [](FireRig& f) { f.rig.place(28, 3, 240.0f, 50.0f); }, 4, 1, 28, 0, false,
         "target not detected (f90.9 clear)", -1},
        {"enemy detected",
         [](FireRig& f) {
             f.rig.place(28, 3, 240.0f, 50.0f);
             f.rig.unit(28).set<std::uint64_t>(kFlagsB, test::flag_bit(9));
         },
         4, 1, 28, 0, true, "line of sight clear", 28},
        {"exactly at range",
         [](FireRig& f) { f.rig.world.groups.at(9).set<float>(group_field::kLockRange, 180.0f); }, 27, 9, 3,
         0, true, "line of sight clear", 3},
        {"beyond range",
         [](FireRig& f) { f.rig.world.groups.at(9).set<float>(group_field::kLockRange, 179.9f); }, 27, 9, 3,
         0x09, false, "out of weapon range", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FireRig f;
        if (c.change) c.change(f);
        const FireCheck r = f.check(c.shooter, c.group, c.target, c.word);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(std::string(r.reason), c.reason);
        EXPECT_EQ(f.rig.unit(c.shooter).s16(kCheckedTarget), c.checked);
    }
}

TEST(FireCheck, ThreeDimensionalDistanceDecidesRange) {
    FireRig f;
    f.rig.world.groups.at(9).set<float>(group_field::kLockRange, 180.0f);
    f.rig.unit(3).set<float>(kY, 1.0f);  // sqrt(180^2 + 1) > 180
    EXPECT_EQ(std::string(f.check().reason), "out of weapon range");
}

TEST(FireCheck, SightlessWeaponWordsSkipTheWalkButNotTheRange) {
    struct Case {
        std::uint32_t word;
        bool sightless;
    };
    const Case cases[] = {{0x09, true}, {0x19, true}, {0x30, true}, {0x3F, true},
                          {0x08, false}, {0x29, true}, {0x40, false}, {0x2F, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(fires_without_sight(c.word), c.sightless);
        // A wall of two ridges blocks the sight of everything that needs it.
        FireRig f([](MissionImageBuilder&, StageMap& map) { ridges(map, {3, 7}); });
        const FireCheck r = f.check(27, 9, 3, c.word);
        EXPECT_EQ(r.ok, c.sightless);
        EXPECT_EQ(std::string(r.reason),
                  c.sightless ? "weapon needs no line of sight" : "line of sight blocked by terrain");
        UnitSystems u(*f.rig.sim);
        EXPECT_EQ(line_of_fire(u, 27, 9, 3, c.word), c.sightless);
        f.rig.world.groups.at(9).set<float>(group_field::kLockRange, 100.0f);
        EXPECT_EQ(std::string(f.check(27, 9, 3, c.word).reason), "out of weapon range");
    }
}

TEST(FireCheck, OneDipPassesOnlyForClassesThreeAndFour) {
    struct Case {
        std::initializer_list<int> corners;
        std::uint32_t target_class;
        bool clear;
    };
    const Case cases[] = {
        {{5}, 0, false}, {{5}, 2, false}, {{5}, 3, true},    {{5}, 4, true},   {{5}, 5, false},
        {{3, 7}, 3, false}, {{3, 7}, 4, false}, {{}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target_class);
        SCOPED_TRACE(c.corners.size());
        // Unit 3 has type 3.
        FireRig f([&](MissionImageBuilder& b, StageMap& map) {
            ridges(map, c.corners);
            test::set_type_word(b, 3, type_param::kMoveClass, c.target_class);
        });
        EXPECT_EQ(f.check().ok, c.clear);
        UnitSystems u(*f.rig.sim);
        EXPECT_EQ(line_of_fire(u, 27, 9, 3, 0), c.clear);
    }
}

// The sight line runs from the shooter's eye (point 1) to the target's low point (point 4), both
// raised by the target type's aim offset, over one crest 30 up at x 150. Unit 27 and unit 3 are both
// of type 3: its eye height is the shooter's, its low height the target's.
TEST(FireCheck, SightFromTheEyeToTheLowPointBothRaisedByTheAimOffset) {
    struct Case {
        const char* name;
        float eye, low, offset;
        bool clear;
    };
    const Case cases[] = {
        {"both 45 up", -45.0f, -45.0f, 0.0f, true},
        // Descending to a target point 5 up, the ray is 27 up when it reaches the crest.
        {"target point low", -45.0f, -5.0f, 0.0f, false},
        // Both points 5 up, raised 40 by the offset: level and over the crest.
        {"raised by the offset", -5.0f, -5.0f, -40.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FireRig f([&](MissionImageBuilder& b, StageMap& map) {
            ridges(map, {5});
            test::set_type_float(b, 3, type_param::kEyeHeight, c.eye);
            test::set_type_float(b, 3, type_param::kLowHeight, c.low);
            test::set_type_float(b, 3, type_param::kAimOffset, c.offset);
        });
        EXPECT_EQ(f.check().ok, c.clear);
        UnitSystems u(*f.rig.sim);
        EXPECT_EQ(line_of_fire(u, 27, 9, 3, 0), c.clear);
    }
}

TEST(FireCheck, BadGroupIndexThrows) {
    for (std::int32_t g : {-1, 10, 200}) {
        SCOPED_TRACE(g);
        FireRig f;
        // A group past the array on the enemy side reaches the range read.
        if (g >= 0) {
            EXPECT_EQ(test::error_text<std::runtime_error>([&] { f.check(27, g, 3, 0); }),
                      "unit +0x1D4 group index outside the group array");
        }
        UnitSystems u(*f.rig.sim);
        EXPECT_EQ(test::error_text<std::runtime_error>([&] { line_of_fire(u, 27, g, 3, 0); }),
                  "unit +0x1D4 group index outside the group array");
        EXPECT_EQ(test::error_text<std::runtime_error>([&] { group_record(u, g); }),
                  "unit +0x1D4 group index outside the group array");
    }
}

TEST(LosWalk, EndsWhenTheRangeRunsOut) {
    struct Case {
        float range;
        bool clear;
    };
    // From x 10 to x 110 in 10-unit steps: the aim point is reached on the sample after d hits 0.
    const Case cases[] = {{100.0f, true}, {90.0f, true}, {-90.0f, true}, {89.9f, false}, {50.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        UnitRig rig(6);
        UnitSystems u(*rig.sim);
        EXPECT_EQ(los_walk(u, 10.0f, -5.0f, 300.0f, 110.0f, -5.0f, 300.0f, c.range, 0), c.clear);
    }
}

TEST(LosWalk, SlopedRayAndPassCounts) {
    // One crest: blocked without a pass, clear with one, clear above it.
    UnitRig rig(6, [](MissionImageBuilder&, StageMap& map) { ridges(map, {5}); });
    UnitSystems u(*rig.sim);
    EXPECT_FALSE(los_walk(u, 60.0f, -5.0f, 50.0f, 240.0f, -5.0f, 50.0f, 200.0f, 0));
    EXPECT_TRUE(los_walk(u, 60.0f, -5.0f, 50.0f, 240.0f, -5.0f, 50.0f, 200.0f, 1));
    EXPECT_TRUE(los_walk(u, 60.0f, -40.0f, 50.0f, 240.0f, -40.0f, 50.0f, 200.0f, 0));  // above the crest
    // Diagonal: the heading's cosine and sine give the x and z steps; a sloped ray that goes under
    // the flat ground before its end is blocked.
    EXPECT_TRUE(los_walk(u, 300.0f, -5.0f, 300.0f, 360.0f, -20.0f, 380.0f, 100.0f, 0));
    EXPECT_FALSE(los_walk(u, 300.0f, -5.0f, 300.0f, 360.0f, 3.0f, 380.0f, 100.0f, 0));
    // The height steps by the range, not the distance: at x 160 the ray is still 21 up and goes on
    // down on the spot toward an aim point 3 under the flat ground, which blocks it there.
    EXPECT_FALSE(los_walk(u, 260.0f, -45.0f, 300.0f, 360.0f, 3.0f, 300.0f, 200.0f, 0));
    EXPECT_TRUE(los_walk(u, 260.0f, -45.0f, 300.0f, 360.0f, -3.0f, 300.0f, 200.0f, 0));
}

TEST(UnitPointHeight, FixedOffsetsWithoutAModel) {
    UnitRig rig(6, [](MissionImageBuilder& b, StageMap&) {
        test::set_type_float(b, 1, type_param::kLowHeight, 1.0f);
        test::set_type_float(b, 1, type_param::kEyeHeight, 2.0f);
        test::set_type_float(b, 1, type_param::kHighHeight, 3.0f);
    });
    rig.unit(1).set<float>(kY, 10.0f);
    UnitSystems u(*rig.sim);
    const float expected[6] = {11.0f, 12.0f, 13.0f, 13.0f, 11.0f, 13.0f};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(unit_point_height(u, 1, k), expected[k]) << k;
    EXPECT_TRUE(rig.sim->not_ported_by_text().empty());
}

TEST(UnitPointHeight, BonesOfTheModelAndTheWeapon) {
    constexpr std::uint32_t kBody = 0x01F00000 + 0x1000;  // give_model(1)
    constexpr std::uint32_t kGun = 0x01E80000;
    constexpr std::uint32_t kBones = 0x01E90000;
    constexpr std::uint32_t kGunBones = 0x01EA0000;
    constexpr std::uint32_t kWeaponTable = 0x01EB0000;
    UnitRig rig(6, [&](MissionImageBuilder& b, StageMap&) {
        const std::uint32_t points = b.unit_point_table(1);
        // Bone of each point table word: +0 -> 1, +4 -> 2, +8 -> 3, +0xC -> 4, +0x2C -> -1.
        b.put32(points + 0x00, 1).put32(points + 0x04, 2).put32(points + 0x08, 3).put32(points + 0x0C, 4);
        b.put32(points + 0x2C, 0xFFFFFFFFu);
        b.put32(kBody + 0x28, kBones).put32(kGun + 0x28, kGunBones);
        for (std::uint32_t i = 0; i < 8; ++i) {
            b.put_float(kBones + 16 * i + 4, 100.0f + static_cast<float>(i));
            b.put_float(kBones + 16 * i, -1.0f);
            b.put_float(kGunBones + 16 * i + 4, 200.0f + static_cast<float>(i));
        }
        b.put32(b.get32(0x3A89D4) + 2 * 348 + 8, kWeaponTable).put32(kWeaponTable, 6);
        test::set_type_float(b, 1, type_param::kHighHeight, 3.0f);
    });
    rig.give_model(1);
    UnitSystems u(*rig.sim);
    // Kind -> bone: 0 -> 2, 1 -> 1, 2 -> 4, 4 -> 3; kind 5's bone is negative: fixed offset.
    EXPECT_EQ(unit_point_height(u, 1, 0), 102.0f);
    EXPECT_EQ(unit_point_height(u, 1, 1), 101.0f);
    EXPECT_EQ(unit_point_height(u, 1, 2), 104.0f);
    EXPECT_EQ(unit_point_height(u, 1, 4), 103.0f);
    EXPECT_EQ(unit_point_height(u, 1, 5), 3.0f);
    // Kind 3: no weapon gives the fixed offset; the weapon's bone on the body, then on its model.
    EXPECT_EQ(unit_point_height(u, 1, 3), 3.0f);
    rig.unit(1).set<std::int16_t>(kWeapon, 2);
    EXPECT_EQ(unit_point_height(u, 1, 3), 106.0f);
    rig.unit(1).set<std::uint32_t>(kWeaponInstance, kGun);
    EXPECT_EQ(unit_point_height(u, 1, 3), 206.0f);
}

TEST(UnitPointHeight, KindAboveFiveIsReportedAndGivesZero) {
    UnitRig rig(6);
    rig.unit(2).set<float>(kY, 10.0f);
    UnitSystems u(*rig.sim);
    EXPECT_EQ(unit_point_height(u, 2, 6), 0.0f);
    EXPECT_EQ(rig.sim->not_ported_by_text().at("FUN_00198be8 kind > 5"), 1u);
    EXPECT_EQ(rig.sim->not_ported_by_unit().at(2), 1u);
}

}  // namespace
}  // namespace mr
