#pragma once
// A booted mission for the squad AI's tests, written into a MissionImageBuilder's image: `groups`
// groups of three units, every unit active with type u mod 4, no weapon, no third type, its group
// in +468, eight free effect handles and zeroed positions; zeroed aux, command, group and squad-AI
// records (every member gone) and AI regions; the squad AI present and past its start-up wait; an
// empty path job ring; the table of squares (entry i = i * i, at most 32767: ascending s16) at [0x3A8678]; four
// unit and four weapon type entries with zeroed 128-byte parameter blocks; a third type table; an
// effect pool of 144 dead records; the player squads' sensor-profile bytes and the command-6 table;
// a zeroed route-choice table and the sine and cosine tables of the boot (16.16, rounded).
// The squad tables at their fixed addresses (kinds, class flags, strength, alert, delays, report
// priorities) stay zero: tests write the entries they use.

#include "tests/support/mission_image_builder.hpp"

#include <cstdint>

namespace mr::test {

struct SquadAiLayout {
    std::uint32_t squares = 0;
    std::uint32_t unit_parameters = 0;    // type t's block at + 128 t
    std::uint32_t weapon_table = 0;       // 348-byte entries
    std::uint32_t weapon_parameters = 0;  // weapon w's block at + 128 w
    std::uint32_t third_table = 0;
    std::uint32_t third_parameters = 0;  // entry e's block at + 128 e
    std::uint32_t effect_pool = 0;       // 144 records of 208 bytes
    std::uint32_t player_profiles = 0;   // a byte per group
    std::uint32_t command6_table = 0;    // an s16 per squad
    std::uint32_t route_choices = 0;     // 5 bytes per group, zeroed (byte 4: the group is held)
    std::uint32_t sine_table = 0;        // s32 16.16 per whole degree -179..180
    std::uint32_t cosine_table = 0;
};

inline constexpr std::uint32_t kSquadTypeBlockSize = 128;
inline constexpr int kSquadFixtureTypes = 4;

SquadAiLayout prepare_squad_ai(MissionImageBuilder& b, int groups);

}  // namespace mr::test
