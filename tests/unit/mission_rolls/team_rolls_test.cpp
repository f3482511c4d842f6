#include "game/pc/team_rolls.hpp"

#include "game/frontend/item_tables.hpp"
#include "game/frontend/pilot_roster.hpp"
#include "game/frontend/randomizer_settings.hpp"
#include "game/frontend/supply_allowance.hpp"
#include "game/pc/loadout_names.hpp"
#include "game/pc/randomizer_streams.hpp"
#include "tests/unit/pilot_roster/roster_rig.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace mr;
using namespace mr::roster_ee;
using mr::test::RosterRig;

// Item types: class 0 in eight kinds of four ids (1..4, 5..8, ...), class 1 in four kinds of six,
// class 2 in three kinds of eight (129..152), and the two combat gear kinds 153..155 (type 10) and
// 156..158 (type 11). Costs vary by id; class 1 has ids that cost 0.
std::uint8_t fixture_type(std::int32_t id) {
    if (id <= 33) return static_cast<std::uint8_t>((id - 1) / 4);
    if (id <= 88) return static_cast<std::uint8_t>((id - 65) / 6);
    if (id <= 152) return static_cast<std::uint8_t>((id - 129) / 8);
    return id <= 155 ? 10 : 11;
}
std::uint8_t fixture_cost(std::int32_t id) {
    if (id <= 33) return static_cast<std::uint8_t>(1 + id % 3);
    if (id <= 88) return static_cast<std::uint8_t>(id % 4);
    return 3;
}
// The kinds that are no combat gear: 8 + 4 + 3.
constexpr std::size_t kPlainKinds = 15;

mr::test::FrontEndData team_data() {
    mr::test::FrontEndData data = mr::test::roster_data();
    for (const std::int32_t start : {1, 65, 129}) {
        for (std::int32_t id = start; item_class(id) >= 0; ++id)
            mr::test::put_item(data, id, fixture_cost(id), 1, fixture_type(id), 0, 0);
    }
    return data;
}

struct TeamRig {
    RosterRig r;
    SupplyAllowance allowance;
    std::vector<std::string> lines;

    explicit TeamRig(const mr::test::FrontEndData& data = team_data()) : r(data) {
        r.fe().roster_base();
        // Suit code c's loadout blocks carry suit byte 100 + c; no block of the standard roster does.
        for (std::uint32_t c = 0; c < 30; ++c) r.set(kSuitUnitTypes + c, static_cast<std::uint8_t>(100 + c));
    }
    void roll(const RandomizerSettings& s, std::uint32_t round = 0, std::uint32_t mission = 0) {
        lines.clear();
        roll_team_loadouts(r.fe(), s, round, mission, allowance, lines);
    }
    std::uint32_t block(std::uint32_t p, std::uint32_t b) const { return r.record(p) + kBandStride * b; }
    // Pilot p's block b carries suit byte `suit`, is in use or not, and offers the gear ids.
    void gear_block(std::uint32_t p, std::uint32_t b, std::uint8_t suit, bool in_use,
                    std::initializer_list<std::int32_t> gear) const {
        r.set(block(p, b) + kBandSuit, suit);
        r.ee().write32(block(p, b) + kBandWeapons, in_use ? 1 : 0);
        for (const std::int32_t g : gear) r.set(block(p, b) + 61 + static_cast<std::uint32_t>(g), 1);
    }
    std::uint8_t slot(std::uint32_t p, std::uint32_t s) const { return r.at(kSupplyLists + 10 * p + s); }
    void set_slots(std::uint32_t p, const std::array<std::uint8_t, 10>& ids) const {
        for (std::uint32_t s = 0; s < 10; ++s) r.set(kSupplyLists + 10 * p + s, ids[s]);
    }
    std::vector<std::string> lines_with(const std::string& part) const {
        std::vector<std::string> out;
        for (const std::string& l : lines)
            if (l.find(part) != std::string::npos) out.push_back(l);
        return out;
    }
};

RandomizerSettings settings(bool players, bool supplies, std::int32_t difficulty,
                            std::uint32_t seed = 12345) {
    RandomizerSettings s;
    s.enabled = true;
    s.seed = seed;
    s.players = players;
    s.supplies = supplies;
    s.difficulty = difficulty;
    return s;
}

struct Loadout {
    std::uint8_t suit, weapon, melee, shield;
};

// The pilots' loadouts as drawn from the team loadout stream by the game's rules, independently of
// the roll.
std::array<Loadout, 30> drawn_loadouts(std::uint32_t seed, std::uint32_t round, std::uint32_t mission,
                                       std::int32_t difficulty) {
    std::uint64_t st = mix_roll_seed(seed, round, mission, kStreamTeamLoadouts);
    std::array<Loadout, 30> out{};
    for (Loadout& l : out) {
        std::uint32_t suit = splitmix_below(st, 30);
        while (difficulty >= 2 && suit == 13) suit = splitmix_below(st, 30);
        std::uint32_t weapon;
        if (suit == 26 || suit == 27) {
            weapon = 24;
        } else if (suit >= 28) {
            weapon = 25 + splitmix_below(st, 2);
        } else {
            weapon = splitmix_below(st, 24);
        }
        const std::uint32_t melee = splitmix_below(st, 5);
        const bool no_shield = weapon == 9 || weapon == 10 || suit >= 28;
        const std::uint32_t shield = no_shield ? 0 : splitmix_below(st, 17);
        l = {static_cast<std::uint8_t>(suit), static_cast<std::uint8_t>(weapon),
             static_cast<std::uint8_t>(melee), static_cast<std::uint8_t>(shield)};
    }
    return out;
}

TEST(TeamRolls, LoadoutsFollowTheLoadoutStream) {
    struct Case {
        std::uint32_t seed, round, mission;
        std::int32_t difficulty;
    };
    for (const Case c : {Case{12345, 0, 0, 1}, Case{1, 1, 3, 2}, Case{4000000000u, 0, 7, 3}}) {
        SCOPED_TRACE(c.seed);
        TeamRig t;
        t.roll(settings(true, false, c.difficulty, c.seed), c.round, c.mission);
        const std::array<Loadout, 30> want = drawn_loadouts(c.seed, c.round, c.mission, c.difficulty);
        std::vector<std::string> loadout_lines;
        for (std::uint32_t p = 0; p < 30; ++p) {
            SCOPED_TRACE(p);
            EXPECT_EQ(t.r.at(kSuit + p), want[p].suit);
            EXPECT_EQ(t.r.at(kWeapon + p), want[p].weapon);
            EXPECT_EQ(t.r.at(kMelee + p), want[p].melee);
            EXPECT_EQ(t.r.at(kShield + p), want[p].shield);
            char text[128];
            std::snprintf(text, sizeof text, "pilot %2u: %s, %s, %s, ", p,
                          std::string(suit_name(want[p].suit)).c_str(),
                          std::string(weapon_name(want[p].weapon)).c_str(),
                          std::string(melee_name(want[p].melee)).c_str());
            const std::string shield =
                want[p].shield == 0 ? std::string("NONE") : "shield " + std::to_string(want[p].shield);
            loadout_lines.push_back(text + shield);
        }
        // The loadout lines, pilot by pilot, and no supply lines with supplies off.
        std::vector<std::string> got;
        for (const std::string& l : t.lines)
            if (l.find("keeps its cannons") == std::string::npos) got.push_back(l);
        EXPECT_EQ(got, loadout_lines);
        EXPECT_FALSE(t.allowance.active);
    }
}

TEST(TeamRolls, SuitRulesOverManySeeds) {
    // On Hard and Brutal suit 13 never comes out; on Normal the same seeds give it.
    for (const std::int32_t difficulty : {1, 2, 3}) {
        SCOPED_TRACE(difficulty);
        std::set<std::uint8_t> suits;
        TeamRig t;
        for (std::uint32_t seed = 1; seed <= 50; ++seed) {
            t.roll(settings(true, false, difficulty, seed));
            for (std::uint32_t p = 0; p < 30; ++p) {
                const std::uint8_t suit = t.r.at(kSuit + p), weapon = t.r.at(kWeapon + p),
                                   shield = t.r.at(kShield + p);
                suits.insert(suit);
                if (suit == 26 || suit == 27) {
                    EXPECT_EQ(weapon, 24);
                }
                if (suit >= 28) {
                    EXPECT_TRUE(weapon == 25 || weapon == 26) << int(weapon);
                    EXPECT_EQ(shield, 0);
                }
                if (weapon == 9 || weapon == 10) {
                    EXPECT_EQ(shield, 0);
                }
                EXPECT_LT(suit, 30);
                EXPECT_LT(shield, 17);
            }
        }
        EXPECT_EQ(suits.count(13), difficulty >= 2 ? 0u : 1u);
        EXPECT_EQ(suits.size(), difficulty >= 2 ? 29u : 30u);
    }
}

TEST(TeamRolls, EasyArmour) {
    constexpr std::uint8_t E = 0xFF;
    struct Case {
        const char* name;
        std::array<std::uint8_t, 10> slots;
        std::array<std::uint8_t, 10> after;
        std::string line;  // empty: none
    };
    const Case cases[] = {
        {"plain armour in slots 2 and 5: the last one",
         {9, E, 1, E, 4, 1, E, E, E, E},
         {9, E, 1, E, 4, 2, E, E, E, E},
         "pilot 0: Easy: ARMOR 02 (x2) in slot 5"},
        {"first empty slot",
         {9, 4, E, 5, E, E, E, E, E, E},
         {9, 4, 2, 5, E, E, E, E, E, E},
         "pilot 0: Easy: ARMOR 02 (x2) in slot 2"},
        {"all full: slot 9",
         {9, 4, 5, 6, 7, 8, 10, 11, 12, 13},
         {9, 4, 5, 6, 7, 8, 10, 11, 12, 2},
         "pilot 0: Easy: ARMOR 02 (x2) in slot 9"},
        {"holds id 3", {1, E, E, E, E, E, E, 3, E, E}, {1, E, E, E, E, E, E, 3, E, E}, ""},
        {"holds id 2", {E, 2, E, E, E, E, E, E, E, 1}, {E, 2, E, E, E, E, E, E, E, 1}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TeamRig t;
        std::array<std::uint8_t, 10> untouched{};
        for (std::uint32_t s = 0; s < 10; ++s) untouched[s] = t.slot(1, s);
        t.set_slots(0, c.slots);
        // Easy with players and supplies off: only the armour rule runs.
        const std::uint8_t suit0 = t.r.at(kSuit);
        t.roll(settings(false, false, 0));
        for (std::uint32_t s = 0; s < 10; ++s) EXPECT_EQ(t.slot(0, s), c.after[s]) << "slot " << s;
        const std::vector<std::string> mine = t.lines_with("pilot 0:");
        EXPECT_EQ(mine, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
        EXPECT_EQ(t.r.at(kSuit), suit0);
        // Every other pilot (empty slots in the standard roster) gets one line of its own.
        EXPECT_EQ(t.lines.size(), 29u + (c.line.empty() ? 0u : 1u));
        EXPECT_EQ(t.slot(1, 0), untouched[0] == E ? 2 : untouched[0]);
    }
    // Not on Normal.
    TeamRig t;
    t.set_slots(0, {9, E, 1, E, 4, 1, E, E, E, E});
    t.roll(settings(false, false, 1));
    EXPECT_EQ(t.slot(0, 5), 1);
    EXPECT_TRUE(t.lines.empty());
}

TEST(TeamRolls, CannonGearListsFromTheRosterBlocks) {
    TeamRig t;
    // Suit 5: a block in use offers 153 and 157 (gear of both kinds). Suit 7: its block offers
    // 156 but is not in use. Suit 26 has no block: [153] all the same.
    t.gear_block(3, 0, 105, true, {153, 157});
    t.gear_block(4, 1, 105, true, {158});  // a later value of the same type adds nothing
    t.gear_block(6, 5, 107, false, {156});
    t.roll(settings(false, true, 1));
    const auto ids = [](const std::bitset<160>& b) {
        std::vector<int> out;
        for (int i = 0; i < 160; ++i)
            if (b.test(static_cast<std::size_t>(i))) out.push_back(i);
        return out;
    };
    EXPECT_EQ(ids(t.allowance.cannon_gear[5]), (std::vector<int>{153, 154, 155, 156, 157, 158}));
    EXPECT_EQ(ids(t.allowance.cannon_gear[26]), (std::vector<int>{153, 154, 155}));
    EXPECT_EQ(ids(t.allowance.cannon_gear[27]), (std::vector<int>{153, 154, 155}));
    EXPECT_TRUE(t.allowance.cannon_gear[7].none());
    EXPECT_TRUE(t.allowance.cannon_gear[0].none());
    // Without supplies no kind is known: no gear is set.
    t.roll(settings(true, false, 1));
    EXPECT_TRUE(t.allowance.cannon_gear[5].none());
}

TEST(TeamRolls, CannonsKeepTheirGear) {
    constexpr std::uint8_t E = 0xFF;
    // Supply 33 (class 0) shares the gear's item type: it is no combat gear all the same.
    mr::test::FrontEndData data = team_data();
    mr::test::put_item(data, 33, 1, 1, fixture_type(153), 0, 0);
    TeamRig t(data);
    // Every suit code's unit-type byte is 105, so every suit has the cannons of gear 153.
    for (std::uint32_t c = 0; c < 30; ++c) t.r.set(kSuitUnitTypes + c, 105);
    t.gear_block(3, 0, 105, true, {153});
    t.set_slots(0, {1, 2, 4, 5, 6, 7, 8, 9, 10, 11});  // full, no gear
    t.set_slots(1, {E, E, 154, E, E, E, E, E, E, E});  // gear of the kind already there
    t.set_slots(2, {4, E, E, E, E, E, E, E, E, E});
    t.set_slots(3, {33, E, E, E, E, E, E, E, E, E});
    t.roll(settings(true, false, 1));
    EXPECT_EQ(t.slot(3, 1), 153);
    const std::string suit0(suit_name(t.r.at(kSuit))), suit2(suit_name(t.r.at(kSuit + 2)));
    EXPECT_EQ(t.slot(0, 9), 153);
    EXPECT_EQ(t.slot(0, 8), 10);
    EXPECT_EQ(t.lines_with("pilot 0: "),
              (std::vector<std::string>{"pilot 0: " + suit0 +
                                        " keeps its cannons: COMBAT GEAR 99 (level 1) in slot 9"}));
    EXPECT_EQ(t.slot(1, 0), E);
    EXPECT_TRUE(t.lines_with("pilot 1: ").empty());
    EXPECT_EQ(t.slot(2, 1), 153);
    EXPECT_EQ(t.lines_with("pilot 2: "),
              (std::vector<std::string>{"pilot 2: " + suit2 +
                                        " keeps its cannons: COMBAT GEAR 99 (level 1) in slot 1"}));
    // The line follows the pilot's loadout line.
    ASSERT_GE(t.lines.size(), 2u);
    EXPECT_EQ(t.lines[0].rfind("pilot  0: ", 0), 0u);
    EXPECT_EQ(t.lines[1].rfind("pilot 0: ", 0), 0u);
}

TEST(TeamRolls, SuppliesAndSpace) {
    struct Case {
        std::int32_t supply_types;
        std::size_t min_kinds, max_kinds;
    };
    for (const Case c : {Case{0, 0, 0}, Case{-4, 0, 0}, Case{1, 1, 1}, Case{8, 4, 8},
                         Case{20, 10, kPlainKinds}, Case{99, 10, kPlainKinds}}) {
        for (const std::int32_t difficulty : {0, 1}) {
            SCOPED_TRACE(std::to_string(c.supply_types) + " difficulty " + std::to_string(difficulty));
            TeamRig t;
            t.gear_block(3, 0, 105, true, {153, 157});  // suit 5 carries both gear kinds
            RandomizerSettings s = settings(true, true, difficulty, 777);
            s.supply_types = c.supply_types;
            t.roll(s, 1, 3);
            EXPECT_TRUE(t.allowance.active);
            for (std::uint32_t p = 0; p < 30; ++p) {
                SCOPED_TRACE(p);
                const std::uint8_t suit = t.r.at(kSuit + p);
                std::bitset<160> choices = t.allowance.choices[p];
                std::int32_t cost = 0;
                std::size_t plain_in_slots = 0;  // a random pick may be what a slot holds
                for (std::uint32_t s2 = 0; s2 < 10; ++s2) {
                    const std::uint8_t id = t.slot(p, s2);
                    if (id == 0xFF) continue;
                    EXPECT_TRUE(choices.test(id)) << int(id);
                    cost += fixture_cost(id);
                    choices.reset(id);
                    if (id < 153) ++plain_in_slots;
                }
                // What the slots hold and the suit's gear aside, every choice is one id of a kind.
                std::set<std::int32_t> kinds;
                for (std::int32_t id = 0; id < 160; ++id) {
                    if (!choices.test(static_cast<std::size_t>(id))) continue;
                    if (id >= 153) {
                        EXPECT_TRUE(t.allowance.cannon_gear[suit].test(static_cast<std::size_t>(id))) << id;
                        continue;
                    }
                    ASSERT_GE(item_class(id), 0) << id;
                    EXPECT_TRUE(kinds.insert(fixture_type(id) + 64 * item_class(id)).second) << id;
                }
                EXPECT_GE(kinds.size() + plain_in_slots, c.min_kinds);
                EXPECT_LE(kinds.size(), c.max_kinds);
                // The gear of the suit's cannons: level 1 in a slot, always choosable.
                if (suit == 5) {
                    EXPECT_TRUE(t.allowance.choices[p].test(153) && t.allowance.choices[p].test(156));
                }
                const std::int32_t space = t.allowance.space[p];
                EXPECT_GE(space, std::min(cost + 2, 21));
                EXPECT_GE(space, 6);
                EXPECT_LE(space, 21);
                // The summary line lists the choices with their costs.
                std::string want = "pilot " + std::to_string(p) + " supplies: space " +
                                   std::to_string(space) + ", to choose from (cost):";
                if (t.allowance.choices[p].none()) want += " none";
                for (int id = 0; id < 160; ++id) {
                    if (!t.allowance.choices[p].test(static_cast<std::size_t>(id))) continue;
                    char item[16];
                    std::snprintf(item, sizeof item, " %02X(%d)", id, fixture_cost(id));
                    want += item;
                }
                EXPECT_EQ(t.lines_with("pilot " + std::to_string(p) + " supplies:"),
                          std::vector<std::string>{want});
            }
        }
    }
    // With supplies off: no allowance in force, no choices, the slots as they were.
    TeamRig t;
    t.set_slots(4, {7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    t.allowance.active = true;
    t.allowance.choices[4].set(9);
    t.roll(settings(true, false, 1));
    EXPECT_FALSE(t.allowance.active);
    EXPECT_TRUE(t.allowance.choices[4].none());
    EXPECT_EQ(t.slot(4, 0), 7);
    EXPECT_TRUE(t.lines_with("supplies:").empty());
}

// A cannon suit's gear kind (153, 154, 155 by level) is offered from level 1 up to a rolled level:
// always the lowest levels, and over enough pilots every top level, the highest among them.
TEST(TeamRolls, GearIsOfferedFromTheLowestLevelUp) {
    std::set<int> tops;
    for (const std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        TeamRig t;
        t.roll(settings(true, true, 1, seed));
        for (std::uint32_t p = 0; p < 30; ++p) {
            const std::uint8_t suit = t.r.at(kSuit + p);
            if (suit != 26 && suit != 27) continue;
            SCOPED_TRACE(std::to_string(seed) + " pilot " + std::to_string(p));
            const std::bitset<160>& c = t.allowance.choices[p];
            int top = -1;
            for (int level = 0; level < 3; ++level) {
                if (!c.test(static_cast<std::size_t>(153 + level))) break;
                top = level;
            }
            ASSERT_GE(top, 0);
            for (int level = top + 1; level < 3; ++level) EXPECT_FALSE(c.test(static_cast<std::size_t>(153 + level)));
            tops.insert(top);
        }
    }
    EXPECT_EQ(tops, (std::set<int>{0, 1, 2}));
}

// The slot contents' cost can pass 21: the space stops at 21.
TEST(TeamRolls, SpaceStopsAt21) {
    // Every pilot gets ARMOR 02 on Easy; at a cost of 30 the slots cost more than 21.
    mr::test::FrontEndData data = team_data();
    mr::test::put_item(data, 2, 30, 1, fixture_type(2), 0, 0);
    TeamRig expensive(data);
    expensive.roll(settings(true, true, 0, 5));
    for (std::uint32_t p = 0; p < 30; ++p) {
        EXPECT_EQ(expensive.allowance.space[p], 21) << p;
        EXPECT_TRUE(expensive.allowance.choices[p].test(2)) << p;
    }
}

// The rolled space is 6..20; slots that cost 18 or more decide it alone: their cost and 2 more, at
// most 21. On Easy every pilot holds ARMOR 02 (id 2); a cannon suit also holds gear 153 (cost 3).
TEST(TeamRolls, SpaceCoversTheSlotsCostAndTwoMore) {
    struct Case {
        std::uint8_t armour_cost;
        std::int32_t armour_only_space;
    };
    for (const Case c : {Case{18, 20}, Case{19, 21}, Case{30, 21}}) {
        SCOPED_TRACE(+c.armour_cost);
        mr::test::FrontEndData data = team_data();
        mr::test::put_item(data, 2, c.armour_cost, 1, fixture_type(2), 0, 0);
        TeamRig t(data);
        t.roll(settings(true, true, 0, 5));
        std::size_t armour_only = 0;
        for (std::uint32_t p = 0; p < 30; ++p) {
            SCOPED_TRACE(p);
            std::vector<std::uint8_t> held;
            for (std::uint32_t s = 0; s < 10; ++s)
                if (t.slot(p, s) != 0xFF) held.push_back(t.slot(p, s));
            const bool only = held == std::vector<std::uint8_t>{2};
            armour_only += only ? 1 : 0;
            EXPECT_EQ(t.allowance.space[p], only ? c.armour_only_space : 21);
        }
        EXPECT_GE(armour_only, 20u);
    }
}

}  // namespace
