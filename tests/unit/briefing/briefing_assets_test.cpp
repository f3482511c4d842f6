/*
 * Builds the briefing's assets in emulated game memory, releases them again and checks the words,
 * sprite sets, packets and heap links left behind. Each test makes a Briefing, which seeds the
 * game's data for one mission and round and boots the UI, then calls the front end through fe()
 * and reads the results through boot(). Addresses found that way hold only between a build and its
 * release. The release tests compare the heap's free chain, or block headers, from before and
 * after, and the last two load and release a message scene without the rest of the briefing.
 */
#include "game/frontend/campaign.hpp"
#include "game/frontend/campaign_objects.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/msg_scene.hpp"
#include "game/frontend/msg_work_area.hpp"
#include "game/frontend/pilot_roster.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/ui_boot.hpp"
#include "tests/unit/briefing/briefing_rig.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace mr::campaign_ee;
using mr::test::BriefingRig;
using mr::test::CampaignScreenFiles;
using mr::test::FrontEndData;

constexpr std::uint32_t kRoster = 0x1F00000;  // the roster word points here in these tests
// The stride from one pilot's roster record to the next: pilot 3's starts 3 * 2244 = 6732 bytes
// past kRoster.
constexpr std::uint32_t kRecordSize = 2244;

// The build's log line word for word. messages() counts only equal strings, so a change of wording
// in the build makes every count taken with it 0.
std::string built_line(int mission) {
    return "briefing: assets built (PAK_TUK_MR, 4 sprite sets, menu, texts) for mission " +
           std::to_string(mission) + " (FUN_001cc688)";
}

// A rig for mission m of round r, its UI booted.
struct Briefing : BriefingRig {
    // The lambda runs while the base is constructed, after the start-up and campaign files are
    // added to the data.
    Briefing(int mission, int round, const std::function<void(FrontEndData&)>& tweak = {},
             const CampaignScreenFiles& files = CampaignScreenFiles())
        : BriefingRig(files, [&](FrontEndData& d) {
              d.put8(mr::kEeMissionNumber, static_cast<std::uint8_t>(mission))
                  .put8(mr::kEeRoundNumber, static_cast<std::uint8_t>(round));
              d.put32(mr::roster_ee::kRosterWord, kRoster).zbuffer_format(2);
              // Pilot p's campaign byte at index p + 1; set 2's last sprites from banks 1, 3, .., 11.
              for (std::uint32_t p = 0; p < 30; ++p)
                  d.put16(mr::roster_ee::kPilotCampaignIndex + 2 * p, p + 1);
              for (std::uint32_t j = 0; j < 6; ++j)
                  d.put8(kBriefingSet2Banks + j, static_cast<std::uint8_t>(2 * j + 1));
              // Runs last, so that a test can override the mission, the round or any other value
              // set above.
              if (tweak) tweak(d);
          }) {
        // Has to follow the base constructor, which creates the machine, and precede any build:
        // the caption is checked against the glyph chain that the UI start-up provides.
        boot_ui();
    }
    // The sets lie one after another, 48 bytes each, behind a single pointer, so set(2) is 96
    // bytes past it. The pointer is 0 after a release, and the result is then no set at all.
    std::uint32_t set(std::uint32_t i) const { return boot().read32(kBriefingSets) + 48 * i; }
    // The GS image block of sprite n of a set: which bank it shows.
    std::uint32_t tbp(std::uint32_t set_address, std::int32_t n) const {
        return boot().read32(mr::sprite_address(boot(), set_address, n));
    }
};

TEST(BriefingAssets, BuildPublishesEveryAsset) {
    Briefing r(3, 0);
    r.fe().build_briefing_assets(3);
    const mr::BootImage& b = r.boot();
    // Stops the test here if nothing was built, as the checks below follow pointers that the build
    // stores.
    ASSERT_NE(b.read32(kBriefingFile), 0u);
    // Set 0: 16 banks and four more sprites; 14..17 show bank 2. Set 2: 74 sprites, 18..25 bank
    // 10, 26 + j bank 2 (j mod 6) + 1.
    EXPECT_EQ(mr::sprite_set_count(b, r.set(0)), 20);
    EXPECT_EQ(mr::sprite_set_count(b, r.set(1)), 4);
    // 74 = 18 banks + 8 sprites on bank 10 + 48 sprites that cycle through six banks.
    EXPECT_EQ(mr::sprite_set_count(b, r.set(2)), 74);
    EXPECT_EQ(mr::sprite_set_count(b, r.set(3)), 2);
    for (std::int32_t j = 14; j <= 17; ++j) EXPECT_EQ(r.tbp(r.set(0), j), r.tbp(r.set(0), 2)) << j;
    // The control for the loop above: the neighbour just before the shared range shows a different
    // bank, so equal blocks there mean something.
    EXPECT_NE(r.tbp(r.set(0), 13), r.tbp(r.set(0), 2));
    for (std::int32_t j = 18; j <= 25; ++j) EXPECT_EQ(r.tbp(r.set(2), j), r.tbp(r.set(2), 10)) << j;
    // The six banks are the ones the rig seeded. Sprite 33, for example, has j = 7, 7 mod 6 = 1,
    // and so shows bank 3.
    for (std::int32_t j = 0; j < 48; ++j)
        EXPECT_EQ(r.tbp(r.set(2), 26 + j), r.tbp(r.set(2), 2 * (j % 6) + 1)) << j;
    // Layout tables of sets 0..2 with their rows (the fixture's seeds 1, 2, 3) and flags.
    const std::int32_t rows[] = {16, 4, 18};
    for (std::uint32_t i = 0; i < 3; ++i) {
        // A table starts with its row count and its set's index as halfwords, followed by the
        // address of the rows. Set 2 gives 18, 2 and, at byte 20 of its rows, 3 + 16 = 19.
        const std::uint32_t table = b.read32(kBriefingLayouts + 4 * i);
        EXPECT_EQ(b.read16(table), rows[i]) << i;
        EXPECT_EQ(b.read16(table + 2), i) << i;
        EXPECT_EQ(b.read8(b.read32(table + 4) + 20), 1 + i + 16) << i;
    }
    // The background packet: five A+D pairs behind the 32 bytes of tags, sealed.
    const std::uint32_t packet = b.read32(kBriefingBackground);
    // The packet's first word is the address where its data starts, the second the address where
    // it ends.
    const std::uint32_t start = b.read32(packet);
    struct Pair {
        std::uint32_t reg;
        std::uint64_t data;
    };
    // GS registers ZBUF_1, TEX1_1, FBA_1, CLAMP_1 and TEST_1. The depth value carries the rig's
    // format 2 in bits 24 to 27 and masks depth writes with bit 32; the test value passes any
    // depth and only alpha above 0.
    const Pair pairs[] = {{0x4E, 0x10200008Cull}, {0x14, 0}, {0x4A, 0}, {0x08, 0}, {0x47, 0x3000D}};
    for (std::uint32_t k = 0; k < 5; ++k) {
        const std::uint32_t at = start + 32 + 16 * k;
        EXPECT_EQ(b.read32(at + 8), pairs[k].reg) << k;
        // The upper half is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined.
        EXPECT_EQ(b.read32(at) | std::uint64_t{b.read32(at + 4)} << 32, pairs[k].data) << k;
    }
    // 32 bytes of tags, 80 of pairs and 16 of the closing tag put the end 128 bytes past the
    // start.
    EXPECT_EQ(b.read32(packet + 4), start + 32 + 5 * 16 + 16);  // after the ret tag
    // Caption over the glyph atlas, two lists, the description's nine entries, the scene.
    EXPECT_EQ(b.read32(b.read32(kBriefingCaption) + 88), b.read32(mr::kGlyphChainWord));
    EXPECT_EQ(b.read8(b.read32(kBriefingMenu) + 147), 2);
    EXPECT_EQ(b.read16(b.read32(kBriefingText) + 114), 9);
    const std::uint32_t scene = b.read32(kBriefingScene);
    ASSERT_NE(scene, 0u);
    EXPECT_EQ(b.read8(scene + mr::msgwa::kKind), 1);
    EXPECT_EQ(b.read16(kChoiceKind), 0);
    EXPECT_EQ(b.read16(kChosenProgram), 1);
    EXPECT_EQ(r.messages(built_line(3)), 1u);
}

TEST(BriefingAssets, AStateAboveFiveStartsAgainAtZero) {
    struct Case {
        std::uint8_t state, after;
    };
    // 5 and 6 lie on either side of the limit. 255 shows that the byte is compared unsigned: read
    // as -1 it would pass for a low state and stay.
    for (const Case c : {Case{7, 0}, Case{5, 5}, Case{6, 0}, Case{255, 0}, Case{2, 2}}) {
        Briefing r(3, 0, [&](FrontEndData& d) { d.put8(mr::kEeBriefingState, c.state); });
        r.fe().build_briefing_assets(3);
        // The cast makes a failure print the state as a number, not as a character.
        EXPECT_EQ(r.boot().read8(mr::kEeBriefingState), c.after) << int(c.state);
    }
}

TEST(BriefingAssets, TheSituationSceneOnlyInTheFirstRoundAndNotForMissionThirteen) {
    struct Case {
        int mission, round;
        bool loaded;
    };
    // Rounds count from 0. The second and fourth cases fail on the round alone, the third on the
    // mission alone.
    const Case cases[] = {{3, 0, true}, {3, 2, false}, {13, 0, false}, {1, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mission " << c.mission << " round " << c.round);
        Briefing r(c.mission, c.round);
        r.fe().build_briefing_assets(c.mission);
        EXPECT_EQ(r.boot().read32(kBriefingScene) != 0, c.loaded);
        // The build still runs to its end when it leaves the scene out.
        EXPECT_EQ(r.messages(built_line(c.mission)), 1u);
    }
    // A scene already loaded is kept.
    Briefing r(3, 0, [](FrontEndData& d) { d.put32(kBriefingScene, 0x1E00000); });
    r.fe().build_briefing_assets(3);
    EXPECT_EQ(r.boot().read32(kBriefingScene), 0x1E00000u);
}

TEST(BriefingAssets, NewProgramsAndRankChangesRaiseNotices) {
    struct Case {
        const char* what;
        std::uint32_t cleared;  // campaign block's first word
        std::uint8_t byte;      // pilot 3's campaign byte
        std::uint8_t byte_after;
        std::uint16_t notice;
    };
    // The high four bits of a pilot's byte are a state that goes from 1 to 2, the low four a rank.
    // The rank here is 3, so 0x13 agrees and 0x12 raises bit 2 of the notices; without the first
    // campaign cleared nothing moves.
    const Case cases[] = {
        {"rank as the low bits say", 2, 0x13, 0x23, 0},
        {"rank other than the low bits", 2, 0x12, 0x22, 0x4},
        {"high bits not 1", 2, 0x32, 0x32, 0},
        {"first campaign not cleared", 0, 0x12, 0x12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Briefing r(3, 1, [&](FrontEndData& d) {
            // The rig gives pilot p the index p + 1, so pilot 3's byte is at offset 4 and pilot
            // 12's at offset 13.
            d.put32(mr::kEeCampaignBlock, c.cleared).put8(0x33335B + 4, c.byte);
            d.put8(kRoster + kRecordSize * 3, 5).put16(mr::roster_ee::kBaseRanks + 30 * 3, 3);
            d.put8(0x33335B + 13, 0x1F);  // pilot 12, past the story pilots: no rank test
        });
        r.fe().build_briefing_assets(3);
        EXPECT_EQ(r.boot().read8(0x33335B + 4), c.byte_after);
        // Pilot 12 advances like the others, and his low bits of 15 add no notice even in the case
        // that expects 0.
        EXPECT_EQ(r.boot().read8(0x33335B + 13), c.cleared ? 0x2F : 0x1F);
        EXPECT_EQ(r.boot().read16(kNoticeFlags), c.notice);
    }
    // Programs newly opened (state 1) are announced (2) with bit 4; others stay.
    Briefing r(3, 1, [](FrontEndData& d) { d.put8(0x333334, 1).put8(0x333334 + 38, 1).put8(0x333335, 3); });
    r.fe().build_briefing_assets(3);
    EXPECT_EQ(r.boot().read8(0x333334), 2);
    EXPECT_EQ(r.boot().read8(0x333334 + 38), 2);
    EXPECT_EQ(r.boot().read8(0x333335), 3);
    // Two programs were opened, yet the flag is the same single bit, 0x10.
    EXPECT_EQ(r.boot().read16(kNoticeFlags), 0x10);
}

TEST(BriefingAssets, TheNoiseRecordCopiesTheMonitorPicture) {
    // A 4-bit picture whose width word is 0x0080 and 64 rows: 64 bytes a row, 4,096 bytes.
    Briefing r(3, 1);
    r.fe().build_briefing_assets(3);
    const mr::BootImage& b = r.boot();
    const std::uint32_t record = b.read32(kBriefingNoise);
    const std::uint32_t bank = b.read32(record);
    // The record points at the bank that set 0 itself shows, so noise written there changes the
    // visible picture.
    EXPECT_EQ(bank, b.read32(r.set(0) + 24));
    EXPECT_EQ(b.read16(record + noise::kHeight), 16);
    EXPECT_EQ(b.read16(record + noise::kRows), 64);
    EXPECT_EQ(b.read16(record + noise::kRowBytes), 64);
    EXPECT_EQ(b.read16(record + noise::kPosition), 0);
    EXPECT_EQ(b.read16(record + noise::kAmplitude), 2);
    EXPECT_EQ(b.read32(record + noise::kFlags), noise::kMoves);
    const std::uint32_t copy = b.read32(record + noise::kCopy);
    // A heap block has a 16-byte header before its data, with the next block's address in its
    // second word. The difference is therefore the block's usable size, 64 rows * 64 bytes.
    EXPECT_EQ(b.read32(copy - 16 + 4) - copy, 4096u);  // the copy's block
    const std::uint32_t pixels = bank + b.read32(bank + 8) + 16;
    std::vector<std::uint8_t> want(4096), got(4096);
    b.ee().read_bytes(pixels, want);
    b.ee().read_bytes(copy, got);
    EXPECT_EQ(got, want);
}

TEST(BriefingAssets, ReleaseGivesEverythingBack) {
    Briefing r(3, 0);
    // Taken after the UI start-up and before the build, so that it holds just the state the
    // release has to restore.
    const auto chain = r.free_chain();
    r.fe().build_briefing_assets(3);
    // Set to nonzero by hand, so that the 0 read later is the release's doing.
    r.boot().write16(kBriefingMusic, 1);
    const std::uint32_t menu = r.boot().read32(kBriefingMenu);
    r.fe().release_briefing_assets();
    // Equal chains mean that the blocks went back to the same addresses and merged with their free
    // neighbours as before.
    EXPECT_EQ(r.free_chain(), chain);
    for (const std::uint32_t word :
         {kBriefingBackground, kBriefingText, kBriefingSets, kBriefingCaption, kBriefingScene})
        EXPECT_EQ(r.boot().read32(word), 0u) << std::hex << word;
    // A nonzero menu word is therefore no proof that the assets are built.
    EXPECT_EQ(r.boot().read32(kBriefingMenu), menu);  // kept until the next build
    EXPECT_EQ(r.boot().read16(kBriefingMusic), 0);
    EXPECT_EQ(r.messages("briefing: assets released (FUN_001ccda8)"), 1u);
}

TEST(BriefingAssets, ALayoutOfMoreRowsThanBanksCopiesOnlyWhatFits) {
    CampaignScreenFiles files;
    files.briefing_rows = {-1, 9, -1};  // set 1 has 4 banks
    Briefing r(3, 1, {}, files);
    r.fe().build_briefing_assets(3);
    const mr::BootImage& b = r.boot();
    const std::uint32_t table = b.read32(kBriefingLayouts + 4);
    // The file's layout says 9 rows, but the stored count is cut to the set's 4 banks.
    EXPECT_EQ(b.read16(table), 4);
    const std::uint32_t rows_block = b.read32(table + 4) - 16;
    const std::uint32_t next = b.read32(rows_block + 4);
    // The following block's first word links back to this one. Rows copied past the end of their
    // block would overwrite that link first.
    EXPECT_EQ(b.read32(next), rows_block);
    EXPECT_NO_THROW(r.fe().release_briefing_assets());
}

TEST(MsgSceneRelease, AKindAboveFiveKeepsItsSpriteSets) {
    Briefing r(3, 0);
    mr::BootImage& b = r.boot();
    const std::uint32_t area = mr::msg_scene_load(b, 1, 2, 0);
    const std::uint32_t objects = b.read32(area + mr::msgwa::kObjects);
    const std::uint32_t text = b.read32(area + mr::msgwa::kText);
    // The area was loaded as a valid scene; only its kind is changed, so the release alone sees a
    // kind out of range.
    b.write8(area + mr::msgwa::kKind, 6);
    // A copy of the first 144 bytes of the objects, the size of three sprite sets of 48 bytes.
    const std::vector<std::uint8_t> sets = [&] {
        std::vector<std::uint8_t> v(144);
        b.ee().read_bytes(objects, v);
        return v;
    }();
    r.fe().msg_scene_release(area);
    std::vector<std::uint8_t> after(144);
    b.ee().read_bytes(objects, after);
    EXPECT_EQ(after, sets);
    // Keeps the comparison above from passing on memory that was all zero from the start.
    EXPECT_NE(b.read32(objects + 28), 0u);
    // The objects' block is still in use; the text field's and the area's are free.
    EXPECT_EQ(b.read32(objects - 16 + 8), 0u);
    // The third word of a block's header is 0 while it is in use and a link once it is free; the
    // chain's last link is 0xFFFFFFFF, so a free block never reads 0. An area without a text field
    // has no such block to look at.
    if (text != 0) {
        EXPECT_NE(b.read32(text - 16 + 8), 0u);
    }
    EXPECT_NE(b.read32(area - 16 + 8), 0u);
}

TEST(MsgSceneRelease, ASituationSceneIsGivenBackWhole) {
    Briefing r(3, 0);
    mr::BootImage& b = r.boot();
    const auto chain = r.free_chain();
    const std::uint32_t area = mr::msg_scene_load(b, 1, 2, 0);
    r.fe().msg_scene_release(area);
    // With the kind left as loaded, the sprite sets and their objects go back too, unlike in the
    // test above.
    EXPECT_EQ(r.free_chain(), chain);
}

}  // namespace
