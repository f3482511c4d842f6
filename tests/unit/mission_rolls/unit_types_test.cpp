/*
 * Checks how unit-type files are read, sized and named, and how names enter a palette list under a
 * heap limit. palette_archive() builds small synthetic files whose lengths make rounding visible
 * in the sums, and the UnitTypes fixture writes them to a temporary game folder and boots it once
 * per suite. The tests share that boot image but make their own UnitTypeCache, so names read by
 * one test don't reach the next. PaletteAdd adds a list, slot records and a budget that points at
 * the fixture's own members, so a change to the list shows in the next heap sum. The ending-squad
 * and text-search tests need no archive.
 */
#include "game/pc/unit_types.hpp"

#include "tests/support/boot_elf_builder.hpp"
#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/unit_type_builder.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using mr::PaletteBudget;
using mr::PaletteSlots;
using mr::UnitTypeCache;
using mr::test::UnitTypeFile;

// Files made this way matter for their length alone; the heap sums use it and the content is not
// looked at.
std::vector<std::uint8_t> zeros(std::size_t n) { return std::vector<std::uint8_t>(n, 0); }

// Two types sharing animation and program, weapons of 1, 16 and 17 bytes, vantframe candidates,
// and files with broken skill blocks.
//   anim.anb 40 -> 48, prog.aip 20 -> 32, ma.mdl 100 -> 112, mb.mdl 50 -> 64, sa.mdl 10 -> 16,
//   typeA 144, typeB 160.
mr::test::CdaArchiveBuilder palette_archive() {
    mr::test::CdaArchiveBuilder cda;
    cda.add("anim.anb", zeros(40)).add("prog.aip", zeros(20)).add("ma.mdl", zeros(100));
    cda.add("mb.mdl", zeros(50)).add("sa.mdl", zeros(10));
    // The last two values are the skill and the length of the type file itself, so typeA reads
    // back skill 3 and costs 144 bytes before the files it names are added.
    cda.add("typeA", UnitTypeFile{"ma.mdl", "anim.anb", "sa.mdl", "prog.aip", 3, 144}.bytes());
    cda.add("typeB", UnitTypeFile{"mb.mdl", "anim.anb", "sa.mdl", "prog.aip", 0, 160}.bytes());
    cda.add("w1", zeros(1)).add("w16", zeros(16)).add("w17", zeros(17));
    // The vf types name models and animations that the archive does not hold. The vantframe test
    // depends on the type file's own length and on the animation's name, not on the named files.
    cda.add("vf448", UnitTypeFile{"v.mdl", "bodyX.anb", "", "", 0, 448}.bytes());
    cda.add("vf447", UnitTypeFile{"v.mdl", "bodyX.anb", "", "", 0, 447}.bytes());
    cda.add("vf432", UnitTypeFile{"v.mdl", "a_X.anb", "", "", 0, 432}.bytes());
    cda.add("vfexact", UnitTypeFile{"v.mdl", "X.anb", "", "", 0, 448}.bytes());
    cda.add("vfY", UnitTypeFile{"v.mdl", "bodyY.anb", "", "", 0, 448}.bytes());
    cda.add("vfshort", UnitTypeFile{"v.mdl", ".anb", "", "", 0, 448}.bytes());
    cda.add("ace", UnitTypeFile{"ace.mdl", "", "", "", 9, 0}.bytes());
    cda.add("negative", UnitTypeFile{"n.mdl", "", "", "", -2, 0}.bytes());
    // The skill block at an offset whose + 96 wraps in 32 bits to inside the file.
    std::vector<std::uint8_t> wrap(128, 0x11);
    mr::test::put_le32(wrap, 0, 8);
    // 0xFFFFFFC0 + 96 wraps to 0x20, which is inside the 128 bytes. A reader that added in 32 bits
    // would accept the block and take the skill from offset 30, where the filler gives 0x1111, so
    // the expected 0 shows that the wrap was noticed.
    mr::test::put_le32(wrap, 4, 0xFFFFFFC0u);
    cda.add("wrap", wrap);
    // The block one byte short of the skill word's end.
    std::vector<std::uint8_t> shortblock = UnitTypeFile{"s.mdl", "", "", "", 7, 0}.bytes();
    // With size 0 the file ends right after the skill word, so dropping one byte cuts that word in
    // half. The whole block then counts as not fitting, and the test expects 0 and not 7.
    shortblock.pop_back();
    cda.add("shortblock", shortblock);
    // Names running off the file's end, and a name offset past it.
    cda.add("cut", std::vector<std::uint8_t>{8, 0, 0, 0, 0, 0, 0, 0, 'a', 'b'});
    // The name offset is 255 in a file of 8 bytes, so there is no name to start reading.
    cda.add("farnames", std::vector<std::uint8_t>{0xFF, 0, 0, 0, 0, 0, 0, 0});
    // The letter after runt002 makes the model differ from the plain name, so finding this type
    // needs a substring search and not a comparison of whole names.
    cda.add("runt", UnitTypeFile{"usr/runt002a.mdl", "", "", "", 0, 0}.bytes());
    cda.add("runt5", UnitTypeFile{"usr/runt005.mdl", "", "", "", 0, 0}.bytes());
    return cda;
}

class UnitTypes : public ::testing::Test {
protected:
    // PaletteAdd inherits this, so it runs once for each of the two suites. GoogleTest finishes
    // one suite, teardown included, before it starts the next, so the shared pointers can be
    // assigned again without losing a live image.
    static void SetUpTestSuite() {
        dir_ = new mr::test::TempDir("unit_types");
        boot_ = new mr::BootImage(mr::test::write_game_folder(*dir_, {}, palette_archive()), nullptr);
    }
    static void TearDownTestSuite() {
        // The image was made from files in the folder, so it is released first.
        delete boot_;
        delete dir_;
    }

    const mr::BootImage& boot() const { return *boot_; }

    static mr::test::TempDir* dir_;
    static mr::BootImage* boot_;
};

mr::test::TempDir* UnitTypes::dir_ = nullptr;
mr::BootImage* UnitTypes::boot_ = nullptr;

TEST_F(UnitTypes, FileNamesAreReadOnceAndUnreadableFilesNameNothing) {
    UnitTypeCache cache(boot());
    const mr::UnitTypeFiles& a = mr::unit_type_files(cache, "typeA");
    EXPECT_EQ(a.model, "ma.mdl");
    EXPECT_EQ(a.animation, "anim.anb");
    EXPECT_EQ(a.sub_model, "sa.mdl");
    EXPECT_EQ(a.program, "prog.aip");
    // Equal addresses, not just equal names, show that the second lookup returned the cached
    // entry. The reference a also has to stay usable while other types are added below.
    EXPECT_EQ(&mr::unit_type_files(cache, "typeA"), &a);

    struct Row {
        const char* type;
        const char* model;
        const char* animation;
    };
    // Each row fails at a different point: no file, a file too short for its offsets, names cut
    // off by the file's end, and names that start past it. In cut, the model still yields the two
    // bytes that are there, and the later names are empty.
    for (const Row& row : {Row{"missing", "", ""}, Row{"w1", "", ""}, Row{"cut", "ab", ""},
                           Row{"farnames", "", ""}}) {
        const mr::UnitTypeFiles& f = mr::unit_type_files(cache, row.type);
        EXPECT_EQ(f.model, row.model) << row.type;
        EXPECT_EQ(f.animation, row.animation) << row.type;
        EXPECT_EQ(f.sub_model, "") << row.type;
        EXPECT_EQ(f.program, "") << row.type;
    }
    // typeA plus the four rows make 5. Failed lookups are cached as well, the missing file
    // included, and the repeated typeA added no entry.
    EXPECT_EQ(cache.files.size(), 5u);
}

TEST_F(UnitTypes, HeapBytesRoundEachFileAndShareAnimationsAndPrograms) {
    struct Row {
        std::vector<std::string> types;
        std::vector<std::string> weapons;
        std::uint64_t bytes;
    };
    // Each file is rounded up to a multiple of 16 before it is added: 1 and 16 bytes cost 16, 17
    // costs 32, and the three together 64. A missing or empty name costs nothing. typeA with
    // everything it names costs 144 + 112 + 16 + 48 + 32 = 352, so using it as a type and as a
    // weapon costs 704.
    const Row rows[] = {
        {{}, {"w1"}, 16},
        {{}, {"w16"}, 16},
        {{}, {"w17"}, 32},
        {{}, {"w1", "w16", "w17"}, 64},
        {{}, {"missing", ""}, 0},
        // A type: its file, model and sub-model, then the shared animation and program once.
        {{"typeA"}, {}, 144 + 112 + 16 + 48 + 32},
        // Two types share animation and program.
        {{"typeA", "typeB"}, {}, 144 + 112 + 16 + 160 + 64 + 16 + 48 + 32},
        // One type listed twice pays its own file, model and sub-model twice.
        {{"typeA", "typeA"}, {}, 2 * (144 + 112 + 16) + 48 + 32},
        // A weapon pays all four of its files, shared or not.
        {{"typeA"}, {"typeA"}, 352 + 352},
    };
    for (const Row& row : rows) {
        UnitTypeCache cache(boot());
        std::vector<std::string> types = row.types;
        std::vector<std::string> weapons = row.weapons;
        // The limit of 0 has no effect here: the sum is reported in full, and comparing it with
        // the limit is left to palette_add_name.
        const PaletteBudget budget{&types, &weapons, &cache, &boot(), 0};
        EXPECT_EQ(mr::unit_types_heap_bytes(budget), row.bytes)
            << ::testing::PrintToString(row.types) << " " << ::testing::PrintToString(row.weapons);
    }
}

TEST_F(UnitTypes, VantframesAreFilesOf448Or432BytesWithAnXAnimation) {
    struct Row {
        const char* type;
        bool vantframe;
    };
    // vf447 misses the length by one byte, vfY has the wrong letter before the extension, and
    // vfshort has no letter there at all. vfexact shows that the X may be the whole name.
    for (const Row& row : {Row{"vf448", true}, Row{"vf432", true}, Row{"vfexact", true},
                           Row{"vf447", false}, Row{"vfY", false}, Row{"vfshort", false},
                           Row{"missing", false}, Row{"typeA", false}}) {
        UnitTypeCache cache(boot());
        EXPECT_EQ(mr::is_vantframe_type(boot(), cache, row.type), row.vantframe) << row.type;
    }
}

TEST_F(UnitTypes, SkillIsTheWordAt94OfTheBlockWhenTheBlockFits) {
    struct Row {
        const char* type;
        std::int16_t skill;
    };
    // The row with -2 shows that the word is read as signed. A block that can't be read in full
    // gives 0, the same value as a missing file.
    for (const Row& row : {Row{"ace", 9}, Row{"typeA", 3}, Row{"negative", -2}, Row{"missing", 0},
                           Row{"w1", 0}, Row{"shortblock", 0}, Row{"wrap", 0}}) {
        EXPECT_EQ(mr::read_unit_skill(boot(), row.type), row.skill) << row.type;
    }
}

TEST(EndingSquads, ByStage) {
    struct Row {
        std::uint16_t stage;
        std::vector<std::int32_t> groups;
    };
    const Row rows[] = {{1, {9}},    {2, {26}},   {3, {9, 24}},          {4, {9}},   {5, {8, 9}},
                        {6, {8, 9}}, {23, {8, 9, 10, 11}}, {7, {}}, {0, {}}, {22, {}}};
    for (const Row& row : rows) {
        // The range runs from -1 to 39, past both ends of the listed groups, so a group wrongly
        // accepted next to a listed one is caught too.
        for (std::int32_t group = -1; group < 40; ++group) {
            const bool listed = std::find(row.groups.begin(), row.groups.end(), group) != row.groups.end();
            EXPECT_EQ(mr::is_ending_squad(row.stage, group), listed) << row.stage << " " << group;
        }
    }
}

TEST(TextFind, BytewiseAndCaseSensitive) {
    EXPECT_TRUE(mr::text_find("usr/runt002.mdl", "runt002"));
    EXPECT_FALSE(mr::text_find("usr/RUNT002.mdl", "runt002"));
    EXPECT_TRUE(mr::text_find("abc", ""));
    EXPECT_TRUE(mr::text_find("", ""));
    EXPECT_FALSE(mr::text_find("ab", "abc"));
}

TEST_F(UnitTypes, WeaponNamesAndBuiltInWeapons) {
    UnitTypeCache cache(boot());
    // The display name is the model when the type file yields one. For w1 and missing no model can
    // be read, so the type's own name is put after the fixed words.
    EXPECT_EQ(mr::weapon_display_name(cache, "typeA"), "ma.mdl");
    EXPECT_EQ(mr::weapon_display_name(cache, "w1"), "built-in weapon w1");
    EXPECT_EQ(mr::weapon_display_name(cache, "missing"), "built-in weapon missing");

    const std::vector<std::string> types{"typeA", "runt", "runt5"};
    struct Row {
        std::int32_t slot;
        std::optional<std::string> weapon;
    };
    // Slot 0 is in range but its model ma.mdl matches neither built-in weapon. Slots 3 and -1 lie
    // outside the three types and give the same empty result.
    for (const Row& row : {Row{0, std::nullopt}, Row{1, "first.mfb"}, Row{2, "second.dat"},
                           Row{3, std::nullopt}, Row{-1, std::nullopt}}) {
        EXPECT_EQ(mr::built_in_weapon_entry(cache, types, "first.mfb", "second.dat", row.slot), row.weapon)
            << row.slot;
    }
    // A match whose given name is empty returns an optional that holds "", which is different from
    // no match. Callers have to test the optional and not the string.
    EXPECT_EQ(mr::built_in_weapon_entry(cache, types, "", "second.dat", 1), std::optional<std::string>(""));
}

// A roll over the type list {typeA, w1, w1}: 352 + 16 + 16 bytes before any registration.
class PaletteAdd : public UnitTypes {
protected:
    // The budget below stores the addresses of cache, types and weapons, so these members have to
    // be declared before it and stay in place.
    UnitTypeCache cache{boot()};
    std::vector<std::string> types{"typeA", "w1", "w1"};
    std::vector<std::string> weapons;
    PaletteSlots slots = PaletteSlots::for_list(3);
    PaletteBudget budget{&types, &weapons, &cache, &boot(), 1 << 20};
};

TEST_F(PaletteAdd, PreferredSlotIsTakenOnlyWhenFreeAndOriginal) {
    // Slot 1 is an original slot that no squad uses, so typeB overwrites the first w1 and the list
    // keeps its length of 3.
    EXPECT_EQ(mr::palette_add_name(budget, types, slots, 1, "typeB"), 1);
    EXPECT_EQ(types, (std::vector<std::string>{"typeA", "typeB", "w1"}));
    EXPECT_TRUE(slots.replaced[1]);
    // A name registered earlier: its slot, even over the limit now.
    budget.limit = 0;
    // The name is looked up among the registered ones before the limit is tested, so the answer is
    // slot 1 although slot 2 was preferred and the limit is 0.
    EXPECT_EQ(mr::palette_add_name(budget, types, slots, 2, "typeB"), 1);
    EXPECT_EQ(types.size(), 3u);
    budget.limit = 1 << 20;

    slots.references[2] = 1;  // a kept squad uses slot 2
    // A reference makes slot 2 unavailable, so the name is appended at index 3, the old length of
    // the list.
    EXPECT_EQ(mr::palette_add_name(budget, types, slots, 2, "w16"), 3);
    // Slot 1 was replaced already; slot 3 was no slot at the start.
    EXPECT_EQ(mr::palette_add_name(budget, types, slots, 1, "w17"), 4);
    EXPECT_EQ(mr::palette_add_name(budget, types, slots, 3, "vf448"), 5);
    // A name in the list that this roll did not register takes a slot again.
    EXPECT_EQ(mr::palette_add_name(budget, types, slots, 0, "w1"), 0);
    // The call before overwrote typeA in slot 0, and -1 asks for no slot in particular, so typeA
    // comes back at the end, at index 6.
    EXPECT_EQ(mr::palette_add_name(budget, types, slots, -1, "typeA"), 6);
    EXPECT_EQ(types, (std::vector<std::string>{"w1", "typeB", "w1", "w16", "w17", "vf448", "typeA"}));
    // The list has grown to 7 names, but replaced still has three entries: it covers the slots
    // that existed at the start, and appended ones are not tracked.
    EXPECT_EQ(slots.replaced, (std::vector<bool>{true, true, false}));
}

TEST_F(PaletteAdd, RefusedNamesLeaveTheListAsItWas) {
    const std::uint64_t before = mr::unit_types_heap_bytes(budget);
    ASSERT_EQ(before, 352u + 16 + 16);
    // typeB adds its file 160, model 64 and sub-model 16 (animation and program are shared): 240
    // bytes; in place of a w1 it saves 16.
    struct Row {
        std::int16_t preferred;
        std::uint64_t limit;
        std::int16_t slot;
    };
    // The start is 384 bytes. Appending typeB gives 384 + 240 = 624 and replacing one w1 gives 384
    // + 224 = 608. Each limit is tried one byte short and then exact, which shows that a sum equal
    // to the limit is accepted.
    for (const Row& row : {Row{-1, before + 239, -1}, Row{-1, before + 240, 3}, Row{1, before + 223, -1},
                           Row{1, before + 224, 1}}) {
        std::vector<std::string> list = types;
        PaletteSlots fresh = PaletteSlots::for_list(3);
        // The budget points at the same copy that is passed beside it, so the sum taken after the
        // call includes the new name.
        PaletteBudget b{&list, &weapons, &cache, &boot(), row.limit};
        EXPECT_EQ(mr::palette_add_name(b, list, fresh, row.preferred, "typeB"), row.slot) << row.limit;
        if (row.slot < 0) {
            // A refusal must leave no trace in the list, the registered names or the replaced
            // flags, or a later call would see a slot as used up.
            EXPECT_EQ(list, types);
            EXPECT_TRUE(fresh.registered.empty());
            EXPECT_EQ(fresh.replaced, (std::vector<bool>{false, false, false}));
        } else {
            EXPECT_EQ(list[static_cast<std::size_t>(row.slot)], "typeB");
            EXPECT_EQ(fresh.registered.count("typeB"), 1u);
            // Accepted rows land exactly on their limit, 624 or 608, which confirms the arithmetic
            // behind the table.
            EXPECT_EQ(mr::unit_types_heap_bytes(b), row.limit);
        }
    }
}

TEST_F(PaletteAdd, AListOf256NamesTakesNoNewName) {
    // The repeated name has no file and costs 0 bytes, so the limit can't be the reason for the
    // refusal below.
    std::vector<std::string> list(mr::kPaletteMaxNames, "missing");
    PaletteSlots fresh = PaletteSlots::for_list(list.size());
    // With each slot in use and the list at its maximum, neither replacing nor appending is
    // possible.
    fresh.references.assign(list.size(), 1);
    PaletteBudget b{&list, &weapons, &cache, &boot(), 1 << 20};
    EXPECT_EQ(mr::palette_add_name(b, list, fresh, 4, "w1"), -1);
    EXPECT_EQ(list, std::vector<std::string>(mr::kPaletteMaxNames, "missing"));
    EXPECT_TRUE(fresh.registered.empty());
    // A free slot of such a list is still taken.
    fresh.references[4] = 0;
    // Replacing does not lengthen the list, so the maximum does not stand in its way.
    EXPECT_EQ(mr::palette_add_name(b, list, fresh, 4, "w1"), 4);
    EXPECT_EQ(list.size(), mr::kPaletteMaxNames);
}

}  // namespace
