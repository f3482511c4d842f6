// The front end's OPTIONS screen frame by frame: its panels, the main page's rows and the way out
// with or without the save question.
#include "game/frontend/campaign_objects.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/options_screen.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/ui_boot.hpp"
#include "game/frontend/ui_sprites.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "tests/unit/briefing/options_rig.hpp"

#include <gtest/gtest.h>

#include <array>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using mr::test::kPadCross;
using mr::test::kPadDown;
using mr::test::kPadTriangle;
using mr::test::kPadUp;
using mr::test::OptionsRig;
namespace uo = mr::ui_options;

const std::string kOpened = "options screen opened (FUN_001d67b8)";
const std::string kClosed = "options screen closed (FUN_001d67b8)";

// The screen opened and faded in: the main page takes input.
OptionsRig& open(OptionsRig& r) {
    EXPECT_TRUE(r.run_to_state(2));
    return r;
}

// Cursor on the exit row (triangle) and out (cross).
void choose_exit(OptionsRig& r) {
    r.frame(kPadTriangle);
    r.frame(kPadCross);
}

TEST(FrontOptionsPanels, TwoRectanglesMakeOneSealedPacket) {
    OptionsRig r([](mr::test::FrontEndData& d) { d.primitive_offsets(0x6C00, 0x7900).rect_depth(77.9f); });
    const std::uint32_t rec = r.boot().read32(mr::kOptionsFramesWord);
    const std::uint32_t s = r.boot().read32(rec + mr::kPacketStart);
    const auto rows = r.step_with(0, [&](const mr::FrontEnd& f) {
        mr::options_fe::panel_begin(f, rec);
        const auto z = static_cast<std::uint32_t>(mr::options_fe::options_depth(f));
        mr::options_fe::panel_rect(f, rec, 16, 32, 160, 320, z, 1, 2, 3, 100);
        mr::options_fe::panel_rect(f, rec, 0, 1568, 10240, 6416, z, 255, 254, 253, 16);
        mr::options_fe::panel_end(f, rec);
        return 0;
    });
    (void)rows;
    const mr::EeView b = r.boot().ee();
    // cnt tag: QWC 7, ID 0x10, VIF NOP and DIRECT of 7.
    EXPECT_EQ(b.read16(s), 7);
    EXPECT_EQ(b.read8(s + 3), 0x10);
    EXPECT_EQ(b.read32(s + 8), 0u);
    EXPECT_EQ(b.read32(s + 12), 0x50000007u);
    // The A+D PRIM write behind a one-loop GIF tag.
    EXPECT_EQ(b.read64(s + 32), 0x46u);
    EXPECT_EQ(b.read64(s + 40), 0x00u);
    // The REGLIST tag: NLOOP 2, EOP, FLG 1, NREG 4, registers 0xF551.
    const std::uint64_t tag = b.read64(s + 48);
    EXPECT_EQ(tag & 0x7FFF, 2u);
    EXPECT_EQ((tag >> 15) & 1, 1u);
    EXPECT_EQ((tag >> 58) & 3, 1u);
    EXPECT_EQ(tag >> 60, 4u);
    EXPECT_EQ(b.read64(s + 56), 0xF551u);
    // The rectangles: RGBAQ with Q 1.0, both corners with the offsets added, NOP.
    EXPECT_EQ(b.read64(s + 64), 0x3F80000064030201ull);
    EXPECT_EQ(b.read64(s + 72), (std::uint64_t{77} << 32) | (0x7900u + 32) << 16 | (0x6C00u + 16));
    EXPECT_EQ(b.read64(s + 80), (std::uint64_t{77} << 32) | (0x7900u + 320) << 16 | (0x6C00u + 160));
    EXPECT_EQ(b.read64(s + 96), 0x3F80000010FDFEFFull);
    EXPECT_EQ(b.read64(s + 104), (std::uint64_t{77} << 32) | (0x7900u + 1568) << 16 | (0x6C00u + 0));
    EXPECT_EQ(b.read64(s + 112), (std::uint64_t{77} << 32) | (0x7900u + 6416) << 16 | (0x6C00u + 10240));
    // A ret tag after them; the packet queued once on layer 1.
    EXPECT_EQ(b.read8(s + 128 + 3), 0x60);
    EXPECT_EQ(b.read16(s + 128), 0);
    EXPECT_EQ(b.read32(rec + mr::kPacketWrite), s + 144);
    EXPECT_EQ(b.read32(rec + mr::kPacketOpenTag), 0u);
    std::size_t queued = 0;
    for (const mr::DrawQueueEntry& e : r.layer) queued += e.address == s && e.kind == mr::kDrawPackets ? 1 : 0;
    EXPECT_EQ(queued, 1u);
}

// A frame whose state byte is past the screen's states draws the backdrop picture and the cell
// grid (every cell at level 64, one lit at 128) and nothing else, and leaves the state as it is.
TEST(FrontOptions, AStatePastTheLastDrawsOnlyTheBackdropAndTheGrid) {
    OptionsRig r;
    r.boot().write8(mr::options_fe::kState, 9);
    EXPECT_EQ(r.frame(), 0);
    EXPECT_EQ(r.boot().read8(mr::options_fe::kState), 9);
    const mr::BootImage& b = r.boot();
    const std::uint32_t grid = b.read32(b.read32(mr::kOptionsObjectsWord) + mr::options_fe::kBackgroundGrid);
    const std::uint32_t set = b.read32(mr::campaign_ee::kCampaignBlock) + mr::campaign_ee::kSetC2;
    const std::uint32_t lines = b.read32(b.read32(grid));
    std::vector<std::uint32_t> queued;
    for (const mr::DrawQueueEntry& e : r.layer) queued.push_back(e.address);
    // The picture's upload, the picture, the grid's lines.
    EXPECT_EQ(queued, (std::vector<std::uint32_t>{b.read32(set + mr::ui_sprites::kSetUpload),
                                                  mr::sprite_address(b, set, 0), lines}));
    const auto cells = static_cast<std::uint32_t>(static_cast<std::int16_t>(b.read16(grid + 4)) *
                                                  static_cast<std::int16_t>(b.read16(grid + 6)));
    ASSERT_GT(cells, 0u);
    std::uint32_t lit = 0;
    for (std::uint32_t i = 0; i < cells; ++i) {
        const std::uint8_t level = b.read8(b.read32(grid + 32) + i);
        EXPECT_TRUE(level == 64 || level == 128) << i;
        lit += level == 128 ? 1 : 0;
    }
    EXPECT_EQ(lit, 1u);
    EXPECT_TRUE(r.messages_from("options screen").empty());
}

TEST(FrontOptions, LeavingUnchangedAsksNothing) {
    // Nothing touched, and vibration switched on and off again: both count as unchanged.
    for (const int toggles : {0, 2}) {
        SCOPED_TRACE(toggles);
        OptionsRig r;
        open(r);
        for (int i = 0; i < toggles; ++i) r.frame(kPadCross);
        choose_exit(r);
        EXPECT_EQ(r.boot().read8(mr::options_fe::kState), 3);
        EXPECT_TRUE(r.run_to_close());
        EXPECT_EQ(r.messages_from("options screen"), (std::vector<std::string>{kOpened, kClosed}));
        EXPECT_EQ(r.boot().read8(mr::options_fe::kState), 0);
        EXPECT_EQ(r.boot().read8(uo::kSnapshotDue), 1) << "the next opening takes a new snapshot";
    }
}

// The question's window spans x 150..530 less the screen's x margin, y 180..270.
TEST(FrontOptions, AChangeAsksWhetherToSave) {
    struct Case {
        const char* name;
        std::uint16_t answer_move;  // pressed before cross on the question
        const char* message;
        std::uint8_t state_after;
        std::uint32_t margin;
    };
    const Case cases[] = {
        {"NO keeps the change unsaved", kPadDown, "options screen: the changed settings are not saved", 5, 0},
        {"YES runs the SAVE screen", 0, "options screen: saving the changed settings", 4, 0},
        {"YES with a screen margin of 16", 0, "options screen: saving the changed settings", 4, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OptionsRig r;
        r.boot().write32(mr::kScreenMarginX, c.margin);
        open(r);
        const std::uint32_t before = r.settings();
        r.frame(kPadDown);   // row 1, sound output
        r.frame(kPadCross);  // toggled
        choose_exit(r);
        ASSERT_EQ(r.boot().read8(mr::options_fe::kState), 3);
        if (c.answer_move != 0) r.frame(c.answer_move);
        r.frame(kPadCross);
        const std::uint32_t window = r.boot().read32(r.options_block() + mr::options_fe::kQuestionWindow);
        const float m = static_cast<float>(c.margin);
        const std::array<float, 8> corners = {150 - m, 180, 530 - m, 180, 530 - m, 270, 150 - m, 270};
        for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(r.boot().read_float(window + 12 + 4 * i), corners[i]) << i;
        EXPECT_EQ(r.boot().read8(mr::options_fe::kState), c.state_after);
        EXPECT_EQ(r.messages_from(c.message).size(), 1u);
        EXPECT_EQ(r.settings(), before ^ uo::kSoundBit) << "the change stays in effect";
        if (c.state_after == 5) {
            EXPECT_TRUE(r.run_to_close());
            EXPECT_EQ(r.messages_from(kClosed).size(), 1u);
        } else {
            // The SAVE screen runs from the next frame; the screen stays open meanwhile.
            r.frame();
            EXPECT_EQ(r.boot().read8(mr::options_fe::kState), 4);
            EXPECT_TRUE(r.messages_from(kClosed).empty());
        }
    }
}

// Either kind of change asks the question: a settings bit, or another controller type chosen on the
// controller page (its 304-byte block replaces the active one; the settings word stays).
TEST(FrontOptions, ASettingOrAControllerTypeChangeAsksWhetherToSave) {
    struct Case {
        const char* name;
        std::vector<std::uint16_t> presses;
    };
    const Case cases[] = {
        {"sound output toggled", {kPadDown, kPadCross}},
        {"controller type 1 chosen", {kPadDown, kPadDown, kPadCross, kPadDown, kPadCross}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OptionsRig r;
        open(r);
        for (const std::uint16_t p : c.presses) r.frame(p);
        choose_exit(r);
        r.frame();
        EXPECT_EQ(r.boot().read8(mr::options_fe::kState), 3) << "the question waits for an answer";
        r.frame(kPadDown);
        r.frame(kPadCross);
        EXPECT_EQ(r.messages_from("options screen: the changed settings are not saved").size(), 1u);
    }
}

TEST(FrontOptions, TheVibrationRowSetsTheByteAndTheOutputMode) {
    struct Case {
        std::uint32_t settings;
        std::uint8_t enable;
        std::uint32_t mode;
    };
    // The toggle flips bit 20; the request carries 1 with bit 21 set, else 2.
    const Case cases[] = {{0, 1, 2}, {uo::kSoundBit, 1, 1}, {uo::kVibrationBit, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        OptionsRig r;
        r.boot().write32(uo::kSettingsWord, c.settings);
        r.boot().write8(mr::ee_sound::kVibrationEnable, c.enable ^ 1);
        open(r);
        r.frame(kPadCross);
        EXPECT_EQ(r.settings(), c.settings ^ uo::kVibrationBit);
        EXPECT_EQ(r.boot().read8(mr::ee_sound::kVibrationEnable), c.enable);
        std::vector<std::uint32_t> modes;
        for (const mr::SoundRequest& q : r.game().sound_requests())
            if (q.kind == 9) modes.push_back(q.param);
        EXPECT_EQ(modes, std::vector<std::uint32_t>{c.mode});
        EXPECT_TRUE(r.played(91));
    }
}

TEST(FrontOptions, TriangleMovesToTheExitRow) {
    OptionsRig r;
    open(r);
    r.frame(kPadDown);
    r.frame(kPadTriangle);
    EXPECT_EQ(r.boot().read8(uo::kMainRow), 5);
    EXPECT_TRUE(r.played(88));
    r.frame(kPadTriangle);  // a second triangle does nothing more
    EXPECT_FALSE(r.played(88));
    EXPECT_EQ(r.boot().read8(mr::options_fe::kState), 2);
    // Held up on row 0 does not wrap; a fresh press does.
    r.boot().write8(uo::kMainRow, 0);
    r.step_with(0, [&](const mr::FrontEnd& f) {
        f.boot->write16(mr::kPadPressed, 0);
        f.boot->write16(mr::kPadRepeat, kPadUp);
        return f.options_screen();
    });
    EXPECT_EQ(r.boot().read8(uo::kMainRow), 0);
    r.frame(kPadUp);
    EXPECT_EQ(r.boot().read8(uo::kMainRow), 5);
}

TEST(FrontOptions, WithoutTheOptionsObjectsTheScreenClosesEveryFrame) {
    OptionsRig r;
    r.boot().write32(mr::kOptionsObjectsWord, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r.frame(), 1);
    EXPECT_EQ(r.notes("FUN_001d67b8 without the options objects (FUN_001d60f8)"), 1u);
    EXPECT_TRUE(r.messages_from("options screen").empty());
    // The same with the block there but its first word 0.
    OptionsRig q;
    q.boot().write32(q.options_block(), 0);
    EXPECT_EQ(q.frame(), 1);
    EXPECT_EQ(q.notes("FUN_001d67b8 without the options objects (FUN_001d60f8)"), 1u);
}

TEST(FrontOptions, TheSaveQuestionIgnoresTriangleAndStart) {
    OptionsRig r;
    open(r);
    r.frame(kPadCross);  // vibration toggled
    choose_exit(r);
    ASSERT_EQ(r.boot().read8(mr::options_fe::kState), 3);
    for (const std::uint16_t b : {kPadTriangle, mr::test::kPadStart}) {
        r.frame(b);
        EXPECT_EQ(r.boot().read8(mr::options_fe::kState), 3);
    }
    EXPECT_TRUE(r.messages_from("options screen:").empty());
}

}  // namespace
