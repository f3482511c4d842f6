// The stage tables (the console game's FUN_00184480) and its small steps.
#include "game/mission/boot/stage_tables.hpp"
#include "game/frontend/pilot_roster.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"

#include "game/audio/ee_sound.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/texture_banks.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/world.hpp"
#include "game/mission/boot/hud_sprites.hpp"
#include "game/mission/boot/map_build.hpp"
#include "game/mission/boot/premission_pilots.hpp"
#include "game/mission/boot/shot_tables.hpp"
#include "game/mission/boot/stage_lists.hpp"
#include "game/mission/boot/type_tables.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace mr {

namespace {

namespace ST = StageTable;
namespace ee = stage_tables_ee;

// Every name read in this file, from the catalogue, the lists or the EE words, goes through
// read_string with this same bound.
constexpr std::uint32_t kTablesNameLimit = 256;
constexpr std::uint8_t kWorldTag = 142;
constexpr std::uint8_t kPoolTag = 141;
constexpr std::uint8_t kDedupTag = 143;
// One command record and one aux record exist per unit slot, three slots to a group. The last
// command word written is at 0x1C, so its four bytes end exactly at 32.
constexpr std::uint32_t kCommandSize = 32;
constexpr std::uint32_t kAuxSize = 60;

// UnitRecord fields written here.
constexpr std::uint32_t kUnitTypeRow = 0x2C, kUnitWeaponRow = 0x2E, kUnitShieldRow = 0x30, kUnitMeleeRow = 0x32,
                        kUnitWord34 = 0x34, kUnitState = 0x36, kUnitWord3C = 0x3C, kUnitWord3E = 0x3E,
                        kUnitWeaponPose = 0x44, kUnitHandles = 0x48, kUnitHitPoints = 0x84, kUnitFlagsA = 0x88,
                        kUnitMagazine0 = 0x98, kUnitMagazine1 = 0x99, kUnitReload = 0x9A, kUnitCycle = 0x9C,
                        kUnitShieldPoints = 0xA0, kUnitShieldDelay = 0xA2, kUnitPartner = 0xB0,
                        kUnitGroup = 0x1D4, kUnitMember = 0x1D6, kUnitSide = 0x1D8;
// GroupRecord fields.
constexpr std::uint32_t kGroupCount = 0x0, kGroupKey = 0x2, kGroupLead = 0x4, kGroupWord = 0xC;

// The signed readers matter for the sentinels: a stored 0xFFFF comes back as -1, which the tests
// below 0 for rows, entry indices and group keys rely on.
std::int16_t s16(const BootImage& boot, std::uint32_t a) { return static_cast<std::int16_t>(boot.read16(a)); }
std::int32_t s32(const BootImage& boot, std::uint32_t a) { return static_cast<std::int32_t>(boot.read32(a)); }

// The array's address is read from its EE word on each call, so stage_tables must have allocated
// the array and stored the address first. Unit u is member u % 3 of group u / 3.
std::uint32_t unit_record(const BootImage& boot, std::uint32_t u) {
    return boot.read32(world_ee::kUnitArray) + u * kUnitBytes;
}
std::uint32_t group_record(const BootImage& boot, std::uint32_t g) {
    return boot.read32(world_ee::kGroupArray) + g * kGroupBytes;
}

// The parameter block of row `row` of the type table in `table_word`.
std::uint32_t parameters(const BootImage& boot, std::uint32_t table_word, std::int32_t row) {
    // Two steps: the word holds the table's address, and the row's entry holds the address of its
    // parameter block. The row is not checked here, so callers test it for being negative before
    // they call.
    return boot.read32(boot.read32(table_word) + static_cast<std::uint32_t>(row) * type_entry::kSize +
                       type_entry::kParameters);
}

// Replaces bits [shift, shift + 2) of group g's word +0xC by `level`.
void set_group_level(BootImage& boot, std::uint32_t g, std::uint32_t shift, std::uint32_t level) {
    // Only the two chosen bits change, so several levels share the word. With shift 24 and level
    // 2, 0x01030000 becomes 0x02030000, and the level in bits 16 and 17 stays 3.
    const std::uint32_t word = group_record(boot, g) + kGroupWord;
    boot.write32(word, (boot.read32(word) & ~(3u << shift)) | (level & 3u) << shift);
}

// The address of name v of the list (a view based at the list).
std::uint32_t list_name(const BootImage& boot, const GameFile& list, std::uint32_t v) {
    // The names start two bytes into the list and lie one after another, each ended by its NUL, so
    // name v is reached only by stepping over the v names before it.
    std::uint32_t p = list.base() + 2;
    for (std::uint32_t i = 0; i < v; ++i) p = boot.skip_string(p);
    return p;
}

// Name v of the list becomes the string at `source`: in place when the lengths are equal, else the
// list is written anew so that the names after it stay whole.
void replace_list_name(BootImage& boot, std::uint32_t table, std::uint32_t header, std::uint32_t v,
                       std::uint32_t source) {
    const GameFile list = stage_table_part(boot, table, header, 2);
    const std::uint32_t at = list_name(boot, list, v);
    const std::string name = boot.read_string(source, kTablesNameLimit);
    // Equal length means that the names behind this one keep their addresses, so overwriting the
    // characters is enough. Any other length would shift them, and list_name would then step
    // wrongly.
    if (boot.read_string(at, kTablesNameLimit).size() == name.size()) {
        // Written in place: the name and its NUL must lie inside the list's file.
        list.check(at, name.size() + 1, "StageTable name " + std::to_string(v));
        boot.copy_string(at, source);
        return;
    }
    std::vector<std::string> names = stage_string_list_read(boot, list.base());
    // A list with too few names is left as it was; nothing is appended.
    if (v >= names.size()) return;
    names[v] = name;
    stage_string_list_write(boot, table, header, names);
}

void note_missing(BootImage& boot, const std::string& text) { boot_log_note_once(boot, text); }

// Step 6: the three player slots from the saved squads.
void player_slots(BootImage& boot, std::uint32_t t, std::uint32_t team, std::uint32_t& flags) {
    const StageTableEntries stage(boot, t);
    // The team byte selects the block, counted from 0, so team 1 reads block 0. This is why
    // stage_tables refuses a team byte of 0 before it calls here.
    const std::uint32_t suits = boot.read32(loadout_ee::kCatalogue + loadout::block_word(0, team - 1));
    const std::uint32_t weapons = boot.read32(loadout_ee::kCatalogue + loadout::block_word(1, team - 1));
    for (std::uint32_t v = 0; v < 3; ++v) {
        const std::uint32_t s = roster_ee::kSortieTeam + 8 * v;
        // These are only addresses, worked out before the slot is known to be filled. For an empty
        // slot (first byte 255) the flag set below leads to the early continue, so neither row is
        // read.
        const std::uint32_t suit_row = suits + boot.read8(s) * loadout::kRowSize;
        const std::uint32_t weapon_row =
            weapons + static_cast<std::uint32_t>(static_cast<std::int8_t>(boot.read8(s + 1))) * loadout::kRowSize;
        if (boot.read8(s) == 255) {
            // Each player slot owns four bits of the flag word, from bit 4 * v up: the lowest
            // closes the slot, the next two each take one member away, and the fourth goes into
            // the group mask in stage_tables. Only the caller's copy changes, not the stage's
            // word.
            flags |= 1u << (4 * v);
        } else {
            replace_list_name(boot, t, ST::kTypeNames, v, suit_row + loadout::kRowDisplayName);
            replace_list_name(boot, t, ST::kEquipmentNames, v, weapon_row + loadout::kRowDisplayName);
        }
        const std::uint32_t group = stage.group(v);
        if ((flags & 1u << (4 * v)) != 0) {
            // With a member count of 0, place_members later skips the group and its three unit
            // records stay unplaced. The slot can be closed by the stage's own flag as well as by
            // an empty save slot.
            boot.write16(group + ST::kGroupMembers, 0);
            continue;
        }
        const std::uint32_t entry = stage.unit(v);
        // The save holds these choices as signed bytes while the entry's fields are 16 bits wide.
        // Widening with the sign keeps 0xFF as -1 (0xFFFF), which place_members reads as no shield
        // row.
        const auto sign = [&boot](std::uint32_t a) {
            return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(boot.read8(a))));
        };
        // The choices go into the stage's unit entry rather than a unit record, because the unit
        // array does not exist yet. place_members copies them over along with the stage's own
        // units.
        boot.write16(entry + ST::kUnitWordE, sign(s + 4));
        boot.write16(entry + ST::kUnitShield, sign(s + 2));
        boot.write16(entry + ST::kUnitMelee, sign(s + 3));
        boot.write16(entry + ST::kUnitSide, team);

        // The suit bank is needed in the heap only until its upload, so it is freed at once. Each
        // slot uploads with its own offset: 0, 512 and 1024.
        const std::uint32_t suit_bank = boot.loader.load(boot.read_string(suit_row + loadout::kRowBank, kTablesNameLimit));
        bank_upload(boot, suit_bank, v * 512);
        boot.heap.free(suit_bank);
        const std::uint32_t handle =
            bank_handle_load(boot, boot.read_string(weapon_row + loadout::kRowBank, kTablesNameLimit), 0);
        const std::uint32_t weapon_bank = boot.read32(handle);
        // The rebase takes the slot number and works on the loaded bank, so it has to come before
        // the upload.
        bank_rebase(boot, weapon_bank, static_cast<std::int32_t>(v), 32, 1);
        bank_upload(boot, weapon_bank, 0);
        bank_handle_free(boot, handle);

        // One member is always allowed, and each of the two flag bits that is clear allows one
        // more. For slot 1 with flags 0x20, bit 5 is set and bit 6 is clear, so two are allowed
        // and a saved count of 3 becomes 2.
        const std::uint32_t allowed =
            1u + ((flags >> (4 * v + 1) & 1u) == 0 ? 1u : 0u) + ((flags >> (4 * v + 2) & 1u) == 0 ? 1u : 0u);
        boot.write16(group + ST::kGroupMembers, std::min<std::uint32_t>(boot.read8(s + 5), allowed));
    }
}

// Step 11: the randomizer's HP bonus of the enemy groups.
void hp_bonus(BootImage& boot, std::uint32_t t, std::int32_t groups, std::uint32_t team) {
    // The bonus applies only with the randomizer on, a class above 0, chapters 0 and 1, and a
    // round number of at most 1. Otherwise the function returns without a log line.
    const std::int32_t level = boot.difficulty_class;
    if (boot.randomizer_on == 0 || level <= 0 || chapter_of_mission(boot) >= 2 || boot.read8(kEeRoundNumber) > 1)
        return;
    const StageTableEntries stage(boot, t);
    std::int32_t count = 0;
    // Groups 0 to 2 are the player's and are passed over, so the HP level that apply_pilot_skills
    // put in the same two bits is not overwritten.
    for (std::int32_t k = 3; k < groups; ++k) {
        const std::uint32_t g = stage.group(static_cast<std::uint32_t>(k));
        const std::int16_t index = s16(boot, g + ST::kGroupUnitEntry);
        if (index < 0 || s16(boot, g + ST::kGroupMembers) <= 0) continue;
        // Any group whose unit entry has a side other than the player's team counts as an enemy.
        if (s16(boot, stage.unit(static_cast<std::uint32_t>(index)) + ST::kUnitSide) ==
            static_cast<std::int16_t>(team))
            continue;
        // Only the level is stored here. place_members turns it into hit points, so this has to
        // run before it.
        set_group_level(boot, static_cast<std::uint32_t>(k), 16, static_cast<std::uint32_t>(level));
        ++count;
    }
    boot_log_line(boot, "randomizer: difficulty: " + std::to_string(count) + " enemy squads with HP bonus " +
                            std::to_string(level) + " (" + (level == 1 ? "x1.5" : "x2") + ")");
}

// The scaling is done in whole numbers and the result is held to 1..127. A base of 50 gives 75 at
// level 1 and 100 at level 2, while level 3 would give 150 and is cut to 127. A base of 0 still
// gives 1.
std::uint32_t hit_points(std::uint32_t base, std::uint32_t level) {
    std::uint32_t hp = base;
    if (level == 1) hp = base * 3 >> 1;
    else if (level == 2) hp = base * 2;
    else if (level == 3) hp = base * 3;
    if (hp >= 128) return 127;
    return hp == 0 ? 1 : hp;
}

// Step 12: the members of every group.
void place_members(BootImage& boot, std::uint32_t t, std::int32_t groups) {
    const StageTableEntries stage(boot, t);
    for (std::uint32_t k = 0; k < static_cast<std::uint32_t>(groups); ++k) {
        const std::uint32_t ge = stage.group(k);
        const std::uint32_t gr = group_record(boot, k);
        // The 16-bit write clears only the low half of the word. The levels in bits 16 and up, set
        // just before by the pilot skills and the HP bonus, must survive, since the magazines and
        // hit points below are worked out from them.
        boot.write16(gr + kGroupWord, 0);
        boot.write16(gr + kGroupKey, boot.read16(ge + ST::kGroupKey));
        const std::int16_t index = s16(boot, ge + ST::kGroupUnitEntry);
        const std::int16_t count = s16(boot, ge + ST::kGroupMembers);
        // Such a group keeps its key but gets no members; its unit records stay as allocated, with
        // state 0.
        if (index < 0 || count < 1) continue;
        const std::uint32_t x = stage.unit(static_cast<std::uint32_t>(index));
        // A group has room for three unit records, so a larger count in the table is cut to 3.
        // Otherwise the index 3 * k + l would run into the next group's units.
        for (std::uint32_t l = 0; l < std::min<std::uint32_t>(static_cast<std::uint32_t>(count), 3); ++l) {
            const std::uint32_t u = 3 * k + l;
            const std::uint32_t r = unit_record(boot, u);
            // A negative type row means that there is no unit to place: the state becomes 0 and
            // the group's member count is not raised.
            if (s16(boot, x + ST::kUnitType) < 0) {
                boot.write16(r + kUnitState, 0);
                continue;
            }
            boot.write16(gr + kGroupCount, std::clamp<std::int32_t>(s16(boot, gr + kGroupCount) + 1, 0, 3));
            // State 3 marks a placed unit; command_records tests for it later.
            boot.write16(r + kUnitState, 3);
            boot.write16(r + kUnitWord3C, static_cast<std::uint32_t>(boot.read16(x + ST::kUnitWord4)) << 5);
            boot.write16(r + kUnitWord3E, boot.read16(x + ST::kUnitWord8));
            boot.write16(r + kUnitTypeRow, boot.read16(x + ST::kUnitType));
            boot.write16(r + kUnitWeaponRow, boot.read16(x + ST::kUnitWeapon));
            // Each replacement is compared with the stage entry's weapon, not with the row written
            // so far, so replacements do not chain, and when several match the last one holds.
            // This must come before the weapon row is read back, so that magazines and pose follow
            // the new weapon.
            for (const BootImage::WeaponReplacement& w : boot.weapon_replacements)
                if (w.group == static_cast<std::int32_t>(k) && static_cast<std::int32_t>(l) < w.member_count &&
                    s16(boot, x + ST::kUnitWeapon) == w.old_row)
                    boot.write16(r + kUnitWeaponRow, static_cast<std::uint16_t>(w.new_row));
            boot.write16(r + kUnitShieldRow, boot.read16(x + ST::kUnitShield));
            boot.write16(r + kUnitMeleeRow, boot.read16(x + ST::kUnitMelee));
            boot.write16(r + kUnitWord34, boot.read16(x + ST::kUnitWordE));
            const std::int16_t weapon = s16(boot, r + kUnitWeaponRow);
            // A negative row means no weapon. The test also guards the table lookups, which would
            // otherwise index before the first row.
            if (weapon >= 0) {
                // stage_magazine_size reads the weapon row from the unit record, not from the
                // stage entry, so the row has to be stored already.
                boot.write8(r + kUnitMagazine0, stage_magazine_size(boot, u, 0));
                boot.write8(r + kUnitMagazine1, stage_magazine_size(boot, u, 1));
                boot.write16(r + kUnitCycle, 0);
                boot.write16(r + kUnitReload, 0);
                boot.write32(r + kUnitWeaponPose, boot.read32(parameters(boot, kTypeTables[1].table_word, weapon) + 0x2C));
            }
            const std::int16_t shield = s16(boot, r + kUnitShieldRow);
            if (shield >= 0) {
                const std::uint32_t p = parameters(boot, kTypeTables[2].table_word, shield);
                boot.write8(r + kUnitShieldPoints, boot.read8(p));
                boot.write16(r + kUnitShieldDelay, boot.read16(p + 8));
            }
            boot.write16(r + kUnitSide, boot.read16(x + ST::kUnitSide));
            // The type row was tested at the top of the loop, so it is not negative here. The base
            // is one byte of the type's parameter block.
            const std::uint32_t base =
                boot.read8(parameters(boot, kTypeTables[0].table_word, s16(boot, r + kUnitTypeRow)) + 0x50);
            const std::uint32_t hp = hit_points(base, boot.read32(gr + kGroupWord) >> 16 & 3u);
            for (std::uint32_t i = 0; i < 8; ++i) boot.write8(r + kUnitHitPoints + i, hp);
            boot.write16(r + kUnitPartner, 0xFFFF);
            // The unit array was allocated zeroed, so all eight handles read 0, which would name
            // pool slot 0. This call turns them into -1.
            release_effect_slots_at_boot(boot, u);
            boot.write16(r + kUnitGroup, k);
            boot.write16(r + kUnitMember, l);
            const std::uint32_t lead_byte = r + kUnitFlagsA + 4;  // bits 32..39 of flag word A
            // Member 0 leads the group: bit 3 of this byte is set for it alone, and the group
            // record keeps its address. The other bits of the byte are left as they are.
            if (l == 0) {
                boot.write8(lead_byte, boot.read8(lead_byte) | 0x08u);
                boot.write32(gr + kGroupLead, r);
            } else {
                boot.write8(lead_byte, boot.read8(lead_byte) & ~0x08u);
            }
        }
    }
}

// Step 17: the command and aux records, with the generator's draws for every placed unit.
void command_records(BootImage& boot, std::uint32_t units) {
    // Both arrays must be allocated and the members placed before this runs, and the two map size
    // words must already hold their values.
    const std::uint32_t commands = boot.read32(world_ee::kCommandArray);
    const std::uint32_t aux = boot.read32(world_ee::kAuxArray);
    const float a = boot.read_float(ee::kHeadingScale);
    // The range grows by 100 for each step of the size word beyond 2, plus 1. A size of 10 gives
    // (10 - 2) * 100 + 1 = 801.
    const auto span = [&boot](std::uint32_t word) {
        const float w = static_cast<float>(s16(boot, word));
        const float v = (w - 2.0f) * 100.0f + 1.0f;
        return static_cast<std::uint32_t>(f2i_sat(v)) & 0xFFFFu;
    };
    for (std::uint32_t i = 0; i < units; ++i) {
        const std::uint32_t c = commands + i * kCommandSize;
        const std::uint32_t x = aux + i * kAuxSize;
        const std::uint32_t r = unit_record(boot, i);
        if (s16(boot, r + kUnitState) == 3) {
            // The three draws are made before the test of the command record, so a placed unit
            // always moves the generator on by three, whether or not the values are used. Changing
            // their number or order changes every later draw.
            const std::uint32_t gx = boot.random(span(map_ee::kMapSize));
            const std::uint32_t gz = boot.random(span(map_ee::kMapSize + 2));
            const std::uint32_t turn = boot.random(8);
            if (s16(boot, c + 0x12) != 1) {
                boot.write16(c + 0x12, 1);
                // Adding the unit index keeps two units with the same draw apart. A draw of 100
                // for unit 3 gives (100 + 3) * 16 = 1648.
                boot.write32(c + 0x18, (gx + i) * 16);
                boot.write32(c + 0x1C, (gz + i) * 16);
                // The draw is shifted by 3, so the turn can go to either side of zero, and the
                // product is taken as radians and converted to degrees.
                const float p = static_cast<float>(static_cast<std::int32_t>(turn) - 3) * a * 0.25f;
                std::int32_t heading = d2i_sat(static_cast<double>(p) * 57.29577951308232);
                // One turn is added or taken away to bring the heading into -180..179: 180 becomes
                // -180, and -190 becomes 170.
                if (heading >= 180) heading -= 360;
                else if (heading < -180) heading += 360;
                boot.write16(c + 0x14, static_cast<std::uint32_t>(heading));
            }
            boot.write16(x + 0x0, 3);
        } else {
            boot.write16(x + 0x0, 0xFFFF);
        }
        // The unit's three floats at +0x0, +0x4 and +0x8 become whole numbers in the aux record at
        // +0x4, +0x8 and +0xC. This is done for unplaced slots too.
        boot.write32(x + 0xC, static_cast<std::uint32_t>(f2i_sat(boot.read_float(r + 0x8))));
        boot.write16(x + 0x2, boot.read16(r + kUnitSide));
        boot.write32(x + 0x4, static_cast<std::uint32_t>(f2i_sat(boot.read_float(r + 0x0))));
        boot.write32(x + 0x8, static_cast<std::uint32_t>(f2i_sat(boot.read_float(r + 0x4))));
        boot.write16(c + 0x0, 0xFFFF);
        for (const std::uint32_t f : {0x2Eu, 0x34u, 0x30u, 0x32u}) boot.write16(x + f, 0xFFFF);
    }
}

}  // namespace

StageTablePcRoutines& stage_table_pc_routines() {
    // The static inside the function is built on the first call, so the routines can be filled in
    // from other start-up code whatever the order. Every caller shares this one object.
    static StageTablePcRoutines routines;
    return routines;
}

std::uint8_t stage_magazine_size(BootImage& boot, std::uint32_t unit, std::uint32_t slot) {
    const std::uint32_t r = unit_record(boot, unit);
    const std::uint32_t p = parameters(boot, kTypeTables[1].table_word, s16(boot, r + kUnitWeaponRow));
    const std::int32_t w = s32(boot, p + (slot == 0 ? 0x14 : 0x20));
    // This byte holds bits 24 to 31 of the group word, and its low two bits are the magazine
    // level. Level 1 gives one more round to slot 0, level 2 to slot 1, and level 3 to both.
    const std::uint32_t m = boot.read8(group_record(boot, unit / 3) + kGroupWord + 3) & 3u;
    const bool more = slot == 0 ? (m == 1 || m == 3) : (m == 2 || m == 3);
    return static_cast<std::uint8_t>(more ? w + 1 : w);
}

void release_effect_slots_at_boot(BootImage& boot, std::uint32_t unit) {
    const std::uint32_t r = unit_record(boot, unit);
    const std::uint32_t pool = boot.read32(ee::kEffectPool);
    for (std::uint32_t n = 0; n < 8; ++n) {
        const std::uint32_t word = r + kUnitHandles + 4 * n;
        const std::uint32_t handle = boot.read32(word);
        // The comparison is unsigned, so a handle of -1 (0xFFFFFFFF) fails it like any other
        // number past the pool, and no slot is touched.
        if (handle < effect_pool::kSlots) {
            const std::uint32_t slot = pool + handle * effect_pool::kSlotSize;
            const bool active = boot.read_float(slot + effect_pool::kLevel) > 0.0f;
            // A slot with no owner and a level of 0 is already free and is left alone. That is the
            // case for slot 0 when a fresh unit's zeroed handles point at it.
            if (s32(boot, slot + effect_pool::kOwner) >= 0 || active) {
                boot.write32(slot + effect_pool::kWordBC, 0);
                boot.write32(slot + effect_pool::kOwner, 0xFFFFFFFFu);
                boot.write32(slot + effect_pool::kOwner2, 0xFFFFFFFFu);
                boot.write32(slot + effect_pool::kWordC0, 0);
                // An active effect is not expected while the mission boots, so it is recorded as
                // an error when a log sink is set. The slot's words are cleared with or without a
                // sink.
                if (active && boot.log_sink != nullptr)
                    boot.log_sink->errors.push_back("FUN_00180098 -> FUN_00157fe8 release of an active effect at boot");
            }
        }
        boot.write32(word, 0xFFFFFFFFu);
    }
}

void apply_pilot_skills(BootImage& boot) {
    for (std::uint32_t v = 0; v < 3; ++v) {
        const std::uint32_t p = boot.read8(msgee::kSortiePilot + v);
        for (std::uint32_t j = 0; j < 10; ++j) {
            // Each pilot has ten bytes in a row, so byte 2 of pilot 4 is at 4 * 10 + 2 = 42. An
            // empty slot yields 255, which falls in none of the ranges below.
            const std::uint32_t s = p == pilot_ee::kEmptySlot ? 255 : boot.read8(roster_ee::kSupplyLists + p * 10 + j);
            // Each range of three skill numbers maps to levels 1 to 3 of one two-bit field: skill
            // 5 sets level 2 at bit 24. If a pilot has two skills of the same range, the later
            // byte replaces the earlier one.
            if (s >= 1 && s <= 3) set_group_level(boot, v, 16, s);
            else if (s >= 4 && s <= 6) set_group_level(boot, v, 24, s - 3);
            else if (s >= 7 && s <= 9) set_group_level(boot, v, 20, s - 6);
            else if (s >= 10 && s <= 12) set_group_level(boot, v, 18, s - 9);
            else if (s >= 31 && s <= 33) set_group_level(boot, v, 22, s - 30);
        }
    }
}

void stage_tables(BootImage& boot, std::uint32_t t) {
    const std::uint32_t team = boot.read8(ee::kTeam);
    // This is a working copy: player_slots adds the empty slots to it, and the group mask is taken
    // from it further down.
    std::uint32_t flags = boot.read16(stage_table_part(boot, t, ST::kSlotFlags, 2).base());

    const std::uint32_t pool = boot.alloc_zeroed(effect_pool::kSlots * effect_pool::kSlotSize, 16, kPoolTag);
    boot.write32(ee::kEffectPool, pool);
    for (std::uint32_t i = 0; i < effect_pool::kSlots; ++i) {
        const std::uint32_t slot = pool + i * effect_pool::kSlotSize;
        // The pool comes zeroed, but 0 would count as an owner, since release_effect_slots_at_boot
        // takes any value from 0 up as owned. So both owner words must be set to -1.
        boot.write32(slot + effect_pool::kOwner, 0xFFFFFFFFu);
        boot.write32(slot + effect_pool::kOwner2, 0xFFFFFFFFu);
        boot.write32(slot + effect_pool::kWordBC, 0);
        boot.write32(slot + effect_pool::kWordC0, 0);
    }
    boot.write32(loadout_ee::kEquipmentBundle, boot.load_asset(boot.read_string(ee::kBundleName, kTablesNameLimit)));
    // player_slots reads its suit and weapon rows through this catalogue, so it must be loaded
    // first.
    load_loadout_catalogue(boot, loadout_ee::kCatalogue, boot.read_string(loadout_ee::kCatalogueName, kTablesNameLimit));

    if (team == 0)
        throw std::runtime_error("stage_tables: the save data's team byte DAT_00313e56 is 0 (no loadout chosen)");
    if (team > 2)
        throw std::runtime_error("stage_tables: the save data's team byte DAT_00313e56 is " + std::to_string(team) +
                                 " (not 1 or 2)");
    // The order from here matters: the player's names go into the lists, then the hooks may change
    // the table, and only then are the type tables built from it. A change to the lists after that
    // would not reach the type tables.
    player_slots(boot, t, team, flags);

    StageTablePcRoutines& pc = stage_table_pc_routines();
    if (pc.roll_enemy_squads) {
        pc.roll_enemy_squads(boot, t, static_cast<std::int32_t>(team));
    } else {
        note_missing(boot, hook_not_installed("roll_enemy_squads", "the enemy squads are not rolled"));
    }
    if (pc.apply_squad_edits) {
        pc.apply_squad_edits(boot, t, static_cast<std::int32_t>(team));
    } else {
        note_missing(boot, hook_not_installed("apply_squad_edits", "no squad edits are applied"));
    }

    for (const TypeTableSpec& spec : kTypeTables)
        boot.write32(spec.count_word, static_cast<std::uint32_t>(build_type_table(boot, t, spec)));

    const StageTableEntries stage(boot, t);
    // The list has no stored count; the first negative key ends it. All array sizes below follow
    // from this number.
    std::int32_t groups = 0;
    while (s16(boot, stage.group(static_cast<std::uint32_t>(groups)) + ST::kGroupKey) >= 0) ++groups;
    const auto g = static_cast<std::uint32_t>(groups);
    boot.write32(world_ee::kGroupCount, g);
    // Every group takes three unit records even if it has fewer members, so 5 groups give 15
    // units. The 3 * group + member indexing depends on this.
    boot.write16(world_ee::kUnitCount, 3 * g);
    boot.write32(world_ee::kGroupArray, boot.alloc_zeroed(kGroupBytes * g, 16, kWorldTag));
    boot.write32(world_ee::kUnitArray, boot.alloc_zeroed(3 * kUnitBytes * g, 16, kWorldTag));

    // The levels must be in the group words before place_members, which uses them for hit points
    // and magazines. The arrays have to exist by now, because the levels are stored in the group
    // records.
    apply_pilot_skills(boot);
    hp_bonus(boot, t, groups, team);
    place_members(boot, t, groups);

    for (std::uint32_t v = 0; v < 3 && v < g; ++v) {
        const std::uint32_t p = boot.read8(msgee::kSortiePilot + v);
        const std::uint32_t c = p == pilot_ee::kEmptySlot ? 0 : boot.read8(roster_ee::kOptionB + p);
        // The pilot's option is translated, not copied: 1 gives 5, 2 gives 2, 3 gives 3, and
        // anything else or an empty slot gives 0.
        const std::uint32_t code = c == 1 ? 5 : c == 2 ? 2 : c == 3 ? 3 : 0;
        for (std::uint32_t l = 0; l < 3; ++l) {
            const std::uint32_t byte = unit_record(boot, 3 * v + l) + kUnitFlagsA + 4;  // bits 32..39
            // The code goes into the top three bits and the lower five are kept, among them the
            // leader bit from place_members. A leader's 0x08 with code 5 becomes 0xA8.
            boot.write8(byte, (boot.read8(byte) & 0x1Fu) | code << 5);
        }
        // This has to follow place_members, which clears the low half of the word. The 16-bit
        // write again leaves the levels above it alone.
        boot.write16(group_record(boot, v) + kGroupWord, code);
    }

    shot_tables_alloc(boot);

    std::uint32_t mask = 0;
    // The fourth flag bit of each slot is gathered into one bit per group. Flags of 0x0808 have
    // bits 3 and 11 set, so the mask is 5, for groups 0 and 2.
    for (std::uint32_t v = 0; v < 3; ++v)
        if ((flags >> (4 * v + 3) & 1u) != 0) mask |= 1u << v;
    boot.write16(squad_ee::kGroupMask, mask);

    boot.write32(world_ee::kCommandArray, boot.alloc_zeroed(kCommandSize * 3 * g, 16, kWorldTag));
    boot.write32(world_ee::kAuxArray, boot.alloc_zeroed(kAuxSize * 3 * g, 16, kWorldTag));
    command_records(boot, 3 * g);

    hud_sprites_setup(boot);
    boot.write16(ee::kHudWord, 0);
    effect_models_setup(boot);
    chain_models_setup(boot);
    boot.write8(ee_sound::kSetupBusy, 0);

    boot.write32(ee_sound::kUnitSoundTableCount, 8);
    // The 32 bytes are eight words, matching the count stored above, and each one starts as -1.
    const std::uint32_t dedup = boot.alloc(32, 16, kDedupTag);
    boot.write32(ee_sound::kUnitSoundTableAddress, dedup);
    for (std::uint32_t i = 0; i < 8; ++i) boot.write32(dedup + 4 * i, 0xFFFFFFFFu);

    // The loadout rows were last needed in player_slots, so their blocks can go back to the heap.
    // Zeroing each word leaves no address of a freed block behind.
    for (std::uint32_t w = 2; w < 12; ++w) {
        boot.heap.free(boot.read32(loadout_ee::kCatalogue + 4 * w));
        boot.write32(loadout_ee::kCatalogue + 4 * w, 0);
    }
    boot.heap.free(boot.read32(loadout_ee::kCatalogue + loadout::kRecordFile));
    boot.write32(loadout_ee::kCatalogue + loadout::kRecordFile, 0);
    boot.heap.free(boot.read32(loadout_ee::kCatalogue + loadout::kCatalogueFile));

    const auto count = [&boot](std::uint32_t word) { return std::to_string(s32(boot, word)); };
    boot_log_line(boot, "stage tables: " + std::to_string(g) + " groups, " + std::to_string(3 * g) + " units at " +
                            hex32_text(boot.read32(world_ee::kUnitArray)) + ", types " +
                            count(kTypeTables[0].count_word) + " equipment " + count(kTypeTables[1].count_word) +
                            " shields " + count(kTypeTables[2].count_word) + " melee " +
                            count(kTypeTables[3].count_word) + ", " + std::to_string(boot.gs_upload_count) +
                            " GS uploads so far (FUN_00184480)");
}

}  // namespace mr
