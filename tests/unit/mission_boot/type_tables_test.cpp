// The loadout catalogue and the type tables: rows and their names, shared animation files, the
// equipment bundle's members, empty lists and the slots' template.
#include "game/frontend/game.hpp"
#include "game/mission/boot/type_tables.hpp"
#include "game/mission/effects/model_instances.hpp"
#include "tests/support/error_text.hpp"
#include "tests/support/front_end_machine.hpp"
#include "tests/support/stage_fixture.hpp"
#include "tests/support/unit_world_builder.hpp"
#include "tests/unit/frontend_ui/ee_view.hpp"
#include "tests/unit/mission_boot/stage_rig.hpp"

#include <gtest/gtest.h>

namespace {

using mr::test::LoadoutRecord;
using mr::test::LoadoutSource;
using mr::test::TypeFileSpec;

// Address where the fixtures put the stage table. The equipment bundle placed at 0x4C4000 in a
// later test shares the same memory image, so it has to end below this address.
constexpr std::uint32_t kStageTable = 0x4C8000;

// Holds a booted game whose model instance routines are replaced by recorders, so tests read the
// create and clone calls instead of real instances. Member order matters: scoped is initialised
// from instances, and the game is made in the constructor body after both. Destruction runs in
// reverse, so the game goes first.
struct TypeRig {
    mr::test::ModelByteInstances instances;
    mr::ScopedInstanceRoutines scoped{instances.routines()};
    std::unique_ptr<mr::test::FrontEndGame> game;
    TypeRig(mr::test::FrontEndData data, mr::test::CdaArchiveBuilder archive) {
        game = std::make_unique<mr::test::FrontEndGame>(data, mr::GameOptions{}, archive);
    }
    mr::BootImage& boot() { return game->boot(); }
};

// A stage table whose list `list` is at +0x100.
mr::test::FrontEndData stage_list(std::uint32_t list, const std::vector<std::uint8_t>& bytes) {
    mr::test::FrontEndData data;
    // The header word holds an offset from the table's start, not an address, and list is the
    // word's index: list 5 puts 0x100 into the word at +20. Indexes from 64 on would land in the
    // list bytes themselves.
    data.put32(kStageTable + 4 * list, 0x100);
    data.put_bytes(kStageTable + 0x100, bytes);
    return data;
}

// Follows the pointer kept at table_word, so it is meaningful only after build_type_table has run.
// The index is not checked against the number of entries.
std::uint32_t entry(const mr::BootImage& b, const mr::TypeTableSpec& spec, std::uint32_t i) {
    return b.read32(spec.table_word) + i * mr::type_entry::kSize;
}

TEST(TypeTables, TwoTypesNamingOneAnimationLoadItOnce) {
    mr::test::CdaArchiveBuilder archive;
    TypeFileSpec a, c;
    // The four names are the model, the animation, the sub-model and the program, in that order;
    // an empty name means the type has none. Both types share the last file names but have their
    // own models.
    a.names = {"a.mdl", "walk.anm", "", "ai.prg"};
    c.names = {"c.mdl", "walk.anm", "", "ai.prg"};
    archive.add("a.typ", mr::test::type_data_file(a)).add("c.typ", mr::test::type_data_file(c));
    // The number given to bone_model also marks the file: it can be read back as the first byte,
    // and it counts as the model's bones when the template is chosen.
    archive.add("a.mdl", mr::test::bone_model(5)).add("c.mdl", mr::test::bone_model(4)).add("walk.anm", mr::test::bone_model(9)).add("ai.prg", mr::test::bone_model(8));
    // The list number given to stage_list must be the one this spec reads: 4 for table 0, 5 for
    // table 1, 6 for table 2.
    const mr::TypeTableSpec& spec = mr::kTypeTables[0];
    TypeRig rig(stage_list(4, mr::test::stage_name_list({"a.typ", "c.typ"})), archive);
    mr::BootImage& b = rig.boot();

    EXPECT_EQ(mr::build_type_table(b, kStageTable, spec), 2);
    ASSERT_EQ(rig.instances.created.size(), 2u);
    const mr::InstanceCreate& first = rig.instances.created[0];
    const mr::InstanceCreate& second = rig.instances.created[1];
    EXPECT_NE(first.animation, 0u);
    // Equal addresses prove the sharing, since a second load would have its own heap block. The
    // models at the end of this group must differ, or the sharing would have gone too far.
    EXPECT_EQ(second.animation, first.animation);
    EXPECT_EQ(second.program, first.program);
    EXPECT_NE(first.program, 0u);
    EXPECT_EQ(b.read8(first.animation), 9);
    EXPECT_EQ(first.matrix, 0u);  // the unit types start without a matrix
    EXPECT_NE(second.model, first.model);

    // The entries: the file, its parameter blocks, the instance.
    for (std::uint32_t i = 0; i < 2; ++i) {
        // The entry starts with the file's address. The words at +4, +8 and +12 are block offsets
        // already turned into addresses by adding it, and the instance lies inside the entry from
        // +20 on, not behind a pointer.
        const std::uint32_t e = entry(b, spec, i);
        const std::uint32_t f = b.read32(e);
        EXPECT_EQ(mr::test::heap_tag(b, f), 3);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(b.read32(e + 4 + 4 * static_cast<std::uint32_t>(k)),
                      f + mr::test::type_block_offset(i == 0 ? a : c, k));
        EXPECT_EQ(rig.instances.created[i].instance, e + 20);
    }
    EXPECT_EQ(mr::test::heap_tag(b, b.read32(spec.table_word)), 142);
    // The registers are closed again.
    for (std::uint32_t w = 0; w < 12; ++w) EXPECT_EQ(b.read32(0x3A9534 + 4 * w), 0u) << w;
    // Template: the first entry with 5 bones, cloned into 18 owner-less slots.
    ASSERT_EQ(rig.instances.cloned.size(), 18u);
    const std::uint32_t slots = b.read32(spec.slot_word);
    for (std::uint32_t s = 0; s < 18; ++s) {
        EXPECT_EQ(rig.instances.cloned[s].destination, slots + 328 * s);
        EXPECT_EQ(rig.instances.cloned[s].source, entry(b, spec, 0) + 20);
        // The capacities are maxima over the whole table: 5 is the larger of 5 and 4 bones, and 0
        // follows from neither type naming a sub-model.
        EXPECT_EQ(rig.instances.cloned[s].bone_capacity, 5);
        EXPECT_EQ(rig.instances.cloned[s].attached_capacity, 0);
        EXPECT_EQ(b.read32(slots + 328 * s + 312), 0xFFFFFFFFu);
    }
}

TEST(TypeTables, ShieldsAndMeleeTakeFilesAndModelsFromTheEquipmentBundle) {
    mr::test::CdaArchiveBuilder archive;
    TypeFileSpec shield;
    // Neither named.mdl nor named_sub.mdl is put into the archive, so the build can succeed only
    // by taking both models from the bundle members chosen below.
    shield.names = {"named.mdl", "guard.anm", "named_sub.mdl", "guard.prg"};
    shield.bundle_form = true;
    shield.model_member = 1;
    shield.sub_model_member = 2;
    archive.add("guard.anm", mr::test::bone_model(1)).add("guard.prg", mr::test::bone_model(2));
    // Member 0 is the type file, member 1 the model with 6 bones and member 2 the sub-model with
    // 3, matching the member numbers set in the type file.
    const std::vector<std::uint8_t> bundle =
        mr::test::build_member_file({mr::test::type_data_file(shield), mr::test::bone_model(6), mr::test::bone_model(3)});
    const std::uint32_t bundle_at = 0x4C4000;  // below the heap
    for (const mr::TypeTableSpec* spec : {&mr::kTypeTables[2], &mr::kTypeTables[3]}) {
        SCOPED_TRACE(spec->list);
        // Each item of an indexed list pairs a name with a bundle member. The 0 is what finds the
        // type file, as the archive has no shield.typ.
        mr::test::FrontEndData data = stage_list(spec->list, mr::test::stage_indexed_list({{"shield.typ", 0}}));
        data.put_bytes(bundle_at, bundle);
        data.put32(mr::loadout_ee::kEquipmentBundle, bundle_at);
        TypeRig rig(data, archive);
        mr::BootImage& b = rig.boot();
        EXPECT_EQ(mr::build_type_table(b, kStageTable, *spec), 1);
        const std::uint32_t e = entry(b, *spec, 0);
        // The bundle's directory has 8 bytes per member, and the first word is an offset from the
        // bundle's start: member 2 is located by the word at bundle_at + 16.
        const auto member = [&b](std::uint32_t k) { return bundle_at + b.read32(bundle_at + 8 * k); };
        // The entry points straight into the bundle, with no copy made, so the bundle must stay in
        // place as long as the table is used.
        EXPECT_EQ(b.read32(e), member(0));
        ASSERT_EQ(rig.instances.created.size(), 1u);
        const mr::InstanceCreate& c = rig.instances.created[0];
        EXPECT_EQ(c.model, member(1));
        EXPECT_EQ(c.sub_model, member(2));
        EXPECT_EQ(c.animation, 0u);
        EXPECT_EQ(c.program, 0u);
        EXPECT_NE(c.matrix, 0u);  // the identity matrix
        // Offset 44 is 24 bytes into the instance at +20; it carries the model's 6, which confirms
        // that member 1 and not the 3 of member 2 was used.
        EXPECT_EQ(b.read16(e + 44), 6);
    }
    // The named animation and program are still loaded: without them in the archive the load fails.
    for (const char* missing : {"guard.anm", "guard.prg"}) {
        mr::test::CdaArchiveBuilder partial;
        // The archive gets just the other file of the pair, so the error must name the one left
        // out, whichever of the two is loaded first.
        partial.add(std::string(missing) == "guard.anm" ? "guard.prg" : "guard.anm", mr::test::bone_model(1));
        mr::test::FrontEndData data =
            stage_list(6, mr::test::stage_indexed_list({{"shield.typ", 0}}));
        data.put_bytes(bundle_at, bundle);
        data.put32(mr::loadout_ee::kEquipmentBundle, bundle_at);
        TypeRig rig(data, partial);
        EXPECT_EQ(mr::test::error_text([&] { mr::build_type_table(rig.boot(), kStageTable, mr::kTypeTables[2]); }),
                  std::string("CDA.PAK has no entry ") + missing);
    }
}

TEST(TypeTables, AnEmptyListLeavesEighteenZeroedSlots) {
    const mr::TypeTableSpec& spec = mr::kTypeTables[1];
    TypeRig rig(stage_list(5, mr::test::stage_name_list({})), mr::test::CdaArchiveBuilder().add("x", "-"));
    mr::BootImage& b = rig.boot();
    EXPECT_EQ(mr::build_type_table(b, kStageTable, spec), 0);
    const std::uint32_t slots = b.read32(spec.slot_word);
    EXPECT_EQ(mr::test::heap_tag(b, slots), 142);
    // All 5904 bytes are zero, including the owner word at +312, which cloning sets to -1. Code
    // that looks for ownerless slots by -1 finds none here.
    EXPECT_EQ(mr::test::ee_bytes(b, slots, 18 * 328), std::vector<std::uint8_t>(18 * 328, 0));
    EXPECT_TRUE(rig.instances.cloned.empty());
}

// The maxima are taken separately over models and sub-models, so no single entry need reach both.
// In that case the first entry with the largest model is used, while the capacities keep both
// maxima.
TEST(TypeTables, TheTemplateIsTheLastEntryReachingBothMaxima) {
    struct Case {
        std::vector<std::pair<std::uint8_t, std::uint8_t>> bones;  // model, sub-model (0: none)
        std::uint32_t chosen;
        std::int32_t o, a;
    };
    // In the first case the maxima are 7 and 3. Entries 1 and 3 reach both and the later one wins;
    // entry 2 has 7 bones but no sub-model, so it does not count.
    const Case cases[] = {
        {{{4, 2}, {7, 3}, {7, 0}, {7, 3}, {5, 1}}, 3, 7, 3},
        {{{7, 0}, {5, 4}, {7, 0}}, 0, 7, 4},  // the largest has no attached instance: the first with 7
        {{{3, 0}, {8, 2}, {8, 2}}, 2, 8, 2},
    };
    for (const Case& c : cases) {
        mr::test::CdaArchiveBuilder archive;
        std::vector<std::string> names;
        for (std::size_t i = 0; i < c.bones.size(); ++i) {
            // Distinct names per entry keep the files from being shared, so each entry has the
            // bone counts of its own case row.
            const std::string n = "t" + std::to_string(i);
            TypeFileSpec t;
            t.names = {n + ".mdl", "", c.bones[i].second != 0 ? n + ".sub" : "", ""};
            archive.add(n + ".typ", mr::test::type_data_file(t)).add(n + ".mdl", mr::test::bone_model(c.bones[i].first));
            if (c.bones[i].second != 0) archive.add(n + ".sub", mr::test::bone_model(c.bones[i].second));
            names.push_back(n + ".typ");
        }
        const mr::TypeTableSpec& spec = mr::kTypeTables[1];
        TypeRig rig(stage_list(5, mr::test::stage_name_list(names)), archive);
        mr::BootImage& b = rig.boot();
        mr::build_type_table(b, kStageTable, spec);
        ASSERT_EQ(rig.instances.cloned.size(), 18u);
        EXPECT_EQ(rig.instances.cloned[0].source, entry(b, spec, c.chosen) + 20) << c.chosen;
        EXPECT_EQ(rig.instances.cloned[17].bone_capacity, c.o);
        EXPECT_EQ(rig.instances.cloned[17].attached_capacity, c.a);
    }
}

TEST(TypeTables, AnEntryWithoutAModelHasNoInstance) {
    mr::test::CdaArchiveBuilder archive;
    TypeFileSpec t;
    t.names = {"", "x.anm", "", ""};
    // The archive has no x.anm, yet the build succeeds: without a model, the animation's name is
    // not looked up. The entry still counts towards the returned 1, but there is nothing to clone
    // into the slots.
    archive.add("bare.typ", mr::test::type_data_file(t));
    TypeRig rig(stage_list(5, mr::test::stage_name_list({"bare.typ"})), archive);
    mr::BootImage& b = rig.boot();
    EXPECT_EQ(mr::build_type_table(b, kStageTable, mr::kTypeTables[1]), 1);
    EXPECT_TRUE(rig.instances.created.empty());
    EXPECT_TRUE(rig.instances.cloned.empty());
    EXPECT_EQ(b.read32(entry(b, mr::kTypeTables[1], 0) + 44), 0u);
}

TEST(LoadoutCatalogue, RowsCarryTheirNamesFilesAndSuitWords) {
    // Each source gives a file name, a label and the index of its record. The first suit row uses
    // record 1 and the second record 0, so a mix-up of row and record numbers shows.
    std::array<std::vector<LoadoutSource>, 10> sections;
    sections[0] = {{"suit_a.tib", "SUIT A", 1}, {"", std::string(80, 'L'), 0}};
    sections[1] = {{"suit_b.tib", "SUIT B", 0}};
    sections[2] = {{"gun.tib", "GUN", 1}};
    sections[9] = {{"", "LAST", 0}, {"", "LAST2", 1}, {"", "LAST3", 0}};
    std::vector<LoadoutRecord> records(2);
    records[0].names = {"m0.mdl", "", "s0.mdl", ""};
    records[0].p16 = 16;
    records[0].p20 = 20;
    records[0].p72 = 72;
    records[1].names = {"m1.mdl", "a1.anm", std::string(70, 'S'), "p1.prg"};
    records[1].p16 = -3;
    records[1].p72 = 0x12345678;
    mr::test::CdaArchiveBuilder archive;
    archive.add("catalogue.bin", mr::test::loadout_catalogue_file(sections));
    archive.add("records.bin", mr::test::loadout_record_file(records));
    mr::test::FrontEndData data;
    // The catalogue's file name is passed as an argument, but the record file's name is read from
    // machine memory, so it has to be there before the load.
    data.put_string(mr::loadout_ee::kRecordName, "records.bin");
    data.put8(mr::loadout_ee::kEmptyString, 0);
    mr::test::FrontEndMachine m(data, archive);
    mr::BootImage& b = *m.boot;
    const std::uint32_t k = mr::loadout_ee::kCatalogue;
    mr::load_loadout_catalogue(b, k, "catalogue.bin");

    // Section i has its row count in the byte at +48 + i and its row pointer in the word at +8 + 4
    // * i. Section 9 therefore uses +57 and +44, and a section without rows counts 0.
    EXPECT_EQ(b.read8(k + 48), 2);
    EXPECT_EQ(b.read8(k + 49), 1);
    EXPECT_EQ(b.read8(k + 50), 1);
    EXPECT_EQ(b.read8(k + 51), 0);
    EXPECT_EQ(b.read8(k + 57), 3);
    const std::uint32_t suits = b.read32(k + 8);
    EXPECT_EQ(mr::test::heap_tag(b, suits), 142);
    const auto field = [&b](std::uint32_t row, std::uint32_t at) { return b.read_string(row + at, 64); };
    EXPECT_EQ(field(suits, 20), "SUIT A");
    EXPECT_EQ(field(suits, 84), "suit_a.tib");
    EXPECT_EQ(field(suits, 148), "m1.mdl");
    EXPECT_EQ(field(suits, 212), "a1.anm");
    EXPECT_EQ(field(suits, 276), std::string(63, 'S'));  // cut to 63 bytes and the NUL
    EXPECT_EQ(field(suits, 340), "p1.prg");
    // The record's p16 goes to both +0 and +12 of the row, and the negative value checks that its
    // sign survives. Words +4 and +8 take p20 and p72.
    EXPECT_EQ(static_cast<std::int32_t>(b.read32(suits + 0)), -3);
    EXPECT_EQ(b.read32(suits + 8), 0x12345678u);
    EXPECT_EQ(static_cast<std::int32_t>(b.read32(suits + 12)), -3);
    // A row is 404 bytes: 20 bytes of words, then six text fields of 64 bytes each.
    const std::uint32_t row1 = suits + 404;
    EXPECT_EQ(field(row1, 20), std::string(63, 'L'));
    // The 80-letter label must stop at 20 + 63 = 83, the last byte of its field. Uncut, it would
    // run into the file name at +84, which the next check expects to be empty.
    EXPECT_EQ(b.read8(row1 + 20 + 63), 0);
    EXPECT_EQ(field(row1, 84), "");
    EXPECT_EQ(field(row1, 148), "m0.mdl");
    EXPECT_EQ(field(row1, 212), "");
    EXPECT_EQ(b.read32(row1 + 0), 16u);
    EXPECT_EQ(b.read32(row1 + 4), 20u);
    EXPECT_EQ(b.read32(row1 + 8), 72u);
    // The second suit section and the weapon rows.
    EXPECT_EQ(field(b.read32(k + 12), 20), "SUIT B");
    const std::uint32_t guns = b.read32(k + 16);
    EXPECT_EQ(field(guns, 20), "GUN");
    EXPECT_EQ(field(guns, 148), "m1.mdl");
    // The third row, at 808 bytes, shows that the row size also holds in the last section.
    EXPECT_EQ(field(b.read32(k + 44) + 404 * 2, 20), "LAST3");
}

}  // namespace
