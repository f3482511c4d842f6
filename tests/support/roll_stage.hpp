#pragma once
// A stage for the enemy rolls: a StageTable in EE RAM with its four lists, unit entries and group
// rows, the player's team's suit and weapon rows, the mission bytes, and the unit type files in the
// archive (vantframes of 448 bytes with "...X.anb" animations and aip0002/aip0003 programs).
//
// Type list: 0..2 the player's suits, 3 "vf/enemy.typ", 4 "vf/guard.typ" (aip0003). Weapon list:
// 0..2 the player's weapons, 3 "wp/rifle.typ". Melee list: two entries. Unit entries: 0 the
// player's (team 1), 1 an enemy (type 3, weapon 3, no melee), 2 a story unit (type `story_slot`,
// ability `story_ability`), 3 an enemy (type 4, weapon 3), then the end. Group rows: 0..3 on entry
// 0 (3 the player's team), 4..7 without members, 8 on entry 1, 9 on entry 3, 10 on entry 2, and 11
// on entry `group11_entry` (1: it shares group 8's entry; -1: no entry). Team 1's pools: one suit
// "vf/suit.typ" and one weapon "wp/gun.typ" (give 13 weapon rows to have row 12, a beam weapon:
// "wp/beam.typ" is in the archive).

#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/unit_type_builder.hpp"

#include "game/machine/boot_image.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace mr::test {

struct RollStage {
    static constexpr std::uint32_t kTable = 0x4C2000;
    static constexpr std::uint32_t kSuitRows = 0x4C4000;
    static constexpr std::uint32_t kWeaponRows = 0x4C6000;
    static constexpr std::uint32_t kRound = 0x313CEA;
    static constexpr std::uint32_t kMission = 0x313CE8;
    static constexpr std::uint32_t kStage = 0x313E54;

    std::uint8_t round = 0;     // round 1
    std::uint8_t mission = 3;
    std::uint16_t stage = 7;    // no ending squads
    std::int16_t story_slot = 3;
    std::int16_t story_ability = 1;
    std::int16_t group11_entry = 1;
    std::vector<std::string> suits{"vf/suit.typ"};
    std::vector<std::string> hand_weapons{"wp/gun.typ"};

    // The archive's type and model files.
    static void add_files(CdaArchiveBuilder& cda) {
        cda.add("vf/enemy.typ", UnitTypeFile{"enemy.mdl", "enemyX.anb", "enemy.sub", "aip0002.aip", 0, 448}.bytes());
        cda.add("vf/guard.typ", UnitTypeFile{"guard.mdl", "guardX.anb", "", "aip0003.aip", 0, 432}.bytes());
        cda.add("vf/suit.typ", UnitTypeFile{"suit.mdl", "suitX.anb", "suit.sub", "aip0002.aip", 0, 448}.bytes());
        cda.add("wp/rifle.typ", UnitTypeFile{"rifle.mdl", "", "", "", 0, 0}.bytes());
        cda.add("wp/gun.typ", UnitTypeFile{"gun.mdl", "", "", "", 0, 0}.bytes());
        cda.add("wp/beam.typ", UnitTypeFile{"beam.mdl", "", "", "", 0, 0}.bytes());
        for (const char* name : {"enemy.mdl", "guard.mdl", "suit.mdl", "rifle.mdl", "gun.mdl", "enemyX.anb",
                                 "guardX.anb", "suitX.anb", "enemy.sub", "suit.sub", "aip0002.aip", "aip0003.aip"}) {
            cda.add(name, std::vector<std::uint8_t>(100, 0));
        }
    }

    static std::uint32_t write_names(BootImage& boot, std::uint32_t at, const std::vector<std::string>& names) {
        boot.write16(at, static_cast<std::uint32_t>(names.size()));
        at += 2;
        for (const std::string& name : names) {
            boot.write_string(at, name);
            at += static_cast<std::uint32_t>(name.size()) + 1;
        }
        return at;
    }
    static void write_byte_list(BootImage& boot, std::uint32_t at, const std::vector<std::string>& names) {
        boot.write16(at, static_cast<std::uint32_t>(names.size()));
        at += 2;
        std::int8_t value = 1;
        for (const std::string& name : names) {
            boot.write_string(at, name);
            at += static_cast<std::uint32_t>(name.size()) + 1;
            boot.write8(at++, static_cast<std::uint8_t>(value++));
        }
    }

    // Unit entry words in order: type, team, 2, weapon, 4, shield, melee, ability.
    static void write_entry(BootImage& boot, std::uint32_t at, std::vector<std::int16_t> words) {
        for (std::uint32_t i = 0; i < 8; ++i) boot.write16(at + 2 * i, static_cast<std::uint16_t>(words[i]));
    }

    void write(BootImage& boot) const {
        const std::uint32_t t = kTable;
        boot.write8(kRound, round);
        boot.write8(kMission, mission);
        boot.write16(kStage, stage);
        const std::uint32_t types = t + 0x100, weapons = t + 0x300, shields = t + 0x500, melee = t + 0x600;
        const std::uint32_t entries = t + 0x700, rows = t + 0x900;
        write_names(boot, types, {"pl0.typ", "pl1.typ", "pl2.typ", "vf/enemy.typ", "vf/guard.typ"});
        write_names(boot, weapons, {"pw0.typ", "pw1.typ", "pw2.typ", "wp/rifle.typ"});
        write_byte_list(boot, shields, {"shield.a"});
        write_byte_list(boot, melee, {"melee.a", "melee.b"});
        boot.write32(t + 16, types - t);
        boot.write32(t + 20, weapons - t);
        boot.write32(t + 24, shields - t);
        boot.write32(t + 28, melee - t);
        boot.write32(t + 36, entries - t);
        boot.write32(t + 40, rows - t);
        write_entry(boot, entries + 0, {0, 1, 7, 0, 9, 0, 0, 0});
        write_entry(boot, entries + 16, {3, 2, 7, 3, 9, 0, -1, 0});
        write_entry(boot, entries + 32, {story_slot, 2, 7, 3, 9, 0, -1, story_ability});
        write_entry(boot, entries + 48, {4, 2, 7, 3, 9, 0, 1, 0});
        write_entry(boot, entries + 64, {-1, -1, -1, -1, -1, -1, -1, -1});
        const std::int16_t group_entries[12] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 2, group11_entry};
        for (std::uint32_t g = 0; g < 12; ++g) {
            const std::uint32_t row = rows + 6 * g;
            boot.write16(row, g);
            boot.write16(row + 2, static_cast<std::uint16_t>(group_entries[g]));
            boot.write16(row + 4, (g >= 4 && g <= 7) ? 0 : 3);
        }
        boot.write16(rows + 6 * 12, 0xFFFF);
        // Team 1's rows.
        boot.write32(0x337C3C + 4, kSuitRows);
        boot.write32(0x337C44 + 4, kWeaponRows);
        boot.write8(0x337C67 + 1, static_cast<std::uint32_t>(suits.size()));
        boot.write8(0x337C69 + 1, static_cast<std::uint32_t>(hand_weapons.size()));
        for (std::uint32_t i = 0; i < suits.size(); ++i) {
            boot.write_string(kSuitRows + 404 * i + 20, suits[i]);
            boot.write_string(kSuitRows + 404 * i + 340, "aip0002.aip");
        }
        for (std::uint32_t i = 0; i < hand_weapons.size(); ++i) {
            boot.write_string(kWeaponRows + 404 * i + 20, hand_weapons[i]);
        }
    }
};

}  // namespace mr::test
