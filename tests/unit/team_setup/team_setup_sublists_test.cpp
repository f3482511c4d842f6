// TEAM SETUP's sub-lists: which lists are built and how many rows they show, the choices they
// write into the pilot's tables, the MASTER MENU's suit, weapon, shield and melee changes with
// their messages, and the full lists' scroll marks, wheel and clicks.
#include "game/frontend/team_setup_detail.hpp"
#include "tests/unit/team_setup/team_setup_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace mr::test {
namespace {

using O = TeamSetupObjects;

constexpr std::int32_t kPilot = 4;  // the standard roster gives it suit 9 (band 0) or 10 (band 1)
// Address of the sub-list's record. The ui_lists offsets for cursor, count and scroll are added to
// it, so the helpers below and the screen code work on the same bytes.
constexpr std::uint32_t kSub = O::kWorkBlock + team_ee::kSubListOffset;

// Starts from default options and changes only cheat_master, so two rigs built with true and false
// differ in nothing else. The flag decides between the full lists and the ordinary ones.
GameOptions master_menu(bool on) {
    GameOptions o;
    o.randomizer.cheat_master = on;
    return o;
}

// Page 3 with pilot 4 selected; for kinds 0..3 the rows' cursor on the kind, for 6 and 7 the
// kind override. The pilot's tables hold suit 9, weapon 3, shield 3 and class 2.
struct SubListRig : TeamSetupRig {
    // Handed to team_setup_sublist by run() and preview(). It is not const, so a test can switch
    // lists on one rig; doing that leaves the rows' cursor and kind_override as the constructor
    // set them.
    std::int32_t kind;

    // The base constructor runs first and builds the roster, which resets the pilots' tables, so
    // the writes in this body survive. Six available pilots (0..5) include pilot 4.
    SubListRig(std::int32_t k, bool master) : TeamSetupRig(0, 6, master_menu(master)), kind(k) {
        running(3, kPilot);
        if (kind <= 3) ee().write8(O::list(team_ee::kRowsOffset) + ui_lists::kCursor, static_cast<std::uint8_t>(kind));
        else game().team_setup_extras.kind_override = static_cast<std::int16_t>(kind);
        // These four starting values are what the tests expect back whenever a choice is refused,
        // cancelled or left unchanged.
        write(roster_ee::kSuit, 9);
        write(roster_ee::kWeapon, 3);
        write(roster_ee::kShield, 3);
        write(roster_ee::kMelee, 2);
        // The conversion tables (40 suits, 40 weapons, 24 shields, 6 classes): entry i holds 100 - i.
        const std::array<std::pair<std::uint32_t, std::uint32_t>, 4> tables = {
            {{roster_ee::kSuitUnitTypes, 40}, {roster_ee::kWeaponTypes, 40}, {roster_ee::kShieldTypes, 24},
             {roster_ee::kMeleeTypes, 6}}};
        // Descending values keep a converted number from being mistaken for its index. Suit 11
        // converts to 89, weapon 16 to 84, shield 5 to 95 and class 4 to 96, the numbers the
        // expected messages carry.
        for (const auto& [table, n] : tables)
            for (std::uint32_t i = 0; i < n; ++i) ee().write8(table + i, static_cast<std::uint8_t>(100 - i));
        // Replaces the 71 the loop just wrote. Read as a signed byte, 0xFD is -3, which the suit
        // 29 case expects in its message, so this line must stay after the loop.
        ee().write8(roster_ee::kSuitUnitTypes + 29, 0xFD);
    }

    // Fits only tables with one byte per pilot. The supply lists (10 bytes per pilot) and weapon
    // states (54 bytes per pilot) need their own address arithmetic.
    void write(std::uint32_t table, std::uint8_t v) const { ee().write8(table + kPilot, v); }
    std::uint8_t read(std::uint32_t table) const { return ee().read8(table + kPilot); }
    // Pilot q's loadout block k.
    std::uint32_t block(std::int32_t q, std::uint32_t k) const {
        // Blocks lie kBandStride bytes apart from the pilot's record address, and the kBand...
        // field offsets are added to the result. Block 1 of pilot 2 is therefore that pilot's
        // record plus one stride plus the field.
        return fe().roster_pilot_address(q) + roster_ee::kBandStride * k;
    }
    void cursor_to(std::int32_t n) const { ee().write8(kSub + ui_lists::kCursor, static_cast<std::uint8_t>(n)); }
    std::int32_t sub_cursor() const { return static_cast<std::int8_t>(ee().read8(kSub + ui_lists::kCursor)); }
    std::int32_t count() const { return static_cast<std::int8_t>(ee().read8(kSub + ui_lists::kCount)); }

    // Runs one frame with the list taking input. It builds the list itself, so a test may place
    // the cursor and press Cross without a preview first. The answer is 0 while nothing is
    // decided, the chosen entry plus 1 on a decision, and -1 on a cancel.
    std::int32_t run(std::uint16_t pressed = 0) {
        return frame(pressed, [&](const FrontEnd& f) { return f.team_setup_sublist(roster(), kind, 1); });
    }
    // Runs one frame with the last argument 0 and no buttons. The list is rebuilt and drawn, and
    // the cursor goes to the pilot's current choice, so a cursor set beforehand is lost; call
    // cursor_to() after this, not before.
    std::int32_t preview() {
        return frame(0, [&](const FrontEnd& f) { return f.team_setup_sublist(roster(), kind, 0); });
    }
    // Where a sprite was placed (pixels; the fixture's margins are 0).
    std::pair<std::int32_t, std::int32_t> where(std::uint32_t sprite) const {
        // Coordinates are stored in sixteenths of a pixel, so a stored 160 reads as 10. The signed
        // cast keeps positions left of or above the screen negative.
        return {static_cast<std::int16_t>(ee().read16(sprite + 20)) / 16,
                static_cast<std::int16_t>(ee().read16(sprite + 22)) / 16};
    }
    std::vector<std::string> experimental() const {
        std::vector<std::string> out;
        // rfind with position 0 can match only at the start of the string, so this is a prefix
        // test; messages that merely contain the word further on are left out.
        for (const std::string& m : game().messages())
            if (m.rfind("experimental", 0) == 0) out.push_back(m);
        return out;
    }
};

// Opens a second band for the pilot so that the list holds suits 9 and 10, then compares
// confirming the suit in use with switching. A switch loads the other band's weapon and shield,
// empties the supply slot and reloads the saved pilot table; confirming touches none of them.
TEST(TeamSetupSubLists, OrdinarySuitListNeedsTwoChoicesAndTheUsedOneChangesNothing) {
    // Rank 0 matches band 0 only: no list.
    {
        // With a single match the answer is 0 even for Cross, and not even the first row
        // background (sprite 69) is queued.
        SubListRig r(0, false);
        EXPECT_EQ(r.preview(), 0);
        EXPECT_EQ(r.run(kPadCross), 0);
        EXPECT_FALSE(r.queued(O::main_sprite(69)));
        EXPECT_EQ(r.read(roster_ee::kSuit), 9);
    }
    struct Case {
        const char* name;
        std::uint16_t move;  // before Cross
        std::int32_t result;
        std::uint8_t suit, weapon, shield;
        std::uint8_t supply;     // the pilot's first supply slot afterwards
        std::uint8_t saved_alt;  // the loaded pilot table (0x55 untouched)
        bool second_option = false;  // the record's other flag bit, beside the suit choice's
    };
    const Case cases[] = {{"the choice in use", 0, 1, 9, 3, 3, 7, 0x55},
                          {"the choice in use, the three-way setting offered", 0, 1, 9, 3, 3, 7, 0x55, true},
                          {"the other choice", kPadDown, 2, 10, 3, 2, 255, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SubListRig r(0, false);
        // Band 1's rank window (record +3 + 4i) now takes rank 0 too.
        r.ee().write8(r.fe().roster_pilot_address(kPilot) + roster_ee::kBandLower + 4, 0);
        // The 7 here and the 0x55 below are markers. A real switch turns them into 255 and 1, so
        // finding them intact shows that nothing was reset or loaded.
        r.ee().write8(roster_ee::kSupplyLists + 10 * kPilot, 7);
        r.ee().write8(roster_ee::kSavedAlt + kPilot, 0x55);
        if (c.second_option) {
            const std::uint32_t record = r.fe().roster_pilot_address(kPilot);
            r.ee().write32(record, r.ee().read32(record) | roster_ee::kSecondOption);
        }
        r.cursor_to(0);
        r.preview();
        EXPECT_EQ(r.count(), 2);
        // Reads one item more than the count, to check that the slot after the last choice holds
        // -1.
        EXPECT_EQ(r.list_items(team_ee::kSubListOffset, 3), (std::vector<std::int32_t>{9, 10, -1}));
        if (c.move != 0) r.run(c.move);
        EXPECT_EQ(r.run(kPadCross), c.result);
        EXPECT_EQ(r.read(roster_ee::kSuit), c.suit);
        EXPECT_EQ(r.read(roster_ee::kWeapon), c.weapon);
        EXPECT_EQ(r.read(roster_ee::kShield), c.shield);
        EXPECT_EQ(r.ee().read8(roster_ee::kSupplyLists + 10 * kPilot), c.supply);
        EXPECT_EQ(r.u8(roster_ee::kSavedAlt + kPilot), c.saved_alt);
        // The first word of the pilot's record. Bit 8 is set once the other suit is chosen, and
        // the six bits from bit 10 hold the index of the block in use, here 1. With only the
        // three-way option's flag set, both still read 0.
        const std::uint32_t word = r.ee().read32(r.fe().roster_pilot_address(kPilot));
        EXPECT_EQ((word >> 8) & 1, c.result == 2 ? 1u : 0u);
        EXPECT_EQ((word >> 10) & 0x3F, c.result == 2 ? 1u : 0u);
        EXPECT_TRUE(r.experimental().empty());
    }
}

// Choosing a suit in the full list searches the roster's blocks for that suit. A block that
// carries its own weapon wins wherever it stands; failing that, a block that does not is taken.
// With no block at all, shield and class stay and the weapon becomes one the suit carries, 25
// here.
TEST(TeamSetupSubLists, MasterMenuSuitTakesARetailLoadoutOrKeepsThePilotsOwn) {
    const std::string kept = " (no retail loadout for this suit: kept / first carried weapon)";
    const std::string retail = " (the suit's retail loadout)";
    struct Case {
        const char* name;
        std::int32_t suit;
        std::function<void(SubListRig&)> roster;
        std::uint8_t weapon, shield, cls;
        std::string message;
    };
    const Case cases[] = {
        {"suit 29 without a block", 29,
         [](SubListRig& r) { r.ee().write8(r.block(14, 0) + roster_ee::kBandSuit, 60); }, 25, 3, 2,
         "experimental suit: pilot 4 suit 09 -> 1D (sortie type -3), weapon 19 shield 3 proximal class 2" + kept},
        {"a block that carries its weapon", 11,
         [](SubListRig& r) {
             // Block 0 of pilot 5 now names weapon 3, which it carries, so its shield 7 and class
             // 4 are expected, although pilot 2's block for the same suit comes earlier.
             r.ee().write8(r.block(5, 0) + roster_ee::kBandWeapon, 3);
             r.ee().write8(r.block(5, 0) + roster_ee::kBandShield, 7);
             r.ee().write8(r.block(5, 0) + roster_ee::kBandMelee, 4);
             // An earlier block of the suit whose weapon it does not carry waits for the second pass.
             r.ee().write8(r.block(2, 1) + roster_ee::kBandSuit, 11);
             r.ee().write8(r.block(2, 1) + roster_ee::kBandWeapon, 2);
         },
         3, 7, 4, "experimental suit: pilot 4 suit 09 -> 0B (sortie type 89), weapon 03 shield 7 proximal class 4" + retail},
        {"only a block that does not carry its weapon", 11,
         [](SubListRig& r) {
             // Renaming the suit in this block leaves pilot 2's block 1 as the one for suit 11, so
             // its uncarried weapon 2 is accepted along with its shield 2 and class 3.
             r.ee().write8(r.block(5, 0) + roster_ee::kBandSuit, 61);
             r.ee().write8(r.block(2, 1) + roster_ee::kBandSuit, 11);
             r.ee().write8(r.block(2, 1) + roster_ee::kBandWeapon, 2);
         },
         2, 2, 3, "experimental suit: pilot 4 suit 09 -> 0B (sortie type 89), weapon 02 shield 2 proximal class 3" + retail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SubListRig r(0, true);
        c.roster(r);
        r.ee().write8(roster_ee::kSavedRank + kPilot, 0x77);
        // In the full suit list the entry number is the suit number, so suit 11 sits at entry 11
        // and the decision answers 12. Messages print suits and weapons in hexadecimal: 11 appears
        // as 0B and weapon 25 as 19.
        r.cursor_to(c.suit);
        EXPECT_EQ(r.run(kPadCross), c.suit + 1);
        EXPECT_EQ(r.read(roster_ee::kSuit), c.suit);
        EXPECT_EQ(r.read(roster_ee::kWeapon), c.weapon);
        EXPECT_EQ(r.read(roster_ee::kShield), c.shield);
        EXPECT_EQ(r.read(roster_ee::kMelee), c.cls);
        EXPECT_EQ(r.experimental(), std::vector<std::string>{c.message});
        EXPECT_NE(r.u8(roster_ee::kSavedRank + kPilot), 0x77);  // the pilot tables were loaded
    }
    // The pilot's own suit: nothing written, nothing said.
    SubListRig r(0, true);
    // The marker has to survive this time: confirming the suit already worn still answers entry
    // plus 1, but skips the loading of the pilot tables.
    r.ee().write8(roster_ee::kSavedRank + kPilot, 0x77);
    r.cursor_to(9);
    EXPECT_EQ(r.run(kPadCross), 10);
    EXPECT_EQ(r.read(roster_ee::kWeapon), 3);
    EXPECT_EQ(r.u8(roster_ee::kSavedRank + kPilot), 0x77);
    EXPECT_TRUE(r.experimental().empty());
}

// Each full list writes its choice whether or not the suit's block holds it; only the message's
// ending differs. Confirming class 2, which the pilot already has, still produces a message,
// unlike confirming the suit in use.
TEST(TeamSetupSubLists, ExperimentalChangesSayWhetherTheSuitHoldsThemRetail) {
    const std::string odd = "; not a retail combination for this suit";
    // Pilot 4's block 0 carries weapons 0, 1 and 3, lists shields 0 and 1 and has class 2.
    struct Case {
        const char* name;
        std::int32_t kind;
        std::int32_t entry;
        std::uint32_t table;
        std::uint8_t value;
        std::string message;
    };
    // Entry and value agree except in the melee list, where classes 2 and 3 share a row. For a
    // pilot of class 2 the rows stand for 0, 1, 2, 4 and 5, so entry 3 writes class 4.
    const Case cases[] = {
        {"listed shield", 6, 1, roster_ee::kShield, 1,
         "experimental shield: pilot 4 suit 09 shield 1 -> stage shield record 99 (was 3, suit default 1)"},
        {"unlisted shield", 6, 5, roster_ee::kShield, 5,
         "experimental shield: pilot 4 suit 09 shield 5 -> stage shield record 95 (was 3, suit default 1)" + odd},
        {"carried weapon", 3, 1, roster_ee::kWeapon, 1, "experimental weapon: pilot 4 suit 09 weapon 01 -> sortie equipment 99"},
        {"weapon not carried", 3, 16, roster_ee::kWeapon, 16,
         "experimental weapon: pilot 4 suit 09 weapon 10 -> sortie equipment 84" + odd},
        {"the block's class", 7, 2, roster_ee::kMelee, 2, "experimental proximal: pilot 4 suit 09 class 2 -> stage melee record 98"},
        {"another class", 7, 3, roster_ee::kMelee, 4,
         "experimental proximal: pilot 4 suit 09 class 4 -> stage melee record 96" + odd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SubListRig r(c.kind, true);
        // The pilot's shield is 3 as well, so the "was 3" in the shield messages agrees with both
        // values.
        r.game().team_setup_extras.shield_at_opening = 3;
        r.cursor_to(c.entry);
        EXPECT_EQ(r.run(kPadCross), c.entry + 1);
        EXPECT_EQ(r.read(c.table), c.value);
        EXPECT_EQ(r.experimental(), std::vector<std::string>{c.message});
    }
}

TEST(TeamSetupSubLists, ShieldIsRetailReadsTheCurrentBlocksListedShields) {
    SubListRig r(6, true);
    const std::uint32_t word = r.fe().roster_pilot_address(kPilot);
    r.ee().write16(r.block(kPilot, 1) + roster_ee::kBandShields, 0x8010);  // shields 4 and 15
    r.ee().write8(r.block(kPilot, 1) + roster_ee::kBandShields + 2, 0x01);  // past the 16-bit word
    // Clears the six-bit block index and sets it to 1. Block 0 lists shields 0 and 1, so the
    // refusal of those two below shows that the block in use is read and not the first one.
    r.ee().write32(word, (r.ee().read32(word) & ~(0x3Fu << 10)) | (1u << 10));
    for (const std::int32_t s : {4, 15}) EXPECT_TRUE(r.fe().shield_is_retail(kPilot, s)) << s;
    for (const std::int32_t s : {0, 1, 5, 16}) EXPECT_FALSE(r.fe().shield_is_retail(kPilot, s)) << s;
    // Pilots are numbered 0..29, so 30 is the first number out of range; it answers false.
    EXPECT_FALSE(r.fe().shield_is_retail(30, 4));
}

// Cross writes the entry number into the pilot's setting and answers that number plus 1. Kind 1
// offers no list unless the record has its option flag, and Start is not a decision: both cases
// answer 0 and leave the table alone.
TEST(TeamSetupSubLists, SettingListsWriteTheirSettingAndTheThreeWayNeedsItsFlag) {
    struct Case {
        std::int32_t kind;
        bool flag;
        std::uint16_t pad;
        std::int32_t cursor;
        std::int32_t result;
        std::uint32_t table;
        std::uint8_t value;
    };
    constexpr std::uint16_t kPadStart = pad_button::kStart;
    for (const Case c : {Case{1, true, kPadCross, 2, 3, roster_ee::kOptionA, 2},
                         Case{1, false, kPadCross, 0, 0, roster_ee::kOptionA, 9},
                         Case{2, false, kPadCross, 3, 4, roster_ee::kOptionB, 3},
                         Case{2, false, kPadCross, 0, 1, roster_ee::kOptionB, 0},
                         Case{2, false, kPadStart, 3, 0, roster_ee::kOptionB, 9}}) {
        SCOPED_TRACE(c.kind * 10 + c.cursor);
        SubListRig r(c.kind, false);
        const std::uint32_t word = r.fe().roster_pilot_address(kPilot);
        if (c.flag) r.ee().write32(word, r.ee().read32(word) | roster_ee::kSecondOption);
        // 9 lies outside the entries chosen here (0, 2 and 3), so an unwritten table can be told
        // from one that received a choice.
        r.write(c.table, 9);
        r.cursor_to(c.cursor);
        EXPECT_EQ(r.run(c.pad), c.result);
        EXPECT_EQ(r.read(c.table), c.value);
        // The three-way list's backgrounds and cursor are sprites 79.. and 29, the others' 69.. and 28.
        if (c.flag || c.kind != 1) {
            EXPECT_TRUE(r.queued(O::main_sprite(c.kind == 1 ? 79 : 69)));
            EXPECT_TRUE(r.queued(O::main_sprite(c.kind == 1 ? 29 : 28)));
        }
    }
}

// The list's count and its drawn rows are separate limits: all twelve weapons can be chosen, but
// only ten rows get a sprite. The note about it appears once per game, however many frames show
// the list.
TEST(TeamSetupSubLists, TwelveWeaponsShowTenSpritesNoteOnceAndStillChooseTheTwelfth) {
    SubListRig r(3, false);
    // Twelve set bits are weapons 0..11. Their row sprites count up from 93, so the tenth is 102
    // and 103 would be an eleventh, which must not be queued.
    r.ee().write32(r.block(kPilot, 0) + roster_ee::kBandWeapons, 0xFFF);
    for (int i = 0; i < 3; ++i) r.preview();
    EXPECT_EQ(r.count(), 12);
    EXPECT_EQ(r.visible(team_ee::kSubListOffset), 12);
    const auto items = r.list_items(team_ee::kSubListOffset, 12);
    for (std::int32_t i = 0; i < 10; ++i) EXPECT_EQ(items[static_cast<std::size_t>(i)], 93 + i);
    EXPECT_EQ(items[10], -1);
    EXPECT_EQ(items[11], -1);
    EXPECT_TRUE(r.queued(O::card_sprite(team_ee::kCardSet, 102)));
    EXPECT_FALSE(r.queued(O::card_sprite(team_ee::kCardSet, 103)));
    const std::string note =
        "FUN_001c5ce8: more than ten entries in a TEAM SETUP sub-list (the original's stack rows overflow); only ten "
        "are shown";
    const auto& notes = r.game().notes();
    EXPECT_EQ(std::count(notes.begin(), notes.end(), note), 1);
    r.cursor_to(11);
    EXPECT_EQ(r.run(kPadCross), 12);
    EXPECT_EQ(r.read(roster_ee::kWeapon), 11);
    EXPECT_EQ(std::count(r.game().notes().begin(), r.game().notes().end(), note), 1);
    // Ten weapons fit.
    SubListRig ten(3, false);
    // Ten set bits are the boundary: the list is full but nothing is left out, so no note is made.
    ten.ee().write32(ten.block(kPilot, 0) + roster_ee::kBandWeapons, 0x3FF);
    ten.preview();
    EXPECT_EQ(ten.count(), 10);
    EXPECT_EQ(std::count(ten.game().notes().begin(), ten.game().notes().end(), note), 0);
}

TEST(TeamSetupSubLists, OrdinaryListAfterAScrolledFullListShowsItsOwnRows) {
    // With MASTER MENU the suit list is full and the three-way list ordinary.
    SubListRig r(0, true);
    const std::uint32_t word = r.fe().roster_pilot_address(kPilot);
    r.ee().write32(word, r.ee().read32(word) | roster_ee::kSecondOption);
    r.write(roster_ee::kSuit, 29);
    r.preview();
    // The cursor on suit 29 scrolls the 30 rows to their last window of seven: 30 - 7 = 23. This
    // leftover scroll is what the ordinary list must not apply to its own rows.
    EXPECT_EQ(static_cast<std::int16_t>(r.ee().read16(kSub + ui_lists::kScroll)), 23);
    r.kind = 1;
    r.preview();
    const std::uint32_t settings = team_ee::kSettingsSet;
    for (const std::int32_t n : {34, 35, 36}) EXPECT_TRUE(r.queued(O::card_sprite(settings, n))) << n;
    for (const std::int32_t n : {23, 24, 25}) EXPECT_FALSE(r.queued(O::card_sprite(settings, n))) << n;
    // Rows are 18 pixels apart, so the third lies 36 below the first, which puts the first at y
    // 20.
    EXPECT_EQ(r.where(O::card_sprite(settings, 36)), std::make_pair(10, 20 + 36));
}

TEST(TeamSetupSubLists, OrdinaryListKeepsItsRowsPastTheTenthBlankAfterAFullList) {
    SubListRig r(3, true);
    r.preview();  // the full weapon list of suit 9 fills 27 slots
    EXPECT_EQ(r.count(), 27);
    // The cheat is switched off in the same game, not in a new rig, so that the 27 items written
    // by the full list are still in memory when the ordinary list is built over them.
    RandomizerSettings off = r.game().options().randomizer;
    off.cheat_master = false;
    r.game().apply_randomizer_settings(off);
    r.ee().write32(r.block(kPilot, 0) + roster_ee::kBandWeapons, 0xFFF);
    r.preview();
    EXPECT_EQ(r.count(), 12);
    const auto items = r.list_items(team_ee::kSubListOffset, 27);
    for (std::size_t i = 10; i < items.size(); ++i) EXPECT_EQ(items[i], -1) << i;
    EXPECT_FALSE(r.queued(O::card_sprite(team_ee::kCardSet, 103)));
}

// Seven of the 30 suits show at a time. The upper mark (sprite 58) means rows are hidden above and
// the lower one (sprite 59) that rows are hidden below; in the middle of the list both appear.
TEST(TeamSetupSubLists, FullSuitListShowsScrollMarksWhileRowsLieAboveOrBelow) {
    struct Case {
        std::int32_t cursor;
        bool up, down;
    };
    for (const Case c : {Case{0, false, true}, Case{10, true, true}, Case{29, true, false}}) {
        SCOPED_TRACE(c.cursor);
        SubListRig r(0, true);
        r.cursor_to(c.cursor);
        r.run();
        EXPECT_EQ(r.count(), 30);
        EXPECT_EQ(r.visible(team_ee::kSubListOffset), 7);
        EXPECT_TRUE(r.queued(O::main_sprite(69 + 6)));  // a background per visible row
        EXPECT_FALSE(r.queued(O::main_sprite(69 + 7)));
        EXPECT_EQ(r.queued(O::main_sprite(58)), c.up);
        EXPECT_EQ(r.queued(O::main_sprite(59)), c.down);
        if (c.down) {
            // Seven rows of 18 pixels are 126 high, so the lower mark stands at y 109.
            EXPECT_EQ(r.where(O::main_sprite(59)), std::make_pair(58, 18 * 7 - 17));
        }
        if (c.up) {
            EXPECT_EQ(r.where(O::main_sprite(58)), std::make_pair(58, 4));
        }
    }
    // The preview opens on the pilot's suit (9), scrolled so that it shows.
    SubListRig r(0, true);
    r.cursor_to(0);
    r.preview();
    EXPECT_EQ(r.sub_cursor(), 9);
    // Suit 9 becomes the last of the seven visible rows: 9 - 6 = 3.
    EXPECT_EQ(static_cast<std::int16_t>(r.ee().read16(kSub + ui_lists::kScroll)), 3);
    EXPECT_TRUE(r.queued(O::main_sprite(58)));
}

// A positive wheel value moves up and a negative one down, one row per unit, stopping at rows 0
// and 29: from 28, a wheel of -5 ends on 29. The sound plays only if the cursor really moved, but
// the wheel is used up either way.
TEST(TeamSetupSubLists, WheelMovesTheCursorOneRowPerStepWithinTheEnds) {
    struct Case {
        std::int32_t from, wheel, to;
        bool sound;
    };
    for (const Case c : {Case{5, 1, 4, true}, Case{5, -2, 7, true}, Case{1, 3, 0, true}, Case{0, 1, 0, false},
                         Case{28, -5, 29, true}}) {
        SCOPED_TRACE(c.from * 100 + c.wheel);
        SubListRig r(0, true);
        r.cursor_to(c.from);
        r.game().mouse().wheel = c.wheel;
        EXPECT_EQ(r.run(), 0);
        EXPECT_EQ(r.sub_cursor(), c.to);
        EXPECT_EQ(r.game().mouse().wheel, 0);
        EXPECT_EQ(r.played(93), c.sound);
        // The scroll must follow the cursor, keeping it within the seven rows from scroll to
        // scroll + 6.
        const auto scroll = static_cast<std::int16_t>(r.ee().read16(kSub + ui_lists::kScroll));
        EXPECT_TRUE(c.to >= scroll && c.to < scroll + 7);
    }
}

// The melee list's rows show each class's sprite of the card set (classes 0..5: 88, 89, 90, 90, 91,
// 92; classes 2 and 3 share one row, the pilot's own), one row under the other.
TEST(TeamSetupSubLists, TheMeleeListShowsEachClasssSprite) {
    struct Case {
        std::uint8_t cls;
        std::vector<std::int32_t> sprites;  // by row
    };
    for (const Case& c : {Case{2, {88, 89, 90, 91, 92}}, Case{3, {88, 89, 90, 91, 92}}, Case{0, {88, 89, 90, 91, 92}}}) {
        SCOPED_TRACE(static_cast<int>(c.cls));
        SubListRig r(7, true);
        r.write(roster_ee::kMelee, c.cls);
        r.preview();
        // The other rows are measured from the first row's position, so the check covers the 18
        // pixel spacing without depending on where the list lies.
        const auto first = r.where(O::card_sprite(team_ee::kCardSet, c.sprites[0]));
        for (std::size_t row = 0; row < c.sprites.size(); ++row) {
            const std::uint32_t sprite = O::card_sprite(team_ee::kCardSet, c.sprites[row]);
            EXPECT_TRUE(r.queued(sprite)) << row;
            EXPECT_EQ(r.where(sprite), std::make_pair(first.first, first.second + 18 * static_cast<std::int32_t>(row)))
                << row;
        }
    }
}

// Rows begin 7 pixels below the list's top, at y 160, and the row is (y - 160) / 18. A click at y
// 183 gives row 1; y 214 is exactly the top of row 3, which stands for class 4. A click outside
// cancels with -1, while one on the blank sixth row is swallowed without result or sound.
TEST(TeamSetupSubLists, ClicksDecideTheRowUnderThePointerOrCancelOutsideTheList) {
    // The melee list (classes 0, 1, 2, 4, 5 for class 2) lies at (417, 153), six rows of 18.
    struct Case {
        const char* name;
        std::int32_t x, y;
        std::int32_t result;
        std::uint8_t cls;
        std::uint32_t sound;
    };
    const Case cases[] = {{"row 1", 420, 153 + 7 + 18 + 5, 2, 1, 87},
                          {"row 3, left edge", 417 - 33, 153 + 7 + 54, 4, 4, 87},
                          {"above the list", 420, 153 + 6, -1, 2, 88},
                          {"right of the list", 417 + 65, 170, -1, 2, 88},
                          {"the blank sixth row", 420, 153 + 7 + 90 + 2, 0, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SubListRig r(7, true);
        GameMouse& m = r.game().mouse();
        m.x = c.x;
        m.y = c.y;
        m.clicks = 1;
        EXPECT_EQ(r.run(), c.result);
        EXPECT_EQ(m.clicks, 0);
        EXPECT_EQ(r.read(roster_ee::kMelee), c.cls);
        if (c.sound != 0) {
            EXPECT_TRUE(r.played(c.sound));
        } else {
            EXPECT_TRUE(r.sounds().empty());
        }
    }
}

TEST(TeamSetupSubLists, PointerMovedOverARowTakesTheCursorOnlyInFullLists) {
    {
        SubListRig r(0, true);  // rows from y 0; the list is scrolled to 0
        r.cursor_to(0);
        GameMouse& m = r.game().mouse();
        m.x = 10;
        // The first row starts at y 7, so this is the top pixel of row 4.
        m.y = 7 + 18 * 4;
        r.run();
        EXPECT_EQ(r.sub_cursor(), 0);  // not moved: the pointer stays unheeded
        // Same position as in the frame before; the moved flag alone makes the list take the
        // pointer. A resting mouse therefore does not pull the cursor away from where the pad put
        // it.
        m.moved = 1;
        r.run();
        EXPECT_EQ(r.sub_cursor(), 4);
        EXPECT_TRUE(r.played(93));
    }
    // An ordinary list leaves the mouse alone.
    SubListRig r(2, false);
    r.cursor_to(0);
    GameMouse& m = r.game().mouse();
    // In a full list a click this far outside would cancel and the wheel would move the cursor.
    // The ordinary list does neither and leaves both values unconsumed.
    m.x = 1000;
    m.y = 1000;
    m.clicks = 1;
    m.wheel = -1;
    EXPECT_EQ(r.run(), 0);
    EXPECT_EQ(m.clicks, 1);
    EXPECT_EQ(m.wheel, -1);
    EXPECT_EQ(r.sub_cursor(), 0);
}

TEST(TeamSetupSubLists, OrdinaryWeaponListMarksNewWeapons) {
    // Entries 0, 1, 3 for band 0; weapon 3 (entry 2) is new in half 0.
    SubListRig r(3, false);
    // Weapon states take 54 bytes per pilot and two per weapon, one for each half, so this is the
    // first half's byte of weapon 3. The value 2 marks it as new.
    r.ee().write8(roster_ee::kWeaponStates + 54 * kPilot + 2 * 3, 2);
    r.preview();
    EXPECT_TRUE(r.queued(O::main_sprite(100 + 15 + 2)));
    // Marks are numbered and placed by row, not by weapon: weapon 3 is in the third row, so its
    // mark is sprite 115 + 2, 36 pixels below y 175.
    EXPECT_EQ(r.where(O::main_sprite(100 + 15 + 2)), std::make_pair(386, 175 + 36));
    EXPECT_FALSE(r.queued(O::main_sprite(100 + 15)));
    EXPECT_FALSE(r.queued(O::main_sprite(100 + 16)));
}

}  // namespace
}  // namespace mr::test
