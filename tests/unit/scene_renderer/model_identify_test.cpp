// Identifying the archive model file of an EE model image, and choosing its texture bank.
#include "tests/support/le_bytes.hpp"
#include "tests/support/model_file_builder.hpp"
#include "tests/support/texture_bank_builder.hpp"
#include "tests/support/unit_list_builder.hpp"
#include "tests/unit/scene_renderer/scene_fixture.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace mr {
namespace {

using test::kSceneSpace;
using test::ModelFileBuilder;
using test::PacketList;
using Bytes = std::vector<std::uint8_t>;

// A one-bone model file of 80 words.
Bytes model_bytes(std::uint32_t salt = 0) {
    // The salt goes into every byte from 200 on, so files with different salts differ in at least
    // 30 of their 80 words. At most 50 can agree, 0.625, far below the match limit.
    Bytes b = ModelFileBuilder(1).values(0, {1.5f, 2.5f, float(salt)}).build();
    b.resize(320, 0);
    for (std::size_t i = 200; i < 320; ++i) b[i] = static_cast<std::uint8_t>(i * 3 + salt);
    return b;
}

void put_bytes(test::MissionImageBuilder& image, std::uint32_t address, const Bytes& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
        image.put8(address + static_cast<std::uint32_t>(i), bytes[i]);
}

// The image with `changed` of its words (from word 60 on) different.
Bytes changed_words(Bytes b, int changed) {
    // Neighbouring bytes of the pattern in model_bytes differ by 3, which the bytes DE and AD do
    // not, so each word written here is a real change. Words 60 to 79 are available: `changed`
    // must not go above 20.
    for (int k = 0; k < changed; ++k)
        test::put_le32(b, 4 * (60 + std::size_t(k)), 0xDEAD0000u + std::uint32_t(k));
    return b;
}

struct Identify : ::testing::Test {
    test::SceneMission m;
    test::DrawStandIns q;
    test::CapturedOutput notes;

    // Declared before the renderer, which is built from it, so that the renderer is destroyed
    // first.
    std::unique_ptr<test::SceneArchive> archive;
    std::unique_ptr<SceneRenderer> scene;

    void start(const test::CdaArchiveBuilder& files) {
        archive = std::make_unique<test::SceneArchive>(files);
        scene = std::make_unique<SceneRenderer>(archive->archive);
        scene->diagnostics = notes.file();
        m.start();
        q.install(*m.sim);
    }
    std::string notes_text() {
        // Notes go through a C stream, so without the flush the captured text could miss the
        // latest ones.
        std::fflush(notes.file());
        return notes.text();
    }
};

TEST_F(Identify, ContentMatchFromNinetyPercentOfTheWords) {
    // other.mfb differs by its salt and stands first in the archive, so a search that took the
    // first candidate would name it.
    const Bytes model = model_bytes();
    put_bytes(m.image, kSceneSpace, model);
    put_bytes(m.image, kSceneSpace + 0x1000, changed_words(model, 8));  // 72 of 80: 0.9
    put_bytes(m.image, kSceneSpace + 0x2000, changed_words(model, 9));  // 71 of 80
    test::CdaArchiveBuilder files;
    files.add("usr/ovo/dat/other.mfb", model_bytes(1))
        .add("usr/ovo/dat/a.mfb", model)
        .add("usr/ovo/dat/b.mfb", model);
    start(files);
    EXPECT_EQ(scene->match_model_content(*m.sim, kSceneSpace),
              "usr/ovo/dat/a.mfb");  // equal scores: the earlier
    EXPECT_EQ(scene->match_model_content(*m.sim, kSceneSpace + 0x1000), "usr/ovo/dat/a.mfb");
    // 71 of 80 is 0.8875 and fails, while 72 of 80 is exactly 0.9 and passes, so the limit itself
    // counts as a match.
    EXPECT_EQ(scene->match_model_content(*m.sim, kSceneSpace + 0x2000), "");
    // A failed match is cached as an empty path, so a caller must tell "looked up, nothing found"
    // from "not looked up yet" by whether the key is present.
    EXPECT_EQ(scene->name_cache().at(kSceneSpace + 0x2000), "");
    // Address 0 means there is no model; it gives an empty path and no exception.
    EXPECT_EQ(scene->match_model_content(*m.sim, 0), "");
}

TEST_F(Identify, CandidatesAreModelShapedFilesOfTheDataFolder) {
    // Just 12 bytes, far too few for a ModelFile: a candidate is chosen by its first words, not by
    // parsing it.
    Bytes tib_like(12, 0);
    test::put_le32(tib_like, 0, 0x80000002);
    test::put_le32(tib_like, 4, 512);
    Bytes too_many = tib_like;
    // 512 is accepted and 513 is not. This limit is looser than ModelFile's 256, so a candidate is
    // not yet a loadable model.
    test::put_le32(too_many, 4, 513);
    test::CdaArchiveBuilder files;
    // Each of the last four files breaks one rule: a count too large, another extension, a folder
    // above dat, and a file of 7 bytes that ends inside its second word.
    files.add("usr/ovo/dat/m.mfb", model_bytes())
        .add("usr/ovo/dat/t.tib", tib_like)
        .add("usr/ovo/dat/big.mfb", too_many)
        .add("usr/ovo/dat/m.bin", model_bytes())
        .add("usr/ovo/m.mfb", model_bytes())
        .add("usr/ovo/dat/s.mfb", Bytes{2, 0, 0, 0, 1, 0, 0});
    start(files);
    scene->gather_model_files();
    std::vector<std::string> paths;
    for (const ModelFileCandidate& c : scene->model_candidates()) paths.push_back(c.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"usr/ovo/dat/m.mfb", "usr/ovo/dat/t.tib"}));
}

TEST_F(Identify, TheArchiveIsGatheredOnceAlsoWhenNothingQualifies) {
    test::CdaArchiveBuilder files;
    // Sixteen zero bytes do not look like a model, so the gathered list is empty. An empty list
    // must not be taken for one that has yet to be gathered.
    files.add("usr/ovo/dat/a.tib", Bytes(16, 0));
    start(files);
    EXPECT_EQ(scene->match_model_content(*m.sim, kSceneSpace), "");
    // Without the archive file, a second gathering would fail to read it.
    std::filesystem::remove(archive->folder / "CDA.PAK");
    // The address is a new one, so the name cache cannot answer and the search has to go back to
    // the gathered list.
    EXPECT_EQ(scene->match_model_content(*m.sim, kSceneSpace + 0x100), "");
}

TEST_F(Identify, ByNameWhenTheBoneCountsAgreeElseByContent) {
    const Bytes model = model_bytes();
    put_bytes(m.image, kSceneSpace, model);
    test::CdaArchiveBuilder files;
    // The image in memory has one bone, so two.mfb, with two, exists and loads but cannot be the
    // model in use.
    files.add("usr/ovo/dat/a.mfb", model).add("usr/ovo/dat/two.mfb", ModelFileBuilder(2).build());
    start(files);
    // Names are looked up by the item's type_entry. The three records stand for a good name, a
    // name with the wrong bone count and a name the archive lacks.
    q.names = {{0x500800, "usr/ovo/dat/a.mfb"},
               {0x500900, "usr/ovo/dat/two.mfb"},
               {0x500A00, "usr/ovo/dat/gone.mfb"}};
    SceneStats stats;
    Simulation::DrawItem item;
    item.table_word = kSceneSpace;
    item.type_entry = 0x500800;
    EXPECT_EQ(scene->identify_model(*m.sim, item, stats), "usr/ovo/dat/a.mfb");
    // Asking again for the same item gives the same path and still counts, so parts_named counts
    // lookups and not distinct models.
    EXPECT_EQ(scene->identify_model(*m.sim, item, stats), "usr/ovo/dat/a.mfb");
    EXPECT_EQ(stats.parts_named, 2u);

    // A name whose model has other bones, or that the archive lacks: counted, noted once per
    // entry, and matched by content.
    for (const std::uint32_t entry : {0x500900u, 0x500A00u, 0x500A00u}) {
        // The reset makes each round start without remembered results. It also clears the record
        // of entries already noted, which is why 00500A00 appears twice in the notes below, while
        // the unit-list note appears once in spite of three resets.
        scene->reset();
        item.type_entry = entry;
        EXPECT_EQ(scene->identify_model(*m.sim, item, stats), "usr/ovo/dat/a.mfb");
    }
    EXPECT_EQ(stats.parts_name_failed, 3u);
    // Still 2 from the first part: a part found by content after its name failed is not counted as
    // named.
    EXPECT_EQ(stats.parts_named, 2u);
    // The reset forgets the noted entries too; the third note would repeat without it.
    EXPECT_EQ(
        notes_text(),
        "unit list not read (asset not found: usr/ovo/dat/untlst.mfb); texture banks chosen by coverage "
        "only\n"
        "record 00500900 names model 'usr/ovo/dat/two.mfb' (bone count differs from the loaded resource); "
        "using the content match instead\n"
        "record 00500A00 names model 'usr/ovo/dat/gone.mfb' (not in the archive); using the content match "
        "instead\n"
        "record 00500A00 names model 'usr/ovo/dat/gone.mfb' (not in the archive); using the content match "
        "instead\n");
    // Without a table word there is nothing to identify, so the call returns before it asks the
    // simulation for the name. The unchanged call count shows that.
    const std::size_t before = q.calls.size();
    item.table_word = 0;
    EXPECT_EQ(scene->identify_model(*m.sim, item, stats), "");
    EXPECT_EQ(q.calls.size(), before);
}

// A renderer without a diagnostics stream identifies alike and leaves its notes out (the unit
// list's and the failed name's notes once wrote to a null stream).
TEST_F(Identify, WithoutADiagnosticsStreamTheNotesAreLeftOut) {
    const Bytes model = model_bytes();
    put_bytes(m.image, kSceneSpace, model);
    test::CdaArchiveBuilder files;
    files.add("usr/ovo/dat/a.mfb", model);
    start(files);
    // Has to come after start(), which attaches the captured stream.
    scene->diagnostics = nullptr;
    q.names = {{0x500A00, "usr/ovo/dat/gone.mfb"}};
    SceneStats stats;
    Simulation::DrawItem item;
    item.table_word = kSceneSpace;
    item.type_entry = 0x500A00;
    EXPECT_EQ(scene->identify_model(*m.sim, item, stats), "usr/ovo/dat/a.mfb");
    // The failure is counted even with nowhere to write the note, so the statistics do not depend
    // on diagnostics.
    EXPECT_EQ(stats.parts_name_failed, 1u);
    // Loading the model looks for the unit list, which the archive lacks.
    EXPECT_NE(scene->load_model("usr/ovo/dat/a.mfb").model, nullptr);
    EXPECT_EQ(notes_text(), "");
}

// A model of 100 textured triangles: 100 - missing with CLUT block 0x3A00, `missing` with 0x3A40.
Bytes textured_model(int missing) {
    // Triangles of 3 vertices give one primitive per value, so 100 values make 100 triangles and
    // `missing` is a percentage as well.
    std::vector<std::uint64_t> tex0s(100, test::tex0_with(0x100, 0x3A00));
    for (int i = 0; i < missing; ++i) tex0s[std::size_t(i)] = test::tex0_with(0x100, 0x3A40);
    return ModelFileBuilder(1).geometry(0, PacketList().call().triangles(3, tex0s).end()).build();
}

// A bank whose one record uploads a CLUT to each block given.
Bytes bank_with_cluts(std::initializer_list<std::uint16_t> blocks) {
    std::vector<test::TibRecord> records;
    // Each block gets a record of its own that sets nothing but the CLUT transfer. The order of
    // the blocks is kept, which lets tests build banks with the same blocks in another order.
    for (const std::uint16_t block : blocks) {
        test::TibRecord r;
        r.clut = test::tib_transfer(0, block, 8, 2, 64);
        records.push_back(r);
    }
    return test::build_texture_bank(records);
}

// The bank uploads block 3A00 only. ten.mfb lacks it for 10 of 100 triangles, exactly a tenth, and
// keeps the bank with a note. eleven.mfb lacks it for 11 and falls back to coverage, where the
// same bank fails again because the model also needs 3A40, so it ends without a bank.
TEST_F(Identify, UnitListBankUsedWhenItLacksTheClutOfATenthAtMost) {
    test::UnitListBuilder units;
    units.bank_for("usr/ovo/dat/ten.mfb", "usr/ovo/dat/unit.tib")
        .bank_for("usr/ovo/dat/eleven.mfb", "usr/ovo/dat/unit.tib");
    test::CdaArchiveBuilder files;
    files.add("usr/ovo/dat/ten.mfb", textured_model(10))
        .add("usr/ovo/dat/eleven.mfb", textured_model(11))
        .add("usr/ovo/dat/unit.tib", bank_with_cluts({0x3A00}));
    // The unit list is itself a file of the archive, so it has to be added before start() builds
    // the archive.
    units.add_to(files);
    start(files);
    EXPECT_EQ(scene->load_model("usr/ovo/dat/ten.mfb").bank, "usr/ovo/dat/unit.tib");
    EXPECT_EQ(scene->load_model("usr/ovo/dat/eleven.mfb").bank, "");
    EXPECT_EQ(
        notes_text(),
        "usr/ovo/dat/ten.mfb: texture bank usr/ovo/dat/unit.tib (unit list) does not upload the CLUT block "
        "of "
        "3A40 (10 triangles), 10 of 100 textured triangles; those sample the block as the bank leaves it\n"
        "usr/ovo/dat/eleven.mfb: unit-list texture bank usr/ovo/dat/unit.tib lacks the CLUT of 11 of 100 "
        "textured triangles; not used, chosen by coverage instead\n");
    EXPECT_EQ(scene->load_model("usr/ovo/dat/ten.mfb").model->primitives().size(), 100u);
}

TEST_F(Identify, BanksByTheUnitListSameNameAndCoverage) {
    test::UnitListBuilder units;
    // Both entries below share this one model name but point to different banks, which makes the
    // list's answer ambiguous.
    const auto several = units.pak_string("usr/ovo/dat/several.mfb");
    units.list(2, {{"usr/ovo/dat/x.tib", "", several}, {"usr/ovo/dat/y.tib", "", several}});
    units.bank_for("usr/ovo/dat/lost.mfb", "usr/ovo/dat/missing.tib");
    test::CdaArchiveBuilder files;
    files.add("usr/ovo/dat/several.mfb", textured_model(0))
        .add("usr/ovo/dat/several.tib", bank_with_cluts({0x3A00}))
        .add("usr/ovo/dat/lost.mfb", textured_model(0))
        .add("usr/ovo/dat/both.mfb", textured_model(5))
        .add("usr/ovo/dat/x.tib", bank_with_cluts({0x3A00, 0x3A40}))
        .add("usr/ovo/dat/y.tib", bank_with_cluts({0x3A40, 0x3A00}))
        .add("usr/ovo/dat/one.mfb", textured_model(5))
        .add("usr/ovo/dat/not_a_bank.tib", Bytes(64, 0));
    units.add_to(files);
    start(files);
    // Several names: the same-name bank.
    EXPECT_EQ(scene->load_model("usr/ovo/dat/several.mfb").bank, "usr/ovo/dat/several.tib");
    // The named bank is missing; of the banks by coverage, three cover the model's one block.
    EXPECT_EQ(scene->load_model("usr/ovo/dat/lost.mfb").bank, "");
    // Two banks cover both blocks: none is chosen.
    EXPECT_EQ(scene->load_model("usr/ovo/dat/both.mfb").bank, "");
    // Only problems with the unit list are noted. both.mfb has no entry there, and ending up
    // without a bank because coverage is ambiguous leaves no note.
    EXPECT_EQ(notes_text(),
              "usr/ovo/dat/several.mfb: the unit list names more than one texture bank; chosen by coverage "
              "instead\n"
              "usr/ovo/dat/lost.mfb: unit-list texture bank usr/ovo/dat/missing.tib is missing or not a "
              "texture bank; "
              "chosen by coverage instead\n");
    // y.tib uploads the same two blocks in the other order; only membership matters.
    EXPECT_TRUE(scene->bank_covers_model({0x3A00, 0x3A40}, "usr/ovo/dat/y.tib"));
    EXPECT_FALSE(scene->bank_covers_model({0x3A00, 0x3A80}, "usr/ovo/dat/y.tib"));
    // A model that needs no block is covered by any real bank, but the file must still parse as
    // one, so 64 zero bytes fail even with nothing to cover.
    EXPECT_TRUE(scene->bank_covers_model({}, "usr/ovo/dat/x.tib"));
    EXPECT_FALSE(scene->bank_covers_model({}, "usr/ovo/dat/not_a_bank.tib"));
}

TEST_F(Identify, WithoutAUnitListBanksByCoverageAndOneNote) {
    test::CdaArchiveBuilder files;
    // a.mfb uses both blocks, which only cover.tib uploads, so coverage gives one answer. b.mfb
    // uses 3A00 alone, which half.tib uploads too, and a tie leaves it without a bank.
    files.add("usr/ovo/dat/a.mfb", textured_model(3))
        .add("usr/ovo/dat/b.mfb", textured_model(0))
        .add("usr/ovo/dat/cover.tib", bank_with_cluts({0x3A40, 0x3A00}))
        .add("usr/ovo/dat/half.tib", bank_with_cluts({0x3A00}));
    start(files);
    EXPECT_EQ(scene->load_model("usr/ovo/dat/a.mfb").bank, "usr/ovo/dat/cover.tib");
    EXPECT_EQ(scene->load_model("usr/ovo/dat/b.mfb").bank, "");  // both banks cover it
    // Two loads, one note: the missing unit list is reported once, not per model.
    EXPECT_EQ(notes_text(),
              "unit list not read (asset not found: usr/ovo/dat/untlst.mfb); texture banks chosen by "
              "coverage only\n");
}

TEST_F(Identify, UnitPartsDrawnFromTheirModelFile) {
    const Bytes model = ModelFileBuilder(2).parent(1, 0).build();
    put_bytes(m.image, kSceneSpace + 0x3000, model);  // the model image in EE
    // Both packet addresses are zero, because the draw data of a unit part comes from the model
    // file. That is also why the draw's chains are empty below.
    test::put_instance(m.image, kSceneSpace, kSceneSpace + 0x1000, {0, 0});
    test::put_instance(m.image, kSceneSpace + 0x200, kSceneSpace + 0x1000, {0});  // 1 bone: differs
    test::put_draw_area(m.image, kSceneSpace + 0x4000, 300);
    test::CdaArchiveBuilder files;
    files.add("usr/ovo/dat/body.mfb", model);
    start(files);
    Simulation::DrawItem body;
    body.instance = kSceneSpace;
    body.table_word = kSceneSpace + 0x3000;
    body.table_kind = 1;
    Simulation::DrawItem other = body;
    other.instance = kSceneSpace + 0x200;
    Simulation::DrawItem unknown = body;
    unknown.table_word = kSceneSpace + 0x6000;
    // The drawable part is last on purpose. The low bits of its key must be its place in the
    // unit's list, 2, and not the number of parts drawn before it, 0.
    q.unit_parts[3] = {unknown, other, body};
    q.bones[kSceneSpace] = {{0, kSceneSpace + 0x4000, 0, 0, 0, 0, {}},
                            {1, kSceneSpace + 0x4000, 0, 0, 0, 0, {}}};
    // Bones must be queried with unit_drawing set to 1. The check sits inside the query because
    // the flag is back at 0 once collect() returns.
    m.sim->draw_queries.draw_bones = [&](Simulation& sim, std::uint32_t instance, std::uint32_t) {
        EXPECT_EQ(sim.unit_drawing, 1);
        return q.bones[instance];
    };
    const auto frame = scene->collect(*m.sim, *m.world, {});
    EXPECT_EQ(m.sim->unit_drawing, 0);
    ASSERT_EQ(frame->draws.size(), 1u);
    const ModelDraw& d = frame->draws[0];
    // The top bit marks a unit part, unit 3 is shifted up by 16 and part 2 fills the low bits:
    // 0x8000000000030002.
    EXPECT_EQ(d.key, (std::uint64_t{1} << 63) | (std::uint64_t{3} << 16) | 2);
    EXPECT_EQ(d.draw_class, 1);
    ASSERT_NE(d.model, nullptr);
    EXPECT_EQ(d.model->bone_count(), 2u);
    EXPECT_TRUE(d.chains.empty());
    // The area's words count up from 300, so 300 is its first word. Both bones share one area.
    EXPECT_EQ(d.bones[1].data[0], 300u);
    ASSERT_EQ(frame->identified.size(), 1u);
    EXPECT_EQ(frame->identified[0].unit, 3u);
    EXPECT_EQ(frame->identified[0].path, "usr/ovo/dat/body.mfb");
    // The draw points at the very model the identified entry holds, not at a copy, so the entry
    // must outlive any use of the draw.
    EXPECT_EQ(frame->identified[0].entry->model.get(), d.model);
    EXPECT_EQ(frame->stats.units_with_parts, 1u);
    EXPECT_EQ(frame->stats.unit_parts_drawn, 1u);
    EXPECT_EQ(frame->stats.unit_part_bones, 2u);
    // These are the part whose image matches no file and the part whose single bone does not fit
    // the two-bone model.
    EXPECT_EQ(frame->stats.unit_parts_not_drawn, 2u);
}

}  // namespace
}  // namespace mr
