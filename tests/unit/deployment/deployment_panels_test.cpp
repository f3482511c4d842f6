// The deployment screen's panels: the campaign header and status panel, the SORTIE dialog and the
// sortie team display, and the radio window with its cell grid.
#include "game/frontend/campaign.hpp"
#include "game/frontend/campaign_objects.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/map_window.hpp"
#include "game/frontend/pilot_roster.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/ui_objects.hpp"
#include "game/frontend/ui_sprites.hpp"
#include "game/frontend/ui_text.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/frame_words.hpp"
#include "game/machine/world.hpp"
#include "tests/support/text_fixtures.hpp"
#include "tests/unit/deployment/deployment_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mr {
namespace {

namespace de = deploy_ee;
using test::DeploymentRig;
using test::FrontEndData;

constexpr std::uint16_t kSelect = 0x100;

// The entry of the queue's layer 1 for an address, if queued.
std::optional<DrawQueueEntry> queued(const DeploymentRig& r, std::uint32_t address) {
    for (const DrawQueueEntry& e : DrawQueue::read_layer(r.boot(), 1))
        if (e.address == address) return e;
    return std::nullopt;
}

std::array<std::int32_t, 2> position(const DeploymentRig& r, std::uint32_t sprite) {
    return {static_cast<std::int16_t>(r.ee().read16(sprite + 20)) / 16,
            static_cast<std::int16_t>(r.ee().read16(sprite + 22)) / 16};
}

// A rig with the assets built.
struct Built : DeploymentRig {
    explicit Built(const std::function<void(FrontEndData&)>& tweak = {}) : DeploymentRig({}, tweak) {
        fe().build_deployment_assets();
    }
    std::uint32_t menu_set() const { return ee().read32(de::kMenuSets); }
    std::uint32_t c0() const { return ee().read32(campaign_ee::kCampaignBlock); }
    std::uint32_t deployment_set(std::uint32_t i) const {
        return ee().read32(de::kDeploymentSets) + kSpriteSetSize * i;
    }
    std::int16_t panel_offset() const { return static_cast<std::int16_t>(ee().read16(de::kPanelOffset)); }
    std::int16_t panel_state() const { return static_cast<std::int16_t>(ee().read16(de::kPanelState)); }
};

TEST(StatusPanel, SelectSlidesThePanelOutAndBackIgnoringPressesOnTheWay) {
    Built r;
    std::vector<std::int16_t> out;
    for (int f = 0; f < 21; ++f) {
        r.frame(f == 0 || f == 5 ? kSelect : 0,
                [](const FrontEnd& fe) { return fe.campaign_status_panel(1); });
        EXPECT_EQ(r.played(110), f == 0) << f;
        out.push_back(r.panel_offset());
    }
    std::vector<std::int16_t> expected;
    for (int k = 1; k <= 20; ++k) expected.push_back(static_cast<std::int16_t>(20 * k));
    expected.push_back(416);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(r.panel_state(), 2);

    std::vector<std::int16_t> back;
    for (int f = 0; f < 20; ++f) {
        r.frame(f == 0 ? kSelect : 0, [](const FrontEnd& fe) { return fe.campaign_status_panel(1); });
        back.push_back(r.panel_offset());
    }
    std::vector<std::int16_t> expected_back;
    for (int k = 1; k < 20; ++k) expected_back.push_back(static_cast<std::int16_t>(416 - 20 * k));
    expected_back.push_back(0);
    EXPECT_EQ(back, expected_back);
    EXPECT_EQ(r.panel_state(), 0);
}

// The slide moves 20 pixels a frame step and stops hidden at 416.
TEST(StatusPanel, TheSlideMovesTwentyPixelsAFrameStep) {
    struct Case {
        std::uint32_t step;
        std::vector<std::int16_t> offsets;
    };
    const Case cases[] = {
        {2, {40, 80, 120, 160, 200, 240, 280, 320, 360, 400, 416}},
        {3, {60, 120, 180, 240, 300, 360, 416}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        Built r;
        std::vector<std::int16_t> out;
        for (std::size_t f = 0; f < c.offsets.size(); ++f) {
            r.ee().write32(kEeFrameStep, c.step);
            r.frame(f == 0 ? kSelect : 0, [](const FrontEnd& fe) { return fe.campaign_status_panel(1); });
            out.push_back(r.panel_offset());
        }
        EXPECT_EQ(out, c.offsets);
        EXPECT_EQ(r.panel_state(), 2);
    }
}

// The SORTIE dialog's warning panel (a dark box with the dialog field's line 0) needs both bits 1
// and 2 of the stage's sortie word.
TEST(SortieDialog, WarningPanelOnlyWithBothStageBits) {
    for (const std::uint16_t word : {0x2, 0x4, 0x6}) {
        SCOPED_TRACE(word);
        Built r([word](FrontEndData& d) { test::put_stage_sortie(d, word, 0xFFFFFFFF); });
        r.frame(0, [](const FrontEnd& fe) { return fe.sortie_confirm_dialog(0); });
        EXPECT_EQ(queued(r, r.ee().read32(r.ee().read32(de::kDarkPanelPacket))).has_value(), word == 0x6);
    }
}

TEST(StatusPanel, LabelsOnlyInModeZero) {
    Built r;
    r.ee().write8(de::kPercentByte, 64);
    r.frame(kSelect, [](const FrontEnd& fe) { return fe.campaign_status_panel(0); });
    EXPECT_EQ(r.panel_state(), 0);
    EXPECT_FALSE(r.played(110));
    // Only the number label was formatted last.
    EXPECT_EQ(r.boot().read_string(de::kTextBuffer, 32), "03");
    EXPECT_FALSE(queued(r, r.ee().read32(r.ee().read32(de::kUnclipPacket))));
}

TEST(StatusPanel, PercentageIsPrintedRightAlignedOneFrameBehindThePanel) {
    for (const auto& [value, text] :
         {std::pair<std::uint8_t, std::string>{128, "100"}, {0, "  0"}, {64, " 50"}}) {
        Built r;
        r.ee().write8(de::kPercentByte, value);
        r.frame(0, [](const FrontEnd& fe) { return fe.campaign_status_panel(1); });
        EXPECT_EQ(r.boot().read_string(de::kTextBuffer, 32), text);
        const auto unclip = queued(r, r.ee().read32(r.ee().read32(de::kUnclipPacket)));
        ASSERT_TRUE(unclip);
        EXPECT_EQ(unclip->priority, 0x801E);
        EXPECT_EQ(unclip->kind, kDrawPackets);
    }
    // The percentage's last glyph (after the labels' nine) moves with the offset of the frame before.
    Built r;
    r.ee().write8(de::kPercentByte, 128);
    const std::uint32_t glyph = r.ee().read32(de::kSystemGlyphs + 28) + kSpriteSize * 11;
    std::vector<std::int32_t> xs;
    for (int f = 0; f < 3; ++f) {
        r.frame(f == 0 ? kSelect : 0, [](const FrontEnd& fe) { return fe.campaign_status_panel(1); });
        xs.push_back(position(r, glyph)[0]);
    }
    EXPECT_EQ(r.panel_offset(), 60);
    EXPECT_EQ(xs[1] - xs[0], 20);  // frame 2 prints at the offset frame 1 left
    EXPECT_EQ(xs[2] - xs[1], 20);
}

// The labels' colour: pink in the first cycle, red in a later one, blue for a program mission; a
// program flag past 1 prints no labels. The mission label stands at (61, 29), the number at (91, 46).
TEST(StatusPanel, LabelsInTheColourOfTheCycleOrProgram) {
    struct Case {
        std::int16_t program;
        std::uint8_t cycle;
        std::uint32_t rgb;  // 0: no labels
    };
    for (const Case c : {Case{0, 0, 0x988EFF}, Case{0, 1, 0x3232FF}, Case{1, 0, 0xFF5A5A}, Case{2, 0, 0}}) {
        SCOPED_TRACE(::testing::Message() << "program " << c.program << " cycle " << int{c.cycle});
        Built r([&](FrontEndData& d) {
            d.put16(roster_ee::kProgramMode, static_cast<std::uint16_t>(c.program)).put8(kEeRoundNumber, c.cycle);
        });
        r.ee().write32(de::kSystemText + ui_text::kColour, 0x01020304);
        r.frame(0, [](const FrontEnd& fe) { return fe.campaign_status_panel(0); });
        if (c.rgb == 0) {
            EXPECT_EQ(r.ee().read16(de::kSystemGlyphCount), 0);
            EXPECT_EQ(r.ee().read32(de::kSystemText + ui_text::kColour), 0x01020304u);
            continue;
        }
        EXPECT_EQ(r.ee().read32(de::kSystemText + ui_text::kColour), 0x80000000u | c.rgb);
        const std::uint32_t glyphs = r.ee().read32(de::kSystemGlyphs + 28);
        const std::uint16_t count = r.ee().read16(de::kSystemGlyphCount);
        ASSERT_GE(count, 2);
        EXPECT_EQ(position(r, glyphs)[1], 29);
        EXPECT_EQ(position(r, glyphs + kSpriteSize * (count - 1u))[1], 46);
    }
}

TEST(CampaignHeader, EmblemByMissionOrProgram) {
    struct Case {
        std::int16_t program;
        std::uint8_t mission;
        std::int32_t emblem;
    };
    const Case cases[] = {{0, 1, 0}, {0, 5, 4}, {1, 5, 12}, {2, 5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "program " << c.program << " mission " << int{c.mission});
        Built r([&](FrontEndData& d) {
            d.put16(roster_ee::kProgramMode, static_cast<std::uint16_t>(c.program))
                .put8(kEeMissionNumber, c.mission);
            d.put16(campaign_ee::kChosenProgram, 2)
                .put8(kEeProgramStages + 2, 6)
                .put8(de::kProgramEmblems + 6, 12);
        });
        r.frame(0, [](const FrontEnd& fe) {
            fe.campaign_header(false);
            return 0;
        });
        const std::uint32_t sprite = sprite_address(r.boot(), r.c0(), c.emblem);
        const auto e = queued(r, sprite);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->priority, 0x8014);
        EXPECT_EQ(position(r, sprite), (std::array<std::int32_t, 2>{376, 23}));
        EXPECT_EQ(r.ee().read32(sprite + 52), 0x800080FEu);  // 254, 128, 0, 128
        // Without `full` nothing of the panel: no frame sprite, no indicator.
        EXPECT_FALSE(queued(r, sprite_address(r.boot(), r.c0(), 38)));
        EXPECT_FALSE(queued(r, sprite_address(r.boot(), r.c0(), 40)));
    }
}

TEST(CampaignHeader, IndicatorFollowsThePanelState) {
    for (const std::int16_t state : {0, 1, 2, 3}) {
        Built r;
        r.ee().write16(de::kPanelState, static_cast<std::uint16_t>(state));
        r.ee().write16(de::kPanelOffset, 100);
        r.frame(0, [](const FrontEnd& fe) {
            fe.campaign_header(true);
            return 0;
        });
        EXPECT_EQ(queued(r, sprite_address(r.boot(), r.c0(), 40)).has_value(), state == 0) << state;
        EXPECT_EQ(queued(r, sprite_address(r.boot(), r.c0(), 39)).has_value(), state == 2) << state;
        EXPECT_EQ(position(r, sprite_address(r.boot(), r.c0(), 38)), (std::array<std::int32_t, 2>{476, 214}));
    }
}

// The panel's pieces move with its offset: the target text's lines 0 and 1 at x 205, y 93 and 183,
// line 2 at x 350, y 304, and the stage's picture at (255, 330), each plus the offset.
TEST(CampaignHeader, TargetLinesAndStagePictureMoveWithThePanel) {
    for (const std::int16_t offset : {0, 100}) {
        SCOPED_TRACE(offset);
        test::DeploymentScreenFiles files;
        files.targets["tgt/target_03.txt"] = test::TextSourceWriter()
                                                 .row({0x8260})
                                                 .end_entry()
                                                 .row({0x8261})
                                                 .end_entry()
                                                 .row({0x8262})
                                                 .end_entry()
                                                 .end_text()
                                                 .data();
        DeploymentRig r(files, [](FrontEndData& d) { d.put8(de::kStagePictures + DeploymentRig::kStage, 5); });
        r.fe().build_deployment_assets();
        r.ee().write16(de::kPanelState, 3);
        r.ee().write16(de::kPanelOffset, static_cast<std::uint16_t>(offset));
        r.frame(0, [](const FrontEnd& fe) {
            fe.campaign_header(true);
            return 0;
        });
        const std::uint32_t field = r.ee().read32(de::kTargetField);
        ASSERT_EQ(r.ee().read16(field + 114), 3);
        const std::uint32_t lines = r.ee().read32(field + 76);
        const std::array<std::array<std::int32_t, 2>, 3> at = {{{205, 93}, {205, 183}, {350, 304}}};
        for (std::uint32_t n = 0; n < 3; ++n) {
            const std::uint32_t sprite = lines + kSpriteSize * n;
            const auto e = queued(r, sprite);
            ASSERT_TRUE(e) << n;
            EXPECT_EQ(e->priority, 0x8014) << n;
            EXPECT_EQ(position(r, sprite), (std::array<std::int32_t, 2>{at[n][0] + offset, at[n][1]})) << n;
        }
        const std::uint32_t picture =
            sprite_address(r.boot(), r.ee().read32(campaign_ee::kCampaignBlock) + campaign_ee::kSetC1, 5);
        ASSERT_TRUE(queued(r, picture));
        EXPECT_EQ(position(r, picture), (std::array<std::int32_t, 2>{255 + offset, 330}));
    }
}

// The common file decides how many sprites C0 and C1 have while the header shows fixed sprites of
// them (the frame 38, the indicators 39 and 40) and sprites from tables (the emblem, the stage's
// picture): with fewer sprites in the sets those are left out, noted once, and nothing is written
// where their records would lie (behind a set's array another set's upload chain may lie, whose
// GIF tags such a write breaks, and the 2D layer's scissor then stays clipped for good).
TEST(CampaignHeader, SpritesPastTheCommonFilesSetsAreLeftOutUntouched) {
    struct Case {
        const char* name;
        std::uint32_t c0_sprites, c1_sprites;
        std::vector<std::int32_t> c0_left_out, c1_left_out;
    };
    const Case cases[] = {
        {"every sprite there", 41, 13, {}, {}},
        {"C0 without the frame and indicators", 38, 13, {38, 40}, {}},
        {"C0 without the emblem", 2, 13, {2, 38, 40}, {}},
        {"C1 without the stage's picture", 41, 1, {}, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Built r([](FrontEndData& d) { d.put8(kEeMissionNumber, 3).put8(de::kStagePictures + DeploymentRig::kStage, 5); });
        const std::uint32_t c1 = r.c0() + campaign_ee::kSetC1;
        r.ee().write16(de::kPanelState, 0);
        r.ee().write32(r.c0() + ui_sprites::kSetCount, c.c0_sprites);
        r.ee().write32(c1 + ui_sprites::kSetCount, c.c1_sprites);
        const auto record = [&](std::uint32_t set, std::int32_t n) {
            std::vector<std::uint8_t> bytes(kSpriteSize);
            r.ee().read_bytes(sprite_address(r.boot(), set, n), bytes);
            return bytes;
        };
        std::map<std::pair<std::uint32_t, std::int32_t>, std::vector<std::uint8_t>> before;
        for (const std::int32_t n : c.c0_left_out) before[{r.c0(), n}] = record(r.c0(), n);
        for (const std::int32_t n : c.c1_left_out) before[{c1, n}] = record(c1, n);
        r.frame(0, [](const FrontEnd& fe) {
            fe.campaign_header(true);
            return 0;
        });
        for (const auto& [at, bytes] : before) {
            EXPECT_EQ(record(at.first, at.second), bytes) << "sprite " << at.second << " written";
            EXPECT_FALSE(queued(r, sprite_address(r.boot(), at.first, at.second))) << "sprite " << at.second;
        }
        for (const std::int32_t n : c.c0_left_out)
            EXPECT_EQ(r.notes("deployment status panel: sprite " + std::to_string(n) +
                              " left out: the campaign screens' common file has " + std::to_string(c.c0_sprites) +
                              " sprites in its set"),
                      1u)
                << n;
        if (c.c0_left_out.empty() && c.c1_left_out.empty()) {
            EXPECT_TRUE(queued(r, sprite_address(r.boot(), r.c0(), 38)));
            EXPECT_TRUE(queued(r, sprite_address(r.boot(), c1, 5)));
        }
    }
}

// Pilots of the sortie slots and their campaign indices, suits and faces.
struct Team {
    std::array<std::uint8_t, 3> slots;
    std::array<std::int16_t, 3> indices;  // of the slots' pilots
};

void put_team(const DeploymentRig& r, const Team& t) {
    for (std::uint32_t k = 0; k < 3; ++k) {
        r.ee().write8(roster_ee::kSortieSlots + k, t.slots[k]);
        if (t.slots[k] == 255) continue;
        r.ee().write16(roster_ee::kPilotCampaignIndex + 2u * t.slots[k],
                       static_cast<std::uint16_t>(t.indices[k]));
        r.ee().write8(roster_ee::kSuit + t.slots[k], static_cast<std::uint8_t>(k + 1));  // suits 1, 2, 3
    }
    // Each slot has views of its own: large views +12, +18 and +6, small views +0, +6 and +0.
    const std::array<std::uint8_t, 3> large = {12, 18, 6}, small = {0, 6, 0};
    for (std::uint32_t k = 0; k < 3; ++k) {
        r.ee().write8(de::kLargeSuitOffsets + k, large[k]);
        r.ee().write8(de::kSmallSuitOffsets + k, small[k]);
    }
    for (std::uint32_t c = 1; c <= 3; ++c) {
        r.ee().write16(de::kLargeSuitX + 2 * c, static_cast<std::uint16_t>(300 + 100 * c));
        r.ee().write16(de::kPanelY + 2 * c, static_cast<std::uint16_t>(50 + 10 * c));
    }
}

TEST(SortieTeam, EdgeCases) {
    struct Case {
        std::string name;
        Team team;
        // Queued sprites: set (-1 menu set 0, else deployment set), sprite, x, y.
        std::vector<std::array<std::int32_t, 4>> sprites;
        int panels;  // rectangles drawn
    };
    const Case cases[] = {
        {"slots 1 and 3",
         {{4, 255, 21}, {0, 0, 0}},
         {{7, 9, 600, 300},
          {7, 13, 472, 300},
          {7, 1, 440, 110},
          {7, 3, 440, 210},
          {2, 4, 270, 110},
          {2, 80, 270, 210}},
         4},
        {"all three slots, each with its own views",
         {{4, 20, 21}, {0, 0, 0}},
         {{7, 9, 600, 300},
          {7, 20, 472, 300},
          {7, 13, 344, 300},
          {7, 1, 440, 110},
          {7, 8, 440, 210},
          {7, 3, 440, 310},
          {2, 4, 270, 110},
          {2, 5, 270, 210},
          {2, 80, 270, 310}},
         6},
        {"an index of -1 alone", {{4, 255, 255}, {-1, 0, 0}}, {{-1, 57, -1, -1}}, 0},
        {"a -1 pilot among others keeps its suit and face",
         {{4, 20, 255}, {-1, 0, 0}},
         {{7, 20, 500, 300},
          {7, 13, 372, 300},
          {7, 1, 440, 100},
          {7, 8, 440, 200},
          {2, 4, 270, 100},
          {2, 5, 270, 200}},
         2},
    };
    std::map<int, std::uint32_t> panel_bytes;  // the panel packet's bytes by rectangles drawn
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Built r;
        put_team(r, c.team);
        for (std::uint32_t p = 0; p < 30; ++p)
            r.ee().write16(de::kFaceSprites + 2 * p, static_cast<std::uint16_t>(p == 20   ? 5
                                                                                : p == 21 ? 5
                                                                                          : 4));
        r.frame(0, [](const FrontEnd& fe) {
            fe.sortie_team_display(0, 1);
            return 0;
        });
        for (const auto& [set, n, x, y] : c.sprites) {
            const std::uint32_t s =
                set < 0 ? r.menu_set() : r.deployment_set(static_cast<std::uint32_t>(set));
            const std::uint32_t sprite = sprite_address(r.boot(), s, n);
            ASSERT_TRUE(queued(r, sprite)) << set << " " << n;
            if (x >= 0) {
                EXPECT_EQ(position(r, sprite), (std::array<std::int32_t, 2>{x, y})) << set << " " << n;
            }
        }
        const auto panel = queued(r, r.ee().read32(r.ee().read32(de::kPanelPacket)));
        EXPECT_EQ(panel.has_value(), c.panels > 0);
        if (c.panels == 0) {
            EXPECT_EQ(DrawQueue::read_layer(r.boot(), 1).size(), 1u);
        } else {
            const std::uint32_t holder = r.ee().read32(de::kPanelPacket);
            panel_bytes[c.panels] = r.ee().read32(holder + 4) - r.ee().read32(holder);
        }
    }
    // Two rectangles a panel: a packet of more panels holds more rectangles.
    ASSERT_EQ(panel_bytes.size(), 3u);
    EXPECT_GT(panel_bytes[6], panel_bytes[4]);
    EXPECT_GT(panel_bytes[4], panel_bytes[2]);
}

// A pilot past the face table (30 and above) shows face 0, not the halfword that follows the table.
TEST(SortieTeam, APilotPastTheFaceTableShowsTheFirstFace) {
    Built r;
    put_team(r, {{30, 255, 255}, {0, 0, 0}});
    for (std::uint32_t p = 0; p <= 30; ++p) r.ee().write16(de::kFaceSprites + 2 * p, 9);
    r.frame(0, [](const FrontEnd& fe) {
        fe.sortie_team_display(0, 1);
        return 0;
    });
    const auto face = queued(r, sprite_address(r.boot(), r.deployment_set(2), 0));
    ASSERT_TRUE(face);
    EXPECT_EQ(position(r, sprite_address(r.boot(), r.deployment_set(2), 0))[0], 270);
    EXPECT_FALSE(queued(r, sprite_address(r.boot(), r.deployment_set(2), 9)));
}

// The rectangles of a PacketBuffer drawn by prim_packet_rect in the given colour, as screen
// pixels: (x0, y0, x1, y1) with the primitive offset taken off and the 1/16 pixel units divided out.
std::vector<std::array<std::int32_t, 4>> rects_in(const DeploymentRig& r, std::uint32_t holder, std::uint8_t red,
                                                  std::uint8_t green, std::uint8_t blue) {
    const auto ox = static_cast<std::int32_t>(r.ee().read32(kPrimOffsetX));
    const auto oy = static_cast<std::int32_t>(r.ee().read32(kPrimOffsetY));
    const std::uint64_t colour = red | std::uint64_t{green} << 8 | std::uint64_t{blue} << 16;
    std::vector<std::array<std::int32_t, 4>> out;
    const std::uint32_t end = r.ee().read32(holder + 4);
    for (std::uint32_t a = r.ee().read32(holder); a + 24 <= end; a += 8) {
        if ((r.ee().read64(a) & 0xFFFFFF) != colour || (r.ee().read64(a) >> 24 & 0xFF) != 128) continue;
        const std::uint64_t v0 = r.ee().read64(a + 8), v1 = r.ee().read64(a + 16);
        const auto px = [](std::uint64_t v, int shift, std::int32_t o) {
            return (static_cast<std::int32_t>(v >> shift & 0xFFFF) - o) / 16;
        };
        out.push_back({px(v0, 0, ox), px(v0, 16, oy), px(v1, 0, ox), px(v1, 16, oy)});
    }
    return out;
}

// Each counted slot's coloured panel lies behind its face and its suit: the rectangles are drawn
// in 1/16 pixel, as every rectangle of the front end, from (230, y) to (560, y + 90) pixels with y
// the panels' first place and 100 more for each panel after it (the faces at x 270 and the suits at
// x 440, 30 below each panel's top). The warning panel's box of a stage with sortie bits 1 and 2 is
// drawn from (200, 100) to (590, 160) pixels around its text line at (240, 110).
TEST(SortieTeam, EachSlotsPanelIsDrawnBehindItsFaceAndSuitInPixels) {
    using Rects = std::vector<std::array<std::int32_t, 4>>;
    struct Case {
        const char* name;
        Team team;
        // The panels' tops (none: the slot has no panel) of slots 1, 2 and 3.
        std::array<std::int32_t, 3> top;
    };
    // The slots counted give c = 3 both times: panels from y 80 (kPanelY[3]), one 100 below the other.
    const Case cases[] = {
        {"slots 1 and 3", {{4, 255, 21}, {0, 0, 0}}, {80, -1, 180}},
        {"all three slots", {{4, 20, 21}, {0, 0, 0}}, {80, 180, 280}},
    };
    // Outer frame and inner fill of each slot: blue, red, green.
    const std::array<std::array<std::uint8_t, 6>, 3> colours = {
        {{35, 71, 148, 0, 28, 85}, {166, 71, 88, 78, 24, 24}, {29, 86, 34, 0, 45, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Built r;
        put_team(r, c.team);
        r.frame(0, [](const FrontEnd& fe) {
            fe.sortie_team_display(0, 1);
            return 0;
        });
        const std::uint32_t holder = r.ee().read32(de::kPanelPacket);
        for (std::size_t k = 0; k < 3; ++k) {
            const auto& rgb = colours[k];
            const std::int32_t y = c.top[k];
            const Rects outer = y < 0 ? Rects{} : Rects{{230, y, 560, y + 90}};
            const Rects inner = y < 0 ? Rects{} : Rects{{234, y + 4, 556, y + 86}};
            EXPECT_EQ(rects_in(r, holder, rgb[0], rgb[1], rgb[2]), outer) << "slot " << k + 1;
            EXPECT_EQ(rects_in(r, holder, rgb[3], rgb[4], rgb[5]), inner) << "slot " << k + 1;
        }
    }

    Built warned([](FrontEndData& d) { test::put_stage_sortie(d, 0x0006, 0xFFFFFFFF); });
    put_team(warned, {{4, 255, 21}, {0, 0, 0}});
    warned.frame(0, [](const FrontEnd& fe) { return fe.sortie_confirm_dialog(0); });
    const std::uint32_t dark = warned.ee().read32(de::kDarkPanelPacket);
    EXPECT_EQ(rects_in(warned, dark, 0, 0, 0), (std::vector<std::array<std::int32_t, 4>>{{200, 100, 590, 160}}));
    EXPECT_EQ(rects_in(warned, dark, 20, 20, 20), (std::vector<std::array<std::int32_t, 4>>{{202, 102, 588, 158}}));
}

TEST(SortieTeam, FacesSuitSetsAndTeamSetupSuit) {
    Built r;
    for (std::uint32_t p = 0; p < 30; ++p)
        r.ee().write16(de::kFaceSprites + 2 * p, static_cast<std::uint16_t>(p));
    struct FaceCase {
        std::int32_t pilot;
        std::int16_t face, second;  // -7: untouched
    };
    for (const FaceCase c : {FaceCase{20, 20, 41}, FaceCase{21, 96, 42}, FaceCase{29, 104, 50},
                             FaceCase{30, -7, -7}, FaceCase{-1, -7, -7}}) {
        std::int16_t face = -7, second = -7;
        r.fe().pilot_face_sprites(c.pilot, face, second);
        EXPECT_EQ(face, c.face) << c.pilot;
        EXPECT_EQ(second, c.second) << c.pilot;
    }
    struct SuitCase {
        std::int16_t suit;
        std::uint32_t set;
        std::int16_t index;
    };
    for (const SuitCase c : {SuitCase{0, 7, 0}, SuitCase{5, 7, 5}, SuitCase{6, 8, 0}, SuitCase{12, 9, 0},
                             SuitCase{23, 10, 5}, SuitCase{24, 11, 0}, SuitCase{30, 11, 6}}) {
        std::int16_t s = c.suit;
        EXPECT_EQ(r.fe().suit_sprite_set(s), r.deployment_set(c.set)) << c.suit;
        EXPECT_EQ(s, c.index) << c.suit;
    }

    // Mode 0 without a pilot: sprite 40 of menu set 0 alone.
    r.ee().write8(roster_ee::kTeamSetupWord, 255);
    r.frame(0, [](const FrontEnd& fe) {
        fe.sortie_team_display(2, 0);
        return 0;
    });
    const auto layer = DrawQueue::read_layer(r.boot(), 1);
    ASSERT_EQ(layer.size(), 1u);
    EXPECT_EQ(layer[0].address, sprite_address(r.boot(), r.menu_set(), 40));

    // Mode 0 with pilot 7 on suit 14 (set 9, index 2), the preview suit taking its place once set;
    // the extra views by the views argument (TEAM SETUP's three-way setting): none, the copy +18,
    // then also the copy +12, each dimmed to 64.
    r.ee().write8(roster_ee::kTeamSetupWord, 7);
    r.ee().write8(roster_ee::kSuit + 7, 14);
    for (const std::int16_t preview : {std::int16_t{-1}, std::int16_t{25}}) {
        for (const std::int32_t views : {0, 1, 2}) {
            SCOPED_TRACE(::testing::Message() << "preview " << preview << ", views " << views);
            r.game().team_setup_extras.preview_suit = preview;
            const std::uint32_t set = r.deployment_set(preview < 0 ? 9 : 11);
            const std::int32_t l = preview < 0 ? 2 : 1;
            for (const std::int32_t n : {l + 12, l + 18}) r.ee().write32(sprite_address(r.boot(), set, n) + 52, 0);
            r.frame(0, [views](const FrontEnd& fe) {
                fe.sortie_team_display(views, 0);
                return 0;
            });
            struct View {
                std::int32_t n, x, y;
                bool shown, dimmed;
            };
            const View shown[] = {{l, 386, 251, true, false},
                                  {l + 6, 396, 343, true, false},
                                  {l + 18, 486, 271, views > 0, true},
                                  {l + 12, 306, 281, views > 1, true}};
            for (const View& v : shown) {
                const std::uint32_t sprite = sprite_address(r.boot(), set, v.n);
                EXPECT_EQ(queued(r, sprite).has_value(), v.shown) << v.n;
                if (!v.shown) continue;
                EXPECT_EQ(position(r, sprite), (std::array<std::int32_t, 2>{v.x, v.y})) << v.n;
                if (v.dimmed) {
                    EXPECT_EQ(r.ee().read32(sprite + 52), 0x80404040u) << v.n;
                }
            }
        }
    }
}

// Seeds the generator so that its next number below n is r.
void next_random(const DeploymentRig& r, std::uint32_t v) {
    r.ee().write32(world_ee::kRngSeed, ((v << 16) - 5) * 0xB6DB6DB7u);
}

TEST(CellGrid, OneRandomCellLitAboveTheLevel) {
    struct Case {
        std::uint8_t level, lit;
    };
    for (const Case c : {Case{32, 64}, Case{10, 20}, Case{64, 128}, Case{100, 128}}) {
        Built r;
        const std::uint32_t grid = cell_grid_alloc(r.boot(), 4, 3, 10, 10);
        next_random(r, 5);
        r.frame(0, [&](const FrontEnd& fe) {
            fe.cell_grid_draw(grid, 0x800A, c.level);
            return 0;
        });
        // One step of the generator.
        EXPECT_EQ(r.ee().read32(world_ee::kRngSeed), 5u << 16);
        const std::uint32_t cells = r.ee().read32(grid + 32);
        for (std::uint32_t i = 0; i < 12; ++i)
            EXPECT_EQ(r.ee().read8(cells + i), i == 5 ? c.lit : c.level) << i;
        const auto e = queued(r, r.ee().read32(r.ee().read32(grid)));
        ASSERT_TRUE(e);
        EXPECT_EQ(e->priority, 0x800A);
        EXPECT_EQ(e->kind, kDrawPackets);
    }
}

TEST(CellGrid, AGridWithoutCellsLightsNone) {
    for (const auto& [columns, rows] : {std::pair<std::int16_t, std::int16_t>{0, 3}, {4, 0}, {-2, 3}}) {
        Built r;
        const std::uint32_t grid = cell_grid_alloc(r.boot(), 4, 3, 10, 10);
        const std::uint32_t cells = r.ee().read32(grid + 32);
        r.ee().write16(grid + 4, static_cast<std::uint16_t>(columns));
        r.ee().write16(grid + 6, static_cast<std::uint16_t>(rows));
        for (std::uint32_t i = 0; i < 16; ++i) r.ee().write8(cells + i, 0x77);
        r.frame(0, [&](const FrontEnd& fe) {
            fe.cell_grid_draw(grid, 0x800A, 32);
            return 0;
        });
        for (std::uint32_t i = 0; i < 16; ++i)
            EXPECT_EQ(r.ee().read8(cells + i), 0x77) << columns << " " << rows;
    }
}

// The grid's lines, one packet of lines redrawn at every draw: a vertical line at the left edge of
// each column from the top to the screen's last line, a horizontal line at the top edge of each row
// from the left to the screen's last column, in 1/16 pixel, white and clear at the far depth.
TEST(CellGrid, LinesStandAtTheCellEdgesAcrossTheScreen) {
    struct Case {
        std::int16_t columns, rows, width, height;
        std::uint32_t screen_width, screen_lines;
    };
    for (const Case c : {Case{4, 3, 10, 7, 640, 448}, Case{2, 5, 33, 12, 512, 400}}) {
        SCOPED_TRACE(c.columns);
        Built r;
        const std::uint32_t grid = cell_grid_alloc(r.boot(), c.columns, c.rows, c.width, c.height);
        r.ee().write32(kScreenWidth, c.screen_width);
        r.ee().write32(kScreenLines, c.screen_lines);
        for (int draw = 0; draw < 2; ++draw) {
            r.frame(0, [&](const FrontEnd& fe) {
                fe.cell_grid_draw(grid, 0x800A, 32);
                return 0;
            });
        }
        const std::uint32_t s = r.ee().read32(r.ee().read32(grid));
        const auto u64 = [&](std::uint32_t a) {
            return std::uint64_t{r.ee().read32(a)} | std::uint64_t{r.ee().read32(a + 4)} << 32;
        };
        const auto xyz = [](std::int32_t x, std::int32_t y) {
            return std::uint64_t{0xFFFFFFFFu} << 32 | std::uint64_t(std::uint16_t(y)) << 16 | std::uint16_t(x);
        };
        EXPECT_EQ(u64(s + 32), 73u);  // PRIM: lines, shaded, alpha blended
        const std::uint32_t lines = static_cast<std::uint32_t>(c.columns + c.rows);
        EXPECT_EQ(r.ee().read32(s + 48) & 0x7FFF, lines);  // both draws together would be twice as many
        EXPECT_EQ(u64(s + 56), 0x4141u);
        std::uint32_t a = s + 64;
        const auto expect_line = [&](std::uint64_t from, std::uint64_t to) {
            EXPECT_EQ(u64(a) & 0xFFFFFFFFu, 0x00FFFFFFu) << std::hex << a;
            EXPECT_EQ(u64(a + 8), from) << std::hex << a;
            EXPECT_EQ(u64(a + 24), to) << std::hex << a;
            a += 32;
        };
        const auto w = static_cast<std::int32_t>(c.screen_width), h = static_cast<std::int32_t>(c.screen_lines);
        for (std::int32_t i = 0; i < c.columns; ++i)
            expect_line(xyz(c.width * i * 16, 0), xyz(c.width * i * 16, h * 16 - 16));
        for (std::int32_t i = 0; i < c.rows; ++i)
            expect_line(xyz(0, c.height * i * 16), xyz(w * 16 - 16, c.height * i * 16));
    }
}

// The radio window's map window shows the routes of the squads the stage deploys (a 3-bit field
// of 7 in the sortie word: none), listed again at every draw.
TEST(RadioWindow, TheMapWindowListsTheDeployedSquadsRoutes) {
    struct Case {
        std::uint16_t word;
        std::vector<std::uint8_t> squads;
    };
    for (const Case& c : {Case{0x0000, {0, 1, 2, 3}}, Case{0x7700, {0, 1}}, Case{0x7077, {2}}}) {
        SCOPED_TRACE(c.word);
        Built r([&c](FrontEndData& d) { test::put_stage_sortie(d, c.word, 0xFFFFFFFF); });
        const std::uint32_t w = r.ee().read32(de::kRadioWindow);
        const std::uint32_t map = r.ee().read32(w + radio_window_field::kMapWindow);
        r.ee().write16(map + map_window_field::kRouteCount, 0);
        r.frame(0, [&](const FrontEnd& fe) {
            fe.radio_window_draw(w, 1);
            return 0;
        });
        ASSERT_EQ(r.ee().read16(map + map_window_field::kRouteCount), c.squads.size());
        for (std::uint32_t i = 0; i < c.squads.size(); ++i)
            EXPECT_EQ(r.ee().read8(map + map_window_field::kSlotList + i), c.squads[i]) << i;
    }
}

TEST(RadioWindow, DrawsItsPacketsAndGridInMode1AndOnlyItsSecondPacketOtherwise) {
    Built r;
    const std::uint32_t w = r.ee().read32(de::kRadioWindow);
    namespace rw = radio_window_field;
    const std::uint32_t state = r.ee().read32(w + rw::kStatePacket);
    const std::uint32_t second = r.ee().read32(w + rw::kSecondPacket);
    const std::uint32_t grid = r.ee().read32(r.ee().read32(r.ee().read32(w + rw::kGrid)));
    // Without its map window: exactly the state packet, the grid and the second packet.
    const std::uint32_t map = r.ee().read32(w + rw::kMapWindow);
    r.ee().write32(w + rw::kMapWindow, 0);
    r.frame(0, [&](const FrontEnd& fe) {
        fe.radio_window_draw(w, 1);
        return 0;
    });
    const auto layer = DrawQueue::read_layer(r.boot(), 1);
    ASSERT_EQ(layer.size(), 3u);
    EXPECT_EQ(layer[0].address, state);
    EXPECT_EQ(layer[0].priority, 0x800A);
    EXPECT_EQ(layer[1].address, grid);
    EXPECT_EQ(layer[1].priority, 0x800A);
    EXPECT_EQ(layer[2].address, second);
    EXPECT_EQ(layer[2].priority, 0x8000);
    for (const DrawQueueEntry& e : layer) EXPECT_EQ(e.kind, kDrawPackets);

    // With it, the map window's items come first.
    r.ee().write32(w + rw::kMapWindow, map);
    r.frame(0, [&](const FrontEnd& fe) {
        fe.radio_window_draw(w, 1);
        return 0;
    });
    const auto with_map = DrawQueue::read_layer(r.boot(), 1);
    ASSERT_GT(with_map.size(), 3u);
    EXPECT_EQ(with_map[with_map.size() - 3].address, state);

    for (int k = 0; k < 2; ++k) {
        r.frame(0, [&](const FrontEnd& fe) {
            fe.radio_window_draw(w, 0);
            return 0;
        });
        const auto other = DrawQueue::read_layer(r.boot(), 1);
        ASSERT_EQ(other.size(), 1u);
        EXPECT_EQ(other[0].address, second);
    }
    EXPECT_EQ(r.notes("FUN_001e8968 mode 0 (HUD radar) not used on the campaign screens"), 1u);
}

}  // namespace
}  // namespace mr
