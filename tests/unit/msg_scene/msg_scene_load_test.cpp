/*
 * Checks what loading and releasing a message scene does to EE memory and the heap. A typical test
 * describes synthetic scene files, lets the Scene fixture turn them into data and an archive for a
 * front-end machine, loads by kind and number, then reads the work area and the blocks it points
 * to. Files are recognised by comparing their bytes in memory with the archive's, so a wrongly
 * chosen file name shows up as wrong contents. Two tests call the file name formatter directly,
 * and one checks the mission test behind the briefing's choice of templates. The archive and any
 * preset memory must be complete before the machine is built.
 */
#include "game/frontend/front_end.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/msg_scene.hpp"
#include "game/frontend/msg_work_area.hpp"
#include "game/frontend/sprites.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/game_file_error.hpp"
#include "game/machine/boot_image.hpp"

#include "tests/support/front_end_machine.hpp"
#include "tests/support/heap_walk.hpp"
#include "tests/support/msg_scene_builder.hpp"
#include "tests/support/msg_script_builder.hpp"
#include "tests/unit/frontend_ui/ee_view.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using mr::BootImage;
using mr::test::CdaArchiveBuilder;
using mr::test::FrontEndData;
using mr::test::FrontEndMachine;
using mr::test::MsgSceneArchive;
using mr::test::MsgScriptBuilder;
using mr::test::MsgScriptEntry;
namespace msgwa = mr::msgwa;
namespace msgee = mr::msgee;

// Written into the start data by the briefing test, because the load reads the campaign cycle from
// memory and takes no argument for it.
constexpr std::uint32_t kCycleByte = 0x313CEA;

// A script of `entries` plain entries: {11, 1}, one step of {12}.
std::vector<std::uint8_t> plain_script(std::uint32_t entries) {
    // The count passed in becomes the entry count the load should report, so a test can tell
    // scripts apart by their length alone.
    MsgScriptBuilder b;
    for (std::uint32_t n = 0; n < entries; ++n) b.entry(MsgScriptEntry().wait(1).step({12}));
    return b.build();
}

// The machine needs the archive at construction: build data and archive first, then the machine.
struct Scene {
    // Both builders stay members beside the machine made from them; a test's preset bytes arrive
    // through the base argument and are moved in here before the scene's files are added.
    FrontEndData data;
    CdaArchiveBuilder archive;
    std::unique_ptr<FrontEndMachine> m;
    explicit Scene(const MsgSceneArchive& scenes, FrontEndData base = FrontEndData()) : data(std::move(base)) {
        // This fills both the data and the archive, so it has to run before the machine is
        // constructed from them on the next step.
        scenes.add_to(data, archive);
        m = std::make_unique<FrontEndMachine>(data, archive);
    }
    BootImage& b() const { return *m->boot; }
    // Every call loads afresh and returns the address of a work area. Nothing is released here, so
    // a second call leaves the first scene's blocks allocated.
    std::uint32_t load(std::uint32_t kind, std::uint32_t number, std::uint8_t preset = 0) const {
        return mr::msg_scene_load(b(), kind, number, preset);
    }
    // Memory reads are unsigned; the cast lets 0xFFFF compare as -1 and 0xFFFE as -2.
    std::int16_t s16(std::uint32_t a) const { return static_cast<std::int16_t>(b().read16(a)); }
    // Whether the bytes at an EE address are the archive file's.
    bool holds(std::uint32_t address, const MsgSceneArchive& scenes, const std::string& name) const {
        // A name that was never put in the archive makes at() throw, so a mistyped expectation
        // cannot pass as a plain mismatch. Only the file's own length is compared; heap padding
        // after it does not matter.
        const auto& file = scenes.files().at(name);
        return mr::test::ee_bytes(b(), address, static_cast<std::uint32_t>(file.size())) == file;
    }
};

TEST(MsgSceneLoad, WorkAreaWordsAndDefaults) {
    MsgSceneArchive scenes;
    scenes.scene(MsgSceneArchive::Scene(5, 7).with_script(plain_script(3)));
    FrontEndData base;
    // A negative format is used on purpose, so that the sign extension into the upper half of the
    // 64-bit register value can be checked below.
    base.zbuffer_format(-2);
    Scene s(scenes, base);
    const std::uint32_t w = s.load(5, 7, 0);
    BootImage& b = s.b();

    EXPECT_EQ(mr::test::heap_tag(b, w), 192);
    EXPECT_GE(mr::test::heap_size(b, w), msgwa::kSize);
    EXPECT_EQ(w % 16, 0u);
    EXPECT_TRUE(s.holds(b.read32(w + msgwa::kScript), scenes, MsgSceneArchive::name(0x3A1490, 7)));
    EXPECT_EQ(mr::test::heap_tag(b, b.read32(w + msgwa::kScript)), 3);
    EXPECT_EQ(s.s16(w + msgwa::kObjectCount), 1);
    // Objects are 48-byte records in one block: the word at 24 points to the loaded bank file and
    // the word at 44 holds the sprite count. Object n therefore starts at 48 * n, which later
    // tests rely on.
    const std::uint32_t object0 = b.read32(w + msgwa::kObjects);
    EXPECT_TRUE(s.holds(b.read32(object0 + 24), scenes, MsgSceneArchive::name(0x3A1538, 7)));
    EXPECT_EQ(b.read32(object0 + 44), 2u);  // one sprite per bank

    // Text field built from the text file with font code 22; the file itself freed.
    const std::uint32_t text = b.read32(w + msgwa::kText);
    EXPECT_EQ(mr::test::heap_tag(b, text), 192);
    EXPECT_EQ(s.s16(text + 84), 1);
    EXPECT_EQ(b.read8(text + 116), 22);

    const std::uint32_t o = b.read32(w + msgwa::kSceneObject);
    EXPECT_EQ((std::vector<std::uint8_t>{255, 255, 255, 64, 0, 1}), mr::test::ee_bytes(b, o + 208, 6));
    // Two reads are needed: the scene object holds a pointer to the buffer, and the capacity is
    // the word 12 bytes into that buffer.
    EXPECT_EQ(b.read32(b.read32(o + 0) + 12), 336u);  // PacketBuffer capacities
    EXPECT_EQ(b.read32(b.read32(o + 4) + 12), 368u);

    const std::uint32_t menu = b.read32(w + msgwa::kMenu);
    EXPECT_EQ(mr::test::heap_tag(b, menu), 216);
    EXPECT_EQ(b.read8(menu + 147), 1);
    EXPECT_EQ(s.s16(menu + 130), -1);  // cursor sprite after menu_list_init

    // Full-frame scissor of the 640 x 448 screen, and the six state registers.
    const std::uint32_t reset = b.read32(w + msgwa::kScissorResetPacket);
    const auto scissor = mr::test::ad_pair(b, reset + 32);
    EXPECT_EQ(scissor.reg, 0x40u);
    // Scissor edges are inclusive, so 640 x 448 gives 639 at bit 16 and 447 at bit 48. The left
    // and top edges are zero and add no bits.
    EXPECT_EQ(scissor.data, 639ull << 16 | 447ull << 48);
    EXPECT_EQ(mr::test::gif_tag(b, reset + 16).nloop, 1u);
    EXPECT_EQ(mr::test::gif_tag(b, reset + 16).eop, 1u);
    const std::uint32_t state = b.read32(w + msgwa::kStatePacket);
    // -2 << 24 is 0xFE000000, which sign-extends to 0xFFFFFFFFFE000000, the same as ~0 << 25. With
    // the low bits 0x8C the expected value is 0xFFFFFFFFFE00008C; bit 32 of the constant is
    // already set by the extension.
    const std::uint64_t regs[6][2] = {{0x4E, (~0ull << 25) | 0x10000008Cull},  // -2 << 24, sign-extended
                                      {0x14, 0}, {0x4A, 0}, {0x08, 0}, {0x47, 0x3000D}, {0x42, 0x44}};
    for (std::uint32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // The tag sits at 16 and the register pairs follow from 32, 16 bytes apart, so the sixth
        // pair is at 112. The order is checked as well as the values.
        const auto p = mr::test::ad_pair(b, state + 32 + 16 * i);
        EXPECT_EQ(p.reg, regs[i][0]);
        EXPECT_EQ(p.data, regs[i][1]);
    }
    EXPECT_EQ(mr::test::gif_tag(b, state + 16).nloop, 6u);
    EXPECT_NE(b.read32(w + msgwa::kScissorPacket), 0u);

    // The player's state after loading.
    EXPECT_EQ(s.s16(w + msgwa::kEntryCount), 3);
    EXPECT_EQ(s.s16(w + msgwa::kCurrent), -1);
    EXPECT_EQ(s.s16(w + msgwa::kStep), 0);
    EXPECT_EQ(s.s16(w + msgwa::kWaitMode), 1);
    EXPECT_EQ(b.read8(w + msgwa::kKind), 5);
    EXPECT_EQ(b.read32(w + msgwa::kFlags), 0u);
    EXPECT_EQ(b.read8(w + msgwa::kClockRequest), 0);
    // The script has three entries, so 0 and 2 are its first and last, while 127 is the last slot
    // of the 128-entry tables. Finding defaults there shows that the load initialises the whole
    // table and not just the entries in use.
    for (std::uint32_t n : {0u, 2u, 127u}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(s.s16(w + msgwa::kPriority + 2 * n), 0);
        EXPECT_EQ(s.s16(w + msgwa::kEntryKind + 2 * n), 1);
        EXPECT_EQ(b.read8(w + msgwa::kEntryOptions + n), 1);
        EXPECT_EQ(s.s16(w + msgwa::kEntryFlags + 6 * n), 1);
        EXPECT_EQ(s.s16(w + msgwa::kEntryFlags + 6 * n + 2), 0);
        EXPECT_EQ(s.s16(w + msgwa::kEntryFlags + 6 * n + 4), 0);
    }
    // The prompt marker's objects, built once.
    EXPECT_EQ(b.read8(msgee::kMarkerBuilt), 1);
    const std::uint32_t marker = b.read32(msgee::kMarkerSet);
    EXPECT_EQ(b.read32(marker + 24), MsgSceneArchive::kMarkerChainAt);
    EXPECT_EQ(b.read8(b.read32(msgee::kMarkerList) + 147), 1);
    // The first scene is still allocated, so the second load must return another work area, yet it
    // has to reuse the marker set instead of building and leaking a new one.
    const std::uint32_t again = s.load(5, 7, 0);
    EXPECT_NE(again, w);
    EXPECT_EQ(b.read32(msgee::kMarkerSet), marker);
}

TEST(MsgSceneLoad, PresetSquadFlagWritesTheSquad) {
    MsgSceneArchive scenes;
    scenes.scene(MsgSceneArchive::Scene(5, 1).with_script(plain_script(1)));
    FrontEndData base;
    // The slot and the three squad bytes start with values the load should replace, so the 0, 1, 2
    // and the slot of 0 found afterwards can only come from the load.
    base.put16(msgee::kCurrentSlot, 2).put8(0x316CDB, 9).put8(0x316CDC, 9).put8(0x316CDD, 9);
    Scene s(scenes, base);
    const std::uint32_t w = s.load(5, 1, 3);
    // The preset is kept whole in the flags word as well as being acted on.
    EXPECT_EQ(s.b().read32(w + msgwa::kFlags), 3u);
    EXPECT_EQ(mr::test::ee_bytes(s.b(), 0x316CDB, 3), (std::vector<std::uint8_t>{0, 1, 2}));
    for (std::uint32_t present : {0x31360Bu, 0x31360Eu, 0x313611u}) EXPECT_EQ(s.b().read8(present), 1) << present;
    EXPECT_EQ(s.s16(msgee::kCurrentSlot), 0);
}

TEST(MsgSceneLoad, SituationNumbersOutsideOneToTwelveLoadNumberOne) {
    struct Case {
        // The situation number passed to the load.
        std::uint32_t asked;
        // The file number expected after the number table or the fallback has been applied.
        std::uint32_t loaded;
    };
    // The fallback gives file number 1 itself, not situation 1's table entry: 13 and 0 load file
    // 1, while asking for 1 goes through the table and loads 41. 1 and 12 are the ends of the
    // accepted range.
    const Case cases[] = {{13, 1}, {0, 1}, {5, 9}, {1, 41}, {12, 30}};
    MsgSceneArchive scenes;
    scenes.situation_number(1, 41).situation_number(5, 9).situation_number(12, 30);
    // Script n has n entries, so the entry count confirms the file a second time: asking for 5
    // must report 9 entries.
    for (std::uint32_t n : {1u, 9u, 41u, 30u}) scenes.scene(MsgSceneArchive::Scene(1, n).with_script(plain_script(n)));
    Scene s(scenes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        const std::uint32_t w = s.load(1, c.asked);
        EXPECT_TRUE(s.holds(s.b().read32(w + msgwa::kScript), scenes, MsgSceneArchive::name(0x3A1418, c.loaded)));
        EXPECT_EQ(s.s16(w + msgwa::kEntryCount), static_cast<std::int16_t>(c.loaded));
        const std::uint32_t objects = s.b().read32(w + msgwa::kObjects);
        // The second object's bank must follow the translated number too, not the one asked for.
        EXPECT_TRUE(s.holds(s.b().read32(objects + 48 + 24), scenes, MsgSceneArchive::situation_second_bank(c.loaded)));
    }
}

TEST(MsgSceneLoad, BriefingTemplatesByCampaignCycle) {
    struct Case {
        std::uint32_t mission;
        std::uint8_t cycle;
        bool b_templates;
    };
    // The B templates need both a cycle that selects them and a mission that has them. Mission 3
    // changes between cycles 0 and 1; mission 28 stays on the ordinary templates even in cycle 1,
    // and mission 8 does so in cycle 2. 6, 21 and 27 are missions at the edges of the ranges that
    // have the variant.
    const Case cases[] = {{3, 0, false}, {3, 1, true}, {8, 0, false}, {8, 2, false},
                          {21, 1, true}, {27, 1, true}, {28, 1, false}, {6, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mission " << c.mission << " cycle " << int(c.cycle));
        MsgSceneArchive scenes;
        MsgSceneArchive::Scene scene(2, c.mission);
        if (c.b_templates) scene.later_cycle();
        scenes.scene(scene.with_script(plain_script(2)));
        FrontEndData base;
        base.put8(kCycleByte, c.cycle);
        Scene s(scenes, base);
        const std::uint32_t w = s.load(2, c.mission);
        const std::uint32_t objects = s.b().read32(w + msgwa::kObjects);
        EXPECT_TRUE(s.holds(s.b().read32(w + msgwa::kScript), scenes,
                            MsgSceneArchive::name(c.b_templates ? 0x3A1430 : 0x3A1448, c.mission)));
        EXPECT_TRUE(s.holds(s.b().read32(objects + 24), scenes,
                            MsgSceneArchive::name(c.b_templates ? 0x3A14D8 : 0x3A14F0, c.mission)));
        EXPECT_TRUE(s.holds(s.b().read32(objects + 48 + 24), scenes,
                            MsgSceneArchive::name(c.b_templates ? 0x3A1580 : 0x3A1598, c.mission)));
        // The third object's template is the same in both cycles; only the script and the first
        // two banks switch.
        EXPECT_TRUE(s.holds(s.b().read32(objects + 96 + 24), scenes, MsgSceneArchive::name(0x3A15E0, c.mission)));
        EXPECT_EQ(s.s16(w + msgwa::kObjectCount), 3);
    }
}

TEST(MsgSceneLoad, MissionsWithoutCycleVariant) {
    // The pairs 0/1, 6/7, 20/21 and 27/28 straddle the edges where the answer flips. 0xFFFFFFFF
    // must count as having no variant whether it is taken as -1 or as a huge number.
    const std::pair<std::uint32_t, bool> cases[] = {{0, true},   {1, false},  {6, false}, {7, true},  {20, true},
                                                    {21, false}, {27, false}, {28, true}, {0xFFFFFFFF, true}};
    for (const auto& [number, without] : cases) EXPECT_EQ(mr::mission_without_cycle_variant(number), without) << number;
}

TEST(MsgSceneLoad, FileNameTemplates) {
    struct Case {
        const char* templ;
        std::string directory;
        std::uint32_t number;
        std::string expected;
    };
    const std::string long_dir(80, 'x');
    // Only %s and %d are converted. Other sequences are copied unchanged, including a lone % at
    // the end, and %% is neither collapsed nor allowed to start a %s. A width on %s is ignored, so
    // %5s gives "d/" unpadded, while %3d and %03d pad 7 with spaces or zeros. The number is
    // printed as signed and is never cut to its width, as 1234 shows. Each buffer keeps one byte
    // for the terminator: %0999d leaves 31 zeros and loses the 7, and the long directory leaves 63
    // characters and loses ".bin".
    const Case cases[] = {
        {"%sfoo_%02d.bin", "d/", 7, "d/foo_07.bin"},
        {"a%xb%", "d/", 7, "a%xb%"},
        {"%12x", "d/", 7, "%12x"},
        {"%%s", "d/", 7, "%%s"},
        {"%5s|%3d|%03d|%0d", "d/", 7, "d/|  7|007|7"},
        {"%d", "", 0xFFFFFFFF, "-1"},
        {"%03d", "", 1234, "1234"},
        {"%0999d", "", 7, std::string(31, '0')},  // the number's own 32-byte buffer
        {"%s.bin", long_dir, 7, std::string(63, 'x')},  // the name's 64-byte buffer
        {"", "d/", 7, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templ);
        FrontEndData data;
        // The formatter takes the template as an EE address, so the string must be in the start
        // data before the machine is built.
        data.put_string(0x3A1400, c.templ);
        FrontEndMachine m(data);
        EXPECT_EQ(mr::format_ee_file_name(*m.boot, 0x3A1400, c.directory, c.number), c.expected);
    }
}

TEST(MsgSceneLoad, FileNameTemplateReadsAtMost256Bytes) {
    FrontEndData data;
    // 300 characters exceed both the read limit and the 64-byte name, so the result is 63
    // characters and the terminator.
    data.put_string(0x3A1400, std::string(300, 'a'));
    FrontEndMachine m(data);
    EXPECT_EQ(mr::format_ee_file_name(*m.boot, 0x3A1400, "", 0), std::string(63, 'a'));
}

TEST(MsgSceneLoad, TipsSceneHasTwoObjectsAndNoFacePanels) {
    MsgScriptBuilder script;
    script.entry(MsgScriptEntry().wait(1).entry_kind(3, 0).priority(6).step({12}));
    MsgSceneArchive scenes;
    scenes.scene(MsgSceneArchive::Scene(3, 4).with_script(script.build()));
    Scene s(scenes);
    const std::uint32_t w = s.load(3, 4);
    BootImage& b = s.b();
    EXPECT_EQ(s.s16(w + msgwa::kObjectCount), 2);
    const std::uint32_t objects = b.read32(w + msgwa::kObjects);
    // Two 48-byte objects and nothing more; a scene of this kind must not reserve a third.
    EXPECT_EQ(mr::test::heap_size(b, objects), 96u);
    EXPECT_TRUE(s.holds(b.read32(objects + 24), scenes, MsgSceneArchive::tips_first_bank()));
    EXPECT_TRUE(s.holds(b.read32(objects + 48 + 24), scenes, MsgSceneArchive::tips_second_bank(4)));
    // These words are filled by the radio scene. They must stay zero here, since a release uses
    // them to find blocks to give back.
    EXPECT_EQ(b.read32(msgee::kFacePanelSets), 0u);
    EXPECT_EQ(b.read32(msgee::kFaceLayout), 0u);
    EXPECT_EQ(b.read8(msgee::kTipsOpen), 1);
    // The one header read at the end.
    EXPECT_EQ(s.s16(w + msgwa::kEntryCount), 1);
    EXPECT_EQ(s.s16(w + msgwa::kEntryKind), 3);
    EXPECT_EQ(s.s16(w + msgwa::kPriority), 6);
    EXPECT_EQ(s.s16(w + msgwa::kStep), 0);
}

TEST(MsgSceneLoad, HudScriptSceneBankFromTheDirectory) {
    MsgSceneArchive scenes;
    scenes.scene(MsgSceneArchive::Scene(4, 2).with_script(plain_script(1)));
    Scene s(scenes);
    const std::uint32_t w = s.load(4, 2);
    EXPECT_EQ(s.s16(w + msgwa::kObjectCount), 1);
    // The bank's name does not depend on the scene number, whereas the script's name below is
    // built with the number 2.
    EXPECT_TRUE(s.holds(s.b().read32(s.b().read32(w + msgwa::kObjects) + 24), scenes, MsgSceneArchive::hud_script_bank()));
    EXPECT_TRUE(s.holds(s.b().read32(w + msgwa::kScript), scenes, MsgSceneArchive::name(0x3A1478, 2)));
    EXPECT_EQ(s.b().read8(msgee::kTipsOpen), 0);
}

TEST(MsgSceneLoad, RadioSceneBuildsFacePanelSetsAndLayout) {
    MsgSceneArchive scenes;
    // The layout's flag is 1 and its count 2, deliberately lower than the three banks, to show
    // that the count is kept while the number of rows copied follows the banks.
    scenes.scene(MsgSceneArchive::Scene(0, 12).with_script(plain_script(1)).with_banks(3).with_layout(1, 2));
    Scene s(scenes);
    const std::uint32_t w = s.load(0, 12);
    BootImage& b = s.b();
    EXPECT_EQ(s.s16(w + msgwa::kObjectCount), 1);
    EXPECT_TRUE(s.holds(b.read32(b.read32(w + msgwa::kObjects) + 24), scenes, MsgSceneArchive::name(0x3A14A8, 12)));

    const std::uint32_t sets = b.read32(msgee::kFacePanelSets);
    ASSERT_NE(sets, 0u);
    // Three sets of 48 bytes share one block, so freeing the first address frees them all.
    EXPECT_EQ(mr::test::heap_size(b, sets), 144u);
    EXPECT_EQ(mr::test::heap_tag(b, sets), 192);
    const std::uint32_t expected[3] = {0x3A15C8, 0x3A1550, 0x3A15F8};  // parts, faces A, faces B
    for (std::uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(s.holds(b.read32(sets + 48 * i + 24), scenes, MsgSceneArchive::name(expected[i], 12)));
        EXPECT_EQ(b.read32(sets + 48 * i + 44), 3u);
    }

    // Count and flag as the file has them; as many rows as faces B has banks.
    const std::uint32_t table = b.read32(msgee::kFaceLayout);
    EXPECT_EQ(mr::test::heap_size(b, table), 16u);
    EXPECT_EQ(s.s16(table), 2);
    EXPECT_EQ(s.s16(table + 2), 1);
    const std::uint32_t rows = b.read32(table + 4);
    EXPECT_EQ(mr::test::heap_size(b, rows), 64u);  // 60 bytes in 16-byte units
    const auto& file = scenes.files().at(MsgSceneArchive::face_layout_name());
    // The file starts with a 4-byte count and flag, then 20-byte rows: three rows are bytes 4 to
    // 63. The last 4 bytes of the 64-byte block hold no row and must be zero.
    EXPECT_EQ(mr::test::ee_bytes(b, rows, 60), std::vector<std::uint8_t>(file.begin() + 4, file.begin() + 64));
    EXPECT_EQ(mr::test::ee_bytes(b, rows + 60, 4), std::vector<std::uint8_t>(4, 0));
}

// The rows the load copies (one per bank of faces B) must lie inside the layout file: a faces B
// file with more banks than the layout file has rows is refused, naming the layout file, before
// anything is copied out of the heap after it.
TEST(MsgSceneLoad, FaceLayoutRowsPastTheLayoutFileAreRefused) {
    MsgSceneArchive scenes;
    // Layout and panel files of 3 banks' rows, faces B of 4 banks: 4 + 4 x 20 bytes wanted of 64.
    scenes.scene(MsgSceneArchive::Scene(0, 12)
                     .with_script(plain_script(1))
                     .with_banks(3)
                     .with_bank_file(3, MsgSceneArchive::bank_file(4, 0x700)));
    Scene s(scenes);
    BootImage& b = s.b();
    const std::string label = mr::archive_file_label(MsgSceneArchive::face_layout_name());
    try {
        s.load(0, 12);
        // A non-fatal failure, so the checks on the layout word and the heap after the try block
        // still run.
        ADD_FAILURE() << "loaded";
    } catch (const mr::GameFileError& e) {
        EXPECT_EQ(e.file(), label);
        // The 84 bytes include the 4-byte header, which is why the range is reported from offset
        // 0.
        EXPECT_EQ(std::string(e.what()), "face layout rows at offset 0 (84 bytes) lies outside " + label + " (64 bytes)");
    }
    // The refused load must not leave a pointer to a table that was never completed.
    EXPECT_EQ(b.read32(msgee::kFaceLayout), 0u);
    EXPECT_EQ(mr::test::heap_walk_fault(b), "");
}

// A layout file that counts more rows than faces B has banks: the table counts only the rows that
// were copied, so the player's frames place no sprite from the bytes after the row block and
// leave those bytes as they were.
TEST(MsgSceneLoad, FaceLayoutCountsNoMoreRowsThanWereCopied) {
    MsgSceneArchive scenes;
    // Panel parts and layout of 5 banks' rows (count 5), faces B of 3 banks: 3 rows copied.
    scenes.scene(MsgSceneArchive::Scene(0, 12)
                     .with_script(plain_script(1))
                     .with_banks(5)
                     .with_bank_file(3, MsgSceneArchive::bank_file(3, 0x700))
                     .with_layout(0, 5));
    Scene s(scenes);
    BootImage& b = s.b();
    const std::uint32_t w = s.load(0, 12);
    const std::uint32_t table = b.read32(msgee::kFaceLayout);
    // The smaller of the file's count of 5 and the 3 rows copied.
    EXPECT_EQ(s.s16(table), 3);
    const std::uint32_t rows = b.read32(table + 4);
    // Taken before any frame runs. Rows 3 and 4 would lie in the 40 bytes starting here if the
    // player went by the file's count.
    const std::vector<std::uint8_t> after = mr::test::ee_bytes(b, rows + 60, 64);

    // Sprites 3 and 4 of the panel parts (set 0, five sprites) stand where the test put them.
    const std::uint32_t parts = b.read32(msgee::kFacePanelSets);
    const mr::FrontEnd fe = s.m->fe();
    std::vector<std::vector<std::uint8_t>> unplaced;
    for (std::int32_t i = 3; i < 5; ++i) {
        // Moving the sprites to a known place first makes the saved bytes distinct, so any later
        // placement by the player changes them. The whole sprite is saved, not just its position.
        fe.sprite_move(parts, i, 7, 9);
        unplaced.push_back(mr::test::ee_bytes(b, mr::sprite_address(b, parts, i), mr::kSpriteSize));
    }
    for (int frame = 0; frame < 4; ++frame) mr::msg_scene_run(fe, w, 0, 0);

    // Rows 0..2 scale their sprites by 1.5 (the builder's rows); sprites 3 and 4 are left alone.
    for (std::int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(b.read_float(mr::sprite_address(b, parts, i) + mr::kSpriteScaleX), 1.5f) << i;
    for (std::int32_t i = 3; i < 5; ++i)
        EXPECT_EQ(mr::test::ee_bytes(b, mr::sprite_address(b, parts, i), mr::kSpriteSize), unplaced[i - 3]) << i;
    EXPECT_EQ(mr::test::ee_bytes(b, rows + 60, 64), after);
    EXPECT_EQ(mr::test::heap_walk_fault(b), "");
}

TEST(MsgSceneLoad, HeaderPrefixesFillTheEntryTables) {
    MsgScriptBuilder script;
    script.entry(
        MsgScriptEntry().wait(1).entry_kind(2, 0).entry_flags(0, 1, 1).clock_prefix(3, 0xFFFFFFFE).priority(5).step({12}));
    // Out-of-range operands leave the defaults; the priority keeps its low 16 bits.
    script.entry(MsgScriptEntry().wait(1).entry_kind(4, 2).entry_flags(2, 0, 0xFFFFFFFF).priority(0x1FFFE).step({12}));
    // The low bits added to this entry must not disturb the reading of its prefixes: kind 3 and
    // option 1 still arrive.
    script.entry(MsgScriptEntry().wait(1).entry_kind(3, 1).step({12}).low_bits(3));
    // The header scan has to step over the clock prefix to reach the priority of 9 behind it.
    script.entry(MsgScriptEntry().wait(1).clock_prefix(1, 1).priority(9).step({12}));
    script.entry(MsgScriptEntry().priority(7).step({12}));  // without the wait-mode prefix the scan starts too late
    MsgSceneArchive scenes;
    scenes.scene(MsgSceneArchive::Scene(5, 1).with_script(script.build()));
    Scene s(scenes);
    const std::uint32_t w = s.load(5, 1);
    BootImage& b = s.b();
    struct Row {
        std::int16_t kind;
        std::uint8_t option;
        std::int16_t flags[3];
        std::int16_t priority;
    };
    // Row 1 shows the rejected operands: kind, option and flags keep 1, 1 and {1, 0, 0}, while
    // 0x1FFFE is cut to 0xFFFE and reads as -2. Row 4 is all defaults, although its entry asked
    // for priority 7.
    const Row rows[] = {
        {2, 0, {0, 1, 1}, 5}, {1, 1, {1, 0, 0}, -2}, {3, 1, {1, 0, 0}, 0}, {1, 1, {1, 0, 0}, 9}, {1, 1, {1, 0, 0}, 0},
    };
    EXPECT_EQ(s.s16(w + msgwa::kEntryCount), 5);
    for (std::uint32_t n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(s.s16(w + msgwa::kEntryKind + 2 * n), rows[n].kind);
        EXPECT_EQ(b.read8(w + msgwa::kEntryOptions + n), rows[n].option);
        // Each entry has three 16-bit flags, so the step is 6 bytes: flag 2 of entry 4 is at 6 * 4
        // + 4 = 28.
        for (std::uint32_t j = 0; j < 3; ++j) EXPECT_EQ(s.s16(w + msgwa::kEntryFlags + 6 * n + 2 * j), rows[n].flags[j]);
        EXPECT_EQ(s.s16(w + msgwa::kPriority + 2 * n), rows[n].priority);
    }
    EXPECT_EQ(b.read8(w + msgwa::kClockRequest), 0);  // prefix 29 acts only while playing
}

TEST(MsgSceneLoad, HeaderCountingMoreThan128EntriesFillsOnlyTheTables) {
    MsgScriptBuilder script;
    for (int n = 0; n < 300; ++n)
        script.entry(MsgScriptEntry().wait(1).entry_kind(2, 0).priority(0x7777).step({12}));
    MsgSceneArchive scenes;
    scenes.scene(MsgSceneArchive::Scene(5, 1).with_script(script.build()));
    Scene s(scenes);
    const std::uint32_t w = s.load(5, 1);
    // The count is stored as the script gives it and is not limited to 128, so code that indexes
    // the tables by entry must check the bound itself.
    EXPECT_EQ(s.s16(w + msgwa::kEntryCount), 300);
    EXPECT_EQ(s.s16(w + msgwa::kPriority + 2 * 127), 0x7777);
    EXPECT_EQ(s.s16(w + msgwa::kEntryKind + 2 * 127), 2);
    // Where entries 128 and up would have landed: the entry kinds, the wait mode, the count, current.
    EXPECT_EQ(s.s16(w + msgwa::kEntryKind), 2);
    EXPECT_EQ(s.s16(w + msgwa::kWaitMode), 1);
    EXPECT_EQ(s.s16(w + msgwa::kCurrent), -1);
    EXPECT_EQ(s.b().read32(w + msgwa::kFlags), 0u);
}

TEST(MsgSceneLoad, DatabaseWithoutCountWordKeepsNoEntries) {
    MsgScriptBuilder script;
    // The first word is overridden, so the entry behind it must be ignored altogether: the count
    // is 0 and its priority of 4 never reaches the table.
    script.first_word(16).entry(MsgScriptEntry().wait(1).priority(4).step({12}));
    MsgSceneArchive scenes;
    scenes.scene(MsgSceneArchive::Scene(5, 1).with_script(script.build()));
    Scene s(scenes);
    const std::uint32_t w = s.load(5, 1);
    EXPECT_EQ(s.s16(w + msgwa::kEntryCount), 0);
    EXPECT_EQ(s.s16(w + msgwa::kPriority), 0);
}

TEST(MsgSceneLoad, MissingFilesAndUnknownKindsThrowTheLoadersError) {
    MsgSceneArchive scenes;
    scenes.scene(MsgSceneArchive::Scene(5, 1).with_script(plain_script(1)));
    Scene s(scenes);
    try {
        s.load(5, 2);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        // The message carries the name built from the template and the number asked for, which
        // shows that the lookup failed on the script of scene 2.
        EXPECT_EQ(std::string(e.what()), "CDA.PAK has no entry " + MsgSceneArchive::name(0x3A1490, 2));
    }
    try {
        // Kinds run from 0 to 5. Kind 6 has no template, so the same archive error appears with no
        // name after it.
        s.load(6, 1);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "CDA.PAK has no entry ");
    }
}

// Releasing a loaded scene of any kind gives every block it took back to the heap (the radio
// scene's face panel sets and their layout, the tips scene's two sets and the single sets of the
// other kinds among them) and clears the words that named them.
TEST(MsgSceneRelease, EveryKindGivesItsBlocksBack) {
    struct Case {
        // number is the file put in the archive and asked is what the load receives. They differ
        // only for kind 1, where 13 falls back to file 1 and needs no number table.
        std::uint32_t kind, number, asked;
    };
    const Case cases[] = {{0, 12, 12}, {1, 1, 13}, {2, 8, 8}, {3, 4, 4}, {4, 2, 2}, {5, 7, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        MsgSceneArchive::Scene scene(c.kind, c.number);
        scene.with_script(plain_script(1));
        // The radio scene also needs its panel banks and layout. A count of 5 over 3 banks makes
        // the release follow a load that reduced the count.
        if (c.kind == 0) scene.with_banks(3).with_layout(1, 5);
        MsgSceneArchive scenes;
        scenes.scene(scene);
        Scene s(scenes);
        BootImage& b = s.b();
        // Without this the first load would build the marker objects, which outlive the scene, and
        // the free byte count could not return to its starting value.
        mr::msg_marker_setup(b);  // built once for every scene and kept
        const std::uint32_t free_before = b.heap.free_bytes();
        const std::uint32_t w = s.load(c.kind, c.asked);
        // Guards the comparison below: a load that took nothing would make the release look
        // complete.
        ASSERT_LT(b.heap.free_bytes(), free_before);
        s.m->fe().msg_scene_release(w);
        EXPECT_EQ(b.heap.free_bytes(), free_before);
        EXPECT_EQ(b.read32(msgee::kFacePanelSets), 0u);
        EXPECT_EQ(b.read32(msgee::kFaceLayout), 0u);
        // Loading the tips scene sets this byte to 1, so for kind 3 the release has to clear it;
        // for the other kinds it must remain 0.
        EXPECT_EQ(b.read8(msgee::kTipsOpen), 0);
    }
}

}  // namespace
