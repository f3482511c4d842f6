/*
 * Checks how the campaign screen's objects are built in and released from the booted memory image
 * of a BriefingRig. The tests run a build or release through the rig's front end, then follow the
 * addresses kept at fixed words of that image to sprite sets, the save menu's layout and list, and
 * the window box. Expected counts come from CampaignScreenFiles, the description of the screen's
 * files. Heap state, the generator's seed and the message log show what a repeated build or a
 * release touched. The last test replaces both calls with entries of a service table.
 */
#include "game/frontend/campaign_objects.hpp"

#include "game/frontend/menu_lists.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/texture_banks.hpp"
#include "game/frontend/ui_boot.hpp"
#include "game/frontend/ui_window_box.hpp"
#include "game/machine/world.hpp"
#include "tests/unit/briefing/briefing_rig.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace mr::campaign_ee;
using mr::test::BriefingRig;
using mr::test::CampaignScreenFiles;

// An address, not a seed value: reading the word there before and after a build shows whether a
// random number was drawn.
constexpr std::uint32_t kSeed = mr::world_ee::kRngSeed;
const std::string kReleaseNote = "FUN_001e1298 pause-menu objects release not translated (kept)";

// The C0 to C3 sets lie inside the campaign block, so this adds an offset and follows no second
// pointer. It needs a finished build: while the block word is 0 the result is just the offset.
std::uint32_t set_at(const BriefingRig& r, std::uint32_t offset) {
    return r.boot().read32(kCampaignBlock) + offset;
}

TEST(CampaignObjects, BuildsEverySetTheSaveMenuAndTheWindowBox) {
    BriefingRig r;
    r.fe().build_campaign_objects();
    const mr::BootImage& b = r.boot();
    // Fatal checks, because the reads below would otherwise start from address 0.
    ASSERT_NE(b.read32(kCampaignBlock), 0u);
    ASSERT_NE(b.read32(kCommonFile), 0u);
    const CampaignScreenFiles files;
    EXPECT_EQ(mr::sprite_set_count(b, set_at(r, kSetC0)), static_cast<std::int32_t>(files.c0_banks));
    EXPECT_EQ(mr::sprite_set_count(b, set_at(r, kSetC1)), static_cast<std::int32_t>(files.c1_banks));
    EXPECT_EQ(mr::sprite_set_count(b, set_at(r, kSetC2)), 1);
    EXPECT_EQ(mr::sprite_set_count(b, set_at(r, kSetC3)), static_cast<std::int32_t>(files.c3_banks));
    // Every sprite of C1 at scale 1.0 and without the global 2D scale.
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(files.c1_banks); ++i) {
        const std::uint32_t s = mr::sprite_address(b, set_at(r, kSetC1), i);
        // Offsets 40 and 44 hold a sprite's x and y scale as floats, and the halfword at 18 holds
        // its flags.
        EXPECT_EQ(b.read_float(s + 40), 1.0f) << i;
        EXPECT_EQ(b.read16(s + 18) & mr::spriteflag::kGlobalScale, 0) << i;
    }
    // C2 at (320, 223) less the margins (0 here), C3 at (304, 208) with scale (1.5, 2.0).
    const std::uint32_t c2 = mr::sprite_address(b, set_at(r, kSetC2), 0);
    // Positions are signed halfwords at offsets 20 (x) and 22 (y), in sixteenths of a pixel, so x
    // 320 is stored as 5120.
    EXPECT_EQ(static_cast<std::int16_t>(b.read16(c2 + 20)), 320 * 16);
    EXPECT_EQ(static_cast<std::int16_t>(b.read16(c2 + 22)), 223 * 16);
    const std::uint32_t c3 = mr::sprite_address(b, set_at(r, kSetC3), 0);
    EXPECT_EQ(static_cast<std::int16_t>(b.read16(c3 + 20)), 304 * 16);
    EXPECT_EQ(static_cast<std::int16_t>(b.read16(c3 + 22)), 208 * 16);
    EXPECT_EQ(b.read_float(c3 + 40), 1.5f);
    EXPECT_EQ(b.read_float(c3 + 44), 2.0f);

    // The save menu: one sprite per bank, its layout's rows, a list; the absent byte cleared.
    EXPECT_EQ(b.read8(kSaveMenuAbsent), 0);
    // Unlike the C sets, this word holds the address of the set, so it is read first.
    EXPECT_EQ(mr::sprite_set_count(b, b.read32(kSaveMenuSet)),
              static_cast<std::int32_t>(files.save_menu_banks));
    const std::uint32_t layout = b.read32(kSaveMenuLayout);
    // The layout starts with its row count, and its word at 4 points to rows of 20 bytes. Byte i
    // of row n in the test data is 40 + 16 * n + i, so row 1 starts with 56.
    EXPECT_EQ(b.read16(layout), 3);
    EXPECT_EQ(b.read16(layout + 2), 1);
    EXPECT_EQ(b.read8(b.read32(layout + 4) + 20), 40 + 16);  // row 1's first byte
    EXPECT_EQ(b.read8(b.read32(kSaveMenuList) + 147), 1);
    // The pause-menu objects.
    EXPECT_NE(b.read32(mr::kCardUiBlockWord), 0u);

    const std::uint32_t box = b.read32(kCampaignWindowBox);
    ASSERT_NE(box, 0u);
    const std::vector<std::uint32_t> fill = {b.read8(box + 208), b.read8(box + 209), b.read8(box + 210),
                                             b.read8(box + 211)};
    EXPECT_EQ(fill, (std::vector<std::uint32_t>{255, 255, 255, 64}));
    EXPECT_EQ(b.read8(box + mr::window_box::kDoneBits), 0);
    EXPECT_EQ(b.read8(box + mr::window_box::kSetUp), 1);
    EXPECT_EQ(b.read_float(box + mr::window_box::kCorners), 0.0f);
    // Two packet holders: 336 and 368 bytes of packet behind their 16-byte headers.
    for (const std::uint32_t at : {0u, 4u}) {
        const std::uint32_t holder = b.read32(box + at);
        ASSERT_NE(holder, 0u);
        EXPECT_EQ(b.read32(holder), holder + 16);
        EXPECT_EQ(b.read32(holder + 12), at == 0 ? 336u : 368u);
    }
}

// The background picture is placed at (320, 223) less the two screen margins; placing a sprite adds
// the x margin back to both coordinates, so with margins of 16 and 8 it stands at (320, 231).
TEST(CampaignObjects, TheBackgroundIsPlacedLessTheScreenMargins) {
    BriefingRig r(CampaignScreenFiles(), [](mr::test::FrontEndData& d) { d.margins(16, 8); });
    r.fe().build_campaign_objects();
    const mr::BootImage& b = r.boot();
    const std::uint32_t c2 = mr::sprite_address(b, set_at(r, kSetC2), 0);
    EXPECT_EQ(static_cast<std::int16_t>(b.read16(c2 + 20)), 320 * 16);
    // x comes out as 320 - 16 + 16 and hides the margin; only y shows it, as 223 - 8 + 16 = 231,
    // stored as 3696.
    EXPECT_EQ(static_cast<std::int16_t>(b.read16(c2 + 22)), (223 - 8 + 16) * 16);
}

TEST(CampaignObjects, ASecondBuildLoadsNothingAndDrawsNoNumber) {
    BriefingRig r;
    r.fe().build_campaign_objects();
    // Taken after the first build, so whatever that build allocated, drew or logged is already
    // part of the values compared.
    const std::uint32_t block = r.boot().read32(kCampaignBlock);
    const std::uint32_t seed = r.boot().read32(kSeed);
    const std::uint32_t free_bytes = r.boot().heap.free_bytes();
    const std::size_t messages = r.game().messages().size();
    r.fe().build_campaign_objects();
    EXPECT_EQ(r.boot().read32(kCampaignBlock), block);
    EXPECT_EQ(r.boot().read32(kSeed), seed);
    EXPECT_EQ(r.boot().heap.free_bytes(), free_bytes);
    EXPECT_EQ(r.game().messages().size(), messages);
}

TEST(CampaignObjects, TheGeneratorChoosesTheBackground) {
    // Background r holds 1 + r % 4 banks, so the loaded file tells which one it was.
    for (const std::uint32_t value : {13u, 12u, 0u, 5u}) {
        SCOPED_TRACE(value);
        // A fresh rig for each value, since a build on top of an existing one loads nothing and
        // would keep the earlier background.
        BriefingRig r;
        r.next_random(value);
        r.fe().build_campaign_objects();
        const std::uint32_t chain = r.boot().read32(set_at(r, kSetC2) + 24);
        // The word at 24 of the set heads its bank chain. Values 13 and 5 both give 2 banks, 12
        // and 0 both give 1, so the name in the message below is what tells such pairs apart.
        EXPECT_EQ(mr::bank_chain_count(r.boot(), chain), static_cast<std::int32_t>(1 + value % 4));
        EXPECT_EQ(r.messages("campaign screen: common objects built (background " +
                             CampaignScreenFiles::background_name(value) + ") (FUN_001cc270)"),
                  1u);
    }
}

TEST(CampaignObjects, ReleaseWithoutABuildChangesNothing) {
    BriefingRig r;
    r.boot_ui();
    // A copy of the whole memory, so a write by either release shows up wherever it lands.
    const std::vector<std::uint8_t> before = r.boot().ee_ram;
    r.fe().release_campaign_objects();
    r.fe().release_deployment_menu_objects();
    EXPECT_TRUE(r.boot().ee_ram == before);
    EXPECT_EQ(r.notes(kReleaseNote), 0u);
}

TEST(CampaignObjects, ReleaseGivesBackAllButThePauseMenuObjects) {
    // With the pause-menu objects built by the UI start-up, a build and a release leave the free
    // chain as it was.
    BriefingRig r;
    r.boot_ui();
    const auto chain = r.free_chain();
    r.fe().build_campaign_objects();
    // Without this check, a build that allocated nothing would also pass the comparison after the
    // release.
    EXPECT_NE(r.free_chain(), chain);
    // The campaign objects are released through this call too, as the cleared words below show.
    r.fe().release_deployment_menu_objects();
    EXPECT_EQ(r.free_chain(), chain);
    for (const std::uint32_t word : {kCampaignBlock, kCommonFile, kCampaignWindowBox, kSaveMenuSet})
        EXPECT_EQ(r.boot().read32(word), 0u) << std::hex << word;
    EXPECT_EQ(r.boot().read8(kSaveMenuAbsent), 1);
}

TEST(CampaignObjects, PauseMenuObjectsBuiltByTheBuildStayAndTheNoteComesOnce) {
    BriefingRig r;
    r.fe().build_campaign_objects();
    // No boot_ui() here, so the build itself has to create these objects; their address must
    // survive the release.
    const std::uint32_t pause = r.boot().read32(mr::kCardUiBlockWord);
    ASSERT_NE(pause, 0u);
    r.fe().release_campaign_objects();
    EXPECT_EQ(r.boot().read32(mr::kCardUiBlockWord), pause);
    r.fe().build_campaign_objects();
    r.fe().release_campaign_objects();
    EXPECT_EQ(r.notes(kReleaseNote), 1u);
    // A new build after a release drew a new background: two log lines.
    std::size_t built = 0;
    // Matches the start of the message only, because the background's name after it depends on the
    // number drawn.
    for (const std::string& m : r.game().messages())
        built += m.rfind("campaign screen: common objects built", 0) == 0;
    EXPECT_EQ(built, 2u);
}

TEST(CampaignObjects, ASaveMenuLayoutOfMoreRowsThanBanksCopiesOnlyWhatFits) {
    CampaignScreenFiles files;
    files.save_menu_banks = 3;
    // Seven rows would take 140 bytes, while three banks leave room for three rows, 60 bytes.
    files.save_menu_rows = 7;
    BriefingRig r(files);
    r.fe().build_campaign_objects();
    const mr::BootImage& b = r.boot();
    const std::uint32_t layout = b.read32(kSaveMenuLayout);
    EXPECT_EQ(b.read16(layout), 3);
    const std::uint32_t rows = b.read32(layout + 4);
    EXPECT_EQ(b.read8(rows + 2 * 20 + 19), 40 + 32 + 19);  // the last row that fits
    // The block after the rows block still names it as its previous block, with its own tag.
    const std::uint32_t rows_block = rows - 16;
    // A heap block has a 16-byte header before its data, with the previous block at 0 and the next
    // at 4. A fourth row would run over the next block's header and break this link.
    const std::uint32_t next = b.read32(rows_block + 4);
    EXPECT_EQ(b.read32(next), rows_block);
    EXPECT_NO_THROW((void)r.boot().heap.free_bytes());
    EXPECT_NO_THROW(r.fe().release_campaign_objects());
}

TEST(CampaignObjects, ATableEntryStillTakesTheCalls) {
    BriefingRig r;
    mr::PremissionServices services;
    std::vector<std::string> calls;
    services.build_campaign_objects = [&](const mr::FrontEnd&) { calls.push_back("build"); };
    services.release_deployment_menu_objects = [&](const mr::FrontEnd&) { calls.push_back("release"); };
    r.game().services = &services;
    r.fe().build_campaign_objects();
    r.fe().release_deployment_menu_objects();
    EXPECT_EQ(calls, (std::vector<std::string>{"build", "release"}));
    // The table's entry runs in place of the built-in build, so the block word stays 0.
    EXPECT_EQ(r.boot().read32(kCampaignBlock), 0u);
}

}  // namespace
