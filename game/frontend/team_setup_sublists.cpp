// TEAM SETUP's sub-lists: the vertical list beside a loadout row that sets one of the selected
// pilot's choices (suit, three-way setting, four-way setting, weapon; with the MASTER MENU cheat
// also shield and melee class). The same routine previews the list on the loadout page and runs it
// on page 3. The ordinary lists are the console screen's; the full lists (every suit, every weapon
// the suit can hold, the shield and melee lists) write the pilot's sortie tables directly, follow
// the mouse and report what the stage will make of the change.
#include "game/frontend/team_setup_detail.hpp"
#include "game/frontend/ui_lists.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <span>
#include <vector>

namespace mr {

// Named apart from the other TEAM SETUP files: the library builds several files as one unit.
namespace team_sublists {

using team_setup::blink;
using team_setup::grey;
using team_setup::queue;
using team_setup::bounded;
using team_setup::place;
using team_setup::queue_set;

constexpr std::int32_t kSuitKind = 0, kThreeWayKind = 1, kFourWayKind = 2, kWeaponKind = 3, kShieldKind = 6,
                       kMeleeKind = 7;
constexpr std::int32_t kRowStep = 18;
// An ordinary list holds sprites for this many entries (the console list's item slots); a full
// list fills this many slots.
constexpr std::int32_t kOrdinarySprites = 10;
constexpr std::int32_t kFullSlots = 32;
constexpr std::int32_t kSuits = 30;
constexpr std::int32_t kMeleeClasses = 6;
constexpr std::array<std::int32_t, kMeleeClasses> kMeleeSprites = {88, 89, 90, 90, 91, 92};
// Sprites of the main set: row backgrounds, scroll arrows and the list cursor.
constexpr std::int32_t kRowBackground = 69, kThreeWayRowBackground = 79;
constexpr std::int32_t kArrowUp = 58, kArrowDown = 59;
constexpr std::int32_t kCursorSprite = 28, kThreeWayCursorSprite = 29;
// Entry sprites: suits from 0 in the settings set, four-way settings from 30, three-way from 34;
// weapons from 93, shields from 120 in the card set.
constexpr std::int32_t kFourWaySprites = 30, kThreeWaySprites = 34, kWeaponSprites = 93, kShieldSprites = 120;
constexpr std::uint8_t kNewState = 2;
constexpr std::int16_t kNewSuitX = 429, kNewSuitY = 98, kNewWeaponX = 386, kNewWeaponY = 175;
constexpr std::int32_t kFirstNewMarker = 15;
constexpr std::int32_t kMeleeListX = 417, kMeleeListY = 153;
// The pointer box around a full list's rows.
constexpr std::int32_t kMouseLeft = 33, kMouseRight = 64, kMouseTop = 7;

constexpr const char* kTenEntryNote =
    "FUN_001c5ce8: more than ten entries in a TEAM SETUP sub-list (the original's stack rows overflow); only ten "
    "are shown";

struct Entry {
    std::int32_t sprite;
    std::int32_t value;
};

struct SubList {
    std::vector<Entry> entries;
    bool full = false;
    std::uint32_t set = 0;  // the entry sprite set
    std::int32_t visible = 0;
    std::int32_t x = 0, y = 0;
    std::int32_t count() const { return static_cast<std::int32_t>(entries.size()); }
};

std::uint8_t table_byte(const FrontEnd& fe, std::uint32_t table, std::int32_t p) {
    return fe.ee.read8(table + static_cast<std::uint32_t>(p));
}
void table_write(const FrontEnd& fe, std::uint32_t table, std::int32_t p, std::int32_t value) {
    fe.ee.write8(table + static_cast<std::uint32_t>(p), static_cast<std::uint8_t>(value));
}
std::uint32_t record_word(const FrontEnd& fe, std::int32_t p) { return fe.ee.read32(fe.roster_pilot_address(p)); }
std::int32_t point(const FrontEnd& fe, std::uint32_t address) {
    return ui_lists::s16(fe.ee.read16(address));
}

// The entries of kind `kind` for pilot p; none when the list is not built.
std::optional<SubList> build(const FrontEnd& fe, std::int32_t p, std::int32_t kind, bool master) {
    SubList l;
    const std::uint32_t card = team_setup::card_block(fe);
    const std::uint32_t word = record_word(fe, p);
    switch (kind) {
        case kSuitKind:
            l.full = master;
            if (master) {
                for (std::int32_t s = 0; s < kSuits; ++s) l.entries.push_back({s, s});
            } else {
                std::uint8_t first = roster_ee::kNoBand, second = roster_ee::kNoBand;
                const std::int32_t n = fe.pilot_rank_bands(p, first, second);
                const std::uint32_t record = fe.roster_pilot_address(p);
                for (std::int32_t m = 0; m < n; ++m) {
                    const std::uint32_t block = m == 0 ? first : second;
                    l.entries.push_back({fe.ee.read8(record + roster_ee::kBandStride * block + roster_ee::kBandSuit),
                                         static_cast<std::int32_t>(block)});
                }
            }
            break;
        case kThreeWayKind:
            if ((word & roster_ee::kSecondOption) != 0)
                for (std::int32_t i = 0; i < 3; ++i) l.entries.push_back({kThreeWaySprites + i, i});
            break;
        case kFourWayKind:
            for (std::int32_t i = 0; i < 4; ++i) l.entries.push_back({kFourWaySprites + i, i});
            break;
        case kWeaponKind:
            l.full = master;
            if (master) {
                for (const std::int32_t w : team_setup::suit_allowed_weapons(table_byte(fe, roster_ee::kSuit, p)))
                    l.entries.push_back({kWeaponSprites + w, w});
            } else {
                for (std::int32_t w = 0; w < static_cast<std::int32_t>(roster_ee::kWeapons); ++w)
                    if (fe.pilot_weapon_allowed(p, w) != 0) l.entries.push_back({kWeaponSprites + w, w});
            }
            break;
        case kShieldKind:
            l.full = true;
            for (std::int32_t h = 0; h < static_cast<std::int32_t>(roster_ee::kShields); ++h)
                l.entries.push_back({kShieldSprites + h, h});
            break;
        case kMeleeKind: {
            l.full = true;
            // Classes 2 and 3 share one entry: the one the pilot does not hold is left out.
            const std::int32_t left_out = table_byte(fe, roster_ee::kMelee, p) == 2 ? 3 : 2;
            for (std::int32_t k = 0; k < kMeleeClasses; ++k)
                if (k != left_out) l.entries.push_back({kMeleeSprites[static_cast<std::size_t>(k)], k});
            break;
        }
        default:
            return std::nullopt;
    }
    const bool ordinary_choice = !l.full && (kind == kSuitKind || kind == kWeaponKind);
    if (l.entries.empty() || (ordinary_choice && l.count() < 2)) return std::nullopt;

    l.set = card + (kind <= kFourWayKind ? team_ee::kSettingsSet : team_ee::kCardSet);
    if (!l.full) l.visible = l.count();
    else l.visible = kind == kSuitKind ? 7 : kind == kShieldKind ? 5 : 6;
    if (kind == kShieldKind) {
        l.x = point(fe, team_ee::kSubListPoints + 4 * kWeaponKind);
        l.y = point(fe, team_ee::kSubListPoints + 4 * kWeaponKind + 2) + 49;
    } else if (kind == kMeleeKind) {
        l.x = kMeleeListX;
        l.y = kMeleeListY;
    } else {
        l.x = point(fe, team_ee::kSubListPoints + 4 * static_cast<std::uint32_t>(kind));
        l.y = point(fe, team_ee::kSubListPoints + 4 * static_cast<std::uint32_t>(kind) + 2);
    }
    return l;
}

// A full list opens on the pilot's current value: the shield itself, else the last entry holding
// the pilot's suit, weapon or class.
std::int32_t current_entry(const FrontEnd& fe, std::int32_t p, std::int32_t kind, const SubList& l) {
    if (kind == kShieldKind) {
        const std::uint8_t shield = table_byte(fe, roster_ee::kShield, p);
        return shield > 16 ? 0 : shield;
    }
    const std::uint32_t table = kind == kSuitKind ? roster_ee::kSuit : kind == kWeaponKind ? roster_ee::kWeapon
                                                                                            : roster_ee::kMelee;
    const std::int32_t value = table_byte(fe, table, p);
    std::int32_t at = 0;
    for (std::int32_t i = 0; i < l.count(); ++i)
        if (l.entries[static_cast<std::size_t>(i)].value == value) at = i;
    return at;
}

void draw_new_markers(const FrontEnd& fe, std::int32_t p, std::int32_t kind, const SubList& l) {
    if (l.full || (kind != kSuitKind && kind != kWeaponKind)) return;
    const std::uint32_t half = (record_word(fe, p) & roster_ee::kAltFlag) != 0 ? 1 : 0;
    for (std::int32_t m = 0; m < l.count(); ++m) {
        const auto mm = static_cast<std::uint32_t>(m);
        const auto row = static_cast<std::int16_t>(kRowStep * m);
        if (kind == kSuitKind) {
            if (fe.ee.read8(roster_ee::kSuitStates + 2 * static_cast<std::uint32_t>(p) + mm) == kNewState)
                fe.draw_new_marker(kNewSuitX, static_cast<std::int16_t>(kNewSuitY + row), kFirstNewMarker + m);
        } else {
            const auto w = static_cast<std::uint32_t>(l.entries[mm].value);
            const std::uint32_t at = roster_ee::kWeaponStates + 2 * (roster_ee::kWeapons * static_cast<std::uint32_t>(p) + w) + half;
            if (fe.ee.read8(at) == kNewState)
                fe.draw_new_marker(kNewWeaponX, static_cast<std::int16_t>(kNewWeaponY + row), kFirstNewMarker + m);
        }
    }
}

// The full lists' scroll marks: sprite 58 once scrolled, sprite 59 while rows lie below.
void draw_sublist_arrows(const FrontEnd& fe, std::uint32_t sub, const SubList& l) {
    if (!l.full) return;
    const std::uint32_t set = team_setup::main_set(fe);
    const std::int32_t scroll = ui_lists::s16(fe.ee.read16(sub + ui_lists::kScroll));
    const std::int32_t visible = ui_lists::s8(fe.ee.read8(sub + ui_lists::kVisible));
    const std::int32_t count = ui_lists::s8(fe.ee.read8(sub + ui_lists::kCount));
    if (scroll > 0) {
        grey(fe, set, kArrowUp, blink(fe));
        place(fe, set, kArrowUp, l.x + 58, l.y + 4);
    }
    if (scroll + visible < count) {
        grey(fe, set, kArrowDown, blink(fe));
        place(fe, set, kArrowDown, l.x + 58, l.y + kRowStep * visible - 17);
    }
}

// A full list's mouse: the wheel moves the cursor, the pointer over a row takes it, a click decides
// the row under the pointer or, outside the list, cancels.
void follow_mouse(const FrontEnd& fe, std::uint32_t sub, const SubList& l) {
    GameMouse& mouse = fe.require_game("TEAM SETUP").mouse();
    const std::int32_t visible = ui_lists::s8(fe.ee.read8(sub + ui_lists::kVisible));
    const std::int32_t scroll = ui_lists::s16(fe.ee.read16(sub + ui_lists::kScroll));
    std::int32_t row = -1;
    if (mouse.x >= l.x - kMouseLeft && mouse.x <= l.x + kMouseRight && mouse.y >= l.y + kMouseTop &&
        mouse.y <= l.y + kMouseTop - 1 + kRowStep * visible)
        row = (mouse.y - l.y - kMouseTop) / kRowStep + scroll;
    const bool on_entry = row >= 0 && row < l.count();
    const std::int32_t before = team_setup::row_cursor(fe, sub);
    if (mouse.wheel != 0) {
        team_setup::set_row_cursor(fe, sub, std::clamp(before - mouse.wheel, 0, l.count() - 1));
        fe.list_scroll_to_cursor(sub);
        mouse.wheel = 0;
    } else if (on_entry && mouse.moved != 0) {
        team_setup::set_row_cursor(fe, sub, row);
    }
    if (team_setup::row_cursor(fe, sub) != before) fe.sound_play(ui_lists::kSoundMove);
    if (mouse.clicks > 0) {
        // A click on a blank row below the entries neither decides nor cancels.
        if (on_entry) {
            team_setup::set_row_cursor(fe, sub, row);
            fe.ee.write16(sub + ui_lists::kLastInput, ui_lists::kInputDecide);
            fe.sound_play(ui_lists::kSoundDecide);
        } else if (row < 0) {
            fe.ee.write16(sub + ui_lists::kLastInput, ui_lists::kInputCancel);
        }
        mouse.clicks = 0;
    }
}

const char* retail_suffix(bool retail) { return retail ? "" : "; not a retail combination for this suit"; }

// The MASTER MENU's suit change: the suit's retail loadout from the roster when one exists, else
// the pilot's own with a weapon the suit can hold.
void change_suit(const FrontEnd& fe, std::int32_t p, std::int32_t suit) {
    const std::int32_t old_suit = table_byte(fe, roster_ee::kSuit, p);
    if (suit == old_suit) return;
    std::int32_t weapon = table_byte(fe, roster_ee::kWeapon, p);
    std::int32_t shield = table_byte(fe, roster_ee::kShield, p);
    std::int32_t melee = table_byte(fe, roster_ee::kMelee, p);
    bool found = false;
    for (std::int32_t pass = 0; pass < 2 && !found; ++pass) {
        for (std::int32_t q = 0; q < static_cast<std::int32_t>(roster_ee::kPilots) && !found; ++q) {
            const std::uint32_t record = fe.roster_pilot_address(q);
            for (std::uint32_t k = 0; k < roster_ee::kBands && !found; ++k) {
                const std::uint32_t block = record + roster_ee::kBandStride * k;
                const std::uint32_t carried = fe.ee.read32(block + roster_ee::kBandWeapons);
                const std::uint8_t w = fe.ee.read8(block + roster_ee::kBandWeapon);
                if (fe.ee.read8(block + roster_ee::kBandSuit) != suit || carried == 0) continue;
                if (pass == 0 && (w >= 32 || ((carried >> w) & 1) == 0)) continue;
                weapon = w;
                shield = fe.ee.read8(block + roster_ee::kBandShield);
                melee = fe.ee.read8(block + roster_ee::kBandMelee);
                found = true;
            }
        }
    }
    const auto allowed = team_setup::suit_allowed_weapons(suit);
    if (suit < 34 && std::find(allowed.begin(), allowed.end(), weapon) == allowed.end())
        weapon = suit == 28 || suit == 29 || suit == 31 ? 25 : 0;
    table_write(fe, roster_ee::kSuit, p, suit);
    table_write(fe, roster_ee::kWeapon, p, weapon);
    table_write(fe, roster_ee::kShield, p, shield);
    table_write(fe, roster_ee::kMelee, p, melee);
    fe.load_pilot_tables();
    fe.message(bounded<200>(
        "experimental suit: pilot %u suit %02X -> %02X (sortie type %d), weapon %02X shield %u proximal class %u%s",
        static_cast<unsigned>(p), static_cast<unsigned>(old_suit), static_cast<unsigned>(suit),
        static_cast<int>(static_cast<std::int8_t>(table_byte(fe, roster_ee::kSuitUnitTypes, suit))),
        static_cast<unsigned>(weapon), static_cast<unsigned>(shield), static_cast<unsigned>(melee),
        found ? " (the suit's retail loadout)" : " (no retail loadout for this suit: kept / first carried weapon)"));
}

// The ordinary suit list: entry e picks the pilot's suit choice e and its block's loadout.
void change_suit_choice(const FrontEnd& fe, std::int32_t p, std::int32_t e) {
    const std::uint32_t record = fe.roster_pilot_address(p);
    const std::uint32_t word = fe.ee.read32(record);
    if (e == static_cast<std::int32_t>((word >> 8) & 1)) return;
    fe.ee.write32(record, (word & ~roster_ee::kAltFlag) | (e != 0 ? roster_ee::kAltFlag : 0));
    fe.select_rank_band(p);
    table_write(fe, roster_ee::kSuit, p, fe.pilot_band_byte(p, roster_ee::kBandSuit));
    table_write(fe, roster_ee::kWeapon, p, fe.pilot_band_byte(p, roster_ee::kBandWeapon));
    table_write(fe, roster_ee::kShield, p, fe.pilot_band_byte(p, roster_ee::kBandShield));
    const std::uint32_t slots = roster_ee::kSupplyLists + roster_ee::kSupplyListSize * static_cast<std::uint32_t>(p);
    for (std::uint32_t i = 0; i < roster_ee::kSupplyListSize; ++i) fe.ee.write8(slots + i, 255);
    fe.load_pilot_tables();
}

void apply(const FrontEnd& fe, std::int32_t p, std::int32_t kind, const SubList& l, std::int32_t e) {
    const Entry entry = l.entries[static_cast<std::size_t>(e)];
    const auto pilot = static_cast<unsigned>(p);
    const auto suit = static_cast<unsigned>(table_byte(fe, roster_ee::kSuit, p));
    const auto converted = [&](std::uint32_t table, std::int32_t v) {
        return static_cast<int>(static_cast<std::int8_t>(table_byte(fe, table, v)));
    };
    switch (kind) {
        case kSuitKind:
            if (l.full) change_suit(fe, p, entry.value);
            else change_suit_choice(fe, p, e);
            break;
        case kThreeWayKind:
            table_write(fe, roster_ee::kOptionA, p, entry.sprite - kThreeWaySprites);
            break;
        case kFourWayKind:
            table_write(fe, roster_ee::kOptionB, p, entry.sprite - kFourWaySprites);
            break;
        case kWeaponKind:
            if (!l.full) {
                table_write(fe, roster_ee::kWeapon, p, entry.sprite - kWeaponSprites);
                break;
            }
            table_write(fe, roster_ee::kWeapon, p, entry.value);
            fe.message(bounded<200>("experimental weapon: pilot %u suit %02X weapon %02X -> sortie equipment %d%s", pilot,
                                    suit, static_cast<unsigned>(entry.value),
                                    converted(roster_ee::kWeaponTypes, entry.value),
                                    retail_suffix(fe.pilot_weapon_allowed(p, entry.value) != 0)));
            break;
        case kShieldKind: {
            const std::int32_t h = entry.sprite - kShieldSprites;
            table_write(fe, roster_ee::kShield, p, h);
            fe.message(bounded<192>(
                "experimental shield: pilot %u suit %02X shield %u -> stage shield record %d (was %u, suit default %u)%s",
                pilot, suit, static_cast<unsigned>(h), converted(roster_ee::kShieldTypes, h),
                static_cast<unsigned>(team_setup::extras(fe).shield_at_opening),
                static_cast<unsigned>(fe.pilot_band_byte(p, roster_ee::kBandShield)),
                retail_suffix(fe.shield_is_retail(p, h))));
            break;
        }
        case kMeleeKind:
            table_write(fe, roster_ee::kMelee, p, entry.value);
            fe.message(bounded<200>("experimental proximal: pilot %u suit %02X class %u -> stage melee record %d%s", pilot,
                                    suit, static_cast<unsigned>(entry.value),
                                    converted(roster_ee::kMeleeTypes, entry.value),
                                    retail_suffix(entry.value == fe.pilot_band_byte(p, roster_ee::kBandMelee))));
            break;
        default:
            break;
    }
}

}  // namespace team_sublists

bool FrontEnd::shield_is_retail(std::int32_t p, std::int32_t shield) const {
    if (p < 0 || static_cast<std::uint32_t>(p) >= roster_ee::kPilots) return false;
    const std::uint32_t listed = pilot_band_byte(p, roster_ee::kBandShields) |
                                 static_cast<std::uint32_t>(pilot_band_byte(p, roster_ee::kBandShields + 1)) << 8;
    return shield >= 0 && shield < 32 && ((listed >> shield) & 1) != 0;
}

std::int32_t FrontEnd::team_setup_sublist(std::uint32_t /*roster*/, std::int32_t kind, std::int32_t run) const {
    namespace ts = team_sublists;
    const std::int32_t p = team_setup::selected(*this);
    if (p < 0) return 0;
    const std::uint32_t main = team_setup::main_set(*this);
    team_setup::queue_set(*this, main);
    if (kind > ts::kMeleeKind) return 0;
    const bool master = require_game("TEAM SETUP").options().randomizer.cheat_master;
    const std::optional<ts::SubList> built = ts::build(*this, p, kind, master);
    if (!built) return 0;
    const ts::SubList& l = *built;
    const std::uint32_t sub = team_setup::sub_list(*this);

    // 1-2: NEW markers of the ordinary suit and weapon lists, the row backgrounds.
    ts::draw_new_markers(*this, p, kind, l);
    const std::int32_t background = kind == ts::kThreeWayKind ? ts::kThreeWayRowBackground : ts::kRowBackground;
    for (std::int32_t r = 0; r < l.visible; ++r) ts::place(*this, main, background + r, l.x, l.y + ts::kRowStep * r);

    // 3-4: the entries.
    team_setup::queue_set(*this, l.set);
    list_set_cursor_sprite(sub, l.set, -1, 0, 0);
    std::vector<std::int32_t> sprites;
    for (const ts::Entry& e : l.entries) sprites.push_back(e.sprite);
    if (!l.full) {
        const auto shown = std::min<std::size_t>(sprites.size(), ts::kOrdinarySprites);
        list_set_items(sub, std::span<const std::int32_t>(sprites.data(), shown));
        list_set_counts(sub, l.count(), l.count());
        // It shows every row from the first, also after a full list of the same screen scrolled and
        // filled the slots past the tenth: those rows stay blank.
        for (std::int32_t i = ts::kOrdinarySprites; i < ts::kFullSlots; ++i)
            ee.write16(sub + 2 * static_cast<std::uint32_t>(i), 0xFFFF);
        ee.write16(sub + ui_lists::kScroll, 0);
    } else {
        for (std::int32_t i = 0; i < ts::kFullSlots; ++i)
            ee.write16(sub + 2 * static_cast<std::uint32_t>(i),
                       static_cast<std::uint16_t>(i < l.count() ? sprites[static_cast<std::size_t>(i)] : -1));
        list_set_counts(sub, l.count(), l.visible);
        if (run == 0) {
            team_setup::set_row_cursor(*this, sub, ts::current_entry(*this, p, kind, l));
            list_scroll_to_cursor(sub);
        }
    }
    list_layout(sub, l.set, l.x, l.y, ts::kRowStep);
    if (!l.full && l.count() > ts::kOrdinarySprites) note_once(ts::kTenEntryNote);

    // 5: the preview.
    if (run == 0) {
        ee.write16(sub + ui_lists::kLastInput, 0);
        list_draw(sub, l.set, 1);
        ts::draw_sublist_arrows(*this, sub, l);
        return 0;
    }

    // 6-7: a frame of input, the pad's then the mouse's, and the drawing.
    list_input(sub, 1, true);
    if (l.full) {
        list_scroll_to_cursor(sub);
        ts::follow_mouse(*this, sub, l);
    }
    std::int32_t result = list_draw(sub, l.set, 0);
    if (result == -2) result = 0;
    if (result == -1) sound_play(ui_lists::kSoundRefuse);
    team_setup::queue_set(*this, main);
    list_place_cursor(sub, l.set, main, kind == ts::kThreeWayKind ? ts::kThreeWayCursorSprite : ts::kCursorSprite, 0,
                      -2);
    ts::draw_sublist_arrows(*this, sub, l);
    team_setup_help_line(3);

    // 8: the chosen entry.
    if (result >= 1 && result <= l.count()) ts::apply(*this, p, kind, l, result - 1);
    return result;
}

}  // namespace mr
