/*
 * Fills a mission image with the tables and records the squad AI reads, in a neutral state that
 * tests then change. The fixture's own tables go into fixed blocks from one base address, and each
 * table's address is both stored in the game's pointer word and returned in the layout. The
 * per-unit and per-group arrays are sized through the builder first, then zeroed, and only then
 * given their non-zero fields.
 */
#include "tests/support/squad_ai_fixture.hpp"

#include "game/machine/world.hpp"
#include "game/mission/effects/draw_prep.hpp"
#include "game/mission/boot/ai_setup.hpp"
#include "game/mission/boot/stage_tables.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mr::test {

SquadAiLayout prepare_squad_ai(MissionImageBuilder& b, int groups) {
    using namespace squad_ee;
    // Every table below sits at a fixed distance from this base, so growing one means checking the
    // gap to the next. The effect pool, 144 records of 208 bytes, runs from 0x6000 to 0xD500 and
    // the next block starts at 0xE000.
    constexpr std::uint32_t kBase = 0x1B00000;  // the fixture's own blocks
    constexpr std::uint32_t kTypeEntrySize = 348;
    constexpr std::uint32_t kUnitWeapon = 46, kUnitPart = 48, kUnitHandles = 72, kUnitGroup = 468;
    constexpr std::uint32_t kEffectRecords = 144, kEffectRecordSize = 208, kEffectTimer = 180;
    const auto zero = [](MissionImageBuilder& image, std::uint32_t address, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) image.put8(address + static_cast<std::uint32_t>(i), 0);
    };
    SquadAiLayout l;
    const int units = 3 * groups;
    b.unit_count(static_cast<std::int16_t>(units)).group_count(static_cast<std::int16_t>(groups));

    l.squares = kBase;
    // The cap keeps entries positive when read as signed 16-bit values: 181 gives 32761, while 182
    // would give 33124 and is stored as 32767, as are all later entries.
    for (std::uint32_t i = 0; i < 256; ++i) b.put16(l.squares + 2 * i, static_cast<std::uint16_t>(std::min(i * i, 32767u)));
    b.put32(kSquaresTable, l.squares);

    l.unit_parameters = kBase + 0x1000;
    zero(b, l.unit_parameters, kSquadFixtureTypes * kSquadTypeBlockSize);
    for (int t = 0; t < kSquadFixtureTypes; ++t)
        b.unit_type_parameters(t, l.unit_parameters + kSquadTypeBlockSize * static_cast<std::uint32_t>(t));

    l.weapon_table = kBase + 0x2000;
    l.weapon_parameters = kBase + 0x3000;
    l.third_table = kBase + 0x4000;
    l.third_parameters = kBase + 0x5000;
    zero(b, l.weapon_parameters, kSquadFixtureTypes * kSquadTypeBlockSize);
    zero(b, l.third_parameters, kSquadFixtureTypes * kSquadTypeBlockSize);
    for (std::uint32_t t = 0; t < kSquadFixtureTypes; ++t) {
        // The word at +4 of each 348-byte type entry points to that type's parameter block.
        b.put32(l.weapon_table + t * kTypeEntrySize + 4, l.weapon_parameters + kSquadTypeBlockSize * t);
        b.put32(l.third_table + t * kTypeEntrySize + 4, l.third_parameters + kSquadTypeBlockSize * t);
    }
    b.start_table(1, l.weapon_table);  // the weapon type table word, 0x3A89D4
    b.put32(draw_ee::kPartTableA, l.third_table);

    l.effect_pool = kBase + 0x6000;
    zero(b, l.effect_pool, kEffectRecords * kEffectRecordSize);
    // A zeroed timer would not mark the record as dead, so each one is set to -1 after the pool is
    // cleared.
    for (std::uint32_t r = 0; r < kEffectRecords; ++r) b.put32(l.effect_pool + r * kEffectRecordSize + kEffectTimer, 0xFFFFFFFFu);
    b.put32(stage_tables_ee::kEffectPool, l.effect_pool);

    l.player_profiles = kBase + 0xE000;
    zero(b, l.player_profiles, 128);
    b.put32(kPlayerProfileTable, l.player_profiles);
    l.command6_table = kBase + 0xE100;
    zero(b, l.command6_table, 16);
    b.put32(kCommand6Table, l.command6_table);
    l.route_choices = kBase + 0xE200;
    zero(b, l.route_choices, 5 * 40);
    b.put32(ai_boot_ee::kRouteChoices, l.route_choices);
    l.sine_table = kBase + 0xE400;
    l.cosine_table = kBase + 0xEA00;
    for (std::int32_t n = 0; n < 360; ++n) {
        // Index n stands for n - 179 degrees. Entry 179 is 0 degrees, with sine 0 and cosine
        // 65536, and entry 269 is 90 degrees, with sine 65536.
        const double a = (n - 179) * std::numbers::pi / 180.0;
        const auto at = 4 * static_cast<std::uint32_t>(n);
        b.put32(l.sine_table + at, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(std::sin(a) * 65536.0))));
        b.put32(l.cosine_table + at, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(std::cos(a) * 65536.0))));
    }
    b.put32(ai_boot_ee::kSineTable, l.sine_table);
    b.put32(ai_boot_ee::kCosineTable, l.cosine_table);

    zero(b, b.aux_array(), static_cast<std::size_t>(units) * AuxRecord::kSize);
    zero(b, b.command_array(), static_cast<std::size_t>(units) * CommandRecord::kSize);
    zero(b, b.group_array(), static_cast<std::size_t>(groups) * GroupRecord::kSize);
    zero(b, b.squad_ai_array(), static_cast<std::size_t>(groups) * SquadAiRecord::kSize);
    for (std::size_t i = 0; i < world_ee::kAiRegions.size(); ++i)
        zero(b, b.ai_region(i), world_ee::ai_region_size(world_ee::kAiRegions[i], static_cast<std::size_t>(groups)));
    for (int u = 0; u < units; ++u) {
        const std::uint32_t r = b.unit_array() + static_cast<std::uint32_t>(u) * UnitRecord::kSize;
        // Clearing has to come before the writes below, which it would otherwise erase.
        zero(b, r, UnitRecord::kSize);
        b.unit(u, static_cast<std::int16_t>(u % kSquadFixtureTypes), 1);
        // As a signed 16-bit value this is -1, meaning none. Left at zero, the field would name
        // entry 0.
        b.put16(r + kUnitWeapon, 0xFFFF);
        b.put16(r + kUnitPart, 0xFFFF);
        // Consecutive units share a group: units 0 to 2 are in group 0, units 3 to 5 in group 1.
        b.put16(r + kUnitGroup, static_cast<std::uint16_t>(u / 3));
        for (std::uint32_t h = 0; h < 8; ++h) b.put32(r + kUnitHandles + 4 * h, 0xFFFFFFFFu);
    }

    b.put8(kAiPresent, 1).put8(kStartWait, 0).put8(kMissionStart, 0);
    zero(b, world_ee::kPathGlobals, world_ee::kPathGlobalsSize);
    return l;
}

}  // namespace mr::test
