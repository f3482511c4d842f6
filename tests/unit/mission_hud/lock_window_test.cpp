// The lock target's window, the countdown ring and the side indicators.
#include "game/frontend/ui_text.hpp"
#include "game/gfx/gs_2d_layer.hpp"
#include "game/mission/hud/hud_lists.hpp"
#include "game/mission/hud/lock_display.hpp"
#include "tests/support/hud_image.hpp"
#include "tests/unit/mission_hud/lock_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace mr::lock_window_tests {
namespace {

using test::HudImage;
using test::LockRig;

constexpr std::uint32_t kText = 0x1EE2F78;

// The focused unit 0 targets unit 24, shown at (200, 200) pixels (depth 100); the name plate is
// 64 x 16 (half height 8); distance and time formats "%d.%d" and "%d:%d".
struct WindowRig : LockRig {
    WindowRig() {
        puts.put_string(0x39C620, "%d.%d").put_string(0x39C610, "%d:%d").put_string(0x3A8918, "SQ");
        puts.put_float(0x3A7748, 0.5f).put_float(0x3A7744, 0.5f);
        test::hud_class_name(puts, 0, "AB", 0);
    }
    void begin() {
        start();
        unit(0).set<std::int16_t>(158, 24);
        place(24, 200, 200);
    }
    // One frame of the HUD lists and the lock-on display, on an emptied draw queue.
    void frame() {
        UiSystems(r->sim).draw_queue_clear();
        hud_packets_begin(r->sim);
        lock_stage(r->sim);
    }
    // Where the window's first line ends: the box's corner.
    std::array<int, 2> box() { return list_prim(0, 0).points[1]; }
    std::string text() {
        std::string s;
        SimMemory m = r->mem();
        for (std::uint8_t c; (c = m.read8(kText + static_cast<std::uint32_t>(s.size()))) != 0;) s.push_back(static_cast<char>(c));
        return s;
    }
    // The glyph numbers of the TextObject's first n glyphs, and those of a string.
    std::vector<std::uint32_t> glyphs(std::size_t n) {
        std::vector<std::uint32_t> out;
        SimMemory m = r->mem();
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t sprite = HudImage::kGlyphs + 56 * i;
            out.push_back(m.read16(sprite + 32) / 512 + 4 * (m.read16(sprite + 34) / 512));
        }
        return out;
    }
    static std::vector<std::uint32_t> glyphs_of(const std::string& s) {
        std::vector<std::uint32_t> out;
        for (const char c : s) out.push_back(ui_text::glyph_number(static_cast<std::uint8_t>(c)));
        return out;
    }
};

TEST(LockTargetWindow, TheBoxFollowsTheTargetWithinTheScreen) {
    // Screen 640 x 448, plate half height 8: x from sx + 96, else the reticle x - 240, at most
    // 464 and at least 32; y from sy - 48, else the reticle y + 48, within 72 .. 216.
    struct Case {
        const char* name;
        std::int32_t sx, sy, home_x, home_y;
        std::array<int, 2> box;
    };
    const Case cases[] = {
        {"right of the target", 100, 200, 320, 200, {196, 152}},
        {"too far right: left of the reticle", 500, 200, 470, 200, {230, 152}},
        {"too far right twice: the right limit", 500, 200, 710, 200, {464, 152}},
        {"the left limit", -100, 200, 320, 200, {32, 152}},
        {"too high: below the reticle, then the bottom limit", 100, 60, 320, 200, {196, 216}},
        {"too high: below the reticle", 100, 60, 320, 100, {196, 148}},
        {"too low: the bottom limit", 100, 300, 320, 200, {196, 216}},
        {"too high twice: the top limit", 100, 60, 320, 10, {196, 72}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowRig m;
        m.puts.put32(0x3A9498, static_cast<std::uint32_t>(c.home_x)).put32(0x3A949C, static_cast<std::uint32_t>(c.home_y));
        m.begin();
        m.place(24, c.sx, c.sy);
        m.frame();
        const LockRig::Prim line = m.list_prim(0, 0);
        EXPECT_EQ(line.points[0], (std::array<int, 2>{c.sx, c.sy}));
        EXPECT_EQ(line.points[1], c.box);
        EXPECT_EQ(line.rgba, (std::array<int, 4>{255, 255, 255, 48}));
        EXPECT_EQ(m.list_prim(0, 1).rgba, (std::array<int, 4>{128, 128, 128, 48}));
        EXPECT_EQ(m.list_prim(0, 2).points[1], (std::array<int, 2>{c.box[0] + 144, c.box[1]}));
        EXPECT_EQ(m.position(HudImage::sprite(76)), (std::array<int, 2>{(c.box[0] + 32) * 16, (c.box[1] + 8) * 16}));
        EXPECT_NE(m.r->mem().read16(HudImage::sprite(76) + 18) & 0x200, 0) << "the plate's flag";
    }
}

TEST(LockTargetWindow, DistanceHpAndTheRangeColour) {
    struct Case {
        const char* name;
        float distance, range;
        std::int8_t hp, max_hp;
        std::string text;
        std::int32_t percent;
        std::array<int, 3> colour;
    };
    const Case cases[] = {
        {"12.34 within range", 12.34f, 50.0f, 30, 40, "12.3", 75, {190, 110, 10}},
        {"beyond range", 60.0f, 50.0f, 40, 40, "60.0", 100, {0, 102, 182}},
        {"exactly at the range", 50.0f, 50.0f, 40, 40, "50.0", 100, {190, 110, 10}},
        {"no maximum HP", 0.5f, 50.0f, 30, 0, "0.5", 0, {190, 110, 10}},
        {"more HP than the maximum", 0.0f, 50.0f, 50, 40, "0.0", 100, {190, 110, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowRig m;
        m.b.put_float(m.b.weapon_type_block(0) + 116, c.range);
        m.begin();
        m.unit(24).set<float>(272, c.distance);
        m.unit(24).set<std::int8_t>(132, c.hp);
        m.unit(24).set<std::int8_t>(135, c.max_hp);
        m.frame();
        EXPECT_EQ(m.text(), c.text);
        EXPECT_EQ(static_cast<std::int16_t>(m.r->mem().read16(0x3A9470)), c.percent);
        EXPECT_EQ(m.r->mem().read16(0x3A9472), 24u);
        // The HP bar: its fill ends 32 * a / 100 - 16 right of the plate's middle (box x + 32).
        const std::array<int, 2> box = m.box();
        const int end = box[0] + 32 + 32 * c.percent / 100 - 16;
        const LockRig::Prim empty = m.list_prim(1, 0), fill = m.list_prim(1, 1);
        EXPECT_EQ(empty.points[0], (std::array<int, 2>{end + 1, box[1] + 8 - 4}));
        EXPECT_EQ(empty.rgba, (std::array<int, 4>{48, 32, 48, 128}));
        EXPECT_EQ(fill.points[1], (std::array<int, 2>{end, box[1] + 8 + 4}));
        EXPECT_EQ(fill.points[0][0], box[0] + 32 - 16);
        // The distance is the second text printed, after the class name "AB".
        SimMemory mem = m.r->mem();
        const std::uint32_t digit = HudImage::kGlyphs + 56 * 2;
        EXPECT_EQ((std::array<int, 3>{mem.read8(digit + 52), mem.read8(digit + 53), mem.read8(digit + 54)}), c.colour);
        ASSERT_EQ(m.r->sounds().size(), 1u) << "a new target";
        EXPECT_EQ(m.r->sounds()[0].id, 0);
    }
    // Percent 75 ends the fill 8 pixels right of the middle.
    EXPECT_EQ(32 * 75 / 100 - 16, 8);
}

TEST(LockTargetWindow, TheSameTargetGlidesAndANewOneJumpsWithASound) {
    WindowRig m;
    m.b.frame_delta(2);
    m.begin();
    m.unit(24).set<std::int8_t>(132, 30);  // 75 percent
    m.frame();
    EXPECT_EQ(m.r->mem().read16(0x3A9470), 75u);
    EXPECT_EQ(m.r->sounds().size(), 1u);
    m.unit(24).set<std::int8_t>(132, 20);  // 50 percent
    std::vector<int> shown;
    for (int k = 0; k < 14; ++k) {
        m.frame();
        shown.push_back(m.r->mem().read16(0x3A9470));
    }
    EXPECT_EQ(shown, (std::vector<int>{73, 71, 69, 67, 65, 63, 61, 59, 57, 55, 53, 51, 50, 50}));
    EXPECT_EQ(m.r->sounds().size(), 1u) << "no sound while the target stays";
    // Another target at 100 percent: at once, with sound 0.
    m.unit(0).set<std::int16_t>(158, 25);
    m.place(25, 300, 200);
    m.frame();
    EXPECT_EQ(m.r->mem().read16(0x3A9470), 100u);
    EXPECT_EQ(m.r->mem().read16(0x3A9472), 25u);
    ASSERT_EQ(m.r->sounds().size(), 2u);
    EXPECT_EQ(m.r->sounds()[1].id, 0);
    // A target beyond the depth range: no window, no target remembered.
    m.place(25, 300, 200, 5000);
    const std::uint32_t lines = m.list_count(0);
    m.frame();
    EXPECT_EQ(m.r->mem().read16(0x3A9472), 0xFFFFu);
    EXPECT_EQ(m.list_count(0), 0u);
    EXPECT_GT(lines, 0u);
}

// The fallback (class 0) and the real name are of one length and in small letters, which have
// glyphs of their own, so the glyphs tell which name was drawn.
TEST(LockTargetWindow, TheClassNameWaitsForTheProgressLevel) {
    struct Case {
        const char* name;
        std::uint8_t level, progress, campaign;
        std::string hidden;  // EE 0x3A8908
        std::string shown;
    };
    const Case cases[] = {
        {"level 5 at progress 4", 5, 4, 0, "zz", "bomb"},
        {"level 5 at progress 5", 5, 5, 0, "zz", "tank"},
        {"level 5 at progress 6", 5, 6, 0, "zz", "tank"},
        {"level 5 at progress 4, names never hidden", 5, 4, 2, "zz", "tank"},
        {"the other campaign bit does not show it", 5, 4, 1, "zz", "bomb"},
        {"equal to the hidden name", 0, 9, 2, "tank", "bomb"},
        {"a prefix of the hidden name differs", 0, 9, 0, "tanks", "tank"},
        {"the hidden name a prefix of it differs", 0, 9, 0, "tan", "tank"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowRig m;
        m.b.put32(m.b.unit_type_block(0) + 108, 2);
        test::hud_class_name(m.puts, 0, "bomb", 0);
        test::hud_class_name(m.puts, 2, "tank", c.level);
        m.puts.put8(0x313CE8, c.progress).put8(0x333330, c.campaign).put_string(0x3A8908, c.hidden);
        m.begin();
        m.frame();
        EXPECT_EQ(m.glyphs(c.shown.size() + 3), WindowRig::glyphs_of(c.shown + "0.0")) << "then the distance";
    }
}

// A target of class 33 shows the class of its partner (+108) when that is a unit, unit 0
// included; without one it keeps its own. Types 0 and 2 are of class 2, type 1 of class 33; the
// target 24 is made type 1. The names are in small letters, which have glyphs of their own.
TEST(LockTargetWindow, ClassThirtyThreeTakesThePartnersClass) {
    const struct {
        std::int16_t partner;
        const char* shown;
    } cases[] = {{26, "tank"}, {0, "tank"}, {-1, "pair"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.partner);
        WindowRig m;
        m.b.put32(m.b.unit_type_block(0) + 108, 2).put32(m.b.unit_type_block(1) + 108, 33);
        m.b.put32(m.b.unit_type_block(2) + 108, 2);
        test::hud_class_name(m.puts, 2, "tank", 0);
        test::hud_class_name(m.puts, 33, "pair", 0);
        m.begin();
        m.unit(24).set<std::int16_t>(44, 1);
        m.unit(24).set<std::int16_t>(108, c.partner);
        m.frame();
        EXPECT_EQ(m.glyphs(4), WindowRig::glyphs_of(c.shown));
    }
}

TEST(LockStatusBars, BarLengthsAndWhichValuesShow) {
    // Group 8 (units 24..26); the bars of member 0 at (300, 100), caption at (10, 20).
    struct Case {
        const char* name;
        std::uint8_t kind, level;
        std::uint16_t u, v, w;
        std::vector<std::array<int, 2>> bars;  // {row j, n}
    };
    const Case cases[] = {
        {"90 is capped at 60: 72", 0, 3, 0, 0, 90, {{0, 72}}},
        {"1 gives 1", 0, 3, 0, 0, 1, {{0, 1}}},
        {"60 gives 72", 0, 4, 0, 0, 60, {{0, 72}}},
        {"30 gives 36; u above 5 and v above 10 count", 0, 3, 6, 11, 30, {{0, 36}, {1, 7}, {2, 13}}},
        {"u of 5 and v of 10 do not", 0, 3, 5, 10, 0, {}},
        {"level 1, kind 3: v alone", 3, 1, 50, 50, 50, {{2, 60}}},
        {"level 2, kind 2: u alone", 2, 2, 50, 50, 50, {{1, 60}}},
        {"level 1, kind 5: w alone", 5, 1, 50, 50, 50, {{0, 60}}},
        {"level 1, another kind: none", 4, 1, 50, 50, 50, {}},
        {"level 5: none", 0, 5, 50, 50, 50, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowRig m;
        const std::uint32_t row = 0x30BCF4 + 12 * 8;
        m.puts.put16(row, c.u).put16(row + 2, c.v).put16(row + 6, c.w).put16(0x3A8910, 40).put16(0x3A8916, 2);
        m.b.put32(0x39C690, 0x0A1420).put32(0x39C694, 0x1E2832).put32(0x39C698, 0x3C4650);
        m.start();
        SquadAiRecord& s = m.r->world.squad_ai[8].record;
        s.set<std::uint8_t>(2899, 0);
        s.set<std::uint8_t>(2893, c.kind);
        s.set<std::uint8_t>(2897, c.level);
        hud_packets_begin(m.r->sim);
        UiSystems ui(m.r->sim);
        lock_status_bars(ui, 24, 10, 20, 300, 100);
        EXPECT_EQ(m.r->mem().read16(0x3A8910), 42u);
        ASSERT_EQ(m.list_count(0), 2 * c.bars.size());
        const std::array<std::array<int, 3>, 3> colours = {{{0x20, 0x14, 0x0A}, {0x32, 0x28, 0x1E}, {0x50, 0x46, 0x3C}}};
        for (std::size_t i = 0; i < c.bars.size(); ++i) {
            const auto [j, n] = c.bars[i];
            const LockRig::Prim top = m.list_prim(0, static_cast<std::uint32_t>(2 * i));
            const LockRig::Prim under = m.list_prim(0, static_cast<std::uint32_t>(2 * i + 1));
            EXPECT_EQ(top.points[0], (std::array<int, 2>{300, 100 + 3 * j}));
            EXPECT_EQ(top.points[1], (std::array<int, 2>{300 + n + 1, 100 + 3 * j}));
            EXPECT_EQ(under.points[1], (std::array<int, 2>{300 + n + 2, 101 + 3 * j}));
            const auto& k = colours[static_cast<std::size_t>(j)];
            EXPECT_EQ(top.rgba, (std::array<int, 4>{k[0], k[1], k[2], 42 + 64}));
            EXPECT_EQ(under.rgba, (std::array<int, 4>{k[0] / 2, k[1] / 2, k[2] / 2, 42}));
        }
        EXPECT_EQ(m.r->mem().read16(HudImage::kTextObject + 116), c.bars.empty() ? 0u : 2u) << "the caption";
    }
}

// Only the member the squad's record names (+2899) carries the bars; in the target window they
// stand right of the name plate, 2 x 8 + 8 below the box, and their caption at the box's left
// edge 2 x 8 + 12 below it (36 pixels under the class name, printed 8 above the box).
TEST(LockStatusBars, TheNamedMemberShowsThemUnderThePlateWithTheirCaption) {
    for (const int target : {24, 25}) {
        SCOPED_TRACE(target);
        WindowRig m;
        const std::uint32_t row = 0x30BCF4 + 12 * 8;
        m.puts.put16(row, 50).put16(row + 2, 50).put16(row + 6, 50);
        m.start();
        m.unit(0).set<std::int16_t>(158, static_cast<std::int16_t>(target));
        m.place(target, 200, 200);
        SquadAiRecord& s = m.r->world.squad_ai[8].record;
        s.set<std::uint8_t>(2899, 1);
        s.set<std::uint8_t>(2893, 0);
        s.set<std::uint8_t>(2897, 3);
        m.frame();
        const bool named = target % 3 == 1;
        // The window's four lines, then two a bar.
        ASSERT_EQ(m.list_count(0), 4u + (named ? 6u : 0u));
        if (!named) continue;
        EXPECT_EQ(m.list_prim(0, 4).points[0], (std::array<int, 2>{296 + 64, 152 + 16 + 8}));
        SimMemory mem = m.r->mem();
        const auto glyph_at = [&](std::uint32_t i) {
            const std::uint32_t g = HudImage::kGlyphs + 56 * i;
            return std::array<int, 2>{static_cast<std::int16_t>(mem.read16(g + 20)), static_cast<std::int16_t>(mem.read16(g + 22))};
        };
        // "AB", then the distance "0.0", then the caption "SQ".
        EXPECT_EQ(m.glyphs(7), WindowRig::glyphs_of("AB0.0SQ"));
        EXPECT_EQ(glyph_at(5)[0], glyph_at(0)[0]);
        EXPECT_EQ(glyph_at(5)[1] - glyph_at(0)[1], 36 * 16);
    }
}

TEST(LockStatusBars, ThePulseReflectsAtBothEnds) {
    struct Case {
        std::int16_t value, step;
        std::uint32_t frame_step;
        std::int16_t after, step_after;
    };
    const Case cases[] = {{120, 5, 2, 124, -5}, {126, 2, 1, 126, -2}, {3, -2, 2, 1, 2}, {1, -2, 1, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        WindowRig m;
        m.b.frame_delta(c.frame_step);
        m.puts.put16(0x3A8910, static_cast<std::uint16_t>(c.value)).put16(0x3A8916, static_cast<std::uint16_t>(c.step));
        m.start();
        UiSystems ui(m.r->sim);
        lock_status_bars(ui, 24, 0, 0, 0, 0);
        EXPECT_EQ(static_cast<std::int16_t>(m.r->mem().read16(0x3A8910)), c.after);
        EXPECT_EQ(static_cast<std::int16_t>(m.r->mem().read16(0x3A8916)), c.step_after);
    }
}

TEST(LockTargetWindow, CornerBracketsWhileTheReticleIsFree) {
    // Bracket half-size: the sprite's width 30 / 3 = 10. Frame 12 of period 15 halves the colour.
    struct Case {
        const char* name;
        std::uint16_t lock_state;
        std::int32_t frame;
        std::uint16_t chosen;
        std::array<int, 4> rgba;  // {0, 0, 0, 0}: none
    };
    const Case cases[] = {{"free", 0, 0, 0, {237, 17, 47, 64}},
                          {"free, dim frame", 0, 12, 0, {118, 8, 23, 64}},
                          {"no candidate", 0, 0, 0x8000, {0, 0, 0, 0}},
                          {"locking", 1, 0, 0, {0, 0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowRig m;
        m.puts.put16(HudImage::sprite(116) + 8, 30).put32(0x3A800C, static_cast<std::uint32_t>(c.frame)).put16(0x3A94BA, c.chosen);
        m.puts.put16(0x3A94B8, 5);
        m.begin();
        m.unit(24).set<std::int8_t>(164, 2);
        m.r->sim.unit_lock_state = {c.lock_state, 24};
        m.frame();
        if (c.rgba[3] == 0) {
            EXPECT_EQ(m.list_count(2), 0u);
            continue;
        }
        ASSERT_EQ(m.list_count(2), 4u);
        const LockRig::Prim first = m.list_prim(2, 0), last = m.list_prim(2, 3);
        EXPECT_EQ(first.rgba, c.rgba);
        EXPECT_EQ(first.points, (std::vector<std::array<int, 2>>{{190, 190}, {174, 185}, {185, 174}}));
        EXPECT_EQ(last.points, (std::vector<std::array<int, 2>>{{210, 210}, {226, 215}, {215, 226}}));
    }
}

TEST(LockCountdown, TheRingLightsOneTickAFrameAndTheTimeShowsMinutesAndHundredths) {
    WindowRig m;
    m.b.frame_delta(2);
    m.begin();
    for (std::uint32_t c = 0; c < 7; ++c) m.r->mem().write8(HudImage::sprite(44 + 4 * c) + 55, 0);
    m.unit(0).set<std::uint64_t>(136, std::uint64_t{1} << 36);
    m.unit(24).set<std::uint64_t>(136, std::uint64_t{1} << 44);
    m.unit(0).set<std::int32_t>(108, 125);
    const auto angle = [&](std::uint32_t c) { return m.r->mem().read_float(HudImage::sprite(44 + 4 * c) + 48); };
    const auto alpha = [&](std::uint32_t c) { return m.colour(HudImage::sprite(44 + 4 * c))[3]; };
    for (std::uint32_t frame = 0; frame < 7; ++frame) {
        m.frame();
        SCOPED_TRACE(frame);
        EXPECT_EQ(alpha(frame), 128);
        EXPECT_FLOAT_EQ(angle(frame), -186.0f + 31.0f * static_cast<float>(frame));
        if (frame > 0) {
            EXPECT_EQ(alpha(frame - 1), 120);
        }
        if (frame < 6) {
            EXPECT_EQ(alpha(frame + 1), 0);
        }
    }
    // All lit: nothing new is lit while the last one fades.
    m.frame();
    EXPECT_EQ(alpha(6), 120);
    EXPECT_EQ(alpha(0), 128 - 8 * 7);
    // The window's distance is printed after the time.
    EXPECT_EQ(m.text(), "0.0");
    const auto sprites = m.queued_sprites();
    EXPECT_EQ(std::count(sprites.begin(), sprites.end(), HudImage::sprite(36)), 1);
    EXPECT_EQ(std::count(sprites.begin(), sprites.end(), HudImage::sprite(40)), 1) << "phase 80";
    EXPECT_EQ(m.position(HudImage::sprite(36)), (std::array<int, 2>{(400 + 24) * 16, 150 * 16}));
    EXPECT_EQ(m.position(HudImage::sprite(40)), (std::array<int, 2>{(400 + 46) * 16, 156 * 16}));
    EXPECT_EQ(m.position(HudImage::sprite(44)), (std::array<int, 2>{400 * 16, 150 * 16}));
    // The reticle's target marker is not drawn in place of the ring.
    EXPECT_EQ(std::count(sprites.begin(), sprites.end(), HudImage::sprite(4)), 0);
    // 125 s: 2 and 5 s as hundredths of a minute, then the window's class name.
    EXPECT_EQ(m.glyphs(5), WindowRig::glyphs_of("2:8AB"));
}

// The ring takes the marker's place only when the focused unit carries the countdown bit (36 of
// +136) and its target a marker kind (bits 44..45); otherwise the locked reticle's marker shows.
TEST(LockCountdown, OnlyTheCountdownBitWithAMarkedTargetShowsTheRing) {
    struct Case {
        const char* name;
        bool bit36;
        std::uint64_t kind;
        bool ring;
    };
    const Case cases[] = {{"bit 36, marked target", true, 1, true},
                          {"no bit 36, marked target", false, 2, false},
                          {"bit 36, unmarked target", true, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowRig m;
        m.begin();
        m.r->sim.unit_lock_state = {2, 24};
        m.unit(0).set<std::uint64_t>(136, c.bit36 ? std::uint64_t{1} << 36 : 0);
        m.unit(24).set<std::uint64_t>(136, c.kind << 44);
        m.frame();
        const auto sprites = m.queued_sprites();
        EXPECT_EQ(std::count(sprites.begin(), sprites.end(), HudImage::sprite(36)), c.ring ? 1 : 0);
        EXPECT_EQ(std::count(sprites.begin(), sprites.end(), HudImage::sprite(44)), c.ring ? 1 : 0);
        EXPECT_EQ(std::count(sprites.begin(), sprites.end(), HudImage::sprite(4)), c.ring ? 0 : 1);
    }
}

// The ring's second part blinks with the lock pulse: drawn only while the phase (after this
// frame's step of 5) is above 63.
TEST(LockCountdown, TheSecondPartShowsWhileThePulseIsAboveSixtyThree) {
    for (const std::uint16_t before : {58, 59}) {
        SCOPED_TRACE(before);
        WindowRig m;
        m.puts.put16(0x3A8900, before);
        m.begin();
        m.unit(0).set<std::uint64_t>(136, std::uint64_t{1} << 36);
        m.unit(24).set<std::uint64_t>(136, std::uint64_t{1} << 44);
        m.frame();
        const auto sprites = m.queued_sprites();
        EXPECT_EQ(std::count(sprites.begin(), sprites.end(), HudImage::sprite(40)), before + 5 > 63 ? 1 : 0);
    }
}

TEST(SideIndicators, RequestsCountersAndBlinking) {
    // Left counter 0x3A94BE, right 0x3A94BC; frame step 1.
    struct Case {
        const char* name;
        std::uint8_t request;
        std::uint16_t left, right;
        std::uint16_t left_after, right_after;
        float left_rotation, right_rotation;
        bool packets;
        int left_level;  // the left indicator's four colour bytes when it shows
    };
    const Case cases[] = {
        {"left from idle", 1, 0, 0, 119, 0, 9.0f, 3.0f, true, 128},
        {"left while running keeps the counter", 1, 50, 0, 49, 0, 9.0f, 3.0f, true, 128},
        {"right from idle", 2, 0, 0, 0, 119, 2.0f, 9.0f, true, 0},
        {"clear", 3, 50, 60, 0, 0, 0.0f, 0.0f, false, 0},
        {"nothing running", 0, 0, 0, 0, 0, 2.0f, 3.0f, false, 0},
        {"the right running", 0, 0, 30, 0, 29, 2.0f, 3.0f, true, 0},
        {"the left running, dim", 0, 30, 0, 29, 0, 2.0f, 3.0f, true, 16},
        {"the left ending now", 0, 1, 0, 0, 0, 2.0f, 3.0f, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowRig m;
        m.puts.put16(0x3109A4, 3).put8(0x3A8924, c.request).put_float(0x3A8928, 9.0f);
        m.puts.put16(0x3A94BE, c.left).put16(0x3A94BC, c.right).put_float(0x3A94C4, 2.0f).put_float(0x3A94C0, 3.0f);
        m.puts.put_float(0x3A774C, 0.75f).put_float(0x3A7750, 0.25f);
        m.start();
        UiSystems ui(m.r->sim);
        side_indicators(ui);
        SimMemory mem = m.r->mem();
        EXPECT_EQ(mem.read8(0x3A8924), 0u);
        EXPECT_EQ(mem.read16(0x3A94BE), c.left_after);
        EXPECT_EQ(mem.read16(0x3A94BC), c.right_after);
        EXPECT_EQ(mem.read_float(0x3A94C4), c.left_rotation);
        EXPECT_EQ(mem.read_float(0x3A94C0), c.right_rotation);
        const auto q = m.queue();
        const bool queued = !q.empty() && q[0] == std::pair<std::uint32_t, int>{HudImage::packet(80), 2};
        EXPECT_EQ(queued, c.packets);
        if (c.left_after > 0) {
            const std::uint32_t s = HudImage::sprite(80);
            EXPECT_EQ(m.position(s), (std::array<int, 2>{16 * 16, 224 * 16}));
            EXPECT_EQ(mem.read_float(s + 40), 0.75f);
            EXPECT_EQ(mem.read_float(s + 48), c.left_rotation);
            const int v = c.left_level;
            EXPECT_EQ(m.colour(s), (std::array<int, 4>{v, v, v, v}));
        }
        if (c.right_after > 0) {
            EXPECT_EQ(m.position(HudImage::sprite(84)), (std::array<int, 2>{(640 - 16 - 1) * 16, 224 * 16}));
        }
        const auto sprites = m.queued_sprites();
        EXPECT_EQ(sprites.size(), (c.left_after > 0 ? 1u : 0u) + (c.right_after > 0 ? 1u : 0u));
    }
}

// The side indicators belong to camera modes 2 to 4: in mode 5 a request waits untouched.
TEST(SideIndicators, CameraModeFiveLeavesThemAlone) {
    for (const std::uint16_t mode : {4, 5}) {
        SCOPED_TRACE(mode);
        WindowRig m;
        m.puts.put16(0x3109A4, mode).put8(0x3A8924, 1).put_float(0x3A8928, 9.0f).put16(0x3A94BE, 0).put16(0x3A94BC, 0);
        m.start();
        UiSystems ui(m.r->sim);
        side_indicators(ui);
        SimMemory mem = m.r->mem();
        EXPECT_EQ(mem.read8(0x3A8924), mode == 5 ? 1u : 0u);
        EXPECT_EQ(mem.read16(0x3A94BE), mode == 5 ? 0u : 119u);
        EXPECT_EQ(m.queued_sprites().size(), mode == 5 ? 0u : 1u);
    }
}

TEST(SideIndicators, AnIndicatorBlinksBrightForElevenOfEverySixteenSteps) {
    // The left counter from 30, frame by frame: B bright (128), D dim (16); it shows while the
    // counter, after the frame step is taken off, is above 0. Bright when the counter's place in
    // its 16-step period is 0..10: 26..16 and 10..1 with frame step 1.
    struct Case {
        std::uint32_t frame_step;
        std::string blink;
    };
    const Case cases[] = {
        {1, "DDDBBBBBBBBBBBDDDDDBBBBBBBBBB"},  // 29 .. 1
        {2, "DBBBBBBDDBBBBB"},                 // 28, 26, ..., 2
        {4, "BBBDBBB"},                        // 26, 22, 18, 14, 10, 6, 2: 14 is dim
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame_step);
        WindowRig m;
        m.b.frame_delta(c.frame_step);
        m.puts.put16(0x3109A4, 3).put8(0x3A8924, 0).put16(0x3A94BE, 30).put16(0x3A94BC, 0);
        m.start();
        std::string blink;
        for (int frame = 0; frame < 40; ++frame) {
            UiSystems ui(m.r->sim);
            ui.draw_queue_clear();
            side_indicators(ui);
            if (m.queued_sprites().empty()) break;
            const std::array<int, 4> rgba = m.colour(HudImage::sprite(80));
            blink += rgba == std::array<int, 4>{128, 128, 128, 128} ? 'B' : rgba == std::array<int, 4>{16, 16, 16, 16} ? 'D' : '?';
        }
        EXPECT_EQ(blink, c.blink);
    }
}

TEST(LockTargetWindow, TheSecondBarShowsItsValueAndGlidesAtTwiceTheFrameStep) {
    // Unit 24 has second-bar row 1 of the table at 0x3A89DC, whose data word (the bar's full
    // value) is 50; the box corner is at (296, 152). The bar's fill ends 144 * b / 100 right of
    // the box's left side.
    struct Case {
        const char* name;
        std::uint32_t full;
        std::int8_t value;
        std::int32_t shown;
    };
    const Case cases[] = {{"40 of 50", 50, 40, 80}, {"more than full", 50, 60, 100}, {"below 0", 50, -5, 0},
                          {"a full value of 0", 0, 40, 0}};
    constexpr std::uint32_t kBars = test::kUiScratch + 0x72000, kBarData = kBars + 0x1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowRig m;
        m.puts.put32(0x3A89DC, kBars).put32(kBars + 348 + 4, kBarData).put32(kBarData, c.full);
        m.begin();
        m.unit(24).set<std::int16_t>(48, 1);
        m.unit(24).set<std::int8_t>(160, c.value);
        m.frame();
        EXPECT_EQ(static_cast<std::int16_t>(m.r->mem().read16(0x3A9474)), c.shown);
        ASSERT_EQ(m.list_count(1), 4u) << "the HP bar's two rectangles, then the second bar's";
        const std::array<int, 2> box = m.box();
        const int end = box[0] + 144 * c.shown / 100;
        const LockRig::Prim empty = m.list_prim(1, 2), fill = m.list_prim(1, 3);
        EXPECT_EQ(empty.points, (std::vector<std::array<int, 2>>{{end, box[1] + 1}, {box[0] + 144, box[1] + 4}}));
        EXPECT_EQ(empty.rgba, (std::array<int, 4>{48, 32, 0, 128}));
        EXPECT_EQ(fill.points, (std::vector<std::array<int, 2>>{{box[0], box[1] + 1}, {end, box[1] + 4}}));
        EXPECT_EQ(fill.rgba, (std::array<int, 4>{101, 60, 10, 128})) << "the level 101 of phase 5";
    }
    // The same target falling from 80 to 20 percent glides by 2 R: 4 a frame at R = 2, 6 at R = 3;
    // another target takes its value at once.
    for (const std::uint32_t r : {2u, 3u}) {
        SCOPED_TRACE(r);
        WindowRig m;
        m.b.frame_delta(r);
        m.puts.put32(0x3A89DC, kBars).put32(kBars + 348 + 4, kBarData).put32(kBarData, 50);
        m.begin();
        m.unit(24).set<std::int16_t>(48, 1);
        m.unit(24).set<std::int8_t>(160, 40);
        m.frame();
        m.unit(24).set<std::int8_t>(160, 10);
        std::vector<int> shown;
        for (int k = 0; k < 4; ++k) {
            m.frame();
            shown.push_back(m.r->mem().read16(0x3A9474));
        }
        EXPECT_EQ(shown, r == 2 ? (std::vector<int>{76, 72, 68, 64}) : (std::vector<int>{74, 68, 62, 56}));
        m.unit(0).set<std::int16_t>(158, 25);
        m.place(25, 300, 200);
        m.unit(25).set<std::int16_t>(48, 1);
        m.unit(25).set<std::int8_t>(160, 45);
        m.frame();
        EXPECT_EQ(m.r->mem().read16(0x3A9474), 90u);
    }
}

}  // namespace
}  // namespace mr::lock_window_tests

namespace mr::lock_window_tests {
namespace {

TEST(LockOnFrame, ALockedFrameReachesTheTwoDLayerInQueueOrder) {
    WindowRig m;
    m.begin();
    m.r->sim.unit_lock_state = {2, 24};
    m.unit(24).set<std::int8_t>(132, 30);
    m.r->sim.routines.mission_frame = [](Simulation& sim) {
        hud_packets_begin(sim);
        lock_stage(sim);
        hud_packets_end(sim);
        return 0u;
    };
    m.r->sim.frame();
    // The draw queue: the lock-on packets, reticle, wander marker, four arms and target marker,
    // then the window's text and name plate and the closed lines and rectangles lists (no triangles
    // while locked).
    std::vector<std::pair<std::uint32_t, int>> expected;
    for (const std::uint32_t p : LockRig::packets()) expected.emplace_back(p, 2);
    for (const std::uint32_t o : {0u, 8u, 12u, 16u, 20u, 24u, 4u}) expected.emplace_back(HudImage::sprite(o), 1);
    const auto q = m.queue();
    ASSERT_GE(q.size(), expected.size());
    EXPECT_EQ(std::vector(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
    const auto at = [&](std::pair<std::uint32_t, int> e) { return std::find(q.begin(), q.end(), e) - q.begin(); };
    EXPECT_LT(at({HudImage::sprite(76), 1}), at({HudImage::kListBuffers, 2}));
    EXPECT_LT(at({HudImage::kListBuffers, 2}), at({HudImage::kListBuffers + 0x1000, 2}));
    EXPECT_LT(at({HudImage::kListBuffers + 0x1000, 2}), static_cast<std::ptrdiff_t>(q.size()));
    EXPECT_EQ(at({HudImage::kListBuffers + 0x2000, 2}), static_cast<std::ptrdiff_t>(q.size()));

    Gs2dLayer layer{GsMemory{}};
    layer.build_frame(m.r->sim);
    const auto has = [&](std::uint32_t prim, std::array<int, 4> rgba) {
        return std::any_of(layer.prims.begin(), layer.prims.end(), [&](const LayerPrim& p) {
            return p.prim == prim && std::array<int, 4>{p.v[0].r, p.v[0].g, p.v[0].b, p.v[0].a} == rgba;
        });
    };
    EXPECT_TRUE(has(0x49, {255, 255, 255, 48}));
    EXPECT_TRUE(has(0x49, {128, 128, 128, 48}));
    EXPECT_TRUE(has(0x46, {48, 32, 48, 128}));
}

}  // namespace
}  // namespace mr::lock_window_tests
