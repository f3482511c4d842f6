/*
 * Runs the UI start-up over generated files and checks what it leaves in emulated memory: the
 * published file addresses, the options objects, the GS packets and the card block with its
 * sprites and menu. Booted prepares the game but does not start the UI, so that a test can change
 * the executable's data first and then call ui_boot itself. The checks follow pointers from fixed
 * words to heap objects and compare their fields, so they do not depend on where the heap places
 * things. One group of tests covers what must stay untouched: values already set, flags not raised
 * and a second build.
 */
#include "game/frontend/ui_boot.hpp"

#include "game/audio/ee_sound.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/menu_lists.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/text.hpp"
#include "game/frontend/ui_objects.hpp"

#include "tests/support/front_end_machine.hpp"
#include "tests/support/ui_data_builder.hpp"
#include "tests/unit/frontend_ui/ee_view.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using mr::BootImage;
using mr::test::CdaArchiveBuilder;
using mr::test::FrontEndData;
using mr::test::FrontEndGame;
using mr::test::UiBootFiles;

constexpr std::uint32_t kFormat = 2;  // Z-buffer format of the fixture

// A Game over the UI start-up files; `tweak` changes the executable's data after the files' words.
struct Booted {
    // Filled by generating the UI data file a second time in the constructor. Part i is expected
    // at the loaded file's address plus offsets[i].
    std::vector<std::uint32_t> offsets;  // the UI data file's part offsets
    FrontEndGame g;

    // The tweak comes last, so it can override words that the start-up files have set. An empty
    // function, the default, changes nothing.
    static FrontEndData data(const UiBootFiles& files, CdaArchiveBuilder& archive,
                             const std::function<void(FrontEndData&)>& tweak) {
        FrontEndData d;
        d.zbuffer_format(kFormat);
        add_ui_boot_files(files, d, archive);
        if (tweak) tweak(d);
        return d;
    }
    explicit Booted(const UiBootFiles& files = UiBootFiles(),
                    const std::function<void(FrontEndData&)>& tweak = {},
                    CdaArchiveBuilder archive = CdaArchiveBuilder())
        : g(data(files, archive, tweak), {}, archive) {
        mr::test::ui_data_file(files.ui, &offsets);
    }
    BootImage& boot() { return g.boot(); }
};

// The bytes of an archive file as the UI boot loaded them.
std::vector<std::uint8_t> ee_bytes(const BootImage& b, std::uint32_t address, std::size_t n) {
    std::vector<std::uint8_t> out(n);
    b.ee().read_bytes(address, out);
    return out;
}

TEST(UiBoot, PublishesTheFilesAndTheirParts) {
    UiBootFiles files;
    Booted m(files);
    BootImage& b = m.boot();
    mr::ui_boot(b);

    const std::uint32_t u = b.read32(mr::kUiDataWord);
    // Generated again from the same description, as the reference for a byte-by-byte comparison
    // with the loaded copy.
    const std::vector<std::uint8_t> file = mr::test::ui_data_file(files.ui);
    EXPECT_EQ(ee_bytes(b, u, file.size()), file);
    EXPECT_EQ(b.read32(mr::kGlyphChainWord), u + m.offsets[0]);
    // Part 2 is published because the word was empty before. KeepsAFontBankAlreadySet covers the
    // other case.
    EXPECT_EQ(b.read32(mr::kFontBankWord), u + m.offsets[2]);  // was 0
    EXPECT_EQ(b.read32(mr::kUiIconChainWord), u + m.offsets[3]);
    EXPECT_EQ(b.read32(mr::msgee::kMarkerChain), u + m.offsets[6]);
    EXPECT_EQ(b.read32(mr::kRadioIconChainWord), u + m.offsets[8]);
    EXPECT_EQ(ee_bytes(b, b.read32(mr::ee_sound::kPatternTable), files.vibration.size()), files.vibration);
    // The arguments are the fixture's bank counts: 3 for the list chain and 4 for the messages.
    const std::vector<std::uint8_t> card = mr::test::card_ui_data_file(3, 4);
    EXPECT_EQ(ee_bytes(b, b.read32(mr::kCardUiDataWord), card.size()), card);

    // Both copies of bank 17's CLUT: byte i = 17 + 7i.
    for (const std::uint32_t copy : mr::kIconClutCopies)
        for (std::uint32_t i = 0; i < 64; ++i) ASSERT_EQ(b.read8(copy + i), (17 + 7 * i) & 0xFF) << i;

    // The prompt marker was built from its chain, and the card block exists.
    EXPECT_EQ(b.read8(0x3A8EF0), 1);
    EXPECT_NE(b.read32(0x3A8EF8), 0u);
    EXPECT_NE(b.read32(mr::kCardUiBlockWord), 0u);
}

TEST(UiBoot, KeepsAFontBankAlreadySet) {
    // Any value other than 0 would do. The boot must leave it alone instead of pointing the word
    // at part 2 of the file.
    Booted m(UiBootFiles(), [](FrontEndData& d) { d.put32(mr::kFontBankWord, 0x123450); });
    mr::ui_boot(m.boot());
    EXPECT_EQ(m.boot().read32(mr::kFontBankWord), 0x123450u);
}

TEST(UiBoot, LogsTheFileAndTheCardBlock) {
    Booted m;
    mr::ui_boot(m.boot());
    const std::vector<std::string>& lines = m.g.game->boot_log().lines;
    ASSERT_FALSE(lines.empty());
    // Both addresses are read back from memory to build the expected text, so a different heap
    // layout does not break the test. The line has to be the last one in the log.
    EXPECT_EQ(lines.back(), "UI boot: usr/ovo/dat/ui.bin " +
                                mr::hex32_text(m.boot().read32(mr::kUiDataWord)) +
                                ", fonts, pause menu objects " +
                                mr::hex32_text(m.boot().read32(mr::kCardUiBlockWord)) + " (FUN_001da768)");
    EXPECT_NE(m.boot().read32(mr::kCardUiBlockWord), 0u);
}

TEST(UiBoot, ClearsTheCampaignWordsOnlyWhenAsked) {
    // Fills six neighbouring halfwords with a marker. The boot clears the first five, and the
    // sixth shows that it stops there.
    const auto words = [](FrontEndData& d) {
        for (const std::uint32_t w : {0x340650u, 0x340652u, 0x340654u, 0x340656u, 0x340658u, 0x34065Au})
            d.put16(w, 0x7777);
    };
    Booted asked(UiBootFiles(), [&](FrontEndData& d) {
        words(d);
        // A nonzero byte here asks for the clearing. The boot resets it to 0, so the request is
        // used up.
        d.put8(0x3A8D3C, 5);
    });
    mr::ui_boot(asked.boot());
    EXPECT_EQ(asked.boot().read8(0x3A8D3C), 0);
    for (const std::uint32_t w : {0x340650u, 0x340652u, 0x340654u, 0x340656u, 0x340658u})
        EXPECT_EQ(asked.boot().read16(w), 0) << std::hex << w;
    EXPECT_EQ(asked.boot().read16(0x34065A), 0x7777);

    // The same markers without the request: the first word keeps its 0x7777.
    Booted not_asked(UiBootFiles(), words);
    mr::ui_boot(not_asked.boot());
    EXPECT_EQ(not_asked.boot().read16(0x340650), 0x7777);
}

TEST(UiBoot, AMissingFileFailsTheBoot) {
    UiBootFiles files;
    FrontEndData d;
    CdaArchiveBuilder archive;
    add_ui_boot_files(files, d, archive);
    // Replaces one of the file names in the executable's data with a path that the archive does
    // not hold.
    d.put_string(0x399710, "usr/ovo/dat/novib.bin");
    FrontEndGame g(d.zbuffer_format(kFormat), {}, archive);
    try {
        mr::ui_boot(g.boot());
        // Reached only if ui_boot returns normally; without it a boot that ignores the missing
        // file would pass.
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // The error has to name the file that could not be found, not just report a failure.
        EXPECT_NE(std::string(e.what()).find("usr/ovo/dat/novib.bin"), std::string::npos) << e.what();
    }
}

TEST(FontsAndWindows, BuildsTheOptionsObjects) {
    Booted m(UiBootFiles(), [](FrontEndData& d) {
        // A pattern with a difference of 5 between neighbours, so a copy that is shifted or cut
        // short would show. The boot copies these 304 bytes to 0x3417A8.
        for (std::uint32_t i = 0; i < 304; ++i) d.put8(0x31BA48 + i, static_cast<std::uint8_t>(i * 5 + 1));
    });
    BootImage& b = m.boot();
    mr::ui_boot(b);

    for (std::uint32_t i = 0; i < 304; ++i) ASSERT_EQ(b.read8(0x3417A8 + i), (i * 5 + 1) & 0xFF) << i;
    // The flag is cleared after the build, which marks the objects as made.
    EXPECT_EQ(b.read8(mr::kFontsFirstTimeFlag), 0);

    const std::uint32_t o = b.read32(mr::kOptionsObjectsWord);
    ASSERT_NE(o, 0u);
    EXPECT_EQ(mr::test::heap_tag(b, o), 215);
    // Starts at 4 because the first word of the object is not expected to be zero.
    for (std::uint32_t i = 4; i < 244; ++i) ASSERT_EQ(b.read8(o + i), 0) << i;

    // 62 option sprites, unscaled, without the global scale; frames 49..58 show bank 26.
    const std::uint32_t set = b.read32(o + mr::OptionsObjects::kSprites);
    EXPECT_EQ(b.read32(set + 44), 62u);
    const auto sprite = [&](std::int32_t n) { return mr::sprite_address(b, set, n); };
    for (std::int32_t i = 0; i < 62; ++i) {
        ASSERT_EQ(b.read_float(sprite(i) + 40), 1.0f) << i;
        ASSERT_EQ(b.read16(sprite(i) + 18) & mr::spriteflag::kGlobalScale, 0) << i;
    }
    // The first word of a sprite tells which texture it shows, so equal values mean the same bank.
    // Sprite 48 must differ from 26, which fixes where the run of repeats begins.
    const auto tbp = [&](std::int32_t n) { return b.read32(sprite(n)); };
    EXPECT_EQ(tbp(49), tbp(26));
    EXPECT_EQ(tbp(58), tbp(26));
    EXPECT_EQ(tbp(59), tbp(21));
    EXPECT_EQ(tbp(60), tbp(24));
    EXPECT_EQ(tbp(61), tbp(25));
    EXPECT_NE(tbp(48), tbp(26));

    // The text object over the glyph chain, the three text fields, two lists of two.
    const std::uint32_t text = b.read32(o + mr::OptionsObjects::kText);
    EXPECT_EQ(b.read32(text + 88), b.read32(mr::kGlyphChainWord));
    const std::uint32_t fields = b.read32(mr::kOptionsTextFieldsWord);
    // Three fields of 128 bytes make 384, the stride used in the loop below.
    EXPECT_EQ(mr::test::heap_size(b, fields), 384u);
    for (std::uint32_t f = 0; f < 3; ++f)
        EXPECT_EQ(b.read32(fields + 128 * f + 84), 1u) << "entries of field " << f;
    const std::uint32_t lists = b.read32(mr::kOptionsMenuListsWord);
    EXPECT_EQ(mr::test::heap_tag(b, lists), 216);
    EXPECT_EQ(b.read8(lists + 147), 2);
    EXPECT_EQ(b.read8(lists + mr::kMenuListSize + 147), 2);
    EXPECT_EQ(static_cast<std::int16_t>(b.read16(lists + 130)), -1);

    EXPECT_EQ(b.read32(b.read32(o + mr::OptionsObjects::kPackets) + mr::kPacketCapacity), 304u);
    const std::uint32_t panels = b.read32(o + mr::OptionsObjects::kPanels);
    EXPECT_EQ(mr::test::heap_size(b, panels), 432u);
    EXPECT_NE(b.read32(o + mr::OptionsObjects::kCellGrid), 0u);
}

TEST(FontsAndWindows, BuildsNothingUnlessFirstTime) {
    Booted m(UiBootFiles(), [](FrontEndData& d) {
        // With the flag at 2 the build is skipped as a whole: the marker address stays, the text
        // fields stay empty and the flag itself is not reset.
        d.put8(mr::kFontsFirstTimeFlag, 2).put32(mr::kOptionsObjectsWord, 0xABCDE0);
    });
    mr::ui_boot(m.boot());
    EXPECT_EQ(m.boot().read32(mr::kOptionsObjectsWord), 0xABCDE0u);
    EXPECT_EQ(m.boot().read32(mr::kOptionsTextFieldsWord), 0u);
    EXPECT_EQ(m.boot().read8(mr::kFontsFirstTimeFlag), 2);
}

// The A+D pairs of a sealed state packet, from 32 bytes past its start.
std::vector<std::pair<std::uint64_t, std::uint64_t>> state_pairs(const BootImage& b, std::uint32_t buffer) {
    const std::uint32_t s = b.read32(buffer + mr::kPacketStart);
    const auto tag = mr::test::gif_tag(b, s + 16);
    EXPECT_EQ(tag.eop, 1u);
    // The write position must be nloop + 3 quadwords past the start: two before the pairs and one
    // after them. Five pairs give 16 * 8 = 128 bytes, exactly the capacity of the blend and test
    // packets.
    EXPECT_EQ(b.read32(buffer + mr::kPacketWrite), s + 16 * (static_cast<std::uint32_t>(tag.nloop) + 3));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    for (std::uint32_t i = 0; i < tag.nloop; ++i) {
        const auto p = mr::test::ad_pair(b, s + 32 + 16 * i);
        out.emplace_back(p.reg, p.data);
    }
    return out;
}

TEST(FontsAndWindows, GsStatePackets) {
    Booted m(UiBootFiles(), [](FrontEndData& d) { d.screen(512, 448); });
    BootImage& b = m.boot();
    mr::ui_boot(b);
    // The GS ZBUF value: the format sits from bit 24 up, and bit 32 masks depth writes, so drawing
    // with these states leaves the Z-buffer as it is.
    const std::uint64_t zbuf = std::uint64_t{kFormat} << 24 | 0x10000008Cull;
    using Pairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    // The last pair is what sets the two states apart. This one sets ALPHA to 0x44, the usual
    // blend by source alpha; the next sets TEST to 0x3000D, which passes pixels with alpha above 0
    // at any depth.
    const Pairs blend = {{0x4E, zbuf}, {0x14, 0}, {0x4A, 0}, {0x08, 0}, {0x42, 0x44}};
    const Pairs test = {{0x4E, zbuf}, {0x14, 0}, {0x4A, 0}, {0x08, 0}, {0x47, 0x3000D}};
    // Scissor edges are inclusive, so a 512 by 448 screen ends at 511 and 447. The upper left
    // corner is 0, 0.
    const Pairs scissor = {{0x40, 511ull << 16 | 447ull << 48}};
    const struct {
        std::uint32_t word, size;
        const Pairs* pairs;  // null: allocated only
    } cases[] = {{0x3A8CEC, 128, &blend},  {0x3A8CF4, 80, &scissor}, {0x3A95DC, 496, nullptr},
                 {0x3A8CF0, 560, nullptr}, {0x3A95F8, 128, &test},   {0x3A95F0, 464, nullptr},
                 {0x3A95F4, 128, &blend}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const std::uint32_t buffer = b.read32(c.word);
        ASSERT_NE(buffer, 0u);
        EXPECT_EQ(b.read32(buffer + mr::kPacketCapacity), c.size);
        // A packet that is allocated but not filled still has its write position at its start.
        if (c.pairs == nullptr)
            EXPECT_EQ(b.read32(buffer + mr::kPacketWrite), b.read32(buffer + mr::kPacketStart));
        else
            EXPECT_EQ(state_pairs(b, buffer), *c.pairs);
    }
    const std::uint32_t block = b.read32(mr::kCardUiBlockWord);
    EXPECT_EQ(b.read32(b.read32(block + mr::CardUiBlock::kGsState) + mr::kPacketCapacity), 128u);
    // The card block owns a separate packet, with the same contents as the alpha test state above.
    EXPECT_EQ(state_pairs(b, b.read32(block + mr::CardUiBlock::kGsState)), test);
}

TEST(PauseMenuObjects, FrameLinesAndBacking) {
    Booted m;
    BootImage& b = m.boot();
    mr::ui_boot(b);
    const std::uint32_t block = b.read32(mr::kCardUiBlockWord);
    const auto ox = static_cast<std::int32_t>(b.read32(mr::kPrimOffsetX));
    const auto oy = static_cast<std::int32_t>(b.read32(mr::kPrimOffsetY));
    // Packs a vertex as the GS expects it: x in the low 16 bits and y in the next 16, after adding
    // the primitive offset. Units are sixteenths of a pixel, so 960 is 60 pixels.
    const auto xy = [&](std::int32_t x, std::int32_t y) {
        return std::uint64_t{static_cast<std::uint16_t>(x + ox)} |
               std::uint64_t{static_cast<std::uint16_t>(y + oy)} << 16;
    };

    const std::uint32_t lines = b.read32(block + mr::CardUiBlock::kFrameLines);
    EXPECT_EQ(b.read32(lines + mr::kPacketCapacity), 336u);
    const std::uint32_t s = b.read32(lines + mr::kPacketStart);
    EXPECT_EQ(mr::test::ad_pair(b, s + 32).data, 0x49u);  // PRIM: lines
    const auto tag = mr::test::gif_tag(b, s + 48);
    EXPECT_EQ(tag.nloop, 4u);
    // Register numbers are read from the lowest digit: colour (1), vertex (4), colour, vertex. At
    // 8 bytes apiece one line takes 32 bytes, which is the stride in the loop.
    EXPECT_EQ(tag.regs, 0x4141u);
    const std::int32_t ends[4][4] = {
        {960, 0, 960, 6400}, {960, 6400, 10240, 6400}, {0, 1120, 9280, 1120}, {9280, 1120, 9280, 7168}};
    for (std::uint32_t i = 0; i < 4; ++i) {
        const std::uint32_t at = s + 64 + 32 * i;
        EXPECT_EQ(mr::test::ee64(b, at) & 0xFFFFFFFF, 0x80FF8A24u) << i;
        // The upper half of a vertex is filled with ones and is checked along with the position.
        EXPECT_EQ(mr::test::ee64(b, at + 8), xy(ends[i][0], ends[i][1]) | 0xFFFFFFFFull << 32) << i;
        EXPECT_EQ(mr::test::ee64(b, at + 24), xy(ends[i][2], ends[i][3]) | 0xFFFFFFFFull << 32) << i;
    }

    const std::uint32_t backing = b.read32(block + mr::CardUiBlock::kBacking);
    EXPECT_EQ(b.read32(backing + mr::kPacketCapacity), 240u);
    const std::uint32_t r = b.read32(backing + mr::kPacketStart);
    EXPECT_EQ(mr::test::ad_pair(b, r + 32).data, 0x46u);  // PRIM: sprites
    // Again from the lowest digit: one colour, two corners (5, 5) and F as filler. That puts the
    // colour at 64 and the corners at 72 and 80.
    EXPECT_EQ(mr::test::gif_tag(b, r + 48).regs, 0xF551u);
    EXPECT_EQ(mr::test::ee64(b, r + 64) & 0xFFFFFFFF, 0x60000000u);  // black, alpha 96
    // The corners are (60, 70) and (580, 400) in pixels, which are crossings of the frame lines
    // above, so the backing fills the area they enclose.
    EXPECT_EQ(mr::test::ee64(b, r + 72) & 0xFFFFFFFF, xy(960, 1120));
    EXPECT_EQ(mr::test::ee64(b, r + 80) & 0xFFFFFFFF, xy(9280, 6400));
}

TEST(PauseMenuObjects, CardSpritesAndMenu) {
    Booted m;  // a list chain of 3 banks, a message chain of 4
    BootImage& b = m.boot();
    mr::ui_boot(b);
    const std::uint32_t block = b.read32(mr::kCardUiBlockWord);
    EXPECT_EQ(mr::test::heap_tag(b, block), 192);
    EXPECT_EQ(b.read8(block + mr::CardUiBlock::kStep), 0);
    EXPECT_EQ(b.read8(block + mr::CardUiBlock::kPromptState), 0);
    EXPECT_EQ(b.read16(block + mr::CardUiBlock::kAnimation), 0);

    const std::uint32_t messages = b.read32(block + mr::CardUiBlock::kSpriteSets);
    const std::uint32_t list = messages + mr::kSpriteSetSize;
    EXPECT_EQ(b.read32(messages + 44), 4u);
    // Eight list sprites from a chain of just 3 banks: the size of this set does not follow the
    // bank count, unlike the message set.
    EXPECT_EQ(b.read32(list + 44), 8u);

    // Sprite j of both sets sits at its table position (10 j, 20 + j), unscaled.
    const auto at = [&](std::uint32_t set, std::int32_t j) {
        const std::uint32_t s = mr::sprite_address(b, set, j);
        return std::pair<std::uint16_t, std::uint16_t>(b.read16(s + 20), b.read16(s + 22));
    };
    // Converts a table position to the stored form: add the screen margin, then multiply by 16.
    // The X margin serves for both axes here.
    const auto m16 = [&](std::int32_t v) {
        return static_cast<std::uint16_t>((v + static_cast<std::int32_t>(b.read32(mr::kScreenMarginX))) * 16);
    };
    for (std::int32_t j = 0; j < 4; ++j)
        EXPECT_EQ(at(messages, j), std::make_pair(m16(10 * j), m16(20 + j))) << j;
    // List sprites 0 and 1 do not stay at their table positions, which would be (0, 20) and (10,
    // 21); both are moved to one place. Sprite 3 keeps its own, (30, 23).
    EXPECT_EQ(at(list, 0), std::make_pair(m16(148), m16(32)));
    EXPECT_EQ(at(list, 1), std::make_pair(m16(148), m16(32)));
    EXPECT_EQ(at(list, 3), std::make_pair(m16(30), m16(23)));
    for (std::int32_t j = 0; j < 8; ++j) {
        EXPECT_EQ(b.read_float(mr::sprite_address(b, list, j) + 44), 1.0f) << j;
        EXPECT_EQ(b.read16(mr::sprite_address(b, list, j) + 18) & mr::spriteflag::kGlobalScale, 0) << j;
    }

    // Frames 0, 1, 2, 3, 4, 5, 2, 2 over three banks: 6 and 7 show bank 2; 3 to 5 lie past the
    // chain and show bank 0.
    const auto tbp = [&](std::int32_t j) { return b.read32(mr::sprite_address(b, list, j)); };
    EXPECT_NE(tbp(0), tbp(1));
    EXPECT_NE(tbp(1), tbp(2));
    EXPECT_EQ(tbp(6), tbp(2));
    EXPECT_EQ(tbp(7), tbp(2));
    for (std::int32_t j = 3; j <= 5; ++j) EXPECT_EQ(tbp(j), tbp(0)) << j;

    // The menu: 15 items cycling 6, 7, -1, three rows laid out from (300, 100) in steps of 85.
    const std::uint32_t menu = b.read32(block + mr::CardUiBlock::kMenu);
    // Byte 144 is the number of items and byte 145 the number of rows in view: 15 slots, three at
    // a time.
    EXPECT_EQ(b.read8(menu + 144), 15);
    EXPECT_EQ(b.read8(menu + 145), 3);
    // Items are halfwords holding a sprite number, with -1 for no sprite. The cycle of three
    // matches the three rows, so any three neighbouring items use sprites 6 and 7 once.
    for (std::uint32_t k = 0; k < 15; ++k)
        EXPECT_EQ(static_cast<std::int16_t>(b.read16(menu + 2 * k)), (k % 3 == 0   ? 6
                                                                      : k % 3 == 1 ? 7
                                                                                   : -1))
            << k;
    EXPECT_EQ(static_cast<std::int16_t>(b.read16(menu + 130)), -1);
    // Laying out the first three items moves sprite 6 to the first row and sprite 7 to the second,
    // at 100 + 85 = 185. The third item has no sprite to place.
    EXPECT_EQ(at(list, 6), std::make_pair(m16(300), m16(100)));
    EXPECT_EQ(at(list, 7), std::make_pair(m16(300), m16(185)));
}

TEST(PauseMenuObjects, ASecondBuildChangesNothing) {
    Booted m;
    BootImage& b = m.boot();
    mr::ui_boot(b);
    // Taken after the boot, which has already built the objects. The direct call below must
    // therefore neither allocate again nor reset a field.
    const std::uint32_t free_before = b.heap.free_bytes();
    const std::vector<std::uint8_t> before = b.ee_ram;
    mr::pause_menu_objects_build(b);
    EXPECT_EQ(b.heap.free_bytes(), free_before);
    // Compares the whole emulated memory. EXPECT_TRUE around the comparison keeps a failure from
    // printing both images.
    EXPECT_TRUE(b.ee_ram == before);
}

}  // namespace
