// The deployment screen's assets: the mission target text, the build with its sprite maps, layout
// tables and state packets, the radio window's map window, and the release.
#include "game/frontend/campaign_objects.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/map_window.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/text.hpp"
#include "game/frontend/text_field_layout.hpp"
#include "game/frontend/texture_banks.hpp"
#include "game/machine/game_file_error.hpp"
#include "game/machine/world.hpp"
#include "tests/support/heap_walk.hpp"
#include "tests/support/text_fixtures.hpp"
#include "tests/unit/deployment/deployment_rig.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace mr {
namespace {

namespace de = deploy_ee;
using test::DeploymentRig;
using test::DeploymentScreenFiles;
using test::FrontEndData;

const std::string kBuiltLine =
    "deployment screen: assets built (PAK_TUK_BRF, 18 sprite sets, map window, texts) (FUN_001c84f0 / "
    "FUN_001c89c8 / FUN_001c87d0)";

std::string target_line(const DeploymentRig& r) {
    for (const std::string& m : r.game().messages())
        if (m.rfind("deployment screen: target text: ", 0) == 0) return m;
    return {};
}

TEST(TargetText, TheFileByStageAndCycle) {
    // The directory string runs on into the template's bytes (40 bytes on), so a template of 110
    // bytes without a '%' makes a directory of 150 bytes for the second name.
    const std::string dir40(40, 'd');
    const std::string templ110(110, 't');
    struct Case {
        std::uint16_t stage;
        std::uint8_t cycle;
        std::string dir;
        std::string templ;
        std::string name;  // the file that must be read
    };
    const Case cases[] = {
        {3, 1, dir40, templ110, dir40 + templ110 + "target_03b.txt"},
        {3, 1, "tgt/", "%starget_%02d.txt", "tgt/target_03b.txt"},
        {7, 1, "tgt/", "%starget_%02d.txt", "tgt/target_07.txt"},
        {3, 0, "tgt/", "%starget_%02d.txt", "tgt/target_03.txt"},
        {21, 2, "tgt/", "%starget_%02d.txt", "tgt/target_21b.txt"},
        {28, 2, "tgt/", "%starget_%02d.txt", "tgt/target_28.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeploymentScreenFiles files;
        files.target_directory = c.dir;
        files.target_template = c.templ;
        files.targets[c.name] = DeploymentScreenFiles::target_lines({"X"});
        DeploymentRig r(
            files, [&](FrontEndData& d) { d.put16(kEeStageNumber, c.stage).put8(kEeRoundNumber, c.cycle); });
        r.fe().load_target_text();
        EXPECT_TRUE(r.has_message_starting("deployment screen: target text " + c.name + ": "));
        EXPECT_NE(r.ee().read32(de::kTargetField), 0u);
    }
}

TEST(TargetText, LogsTheTextWithSeparatorsAndHexBytes) {
    struct Case {
        std::vector<std::uint8_t> text;
        std::string logged;
    };
    const Case cases[] = {
        {DeploymentScreenFiles::target_lines({"A", "B", "C"}),
         "deployment screen: target text: A | B | C | "},
        {{'x', 0x82, 'y', 0x0D, 0x0A, 0}, "deployment screen: target text: x<82>y | "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        DeploymentScreenFiles files;
        files.targets["tgt/target_03.txt"] = c.text;
        DeploymentRig r(files);
        r.fe().load_target_text();
        EXPECT_EQ(target_line(r), c.logged);
    }
}

TEST(TargetText, LogsEachEntrySizeAndFreesTheFile) {
    DeploymentScreenFiles files;
    files.targets["tgt/target_03.txt"] = test::TextSourceWriter()
                                             .row({0x8260, 0x8261, 0x8262})
                                             .end_entry()
                                             .row({0x8263})
                                             .row({0x8264})
                                             .end_entry()
                                             .end_text()
                                             .data();
    DeploymentRig r(files);
    const std::uint32_t free_before = r.boot().heap.free_bytes();
    r.fe().load_target_text();
    const std::uint32_t field = r.ee().read32(de::kTargetField);
    ASSERT_EQ(r.ee().read16(field + 114), 2);
    const std::uint32_t widths = r.ee().read32(field + 108);
    const std::uint32_t sprites = r.ee().read32(field + 76);
    const auto w = [&](std::uint32_t i) { return std::to_string(r.ee().read16(widths + 2 * i)); };
    const auto h = [&](std::uint32_t i) {
        return std::to_string(r.ee().read16(sprites + kSpriteSize * i + 10));
    };
    // Two rows make the second entry taller than the first.
    EXPECT_LT(r.ee().read16(sprites + 10), r.ee().read16(sprites + kSpriteSize + 10));
    EXPECT_EQ(r.messages("deployment screen: target text tgt/target_03.txt: 2 lines (w x h " + w(0) + "x" +
                         h(0) + "/" + w(1) + "x" + h(1) + ")"),
              1u);
    // The field stays; the file went back to the heap.
    r.fe().text_field_release(field);
    r.boot().heap.free(field);
    EXPECT_EQ(r.boot().heap.free_bytes(), free_before);
}

// Every word the build publishes, each with the object's size where the build allocates it.
const std::uint32_t kPublished[] = {
    de::kDeploymentFile,
    de::kDeploymentSets,
    de::kRadioWindow,
    de::kPanelPacket,
    de::kDarkPanelPacket,
    de::kTeamPacket,
    de::kClipPacket,
    de::kUnclipPacket,
    de::kBasePacket,
    de::kMenuSets,
    de::kMenuLists,
    de::kRouteLists,
    de::kCellGrid,
    de::kTeamBlock,
    de::kFields,
    de::kDialogField,
    de::kScene,
    de::kTargetField,
    de::kCommandSet,
    de::kCommandLists,
    de::kCommandPacket,
    de::kMenuLayouts,
    de::kMenuLayouts + 4,
    de::kMenuLayouts + 8,
    de::kMenuLayouts + 12,
    de::kMenuLayouts + 16,
    de::kMenuLayouts + 20,
};

TEST(DeploymentAssets, BuildPublishesItsObjectsLogsAndBuildsTheSceneLast) {
    DeploymentRig r;
    r.fe().build_deployment_assets();
    for (const std::uint32_t word : kPublished) EXPECT_NE(r.ee().read32(word), 0u) << std::hex << word;
    EXPECT_EQ(r.ee().read32(de::kLayoutFile), 0u);  // freed again
    EXPECT_NE(r.ee().read32(campaign_ee::kCampaignBlock), 0u);
    EXPECT_EQ(r.messages(kBuiltLine), 1u);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"stage_unit_data_load 3", "build_deployment_scene"}));
    // The system text object over the UI's glyph chain.
    EXPECT_EQ(r.ee().read32(de::kSystemGlyphChain), DeploymentScreenFiles::kGlyphChain);
    EXPECT_EQ(r.ee().read16(de::kSystemText + 118), 128);
    // Bit 8 of the save flags word is cleared, the others kept.
    r.ee().write32(scene_ee::kDeploymentFlags, 0xF9FF);
    r.fe().release_deployment_assets();
    r.fe().build_deployment_assets();
    EXPECT_EQ(r.ee().read32(scene_ee::kDeploymentFlags), 0xF8FFu);
}

// A damaged deployment file or layout and text file (a row pointing past the file, a bank chain or
// a layout running out of it) is refused with an error naming the file before the build writes a
// sprite set over the heap blocks after the file; the heap still walks.
TEST(DeploymentAssets, TablesPointingOutsideTheirFileAreRefused) {
    const DeploymentScreenFiles files;
    struct Case {
        const char* what;
        bool layout_file;  // the damage is in the layout and text file
        std::function<void(EeView, std::uint32_t file, std::uint32_t size)> damage;
        std::string refusal;  // how the text begins; empty: built, and the menu runs
    };
    const Case cases[] = {
        {"deployment set 0's row far past the file", false,
         [](EeView ee, std::uint32_t f, std::uint32_t) { ee.write32(f + 8 * 18, 0x10000); }, "member 18 at offset 65536"},
        {"menu set 0's chain straddling the file's end", false,
         [](EeView ee, std::uint32_t f, std::uint32_t size) { ee.write32(f + 8 * 6, size - 8); }, "member 6 at offset "},
        {"a bank of set 0's chain after the file's end", false,
         [](EeView ee, std::uint32_t f, std::uint32_t size) {
             const std::uint32_t chain = f + ee.read32(f + 8 * 18);
             ee.write32(chain + 12, size);  // its next bank at the file's size from it
         },
         "texture bank header at offset "},
        {"menu set 0's layout counting more rows than the file holds", true,
         [](EeView ee, std::uint32_t f, std::uint32_t) { ee.write16(f + ee.read32(f + 8 * 7), 30000); },
         "sprite layout of member 7 at offset "},
        {"the menu text before the file", true,
         [](EeView ee, std::uint32_t f, std::uint32_t) { ee.write32(f, 0xFFFFFF00u); }, "member 0 at offset -256"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeploymentRig r;
        BootImage& b = r.boot();
        const std::string name = c.layout_file ? files.layout_name : files.deployment_name;
        // The build reuses the files it finds loaded.
        const std::uint32_t deployment = b.load_asset(files.deployment_name);
        const std::uint32_t layouts = b.load_asset(files.layout_name);
        r.ee().write32(de::kDeploymentFile, deployment);
        r.ee().write32(de::kLayoutFile, layouts);
        const std::uint32_t file = c.layout_file ? layouts : deployment;
        c.damage(r.ee(), file, b.archive.find(name)->size);
        try {
            r.fe().build_deployment_assets();
            ADD_FAILURE() << "built";
        } catch (const GameFileError& e) {
            EXPECT_EQ(e.file(), archive_file_label(name));
            EXPECT_EQ(std::string(e.what()).rfind(c.refusal, 0), 0u) << e.what();
            EXPECT_NE(std::string(e.what()).find(" lies outside " + archive_file_label(name)), std::string::npos)
                << e.what();
        }
        EXPECT_EQ(test::heap_walk_fault(b), "");
    }
}

// The deployment menu turns the palettes of five banks of its first menu set every other frame
// (64 bytes at the bank + 16 + its CLUT offset). A bank that lies in the deployment file but whose
// palette does not is refused with the file named when the assets are built, before the menu's
// frames could turn the heap's header or the block after the file; the heap still walks.
// A cycled bank whose palette lies outside the file is refused before the menu runs; a bank without
// a palette (no magic, or no CLUT block) is built and its bytes are left by the menu's cycling.
TEST(DeploymentAssets, ACycledPaletteOutsideTheFileIsRefusedBeforeTheMenuRuns) {
    const DeploymentScreenFiles files;
    constexpr std::int32_t kCycled = 5;  // the bank of menu set 0 (entry 6) the first cycle word names
    struct Case {
        const char* what;
        // Damages the bank; returns where its palette now lies.
        std::function<std::uint32_t(BootImage&, std::uint32_t file, std::uint32_t size, std::uint32_t bank)> damage;
        std::string refusal;  // how the text begins
    };
    const Case cases[] = {
        {"a bank without the magic whose CLUT offset points at the heap's header",
         [](BootImage& b, std::uint32_t, std::uint32_t, std::uint32_t bank) {
             b.write16(bank + 2, 0);
             b.write32(bank + 4, b.heap.header() - bank - 16);
             return b.heap.header();
         },
         ""},
        {"a bank with the magic and no CLUT block: its image header right after its own",
         [](BootImage& b, std::uint32_t, std::uint32_t, std::uint32_t bank) {
             b.write32(bank + 4, 0);
             return bank + 16;
         },
         ""},
        {"a CLUT block that is the file's last 16 bytes, of data size 0",
         [](BootImage& b, std::uint32_t f, std::uint32_t size, std::uint32_t bank) {
             b.write32(bank + 4, f + size - 16 - bank);
             b.write32(f + size - 4, 0);
             return f + size;
         },
         "texture bank palette at offset "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeploymentRig r({}, [](FrontEndData& d) { d.put16(de::kCycleBanks, kCycled); });
        BootImage& b = r.boot();
        // The build reuses the file it finds loaded.
        const std::uint32_t file = b.load_asset(files.deployment_name);
        r.ee().write32(de::kDeploymentFile, file);
        const std::uint32_t size = b.archive.find(files.deployment_name)->size;
        const std::uint32_t bank = bank_chain_nth(b, file + r.ee().read32(file + 8 * 6), kCycled);
        const std::uint32_t palette = c.damage(b, file, size, bank);
        std::string refused;
        try {
            r.fe().build_deployment_assets();
            // The bytes there as the build leaves them: the menu's frames must not turn them.
            std::vector<std::uint8_t> built(64), after(64);
            b.ee().read_bytes(palette, built);
            r.ee().write8(de::kOpenFirst, 1);
            r.ee().write8(de::kMenuState, 0);
            r.ee().write8(de::kTopState, 1);
            for (int i = 0; i < 4; ++i) r.frame(0, [](const FrontEnd& f) { return f.deployment_menu(); });
            b.ee().read_bytes(palette, after);
            EXPECT_EQ(after, built);
        } catch (const GameFileError& e) {
            refused = e.what();
            EXPECT_EQ(e.file(), archive_file_label(files.deployment_name));
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        if (c.refusal.empty()) {
            EXPECT_EQ(refused, "");
        } else {
            EXPECT_EQ(refused.rfind(c.refusal, 0), 0u) << refused;
            EXPECT_NE(refused.find(" lies outside " + archive_file_label(files.deployment_name)), std::string::npos)
                << refused;
        }
        EXPECT_EQ(test::heap_walk_fault(b), "");
    }
}

TEST(DeploymentAssets, MenuStatesAboveFiveBecomeTheTopMenu) {
    DeploymentRig r;
    for (std::uint8_t state = 0; state <= 11; ++state) {
        r.ee().write8(de::kMenuState, state);
        r.fe().build_deployment_assets();
        EXPECT_EQ(r.ee().read8(de::kMenuState), state > 5 ? 0 : state) << int{state};
        r.fe().release_deployment_assets();
    }
}

TEST(DeploymentAssets, StatePacketsHoldTheirRegisters) {
    struct Case {
        std::int32_t width, lines;
        std::uint64_t unclip;
    };
    for (const Case c : {Case{640, 448, 0x01BF0000027F0000ull}, Case{512, 224, 0x00DF000001FF0000ull}}) {
        DeploymentRig r({}, [&](FrontEndData& d) { d.screen(c.width, c.lines); });
        r.fe().build_deployment_assets();
        // The pairs after the 32 bytes of tags: value, then register.
        const auto pair = [&](std::uint32_t word, std::uint32_t i) {
            const std::uint32_t start = r.ee().read32(r.ee().read32(word) + kPacketStart);
            return std::pair{r.ee().read64(start + 32 + 16 * i), r.ee().read64(start + 40 + 16 * i)};
        };
        EXPECT_EQ(pair(de::kUnclipPacket, 0), std::pair(c.unclip, std::uint64_t{0x40}));
        EXPECT_EQ(pair(de::kClipPacket, 0),
                  std::pair(std::uint64_t{0x018A0041026700B2}, std::uint64_t{0x40}));
        const std::pair<std::uint64_t, std::uint64_t> base[] = {
            {(std::uint64_t{2} << 24) | 0x10000008Cull, 0x4E},
            {0, 0x14},
            {0, 0x4A},
            {0, 0x08},
            {0x3000D, 0x47}};
        for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(pair(de::kBasePacket, i), base[i]) << i;
        const std::pair<std::uint64_t, std::uint64_t> command[] = {
            {(std::uint64_t{2} << 24) | 0x10000008Cull, 0x4E},
            {0, 0x14},
            {0, 0x4A},
            {0, 0x08},
            {0x3000D, 0x47},
            {0x44, 0x42}};
        for (std::uint32_t i = 0; i < 6; ++i) EXPECT_EQ(pair(de::kCommandPacket, i), command[i]) << i;
    }
}

// The GS block of the picture of sprite n of a set: which bank of the chain it draws.
std::uint32_t sprite_block(const DeploymentRig& r, std::uint32_t set, std::int32_t n) {
    return r.ee().read32(sprite_address(r.boot(), set, n));
}

// The radio window's pilot lines (a pool of ten PrimPackets), which its release keeps: freed by
// the test, so that the heap shows what else the release left.
void free_pilot_lines(const DeploymentRig& r, std::uint32_t pool) {
    for (std::uint32_t i = 0; i < 10; ++i) r.boot().heap.free(r.ee().read32(pool + kPrimPacketSize * i));
    r.boot().heap.free(pool);
}

TEST(DeploymentAssets, SpriteMapsOfTheKinds) {
    DeploymentRig r;
    r.fe().build_deployment_assets();
    const std::uint32_t sets = r.ee().read32(de::kDeploymentSets);
    const auto set = [&](std::uint32_t i) { return sets + kSpriteSetSize * i; };
    // Bank k's picture: the sprite that an identity map gives bank k (set 3 has 2 banks, so use
    // the sets' own identity runs to name banks).
    struct Case {
        std::uint32_t set;
        std::int32_t sprite;
        std::int32_t same_as;  // a sprite of the same set drawing the same bank
        std::int32_t count;
    };
    const Case cases[] = {
        {1, 200, 190, 374},  // kind 200: 194..373 cycle through 87..96, so 200 draws bank 93 (= sprite 190)
        {1, 373, 193, 374},  // 373 -> 87 + 179 % 10 = 96
        {1, 97, 0, 374},     // 97..193 -> 0..96
        {2, 75, 0, 84},      // kind 100: 75..83 -> 0..8
        {2, 44, 42, 84},     // 43, 44 -> 42
        {7, 18, 0, 36},      // kind 101: 18 -> 0
        {8, 30, 6, 36},      // kind 102: 30..35 -> 6..11
        {6, 40, 3, 74},      // kind 110: 37..73 -> 0..36
        {0, 100, 51, 137},   // kind 120: 93..136 -> 44..87
        {3, 1, 1, 2},        // any other kind: the chain's banks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "set " << c.set << " sprite " << c.sprite);
        EXPECT_EQ(sprite_set_count(r.boot(), set(c.set)), c.count);
        EXPECT_EQ(sprite_block(r, set(c.set), c.sprite), sprite_block(r, set(c.set), c.same_as));
        if (c.same_as > 0) {
            EXPECT_NE(sprite_block(r, set(c.set), c.sprite), sprite_block(r, set(c.set), c.same_as - 1));
        }
    }
    // The menu sets (kind j for set j): the top menu's set 0 and set 4 map runs of their own.
    const std::uint32_t menu_sets = r.ee().read32(de::kMenuSets);
    const Case menu_cases[] = {
        {0, 70, 55, 123},    // kind 0: 69..78 -> 55
        {0, 121, 58, 123},   // 121 -> 58
        {4, 100, 17, 177},   // kind 4: 85..174 -> 17
        {4, 176, 25, 177},   // 176 -> 25
        {4, 50, 18, 177},    // 45..64 -> 18
    };
    for (const Case& c : menu_cases) {
        SCOPED_TRACE(::testing::Message() << "menu set " << c.set << " sprite " << c.sprite);
        const std::uint32_t set = menu_sets + kSpriteSetSize * c.set;
        EXPECT_EQ(sprite_set_count(r.boot(), set), c.count);
        EXPECT_EQ(sprite_block(r, set, c.sprite), sprite_block(r, set, c.same_as));
        EXPECT_NE(sprite_block(r, set, c.sprite), sprite_block(r, set, c.same_as - 1));
    }
    // Every sprite of every set is at scale 1.0 without the global 2D scale.
    const std::uint32_t sprite = sprite_address(r.boot(), set(1), 300);
    EXPECT_EQ(r.ee().read_float(sprite + 40), 1.0f);
    EXPECT_EQ(r.ee().read16(sprite + 18) & spriteflag::kGlobalScale, 0);
}

// Each set draws the pictures of its own entry of the deployment file: the suits' five sets, the
// faces and the menus' six sets each over the chain their entry holds.
TEST(DeploymentAssets, EachSetDrawsTheChainOfItsOwnEntry) {
    DeploymentRig r;
    r.fe().build_deployment_assets();
    const std::uint32_t file = r.ee().read32(de::kDeploymentFile);
    const auto entry = [&](std::uint32_t e) { return file + r.ee().read32(file + 8 * e); };
    const std::uint32_t sets = r.ee().read32(de::kDeploymentSets);
    for (std::uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(r.ee().read32(sets + kSpriteSetSize * i + 24), entry(DeploymentScreenFiles::kDeploymentSetEntry[i]))
            << "deployment set " << i;
    const std::uint32_t menu_sets = r.ee().read32(de::kMenuSets);
    for (std::uint32_t j = 0; j < 6; ++j)
        EXPECT_EQ(r.ee().read32(menu_sets + kSpriteSetSize * j + 24), entry(DeploymentScreenFiles::kMenuSetEntry[j]))
            << "menu set " << j;
}

// The three text fields: the menu's help lines in pale yellow, TEAM SETUP's line in grey and the
// SORTIE dialog's lines in orange, each from its own entry of the layout and text file (26, 1 and
// 2 entries in the fixture).
TEST(DeploymentAssets, TextFieldsTakeTheirEntriesAndColours) {
    DeploymentRig r({}, [](FrontEndData& d) { d.put32(text_field_layout::kBasePalette + 4 * 15, 0x80FFFFFFu); });
    r.fe().build_deployment_assets();
    const std::uint32_t fields = r.ee().read32(de::kFields);
    struct Case {
        const char* name;
        std::uint32_t field;
        std::uint16_t entries;
        std::uint8_t red, green, blue;
    };
    const Case cases[] = {
        {"menu", fields, 26, 255, 255, 120},
        {"TEAM SETUP", fields + 128, 1, 200, 200, 200},
        {"SORTIE dialog", r.ee().read32(de::kDialogField), 2, 250, 128, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.ee().read16(c.field + 114), c.entries);
        // Palette entry 15 of the field: the UI palette's white scaled by the field's colour.
        EXPECT_EQ(r.ee().read8(c.field + 60), c.red);
        EXPECT_EQ(r.ee().read8(c.field + 61), c.green);
        EXPECT_EQ(r.ee().read8(c.field + 62), c.blue);
        EXPECT_EQ(r.ee().read8(c.field + 63), 0x80);
    }
}

// The command window's set: sprites 78..87 show the icon banks 0..9 again and sprites 88..287 the
// digit banks of the executable's table, one to ten over and over.
TEST(DeploymentAssets, CommandWindowSpritesShowTheIconsAndTheDigitBanks) {
    const std::uint8_t digits[10] = {17, 15, 13, 11, 9, 16, 14, 12, 10, 8};
    DeploymentRig r({}, [&](FrontEndData& d) {
        d.put_bytes(de::kDigitBanks, std::vector<std::uint8_t>(digits, digits + 10));
    });
    r.fe().build_deployment_assets();
    const std::uint32_t set = r.ee().read32(de::kCommandSet);
    ASSERT_EQ(sprite_set_count(r.boot(), set), 288);
    for (std::int32_t i = 0; i < 10; ++i) EXPECT_EQ(sprite_block(r, set, 78 + i), sprite_block(r, set, i)) << i;
    for (const std::int32_t i : {0, 8, 9, 10, 19, 123, 199}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sprite_block(r, set, 88 + i), sprite_block(r, set, digits[i % 10]));
    }
    // Every sprite at scale 1.0 without the global 2D scale.
    for (const std::int32_t i : {0, 130, 287}) {
        const std::uint32_t sprite = sprite_address(r.boot(), set, i);
        EXPECT_EQ(r.ee().read_float(sprite + 40), 1.0f) << i;
        EXPECT_EQ(r.ee().read_float(sprite + 44), 1.0f) << i;
        EXPECT_EQ(r.ee().read16(sprite + 18) & spriteflag::kGlobalScale, 0) << i;
    }
}

// The command window's objects are shared with the mission HUD: once built they are not built
// again over themselves.
TEST(DeploymentAssets, CommandWindowObjectsAreBuiltOnce) {
    DeploymentRig r;
    r.fe().build_deployment_assets();
    const std::uint32_t words[3] = {r.ee().read32(de::kCommandSet), r.ee().read32(de::kCommandLists),
                                    r.ee().read32(de::kCommandPacket)};
    const std::uint32_t free_before = r.boot().heap.free_bytes();
    r.fe().build_command_window_objects();
    EXPECT_EQ(r.ee().read32(de::kCommandSet), words[0]);
    EXPECT_EQ(r.ee().read32(de::kCommandLists), words[1]);
    EXPECT_EQ(r.ee().read32(de::kCommandPacket), words[2]);
    EXPECT_EQ(r.boot().heap.free_bytes(), free_before);
}

// Menu set 5 (kind 5) over a chain of 30 banks: 63 sprites, the last four showing banks 25..28.
TEST(DeploymentAssets, MenuSet5ShowsBanks25To28InItsLastFourSprites) {
    DeploymentScreenFiles files;
    files.banks[DeploymentScreenFiles::kMenuSetEntry[5]] = 30;
    DeploymentRig r(files);
    r.fe().build_deployment_assets();
    const std::uint32_t set = r.ee().read32(de::kMenuSets) + kSpriteSetSize * 5;
    ASSERT_EQ(sprite_set_count(r.boot(), set), 63);
    for (std::int32_t i = 59; i <= 62; ++i) {
        EXPECT_EQ(sprite_block(r, set, i), sprite_block(r, set, i - 34)) << i;
        EXPECT_NE(sprite_block(r, set, i), sprite_block(r, set, i - 35)) << i;
    }
}

TEST(DeploymentAssets, AShortChainOfKind110MapsOnlyItsOwnSprites) {
    // 20 banks: 40 sprites, of which 37..39 take banks 0..2; the map is not written past its end.
    DeploymentScreenFiles files;
    files.banks[12] = 20;
    DeploymentRig r(files);
    // A block at the top of the heap, just above where the build's temporary maps go.
    const std::uint32_t guard = r.boot().heap.alloc_top(64, 16, 1);
    for (std::uint32_t i = 0; i < 64; ++i) r.ee().write8(guard + i, 0xA5);
    r.fe().build_deployment_assets();
    for (std::uint32_t i = 0; i < 64; ++i) ASSERT_EQ(r.ee().read8(guard + i), 0xA5) << i;
    r.boot().heap.free(guard);
    const std::uint32_t set = r.ee().read32(de::kDeploymentSets) + kSpriteSetSize * 6;
    EXPECT_EQ(sprite_set_count(r.boot(), set), 40);
    for (std::int32_t i = 37; i < 40; ++i)
        EXPECT_EQ(sprite_block(r, set, i), sprite_block(r, set, i - 37)) << i;
    // The heap's blocks stay whole: the same build and release again leave the same free space
    // (but for the radio window's kept pilot lines).
    r.fe().release_deployment_assets();
    const std::uint32_t free_after = r.boot().heap.free_bytes();
    r.fe().build_deployment_assets();
    EXPECT_EQ(sprite_set_count(r.boot(), set), 40);
    const std::uint32_t lines = r.ee().read32(r.ee().read32(de::kRadioWindow) + 24);
    r.fe().release_deployment_assets();
    free_pilot_lines(r, lines);
    EXPECT_EQ(r.boot().heap.free_bytes(), free_after);
}

TEST(DeploymentAssets, MenuLayoutsKeepTheirCountFlagAndRows) {
    DeploymentScreenFiles files;
    files.menu_rows[1] = 2;  // fewer rows than set 1's 3 banks
    files.menu_rows[3] = 9;  // more rows than set 3's 3 banks: cut to 3
    DeploymentRig r(files);
    r.fe().build_deployment_assets();
    struct Case {
        std::uint32_t j;
        std::uint16_t rows;
    };
    for (const Case c : {Case{0, 61}, Case{1, 2}, Case{3, 3}, Case{4, 26}}) {
        SCOPED_TRACE(c.j);
        const std::uint32_t table = r.ee().read32(de::kMenuLayouts + 4 * c.j);
        EXPECT_EQ(r.ee().read16(table), c.rows);
        EXPECT_EQ(r.ee().read16(table + 2), c.j);  // the layout's flag
        const std::uint32_t rows = r.ee().read32(table + 4);
        for (std::uint32_t b = 0; b < 20u * c.rows; ++b)
            ASSERT_EQ(r.ee().read8(rows + b),
                      static_cast<std::uint8_t>(10 * c.j + 1 + 16 * (b / 20) + b % 20))
                << b;
    }
}

TEST(DeploymentAssets, ReleaseClearsEveryWordButTheStaleOnesAndFreesAll) {
    DeploymentRig r;
    // A first visit builds what outlives it (the campaign objects, the message scenes' prompt
    // marker); the next one gives back all it takes but the kept pilot lines.
    r.fe().build_deployment_assets();
    r.fe().release_deployment_assets();
    const std::uint32_t free_before = r.boot().heap.free_bytes();
    r.fe().build_deployment_assets();
    const std::uint32_t lists = r.ee().read32(de::kCommandLists);
    const std::uint32_t packet = r.ee().read32(de::kCommandPacket);
    const std::uint32_t lines = r.ee().read32(r.ee().read32(de::kRadioWindow) + 24);
    // What the menu's frames queued goes with the objects it drew.
    r.fe().draw_queue_add(r.ee().read32(r.ee().read32(de::kPanelPacket)), kDrawPackets, 1, 10);
    r.fe().draw_queue_add(0x1E30000, kDrawSprite, 2, 10);
    r.fe().release_deployment_assets();
    for (int q = 0; q < DrawQueue::kLayers; ++q) EXPECT_TRUE(DrawQueue::read_layer(r.boot(), q).empty()) << q;
    free_pilot_lines(r, lines);
    for (const std::uint32_t word : kPublished) {
        if (word == de::kCommandLists || word == de::kCommandPacket) continue;
        EXPECT_EQ(r.ee().read32(word), 0u) << std::hex << word;
    }
    EXPECT_EQ(r.ee().read32(de::kCommandLists), lists);
    EXPECT_EQ(r.ee().read32(de::kCommandPacket), packet);
    EXPECT_EQ(r.boot().heap.free_bytes(), free_before);
    EXPECT_EQ(r.calls.back(), "release_deployment_scene");
    EXPECT_EQ(r.notes("FUN_001eff68 pilot lines release not translated (kept)"), 1u);
    // A second build loads both files again and builds everything anew.
    r.fe().build_deployment_assets();
    EXPECT_NE(r.ee().read32(de::kDeploymentFile), 0u);
    EXPECT_NE(r.ee().read32(de::kFields), 0u);
    EXPECT_EQ(r.messages(kBuiltLine), 3u);
}

TEST(DeploymentAssets, RadioWindowModeOneHasNoMapWindowAndKeepsItsWord) {
    DeploymentRig r;
    const std::uint32_t w = r.fe().build_deployment_radio_window(3, 1);
    namespace rw = radio_window_field;
    EXPECT_EQ(r.ee().read8(w + rw::kMode), 1);
    EXPECT_EQ(r.ee().read32(w + rw::kMapWindow), 0u);
    EXPECT_TRUE(r.calls.empty());
    r.ee().write32(w + rw::kMapWindow, 0x123450);
    r.fe().release_radio_window(w);
    EXPECT_EQ(r.ee().read32(w + rw::kMapWindow), 0x123450u);
}

TEST(DeploymentAssets, RadioWindowFitsItsMapWindowTo330PixelsHigh) {
    namespace mf = map_window_field;
    struct Case {
        std::uint16_t width, height;
        bool header;
        std::int16_t window_width, window_height;
    };
    const Case cases[] = {
        {512, 256, true, 660, 330},
        {300, 200, true, 494, 329},  // 330 / 200 rounds below 1.65; the products are cut
        {512, 0, true, 0, 0},        // a picture of no height
        {512, 256, false, 0, 0},     // no terrain header
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.width << " x " << c.height << (c.header ? "" : " without header"));
        DeploymentRig r;
        // The radio window's own picture (the map record's) is a copy that keeps its size.
        constexpr std::uint32_t kRecordCopy = 0x1FC8000, kPictureCopy = 0x1FC0000;
        for (std::uint32_t i = 0; i < 0x1000; i += 4)
            r.ee().write32(kPictureCopy + i, r.ee().read32(r.map.picture + i));
        r.ee().write32(kRecordCopy + 0x108C, kPictureCopy);
        r.ee().write32(world_ee::kMap, kRecordCopy);
        const std::uint32_t header = r.ee().read32(0x3A8304);
        const std::uint32_t bank = r.ee().read32(header + 0x108C);
        const std::uint32_t image = bank + r.ee().read32(bank + 8);
        const std::uint32_t w = r.fe().build_deployment_radio_window(3, 0);
        const std::uint32_t m = r.ee().read32(w + radio_window_field::kMapWindow);
        ASSERT_NE(m, 0u);
        // The picture's size as the map window's build left it, then the fit of this picture.
        r.ee().write16(image + 8, c.width);
        r.ee().write16(image + 10, c.height);
        if (!c.header) r.ee().write32(0x3A8304, 0);
        r.fe().release_radio_window(w);
        const std::uint32_t w2 = r.fe().build_deployment_radio_window(3, 0);
        const std::uint32_t m2 = r.ee().read32(w2 + radio_window_field::kMapWindow);
        EXPECT_EQ(static_cast<std::int16_t>(r.ee().read16(m2 + mf::kWidth)), c.window_width);
        EXPECT_EQ(static_cast<std::int16_t>(r.ee().read16(m2 + mf::kHeight)), c.window_height);
        EXPECT_EQ(r.ee().read8(m2 + mf::kShowAll), 1);
        // Docked at (380, 230) in state 2, drawn at priority 0x800A.
        EXPECT_EQ(r.ee().read16(m2 + mf::kDockedX), 380);
        EXPECT_EQ(r.ee().read16(m2 + mf::kCentreY), 230);
        EXPECT_EQ(r.ee().read8(m2 + mf::kState), 2);
        EXPECT_EQ(r.ee().read16(m2 + mf::kPriority), 0x800A);
        EXPECT_EQ(r.ee().read64(r.ee().read32(w2) + 112), 0x018B0041026900AFull);
    }
}

}  // namespace
}  // namespace mr
