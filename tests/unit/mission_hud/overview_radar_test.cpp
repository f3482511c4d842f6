// The overview map's unit marks and range circles, the circle primitive and the radar.
#include "game/mission/hud/overview_radar.hpp"

#include "game/frontend/ui_boot.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/mission/hud/map_window.hpp"
#include "tests/unit/mission_hud/hud_rig.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace mr::overview_radar_tests {
namespace {

using test::HudImage;
using test::HudRig;

constexpr std::uint32_t kRings = HudImage::map_record(5);  // the circles' PrimPacket (EE word 0x310FF0)
// These are 1728 and 1824 pixels in 1/16 pixel. A packet's vertex holds its screen position plus
// this offset, so taking it off lets the tests compare plain screen positions: pixel 0 is stored
// as 27648 in x and 29184 in y.
constexpr std::int32_t kOffsetX = 27648, kOffsetY = 29184;

// read16 gives the raw half-word. The cast keeps a position left of or above the origin negative
// instead of turning it into a value near 65535.
std::int16_t s16(HudRig& h, std::uint32_t a) { return static_cast<std::int16_t>(h.mem().read16(a)); }

// The lines of a PrimPacket's buffer between two addresses: {x0, y0, x1, y1} in 1/16 pixel and the colour
// word (R in the low byte) of each.
struct Line {
    int x0, y0, x1, y1;
    std::uint32_t colour;
};
std::vector<Line> lines_between(HudRig& h, std::uint32_t from, std::uint32_t to) {
    std::vector<Line> out;
    SimMemory m = h.mem();
    // A line takes 32 bytes. The bound admits only whole lines, so an empty range gives an empty
    // vector and a shorter tail is dropped.
    for (std::uint32_t a = from; a + 32 <= to; a += 32) {
        // The first end is at +8 and the second at +24, each with x in the low half-word and y in
        // the high one. The colour is taken from +0 alone.
        const std::uint32_t v0 = m.read32(a + 8), v1 = m.read32(a + 24);
        out.push_back({static_cast<int>(v0 & 0xFFFF) - kOffsetX, static_cast<int>(v0 >> 16) - kOffsetY,
                       static_cast<int>(v1 & 0xFFFF) - kOffsetX, static_cast<int>(v1 >> 16) - kOffsetY,
                       m.read32(a)});
    }
    return out;
}
// The lines of closed PrimPacket k of HudImage: from behind its opening (64 bytes) to its ret tag.
std::vector<Line> closed_lines(HudRig& h, std::uint32_t k) {
    // The word at +4 of the record is the write position. In a closed packet the last 16 bytes
    // before it are the ret tag, so they are taken off. On a packet still open this would cut into
    // the last line and lose it.
    return lines_between(h, HudImage::map_buffer(k) + 64, h.mem().read32(HudImage::map_record(k) + 4) - 16);
}
// The circle tables: T1[d] = d, T2[d] = 1000 + d, so a point's offsets name its degree.
void degree_tables(HudRig& h) {
    // T2 at 0x3436B8 holds 360 floats, 0x5A0 bytes, and so ends exactly where T1 at 0x343C58
    // begins; a bound above 360 would run T2 over T1. The ring tests expect T1 in x and T2 in y,
    // and fill both before h.start().
    for (std::uint32_t d = 0; d < 360; ++d)
        h.b.put_float(0x343C58 + 4 * d, static_cast<float>(d))
            .put_float(0x3436B8 + 4 * d, 1000.0f + static_cast<float>(d));
}
// Lines written by ring_lines from an opened packet.
std::vector<Line> ring(HudRig& h, float cx, float cy, float radius, std::int32_t points) {
    UiSystems ui = h.ui();
    ui.line_packet_open(kRings);
    // The write position is read after the opening and again after the call, so the range covers
    // just what ring_lines added. The packet stays open here, which is why no ret tag is taken off
    // as in closed_lines.
    const std::uint32_t from = h.mem().read32(kRings + 4);
    ui.ring_lines(kRings, cx, cy, radius, points, 1, 2, 3, 4);
    return lines_between(h, from, h.mem().read32(kRings + 4));
}
std::size_t count_colour(const std::vector<Line>& lines, std::uint32_t colour) {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const Line& l) { return l.colour == colour; }));
}

// Unit 0 at x 1500, z 0 marked on the overview: the map sprite of its mark. Only the player units
// are shown (squads 2, 1, 0): unit 0 is the seventh mark.
std::uint32_t unit0_mark(HudRig& h) {
    h.unit(0).set<float>(0, 1500.0f);
    h.unit(0).set<float>(8, 0.0f);
    UiSystems ui = h.ui();
    unit_marks(ui, overview_tile_scale(ui), 0.0f, 0.0f, kHudSetB, 0);
    // With 30 units the overview's marks start at sprite 2 x 30 + 4 = 64. Six marks of squads 2
    // and 1 come before unit 0, so its sprite is 64 + 6 = 70.
    return HudImage::map_sprite(6 + 2 * 30 + 4);
}

// Each case is a name, a step that prepares the rig and a check. Cases that can use the default
// mission pass an empty first step.
TEST(OverviewRadar, EdgeCases) {
    test::run_cases({
        {"a 20 x 30 map puts x 1500 at 80 pixels", [](HudRig&) {},
         [](HudRig& h) {
             const std::uint32_t mark = unit0_mark(h);
             EXPECT_EQ(s16(h, mark + 20), 80 * 16);
             EXPECT_EQ(s16(h, mark + 22), 160 * 16) << "the overview's offset of 160";
             // Bytes +52 and +54 belong to the mark's colour. The byte at +52 differs between the
             // groups checked here (11, 243, 255 and 182 for an enemy), so the later cases tell
             // whose mark a sprite is from that byte alone.
             EXPECT_EQ(h.mem().read8(mark + 52), 11u) << "squad 0's blue";
             EXPECT_EQ(h.mem().read8(mark + 54), 255u);
         }},
        {"the screen margins come off the marks' x and y",
         [](HudRig& h) { h.puts.put32(0x3A7FE4, 8).put32(0x3A7FE8, 4); },
         [](HudRig& h) {
             const std::uint32_t mark = unit0_mark(h);
             // The sprite's own placement adds the x margin to both: x stays 80, y is 160 + 8 - 4.
             EXPECT_EQ(s16(h, mark + 20), 80 * 16);
             EXPECT_EQ(s16(h, mark + 22), 164 * 16);
         }},
        {"an offset factor equal to its limit gives the offset of 160",
         [](HudRig& h) { h.puts.put_float(0x3A8BE8, 100.0f).put_float(0x3A8BE4, 100.0f); },
         [](HudRig& h) {
             EXPECT_EQ(h.ui().overview_y_offset(0.5f), 160.0f);
             // Only the limit moves; the factor at 0x3A8BE8 stays 100. Now that it is below the
             // limit, the offset is scale x factor, 0.5 x 100 = 50. At equality the fixed 160
             // applies, so the comparison must stay strict.
             h.mem().write_float(0x3A8BE4, 101.0f);
             EXPECT_EQ(h.ui().overview_y_offset(0.5f), 50.0f);
         }},
        {"mission phase 1 draws no circles", [](HudRig&) {},
         [](HudRig& h) {
             h.r->sim.mission_mode = 15;
             UiSystems ui = h.ui();
             // The queue is emptied first so that has() answers for this call alone and not for
             // something queued earlier.
             ui.draw_queue_clear();
             overview_range_rings(ui);
             EXPECT_FALSE(h.has(HudImage::map_buffer(5)));
         }},
        {"the overview numbers its marks from 2U + 4 in visiting order",
         [](HudRig& h) { h.puts.put32(0x313E50, 0x400); },
         [](HudRig& h) {
             UiSystems ui = h.ui();
             ui.draw_queue_clear();
             unit_marks(ui, 0.5f, 0.0f, 0.0f, kHudSetB, 0);
             // Groups 9 down to 0: unit 27 first, unit 2 last.
             EXPECT_TRUE(h.has(HudImage::map_sprite(64)));
             // Thirty marks fill sprites 64 to 93. The checks on 94 and 63 below hold both ends of
             // that range, so a mark too many or a shifted start shows.
             EXPECT_TRUE(h.has(HudImage::map_sprite(64 + 29)));
             EXPECT_FALSE(h.has(HudImage::map_sprite(64 + 30)));
             EXPECT_FALSE(h.has(HudImage::map_sprite(63)));
             EXPECT_EQ(h.mem().read8(HudImage::map_sprite(64) + 52), 182u) << "an enemy first";
             EXPECT_EQ(h.mem().read8(HudImage::map_sprite(64 + 29) + 52), 11u) << "squad 0 last";
         }},
        {"the radar numbers groups 0..7 from 12 and the others from 36",
         [](HudRig& h) { h.puts.put32(0x313E50, 0x400); },
         [](HudRig& h) {
             h.unit(0).set<float>(0, 100.0f);
             h.unit(0).set<float>(8, 0.0f);
             UiSystems ui = h.ui();
             ui.draw_queue_clear();
             unit_marks(ui, 0.5f, 320.0f, 224.0f, HudImage::kRadarSets, 1);
             // Groups 0..7 hold 24 units and take 12 to 35; the remaining six units take 36 to 41,
             // which leaves 42 unused. In the first range the number is 12 + unit: unit 1 has 13,
             // unit 3 has 15 and unit 21 has 33.
             for (const std::uint32_t n : {12u, 20u, 35u, 36u, 41u})
                 EXPECT_TRUE(h.has(HudImage::radar_sprite(n))) << n;
             EXPECT_FALSE(h.has(HudImage::radar_sprite(42)));
             EXPECT_EQ(h.mem().read8(HudImage::radar_sprite(36) + 52), 182u);
             EXPECT_EQ(h.mem().read8(HudImage::radar_sprite(13) + 52), 11u) << "unit 1: squad 0";
             EXPECT_EQ(h.mem().read8(HudImage::radar_sprite(15) + 52), 243u) << "unit 3: squad 1";
             EXPECT_EQ(h.mem().read8(HudImage::radar_sprite(33) + 52), 255u) << "unit 21: group 7";
             // The radar's marks sit at its origin, not 160 below.
             EXPECT_EQ(s16(h, HudImage::radar_sprite(12) + 20), (320 + 5) * 16);
             EXPECT_EQ(s16(h, HudImage::radar_sprite(12) + 22), 224 * 16);
         }},
        {"a player unit the icon query hides is still marked",
         [](HudRig& h) { h.puts.put16(0x3A87B4, 4).put16(0x3A9428, 8).put32(0x313E50, 0x400); },
         [](HudRig& h) {
             UiSystems ui = h.ui();
             ui.draw_queue_clear();
             // This confirms the precondition: the icon query answers 0 in this state, so the
             // marks found below cannot depend on its answer.
             EXPECT_EQ(ui.unit_icon(nullptr, nullptr, nullptr, 0, 1, 3), 0);
             unit_marks(ui, 0.5f, 0.0f, 0.0f, kHudSetB, 0);
             EXPECT_TRUE(h.has(HudImage::map_sprite(64 + 8))) << "the ninth mark";
             EXPECT_FALSE(h.has(HudImage::map_sprite(64 + 9))) << "no enemy mark";
             // Byte 132 is the unit's health. Unit 8 is in squad 2, visited before squads 1 and 0,
             // yet it is the last number, 72, that disappears. Numbers go to the marks shown,
             // without gaps, so the later marks move down by one.
             h.unit(8).set<std::int8_t>(132, 0);
             ui.draw_queue_clear();
             unit_marks(ui, 0.5f, 0.0f, 0.0f, kHudSetB, 0);
             EXPECT_FALSE(h.has(HudImage::map_sprite(64 + 8))) << "without health there is no mark";
         }},
        {"zoom mode 1 draws the automatic range in blue and the zoom in use in grey",
         [](HudRig& h) {
             degree_tables(h);
             h.puts.put8(0x3112D0, 1).put_float(0x3A95C0, 0.2f);
         },
         [](HudRig& h) {
             UiSystems ui = h.ui();
             ui.draw_queue_clear();
             overview_range_rings(ui);
             const auto lines = closed_lines(h, 5);
             // With R in the low byte, 0x80FF8080 has B at 255 and R and G at 128, hence blue.
             // Each circle is made of 20 lines, so 20 of a colour means one whole circle.
             EXPECT_EQ(count_colour(lines, 0x80FF8080u), 20u);
             EXPECT_EQ(count_colour(lines, 0x80808080u), 20u);
             EXPECT_TRUE(h.has(HudImage::map_buffer(5)));
         }},
        {"zoom mode 0 draws only the grey circle", [](HudRig& h) { degree_tables(h); },
         [](HudRig& h) {
             UiSystems ui = h.ui();
             ui.draw_queue_clear();
             overview_range_rings(ui);
             const auto lines = closed_lines(h, 5);
             EXPECT_EQ(count_colour(lines, 0x80FF8080u), 0u);
             EXPECT_EQ(count_colour(lines, 0x80808080u), 20u);
         }},
        {"focused unit 9 draws no circles", [](HudRig& h) { h.b.focused_unit(9); },
         [](HudRig& h) {
             UiSystems ui = h.ui();
             ui.draw_queue_clear();
             overview_range_rings(ui);
             EXPECT_FALSE(h.has(HudImage::map_buffer(5)));
         }},
        {"focused unit 8 draws them", [](HudRig& h) { h.b.focused_unit(8); },
         [](HudRig& h) {
             UiSystems ui = h.ui();
             ui.draw_queue_clear();
             overview_range_rings(ui);
             // Units 0 to 8 are the player's. Unit 8 is thus the last focus that draws the
             // circles, and unit 9 in the case above the first that does not.
             EXPECT_TRUE(h.has(HudImage::map_buffer(5)));
         }},
        {"focused unit 12 draws no circles", [](HudRig& h) { h.b.focused_unit(12); },
         [](HudRig& h) {
             UiSystems ui = h.ui();
             ui.draw_queue_clear();
             overview_range_rings(ui);
             EXPECT_FALSE(h.has(HudImage::map_buffer(5)));
             // Leaving out the circles must not end the drawing early: the frame is still queued.
             EXPECT_EQ(h.queued_count(), 2u) << "the frame set's upload and its sprite";
         }},
    });
}

TEST(RingLines, TwentyPointsCloseTheCircle) {
    HudRig h;
    degree_tables(h);
    h.start();
    const auto lines = ring(h, 100.0f, 50.0f, 1.0f, 20);
    ASSERT_EQ(lines.size(), 20u);
    // The last line is left out because it runs back to point 0 and does not follow the 18 degree
    // step; it is checked on its own below.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].x0, (100 + static_cast<int>(18 * i)) * 16);
        EXPECT_EQ(lines[i].x1, (100 + static_cast<int>(18 * (i + 1))) * 16);
        EXPECT_EQ(lines[i].y1, (1050 + static_cast<int>(18 * (i + 1))) * 16);
    }
    EXPECT_EQ(lines.back().x0, (100 + 18 * 19) * 16);
    EXPECT_EQ(lines.back().x1, 100 * 16) << "back to point 0";
    // The colour arguments 1, 2, 3, 4 fill the word from the low byte up.
    EXPECT_EQ(lines.back().colour, 0x04030201u);
}

// The circle's x offsets take the x factor (0x3A8004), its y offsets the y factor (0x3A8008).
TEST(RingLines, TheTwoFactorsScaleXAndY) {
    HudRig h;
    degree_tables(h);
    h.puts.put_float(0x3A8004, 2.0f).put_float(0x3A8008, 3.0f);
    h.start();
    const auto lines = ring(h, 100.0f, 50.0f, 1.0f, 20);
    ASSERT_EQ(lines.size(), 20u);
    // From point 1 to point 2 (18 degrees on): x grows by 2 x 18, y by 3 x 18.
    EXPECT_EQ(lines[1].x0, (100 + 2 * 18) * 16);
    EXPECT_EQ(lines[1].x1 - lines[1].x0, 2 * 18 * 16);
    // Only the difference is compared. Point 1 lies at y 50 + 3 x 1018 = 3104, which with the
    // offset is 78848 in 1/16 pixel and more than a half-word holds. Both ends wrap alike, so
    // their difference is still 3 x 18 pixels.
    EXPECT_EQ(lines[1].y1 - lines[1].y0, 3 * 18 * 16);
}

// The overview's grey circle reaches (window radius + 10) x C / 2 over the zoom in use.
TEST(RingLines, TheOverviewCircleReachesTheWindowRadiusAndTen) {
    HudRig h;
    degree_tables(h);
    h.start();
    UiSystems ui = h.ui();
    ui.draw_queue_clear();
    overview_range_rings(ui);
    const auto lines = closed_lines(h, 5);
    ASSERT_EQ(lines.size(), 20u);
    SimMemory m = h.mem();
    const float reach = (m.read_float(0x3A8BEC) + 10.0f) * overview_tile_scale(ui) * 0.5f / m.read_float(0x3A95BC);
    // Point 1 lies 18 degrees on: T1[18] = 18 times the reach right of point 0.
    EXPECT_NEAR(lines[1].x0 - lines[0].x0, 18.0f * reach * 16.0f, 2.0f);
}

TEST(RingLines, AHundredPointsAreCutToSixtyFourWithTheirOwnStep) {
    HudRig h;
    degree_tables(h);
    h.start();
    const auto lines = ring(h, 0.0f, 0.0f, 1.0f, 100);
    ASSERT_EQ(lines.size(), 64u);
    // The step stays 360 / 100 = 3.6 degrees although only 64 points are kept, and the degree is
    // cut to a whole number: 3.6, 7.2, 10.8 and 14.4 give 3, 7, 10 and 14. A step taken from 64
    // points would put point 1 at 5.
    const int degrees[] = {0, 3, 7, 10, 14};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(lines[i].x0, degrees[i] * 16);
        EXPECT_EQ(lines[i].x1, degrees[i + 1] * 16);
    }
    EXPECT_EQ(lines[62].x1, 226 * 16) << "point 63 at 63 x 360 / 100 degrees";
    EXPECT_EQ(lines[63].x0, 226 * 16);
    EXPECT_EQ(lines[63].x1, 0) << "a chord back to point 0";
    EXPECT_TRUE(ring(h, 0.0f, 0.0f, 1.0f, 0).empty()) << "no points, no lines";
}

TEST(RadarGrid, EightBySixAtLevel32HasOneLineAtDouble) {
    HudRig h;
    h.start();
    // The seed whose draw marks alpha 10, the third row's: a row read from a column's alpha shows.
    h.r->sim.seed = 93623;
    const std::uint32_t draws = h.r->sim.draw_count;
    UiSystems ui = h.ui();
    ui.draw_queue_clear();
    radar_grid(ui, HudImage::kGrid, 0x8000, 0x20);
    // 93623 x 7 + 5 = 655366, whose upper half is 10. Alpha 10 lies behind the eight columns'
    // alphas 0 to 7, so it belongs to row 2.
    const std::uint32_t seed = 93623u * 7 + 5;
    ASSERT_EQ((seed >> 16) % 48, 10u);
    EXPECT_EQ(h.r->sim.seed, seed);
    EXPECT_EQ(h.r->sim.draw_count, draws + 1);
    const std::uint32_t j = (seed >> 16) % 48;
    SimMemory m = h.mem();
    for (std::uint32_t k = 0; k < 48; ++k)
        EXPECT_EQ(m.read8(HudImage::kGridAlphas + k), k == j ? 64u : 32u) << k;
    // Eight vertical lines 80 pixels apart down the screen, six horizontal ones 75 apart.
    const auto lines = closed_lines(h, 8);
    // The 8 x 6 grid has 48 alphas but only 8 + 6 lines, so only alphas 0 to 13 reach a line. A
    // mark on a later one changes the table and no line.
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[3].x0, 3 * 80 * 16);
    EXPECT_EQ(lines[3].y1, 447 * 16);
    EXPECT_EQ(lines[8 + 2].y0, 2 * 75 * 16);
    EXPECT_EQ(lines[8 + 2].x1, 639 * 16);
    EXPECT_EQ(lines[0].colour >> 24, j == 0 ? 64u : 32u);
    EXPECT_EQ(lines[8 + 2].colour >> 24, j == 8 + 2 ? 64u : 32u) << "a row takes the alpha after the columns'";
    EXPECT_EQ(lines[8 + 5].colour >> 24, j == 8 + 5 ? 64u : 32u);
    EXPECT_EQ(lines[0].colour & 0xFFFFFF, 180u << 8);
    EXPECT_TRUE(h.has(HudImage::map_buffer(8)));
}

TEST(RadarGrid, LevelSixtyFourOrMoreMarksAt128) {
    HudRig h;
    h.start();
    h.r->sim.seed = 0;
    UiSystems ui = h.ui();
    radar_grid(ui, HudImage::kGrid, 0x8000, 70);
    // Seed 0 becomes 5, whose upper half is 0, so alpha 0 is the marked one. Twice the level would
    // be 140; the mark stops at 128, while the unmarked alpha 47 keeps the level of 70.
    const std::uint32_t j = (5u >> 16) % 48;
    EXPECT_EQ(h.mem().read8(HudImage::kGridAlphas + j), 128u);
    EXPECT_EQ(h.mem().read8(HudImage::kGridAlphas + 47), 70u);
    radar_grid(ui, 0, 0x8000, 70);
    // The seed is still the 5 left by the first call. A second draw would have made it 5 x 7 + 5 =
    // 40.
    EXPECT_EQ(h.r->sim.seed, 5u) << "no grid, no number drawn";
}

TEST(Radar, EachFrameDrawsOneNumberAndQueuesItsParts) {
    HudRig h;
    h.start();
    for (std::uint32_t frame = 1; frame <= 3; ++frame) {
        const std::uint32_t before = h.r->sim.seed;
        UiSystems ui = h.ui();
        ui.draw_queue_clear();
        ui.radar();
        EXPECT_EQ(h.r->sim.seed, before * 7 + 5) << frame;
    }
    // The queue is cleared in each pass of the loop, so this is the third frame's queue alone.
    const auto q = h.queued();
    // This gives the position of the first match, or q.size() when the address is not queued.
    const auto at = [&](std::uint32_t a) { return std::find(q.begin(), q.end(), a) - q.begin(); };
    EXPECT_EQ(at(HudImage::plain_packet(6)), 0) << "the packet behind the record at +12 first";
    EXPECT_EQ(at(HudImage::plain_packet(4)), 1);
    EXPECT_EQ(q.back(), HudImage::plain_packet(7)) << "the packet behind the record at +56 last";
    EXPECT_EQ(at(HudImage::plain_packet(5)), static_cast<std::ptrdiff_t>(q.size()) - 2);
    EXPECT_LT(at(HudImage::map_buffer(7)), at(HudImage::map_buffer(8))) << "routes before the grid";
    EXPECT_TRUE(h.has(HudImage::radar_sprite(12))) << "unit 0's mark";
    EXPECT_TRUE(h.has(HudImage::radar_sprite(HudImage::kMapSpriteCount))) << "the background's sprite 0";
}

TEST(Radar, NoRecordDrawsNothing) {
    HudRig h;
    h.puts.put32(0x3A8BB4, 0);
    h.start();
    const std::uint32_t seed = h.r->sim.seed;
    UiSystems ui = h.ui();
    ui.draw_queue_clear();
    ui.radar();
    EXPECT_EQ(h.queued_count(), 0u);
    // The early way out must come before the random draw, since an extra draw would change the
    // numbers that follow it.
    EXPECT_EQ(h.r->sim.seed, seed);
}

TEST(Radar, TheHudFrameDrawsItOnlyWhileSwitchedOnInTheRunningMission) {
    const struct {
        // The switch is a two-bit value and only 1 turns the radar on: the case with 2 in these
        // bits expects no radar.
        std::uint32_t state;  // HUD state word: bits 20..21 the switch
        std::uint16_t saved_focus;
        std::uint8_t mode;
        bool drawn;
    } cases[] = {{1u << 20, 0xFFFF, 5, true},
                 {0, 0xFFFF, 5, false},
                 {2u << 20, 0xFFFF, 5, false},
                 {1u << 20, 3, 5, false},
                 {1u << 20, 0xFFFF, 15, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.state << " " << c.saved_focus << " " << int{c.mode});
        // Each case gets its own rig, because a drawn frame changes both the memory and the seed.
        HudRig h;
        h.puts.put32(0x313608, c.state).put16(0x3A87B4, c.saved_focus);
        h.start(c.mode);
        const std::uint32_t seed = h.r->sim.seed;
        UiSystems ui = h.ui();
        ui.draw_queue_clear();
        ui.hud_draw(0, 0x1F);
        EXPECT_EQ(h.has(HudImage::map_buffer(8)), c.drawn);
        // One draw always changes the seed, since 7s + 5 differs from s by 6s + 5, which is odd
        // and so never 0. In the cases without a radar the rest of the HUD frame must therefore
        // draw no number.
        EXPECT_EQ(h.r->sim.seed != seed, c.drawn);
    }
}

}  // namespace
}  // namespace mr::overview_radar_tests
