#pragma once
// The unit model slots' world in a mission image: unit tables, the four slot tables with arrays,
// the draw constants, templates in the type entries and units that own nothing yet.
//
// Unit type 0's body template has the given bones, track sets and motions; weapon 0 has a one-bone
// template (class 2), weapon 1 none; part B 0 (attachment index 3) and part C 0 have one bone each.
// The body attachment table's words 3 and 4 name bone 1, word 18 bone 0. Every unit is of type 0,
// in action state 1, at the origin with angles 0, flags 0, no parts, first motion 1 and track set 1.

#include "tests/support/animation_builder.hpp"

#include <cstdint>
#include <vector>

namespace mr::test {

struct UnitModelSetup {
    std::vector<int> body_parents = {-1, 0};
    // Set 0 sets bone 1's translation to (7, 8, 9); set 1 is empty.
    std::vector<TrackSet> body_tracks = {
        TrackSet{{{1, track::program({track::translation(7, 8, 9), track::end()})}}, {}}, TrackSet{}};
    // Motion 1 starts track set 0 on all bones at speed 1 and then stops on an unknown record.
    std::vector<std::vector<std::uint16_t>> body_motions = {{7, 0, 16, 11}};
    int units = 4;
    std::uint32_t block = 64;           // draw block size
    std::uint32_t texture_offset = 16;  // texture word offset
};

struct UnitModelFixture {
    std::uint32_t body_template = 0;
    std::uint32_t part_b_table = 0;

    UnitModelFixture(MissionImageBuilder& image, AnimationBuilder& anim, const UnitModelSetup& setup = {});
    static std::uint32_t unit_record(const MissionImageBuilder& image, int u) {
        return image.unit_array() + 512 * static_cast<std::uint32_t>(u);
    }
};

}  // namespace mr::test
