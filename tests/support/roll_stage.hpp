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
// "wp/beam.typ" and "wp/beam2.typ" are in the archive; `enemy_weapon` replaces the rifle). "vf/runt.typ" is a suit with
// a built-in weapon (model "runt005.mdl": weapon row 24's).
//
// `write_ai_setup` adds what the squad set-up leaves for the route edits and the mission dump: the
// group count (12), the groups' route choices and picked routes, the route table with its points,
// the stage route count, the AI grid and the unit, command and aux arrays (three per group), the
// map size, stage index and team byte. Routes by default: 0..3 of two points, 4 of three, 5 of one;
// point i of route r lies at cell (2 + r + i, 3 + i) with heading i. Picks: groups 0..2 their own
// routes 0..2, 3 and 4 both route 5, 8 route 3, 9 route 4, the rest none.

#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/unit_type_builder.hpp"

#include "game/machine/boot_image.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <tuple>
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
    std::string enemy_weapon = "wp/rifle.typ";  // weapon slot 3, the enemies' retail weapon
    std::array<std::int16_t, 12> members{3, 3, 3, 3, 0, 0, 0, 0, 3, 3, 3, 3};

    // The AI set-up words.
    struct RoutePoint {
        std::int16_t x = 0;
        std::int16_t z = 0;
        std::int8_t heading = 0;
        std::uint8_t label = 5;
        std::uint16_t flags = 0;
    };
    static constexpr std::uint32_t kUnits = 0x4C8000;       // 512 bytes per unit
    static constexpr std::uint32_t kCommands = 0x4CC800;    // 32 bytes per unit
    static constexpr std::uint32_t kAux = 0x4CCD00;         // 60 bytes per unit
    static constexpr std::uint32_t kRouteChoices = 0x4CD600;  // 5 bytes per group
    static constexpr std::uint32_t kRouteIndex = 0x4CD680;  // s8 per group
    static constexpr std::uint32_t kRouteTable = 0x4CD700;  // 64 rows of 16 bytes
    static constexpr std::uint32_t kRouteBlock = 0x4CDB00;  // s16 stage route count
    static constexpr std::uint32_t kPoints = 0x4CDC00;      // 128 bytes per route
    static constexpr std::uint32_t kGrid = 0x4CE000;        // u16 flags per cell
    static constexpr std::int32_t kGroups = 12;
    std::int32_t grid_width = 24;
    std::int32_t grid_height = 24;
    std::vector<std::tuple<std::int32_t, std::int32_t, std::uint16_t>> cell_flags;  // (x, z, flags)
    std::vector<std::vector<RoutePoint>> routes = default_routes();
    std::array<std::int8_t, 12> picks{0, 1, 2, 5, 5, -1, -1, -1, 3, 4, -1, -1};
    std::int16_t stage_routes = 6;
    std::array<std::int16_t, 2> map_blocks{4, 3};
    std::uint8_t stage_index = 2;
    std::uint8_t team = 1;

    static std::vector<std::vector<RoutePoint>> default_routes() {
        std::vector<std::vector<RoutePoint>> out;
        for (std::int16_t r = 0; r < 6; ++r) {
            const int points = r == 4 ? 3 : r == 5 ? 1 : 2;
            std::vector<RoutePoint> route;
            for (std::int16_t i = 0; i < points; ++i) {
                route.push_back(RoutePoint{static_cast<std::int16_t>(2 + r + i), static_cast<std::int16_t>(3 + i),
                                           static_cast<std::int8_t>(i), static_cast<std::uint8_t>(i == 0 ? 0 : 5),
                                           static_cast<std::uint16_t>(i % 2)});
            }
            out.push_back(route);
        }
        return out;
    }

    // The archive's type and model files.
    static void add_files(CdaArchiveBuilder& cda) {
        cda.add("vf/enemy.typ", UnitTypeFile{"enemy.mdl", "enemyX.anb", "enemy.sub", "aip0002.aip", 0, 448}.bytes());
        cda.add("vf/guard.typ", UnitTypeFile{"guard.mdl", "guardX.anb", "", "aip0003.aip", 0, 432}.bytes());
        cda.add("vf/suit.typ", UnitTypeFile{"suit.mdl", "suitX.anb", "suit.sub", "aip0002.aip", 0, 448}.bytes());
        cda.add("wp/rifle.typ", UnitTypeFile{"rifle.mdl", "", "", "", 0, 0}.bytes());
        cda.add("wp/gun.typ", UnitTypeFile{"gun.mdl", "", "", "", 0, 0}.bytes());
        cda.add("wp/beam.typ", UnitTypeFile{"beam.mdl", "", "", "", 0, 0}.bytes());
        cda.add("wp/beam2.typ", UnitTypeFile{"beam2.mdl", "", "", "", 0, 0}.bytes());
        cda.add("vf/runt.typ", UnitTypeFile{"runt005.mdl", "runtX.anb", "", "aip0002.aip", 0, 448}.bytes());
        for (const char* name : {"enemy.mdl", "guard.mdl", "suit.mdl", "rifle.mdl", "gun.mdl", "enemyX.anb",
                                 "guardX.anb", "suitX.anb", "enemy.sub", "suit.sub", "aip0002.aip", "aip0003.aip",
                                 "runt005.mdl", "runtX.anb"}) {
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
        write_names(boot, weapons, {"pw0.typ", "pw1.typ", "pw2.typ", enemy_weapon});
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
            boot.write16(row + 4, static_cast<std::uint16_t>(members[g]));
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

    void write_ai_setup(BootImage& boot) const {
        boot.write32(0x3A89BC, kGroups);
        boot.write32(0x3A8690, kRouteIndex);
        boot.write32(0x3A8694, kRouteChoices);
        boot.write32(0x3A935C, kRouteTable);
        boot.write32(0x3A9358, kRouteBlock);
        boot.write16(kRouteBlock, static_cast<std::uint16_t>(stage_routes));
        boot.write32(0x3A86AC, static_cast<std::uint32_t>(grid_width));
        boot.write32(0x3A86B0, static_cast<std::uint32_t>(grid_height));
        boot.write32(0x3A8664, kGrid);
        for (const auto& [x, z, flags] : cell_flags)
            boot.write16(kGrid + 2 * static_cast<std::uint32_t>(z * grid_width + x), flags);
        boot.write16(0x3A886C, static_cast<std::uint16_t>(map_blocks[0]));
        boot.write16(0x3A886E, static_cast<std::uint16_t>(map_blocks[1]));
        boot.write8(0x3A84D3, stage_index);
        boot.write8(0x313E56, team);
        for (std::uint32_t g = 0; g < kGroups; ++g) {
            boot.write8(kRouteIndex + g, static_cast<std::uint8_t>(picks[g]));
            const std::uint32_t choice = kRouteChoices + 5 * g;
            const std::int8_t row[5] = {static_cast<std::int8_t>(g % 4), -1, 2, 3, static_cast<std::int8_t>(g % 2)};
            for (std::uint32_t b = 0; b < 5; ++b) boot.write8(choice + b, static_cast<std::uint8_t>(row[b]));
        }
        for (std::uint32_t r = 0; r < routes.size(); ++r) {
            const std::uint32_t points = kPoints + 128 * r;
            boot.write32(kRouteTable + 16 * r, points);
            boot.write16(kRouteTable + 16 * r + 4, static_cast<std::uint16_t>(routes[r].size()));
            boot.write16(kRouteTable + 16 * r + 8, 8);
            for (std::uint32_t i = 0; i < routes[r].size(); ++i) {
                const RoutePoint& p = routes[r][i];
                const std::uint32_t at = points + 16 * i;
                boot.write16(at, static_cast<std::uint16_t>(p.x));
                boot.write16(at + 2, static_cast<std::uint16_t>(p.z));
                boot.write8(at + 4, static_cast<std::uint8_t>(p.heading));
                boot.write8(at + 6, 2);
                boot.write8(at + 7, 2);
                boot.write8(at + 8, p.label);
                boot.write8(at + 9, 250);
                boot.write16(at + 14, p.flags);
            }
        }
        // Units, commands and aux records: three per group; members below the count are active.
        boot.write32(0x3A89B8, kUnits);
        boot.write32(0x3A897C, kCommands);
        boot.write32(0x3A8980, kAux);
        for (std::uint32_t g = 0; g < kGroups; ++g) {
            for (std::uint32_t k = 0; k < 3; ++k) {
                const std::uint32_t u = 3 * g + k;
                const std::uint32_t unit = kUnits + 512 * u;
                boot.write16(unit + 54, static_cast<std::int32_t>(k) < members[g] ? 1 + k : 0);
                boot.write_float(unit, static_cast<float>(10 * g + k));
                boot.write_float(unit + 4, 1.5f);
                boot.write_float(unit + 8, static_cast<float>(100 - static_cast<std::int32_t>(u)));
                const std::uint32_t command = kCommands + 32 * u;
                boot.write16(command + 20, 4 * u);
                boot.write32(command + 24, 16 * u + 8);
                boot.write32(command + 28, static_cast<std::uint32_t>(-32 * static_cast<std::int32_t>(u)));
                const std::uint32_t aux = kAux + 60 * u;
                boot.write16(aux, u);
                boot.write16(aux + 4, u + 100);
                boot.write16(aux + 12, static_cast<std::uint32_t>(-static_cast<std::int32_t>(u)));
            }
        }
    }
};

}  // namespace mr::test
