// The map window, the unit icon query and the route overlay.
#include "game/mission/hud/map_window.hpp"

#include "game/frontend/ui_boot.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "tests/unit/mission_hud/hud_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace mr::map_window_tests {
namespace {

using test::HudImage;
using test::HudRig;

constexpr float kPi = 3.14159265f;
float radians(float degrees) { return degrees * kPi / 180.0f; }

void set_type(HudRig& h, int type, std::uint32_t kind, std::uint32_t cls, std::uint32_t flags) {
    const std::uint32_t e = h.b.unit_type_block(type);
    h.b.put32(e + 0x64, kind).put32(e + 0x6C, cls).put32(e + 0x74, flags);
}
// Point i of squad g's route: x, z and the kind stored with it.
void route_point(HudRig& h, std::uint32_t g, std::uint32_t i, float x, float z, float kind) {
    h.puts.put_float(0x3112D4 + 3000 * g + 12 * i, x)
        .put_float(0x3112D8 + 3000 * g + 12 * i, z)
        .put_float(0x3112E8 + 3000 * g + 12 * i, kind);
}
float f32(HudRig& h, std::uint32_t a) { return h.mem().read_float(a); }
std::int16_t s16(HudRig& h, std::uint32_t a) { return static_cast<std::int16_t>(h.mem().read16(a)); }

TEST(MapWindow, EdgeCases) {
    test::run_cases({
        {"a range of 300 is raised to the smallest 400",
         [](HudRig& h) { h.puts.put16(0x3A89B4, 1).put16(0x30BCF0 + 12 + 4, 300); },
         [](HudRig& h) {
             h.r->world.groups[1].set<std::uint32_t>(12, 2);
             h.ui().map_window();
             EXPECT_EQ(s16(h, 0x3A95B6), 400);
             EXPECT_EQ(f32(h, 0x3A95C0), 80.0f / 400.0f);
             EXPECT_EQ(f32(h, 0x3A95BC), 80.0f / 400.0f) << "zoom mode 0 takes the automatic zoom";
         }},
        {"a range above the smallest stays", [](HudRig& h) { h.puts.put16(0x30BCF0 + 6, 500); },
         [](HudRig& h) {
             h.r->world.groups[0].set<std::uint32_t>(12, 3);
             h.ui().map_window();
             EXPECT_EQ(s16(h, 0x3A95B6), 500);
         }},
        {"zoom mode 2 keeps the last zoom", [](HudRig& h) { h.puts.put8(0x3112D0, 2); },
         [](HudRig& h) {
             h.ui().map_window();
             EXPECT_EQ(f32(h, 0x3A95BC), 0.5f);
             EXPECT_EQ(f32(h, 0x31111C + 40), 0.25f) << "the picture's scale is half the zoom";
         }},
        {"zoom mode 1 takes the fixed zoom", [](HudRig& h) { h.puts.put8(0x3112D0, 1); },
         [](HudRig& h) {
             h.ui().map_window();
             EXPECT_EQ(f32(h, 0x3A95BC), 0.25f);
         }},
        {"type class 29 has no icon, not even the focused unit",
         [](HudRig& h) {
             set_type(h, 0, 0, 29, 0);
             h.puts.put32(0x313E50, 0x400);
         },
         [](HudRig& h) {
             UiSystems ui = h.ui();
             EXPECT_EQ(ui.unit_icon(nullptr, nullptr, nullptr, 0, 0, 3), 0) << "unit 0, type 0";
             EXPECT_EQ(ui.unit_icon(nullptr, nullptr, nullptr, 1, 1, 3), 0) << "unit 4, type 0";
             EXPECT_EQ(ui.unit_icon(nullptr, nullptr, nullptr, 0, 1, 3), 1) << "unit 1, type 1";
         }},
        {"type kind 4 gives 9, 11, 13 or 15 by its flag bits",
         [](HudRig& h) {
             for (int t = 0; t < 4; ++t) set_type(h, t, 4, 0, static_cast<std::uint32_t>(t) << 11);
             h.puts.put32(0x313E50, 0x400);
         },
         [](HudRig& h) {
             UiSystems ui = h.ui();
             const int expected[4] = {9, 11, 13, 15};
             for (int u = 0; u < 4; ++u)
                 EXPECT_EQ(ui.unit_icon(nullptr, nullptr, nullptr, u / 3, u % 3, 3), expected[u]) << u;
         }},
        {"other kinds give 1, 3, 5 or 7",
         [](HudRig& h) {
             for (int t = 0; t < 4; ++t) set_type(h, t, 0, 0, static_cast<std::uint32_t>(t) << 11 | 0x8000);
             h.puts.put32(0x313E50, 0x400);
         },
         [](HudRig& h) {
             UiSystems ui = h.ui();
             const int expected[4] = {1, 3, 5, 7};
             for (int u = 0; u < 4; ++u)
                 EXPECT_EQ(ui.unit_icon(nullptr, nullptr, nullptr, u / 3, u % 3, 3), expected[u]) << u;
         }},
        {"source 1 gives the camera yaw for the focused unit, the unit's own yaw for another",
         [](HudRig& h) { h.puts.put_float(0x310924, 1.0f).put32(0x313E50, 0x400); },
         [](HudRig& h) {
             h.unit(1).set<float>(16, 0.5f);
             h.unit(0).set<float>(16, -2.0f);
             UiSystems ui = h.ui();
             float a = 0, b = 0;
             EXPECT_EQ(ui.unit_icon(nullptr, nullptr, &a, 0, 0, 1), 1);
             EXPECT_EQ(ui.unit_icon(nullptr, nullptr, &b, 0, 1, 1), 1);
             EXPECT_NEAR(a, 57.29578f, 1e-4f);
             EXPECT_NEAR(b, 28.64789f, 1e-4f);
         }},
        {"a hidden unit still gives its position; an unseen one is hidden", [](HudRig&) {},
         [](HudRig& h) {
             h.unit(4).set<float>(0, 1500.0f);
             h.unit(4).set<float>(8, 700.0f);
             UiSystems ui = h.ui();
             float x = 0, z = 0;
             EXPECT_EQ(ui.unit_icon(&x, &z, nullptr, 1, 1, 3), 0) << "neither seen (bit 9) nor all shown";
             EXPECT_EQ(x, 1500.0f);
             EXPECT_EQ(z, 700.0f);
             h.unit(4).set<std::uint32_t>(144, 0x200);
             EXPECT_EQ(ui.unit_icon(nullptr, nullptr, nullptr, 1, 1, 3), 1);
         }},
        {"the focused unit's target blinks 11 frames at 127 and 5 at 30",
         [](HudRig& h) { h.puts.put32(0x313E50, 0x400); },
         [](HudRig& h) {
             h.unit(0).set<std::int16_t>(158, 27);
             int on = 0, off = 0;
             for (std::uint32_t frame = 0; frame < 16; ++frame) {
                 h.mem().write32(0x3A800C, frame);
                 const std::int32_t a = h.ui().map_unit_alpha(9, 0);
                 on += a == 127;
                 off += a == 30;
             }
             EXPECT_EQ(on, 11);
             EXPECT_EQ(off, 5);
             h.r->world.commands[28].set<std::uint8_t>(3, 77);
             EXPECT_EQ(h.ui().map_unit_alpha(9, 1), 77) << "another unit: its command record's alpha";
             EXPECT_EQ(h.ui().map_unit_alpha(0, 0), 127) << "the focused unit";
             EXPECT_EQ(h.ui().map_unit_alpha(0, 3), 0) << "no member 3";
         }},
        {"a heading of -190 from the focused unit is drawn as 170",
         [](HudRig& h) {
             h.puts.put8(0x3112D0, 1)
                 .put8(0x3A8C02, 100)
                 .put_float(0x310924, radians(100.0f))
                 .put32(0x313E50, 0x400);
         },
         [](HudRig& h) {
             h.unit(1).set<float>(16, radians(-90.0f));
             h.ui().map_window();
             EXPECT_NEAR(f32(h, HudImage::map_sprite(101) + 48), 170.0f, 1e-3f);
             EXPECT_TRUE(h.has(HudImage::map_sprite(101)));
         }},
        {"a heading of 190 from the focused unit is drawn as -170",
         [](HudRig& h) {
             h.puts.put8(0x3112D0, 1)
                 .put8(0x3A8C02, 100)
                 .put_float(0x310924, radians(-100.0f))
                 .put32(0x313E50, 0x400);
         },
         [](HudRig& h) {
             h.unit(1).set<float>(16, radians(90.0f));
             h.ui().map_window();
             EXPECT_NEAR(f32(h, HudImage::map_sprite(101) + 48), -170.0f, 1e-3f);
         }},
    });
}

// Who gets an icon and which heading: enemies (groups above 7) only once the mission runs; nobody
// but the focused unit while its +142 bit 0 is set; a unit whose type is of kind 3 takes heading
// source 5 (yaw plus +392 while +312 is 0 or more, else plus +256) unless the source carries bit
// 0x8000; source 4 gives another unit its yaw plus +256.
TEST(MapWindow, WhoGetsAnIconAndWhichHeading) {
    HudRig h;
    h.puts.put32(0x313E50, 0x400);
    set_type(h, 1, 3, 0, 0);  // unit 1 (type 1) of kind 3
    h.start();
    UiSystems ui = h.ui();
    // Groups: unit 21 is of group 7, unit 24 of group 8.
    h.r->sim.mission_mode = 4;
    EXPECT_EQ(ui.unit_icon(nullptr, nullptr, nullptr, 7, 0, 3), 1) << "group 7 before the mission runs";
    EXPECT_EQ(ui.unit_icon(nullptr, nullptr, nullptr, 8, 0, 3), 0) << "group 8 before the mission runs";
    h.r->sim.mission_mode = 5;
    EXPECT_EQ(ui.unit_icon(nullptr, nullptr, nullptr, 8, 0, 3), 1);
    h.unit(0).set<std::uint16_t>(142, 2);
    EXPECT_EQ(ui.unit_icon(nullptr, nullptr, nullptr, 8, 0, 3), 1) << "bit 1 of +142 hides nothing";
    h.unit(0).set<std::uint16_t>(142, 1);
    EXPECT_EQ(ui.unit_icon(nullptr, nullptr, nullptr, 8, 0, 3), 0) << "the focused unit blinded";
    EXPECT_EQ(ui.unit_icon(nullptr, nullptr, nullptr, 0, 0, 3), 1) << "but not itself";
    h.unit(0).set<std::uint16_t>(142, 0);

    UnitRecord& u1 = h.unit(1);
    u1.set<float>(16, 0.5f);
    u1.set<float>(256, 0.25f);
    u1.set<float>(392, 0.125f);
    u1.set<std::int32_t>(312, 0);
    const auto heading = [&](std::int32_t unit, std::int32_t source) {
        float a = 0;
        ui.unit_icon(nullptr, nullptr, &a, unit / 3, unit % 3, source);
        return a;
    };
    const float degrees = 57.29578f;
    EXPECT_NEAR(heading(1, 1), 0.625f * degrees, 1e-3f) << "kind 3 takes source 5: yaw + 392 at +312 = 0";
    u1.set<std::int32_t>(312, -1);
    EXPECT_NEAR(heading(1, 1), 0.75f * degrees, 1e-3f) << "source 5 at a negative +312: yaw + 256";
    EXPECT_NEAR(heading(1, 0x8001), 0.5f * degrees, 1e-3f) << "bit 0x8000 keeps source 1";
    h.unit(4).set<float>(16, 0.5f);
    h.unit(4).set<float>(256, 0.25f);
    EXPECT_NEAR(heading(4, 4), 0.75f * degrees, 1e-3f) << "source 4 for another unit";
}

// The focused unit's target blinks only from unit 24 on; an ally it targets shows its command
// record's alpha.
TEST(MapWindow, OnlyAnEnemyTargetBlinks) {
    HudRig h;
    h.start();
    h.mem().write32(0x3A800C, 8);  // (8 x 1) & 15 = 8 > 4: the bright phase
    for (const std::int16_t target : {24, 23}) {
        SCOPED_TRACE(target);
        h.unit(0).set<std::int16_t>(158, target);
        h.r->world.commands[static_cast<std::size_t>(target)].set<std::uint8_t>(3, 55);
        EXPECT_EQ(h.ui().map_unit_alpha(target / 3, target % 3), target >= 24 ? 127 : 55);
    }
}

// In the map window a unit ahead of the focused unit (greater z, the heading pointing up) is
// marked above the window's centre and one behind it below; both at the centre's x.
TEST(MapWindow, UnitsAheadAreMarkedAboveAndUnitsBehindBelow) {
    HudRig h;
    h.puts.put32(0x313E50, 0x400).put_float(0x310924, 0.0f);
    h.start();
    for (const int u : {0, 1, 2}) {
        h.unit(u).set<float>(0, 0.0f);
        h.unit(u).set<float>(8, 0.0f);
    }
    h.unit(1).set<float>(8, 100.0f);
    h.unit(2).set<float>(8, -100.0f);
    for (const int u : {1, 2}) {
        h.unit(u).set<std::int8_t>(132, 40);
        h.unit(u).set<std::int8_t>(135, 40);
    }
    h.ui().map_window();
    const auto y = [&](std::uint32_t n) { return s16(h, HudImage::map_sprite(n) + 22); };
    const auto x = [&](std::uint32_t n) { return s16(h, HudImage::map_sprite(n) + 20); };
    // Squad 0's members 0, 1 and 2 take marks 4, 5 and 6.
    EXPECT_LT(y(5), y(4));
    EXPECT_GT(y(6), y(4));
    EXPECT_EQ(x(5), x(4));
    EXPECT_EQ(x(6), x(4));
}

// The marks' colours by group: a player squad's current member (0x340B20 + 3g) and its others
// (0x340B30 + 3g) at alpha 128; groups 3..6 the bytes at 0x3A8C40 at their map alpha; group 7
// yellow; enemies by their detection level l, the current member's colour (0x340B00 + 3l) at half
// its alpha, the others' (0x340B10 + 3l) at the full alpha, drawn at half or one and a half size
// by their icon's flag bits. Enemy marks are numbered from 0x3A8C00 (200) in visiting order.
// The detection level is the selected squad's own (byte +164 + s): each of squads 0, 1 and 2 in turn
// sees unit 24 at level 1 and unit 25 at level 2 while the other squads see them at other levels.
TEST(MapWindow, MarkColoursByGroupAndDetection) {
    for (const std::int16_t selected : {0, 1, 2}) {
        SCOPED_TRACE(selected);
        HudRig h;
        h.puts.put32(0x313E50, 0x400)
            .put8(0x3A8C00, 200)
            .put8(0x3A8C40, 7)
            .put8(0x3A8C41, 8)
            .put8(0x3A8C42, 9);
        h.puts.put16(0x3A89B4, static_cast<std::uint16_t>(selected));
        for (std::uint32_t i = 0; i < 0x33; ++i) h.b.put8(0x340B00 + i, static_cast<std::uint8_t>(100 + i));
        set_type(h, 1, 0, 0, 1u << 11);  // type 1: icon 3, the larger enemy mark
        h.start();
        h.r->world.groups[9].set<std::int16_t>(0, 0);  // only group 8 of the enemies
        for (int u = 0; u < 30; ++u) {
            h.unit(u).set<float>(0, 0.0f);
            h.unit(u).set<float>(8, 0.0f);
            h.r->world.commands[static_cast<std::size_t>(u)].set<std::uint8_t>(3, 100);
        }
        for (std::size_t squad = 0; squad < 3; ++squad) {
            const bool own = squad == static_cast<std::size_t>(selected);
            h.unit(24).set<std::int8_t>(164 + squad, own ? 1 : 2);
            h.unit(25).set<std::int8_t>(164 + squad, own ? 2 : 0);
        }
        h.ui().map_window();
        SimMemory m = h.mem();
        const auto rgba = [&](std::uint32_t n) {
            const std::uint32_t a = HudImage::map_sprite(n) + 52;
            return std::array<int, 4>{m.read8(a), m.read8(a + 1), m.read8(a + 2), m.read8(a + 3)};
        };
        const auto image = [](std::uint32_t at, int alpha) {
            const int b = static_cast<int>(at - 0x340B00) + 100;
            return std::array<int, 4>{b, b + 1, b + 2, alpha};
        };
        EXPECT_EQ(rgba(4), image(0x340B20, 128)) << "unit 0, squad 0's current member";
        EXPECT_EQ(rgba(5), image(0x340B30, 128)) << "unit 1";
        EXPECT_EQ(rgba(3 * 4 + 0 + 4), (std::array<int, 4>{7, 8, 9, 100})) << "unit 12, group 4";
        EXPECT_EQ(rgba(3 * 7 + 0 + 4), (std::array<int, 4>{255, 255, 0, 100})) << "unit 21, group 7";
        EXPECT_EQ(rgba(200), image(0x340B00 + 3, 50)) << "unit 24, group 8's current member, level 1";
        EXPECT_EQ(rgba(201), image(0x340B10 + 6, 100)) << "unit 25, level 2";
        EXPECT_EQ(m.read_float(HudImage::map_sprite(200) + 40), 0.5f) << "unit 24, type 0";
        EXPECT_EQ(m.read_float(HudImage::map_sprite(201) + 40), 1.5f) << "unit 25, type 1";
    }
}

// The window stands at its centre (95, 350) moved by the x margin and twice the y margin: the frame
// 100 up and left of that point, the picture layers on it, and the focused unit's mark on it (the
// marks take the margins off before the placing adds the x margin to both coordinates).
TEST(MapWindow, TheWindowFollowsTheScreenMargins) {
    const struct { std::int32_t mx, my; } margins[] = {{0, 0}, {8, 4}, {16, 12}};
    for (const auto& c : margins) {
        SCOPED_TRACE(testing::Message() << c.mx << ", " << c.my);
        HudRig h;
        h.puts.put32(0x313E50, 0x400)
            .put32(kScreenMarginX, static_cast<std::uint32_t>(c.mx))
            .put32(kScreenMarginY, static_cast<std::uint32_t>(c.my));
        h.start();
        h.ui().map_window();
        const std::int32_t xm = 95 + c.mx, ym = 350 + 2 * c.my;
        EXPECT_EQ(s16(h, 0x31118C + 20), 16 * (xm - 100)) << "the frame";
        EXPECT_EQ(s16(h, 0x31118C + 22), 16 * (ym - 100));
        for (const std::uint32_t layer : {0x31111Cu, 0x311154u}) {
            EXPECT_EQ(s16(h, layer + 20), 16 * xm) << std::hex << layer;
            EXPECT_EQ(s16(h, layer + 22), 16 * ym) << std::hex << layer;
        }
        EXPECT_EQ(s16(h, HudImage::map_sprite(4) + 20), 16 * (95 + c.mx)) << "unit 0's mark";
        EXPECT_EQ(s16(h, HudImage::map_sprite(4) + 22), 16 * (350 + c.mx + c.my));
    }
}

// Which marks the map window draws and in what order: a player unit without health gets none, an
// allied unit whose map alpha is 0 none; the groups are visited from the one before the selected
// squad downward, so the selected squad's marks come last.
TEST(MapWindow, LostAndFadedUnitsHaveNoMarkAndTheSelectedSquadsComeLast) {
    HudRig h;
    h.puts.put32(0x313E50, 0x400).put16(0x3A89B4, 1).put8(0x3A8C00, 200);  // enemy marks from 200
    h.start();
    for (int u = 0; u < 30; ++u) {
        h.unit(u).set<float>(0, 0.0f);
        h.unit(u).set<float>(8, 0.0f);
        h.r->world.commands[static_cast<std::size_t>(u)].set<std::uint8_t>(3, 100);
    }
    h.unit(1).set<std::int8_t>(132, 0);
    h.r->world.commands[13].set<std::uint8_t>(3, 0);
    UiSystems ui = h.ui();
    ui.draw_queue_clear();
    ui.map_window();
    EXPECT_FALSE(h.has(HudImage::map_sprite(5))) << "unit 1 has no health";
    EXPECT_TRUE(h.has(HudImage::map_sprite(6)));
    EXPECT_FALSE(h.has(HudImage::map_sprite(3 * 4 + 1 + 4))) << "unit 13's alpha is 0";
    EXPECT_TRUE(h.has(HudImage::map_sprite(3 * 4 + 0 + 4)));
    const auto q = h.queued();
    const auto at = [&](std::uint32_t n) { return std::find(q.begin(), q.end(), HudImage::map_sprite(n)) - q.begin(); };
    EXPECT_GT(at(3 + 4), at(0 + 4)) << "squad 1 after squad 0";
    EXPECT_GT(at(3 + 4), at(3 * 2 + 4)) << "squad 1 after squad 2";
}

// Three squads with routes of three points; squad positions for the route overlay.
struct RouteRig : HudRig {
    RouteRig() {
        for (std::uint32_t g = 0; g < 3; ++g) {
            puts.put16(0x3135FC + 2 * g, 3);
            for (std::uint32_t i = 0; i < 3; ++i)
                route_point(*this, g, i, 100.0f + 50.0f * i, 1000.0f - 100.0f * g, 0.0f);
            puts.put_float(0x1EE47A8 + 12 * g, 123.0f).put_float(0x1EE47AC + 12 * g, 456.0f);
            b.put8(0x340B40 + 3 * g, static_cast<std::uint8_t>(10 * (g + 1)))
                .put8(0x340B41 + 3 * g, static_cast<std::uint8_t>(10 * (g + 1) + 1))
                .put8(0x340B42 + 3 * g, static_cast<std::uint8_t>(10 * (g + 1) + 2));
        }
        for (const std::uint32_t w : {0x342F94u, 0x342FA4u, 0x342FB4u, 0x342FC4u}) puts.put32(w, 0);
    }
    void routes(std::uint8_t north_up, float cx = 95.0f, float cy = 350.0f, float scale = 0.5f) {
        UiSystems u = ui();
        u.draw_queue_clear();
        map_window_routes(u, cx, cy, scale, kHudSetB, HudImage::map_record(6), north_up);
    }
    // The squads whose colour the route lines take, in packet order (consecutive repeats dropped).
    std::vector<int> line_squads() {
        std::vector<int> out;
        SimMemory m = mem();
        const std::uint32_t start = HudImage::map_buffer(6), end = m.read32(HudImage::map_record(6) + 4);
        for (std::uint32_t a = start; a < end; a += 8) {
            const std::uint32_t w = m.read32(a);
            for (int g = 0; g < 3; ++g) {
                const std::uint32_t c = static_cast<std::uint32_t>(10 * (g + 1)) |
                                        static_cast<std::uint32_t>(10 * (g + 1) + 1) << 8 |
                                        static_cast<std::uint32_t>(10 * (g + 1) + 2) << 16 | 128u << 24;
                if (w == c && (out.empty() || out.back() != g)) out.push_back(g);
            }
        }
        return out;
    }
};

// Starts the rig with squad 0's route alone (the other squads' lengths 0), the squad and the
// focused unit at (1000, 1000).
void start_with_squad_zero_alone(RouteRig& h) {
    h.puts.put16(0x3135FC + 2, 0).put16(0x3135FC + 4, 0);
    h.puts.put_float(0x1EE47A8, 1000.0f).put_float(0x1EE47AC, 1000.0f);
    h.start();
    h.unit(0).set<float>(0, 1000.0f);
    h.unit(0).set<float>(8, 1000.0f);
}

TEST(MapWindowRoutes, PointZeroTakesTheSquadsPosition) {
    RouteRig h;
    h.start();
    h.routes(0);
    EXPECT_EQ(f32(h, 0x3112D4), 123.0f);
    EXPECT_EQ(f32(h, 0x3112D8), 456.0f);
    EXPECT_EQ(f32(h, 0x3112D4 + 12), 150.0f) << "point 1 keeps its place";
}

TEST(MapWindowRoutes, TheStartPointFollowsTheCurrentPoint) {
    const struct {
        const char* name;
        std::int16_t current;
        float kind_before;     // kind stored with the point before the current one
        std::uint32_t action;  // action word of kind 1
        std::uint32_t overwritten;
    } cases[] = {
        {"current 2 after a plain point starts at 1", 2, 0.0f, 0, 1},
        {"current 2 after a waypoint whose action is on starts at 1", 2, 1.0f, 5, 1},
        {"current 2 after a waypoint whose action is off starts at 0", 2, 1.0f, 0, 0},
        {"current 1 after a zero action word starts at 0, never -1", 1, 1.0f, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RouteRig h;
        route_point(h, 0, static_cast<std::uint32_t>(c.current - 1),
                    100.0f + 50.0f * static_cast<float>(c.current - 1), 1000.0f, c.kind_before);
        h.puts.put32(0x342F94, c.action).put32(0x3112C8, 0xAAAAAAAA).put32(0x3112CC, 0xBBBBBBBB);
        h.start();
        h.r->world.current_route_point[0] = c.current;
        h.routes(0);
        for (std::uint32_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(f32(h, 0x3112D4 + 12 * i),
                      i == c.overwritten ? 123.0f : 100.0f + 50.0f * static_cast<float>(i));
        }
        EXPECT_EQ(h.mem().read32(0x3112C8), 0xAAAAAAAAu) << "nothing before the route table";
        EXPECT_EQ(h.mem().read32(0x3112CC), 0xBBBBBBBBu);
    }
}

TEST(MapWindowRoutes, AWaypointWithActionWordOneIsDrawnInNeitherMode) {
    // Squad 0 only: point 0 plain, point 1 a waypoint of kind 1 (action word 1), point 2 of kind 2
    // (action word 0). The focused unit stands at the route's middle, so every point is in the
    // window.
    RouteRig h;
    route_point(h, 0, 0, 100.0f, 1000.0f, 0.0f);
    route_point(h, 0, 1, 120.0f, 1000.0f, 1.0f);
    route_point(h, 0, 2, 140.0f, 1000.0f, 2.0f);
    h.puts.put32(0x342F94, 1).put16(0x3135FC + 2, 0).put16(0x3135FC + 4, 0);
    h.puts.put_float(0x1EE47A8, 100.0f).put_float(0x1EE47AC, 1000.0f);
    h.start();
    h.unit(0).set<float>(0, 120.0f);
    h.unit(0).set<float>(8, 1000.0f);
    const std::uint32_t U = 30;
    h.routes(0);
    EXPECT_TRUE(h.has(HudImage::map_sprite(3 * U + 16))) << "the plain point";
    EXPECT_TRUE(h.has(HudImage::map_sprite(3 * U + 4))) << "the kind 2 waypoint";
    EXPECT_FALSE(h.has(HudImage::map_sprite(3 * U + 5))) << "only one waypoint mark";
    EXPECT_FALSE(h.has(HudImage::map_sprite(3 * U + 17))) << "only one plain mark";
    EXPECT_EQ(h.mem().read8(HudImage::map_sprite(3 * U + 4) + 52), 10u) << "the route colour";
    h.routes(1, 0.0f, 0.0f, 1.0f);
    EXPECT_TRUE(h.has(HudImage::map_sprite(0))) << "north up: the kind 2 waypoint";
    EXPECT_FALSE(h.has(HudImage::map_sprite(1)));
    EXPECT_FALSE(h.has(HudImage::map_sprite(3 * U + 16))) << "north up draws no plain point";
}

TEST(MapWindowRoutes, PointsShowInsideTheWindowAndEachSegmentIsTwoLinesAPixelApart) {
    // Squad 0 alone; the focused unit at (1000, 1000) heading 0 stands at the window's centre
    // (95, 350) with zoom 0.5. Point 0 (the squad's position, the unit's) is at the centre; point
    // 1, 1900 units further on z, 95 pixels above (y 255, inside the window's 250..448); point 2,
    // 2100 further, at y 245 (outside).
    RouteRig h;
    route_point(h, 0, 1, 1000.0f, 2900.0f, 0.0f);
    route_point(h, 0, 2, 1000.0f, 3100.0f, 0.0f);
    h.puts.put_float(0x310924, 0.0f);
    start_with_squad_zero_alone(h);
    h.routes(0);
    const std::uint32_t U = 30;
    EXPECT_TRUE(h.has(HudImage::map_sprite(3 * U + 16)));
    EXPECT_TRUE(h.has(HudImage::map_sprite(3 * U + 17)));
    EXPECT_FALSE(h.has(HudImage::map_sprite(3 * U + 18)));
    EXPECT_EQ(s16(h, HudImage::map_sprite(3 * U + 17) + 22), 255 * 16);
    // The lines of segment 0: from (95, 350) to (95, 255), then the same a pixel to the right.
    SimMemory m = h.mem();
    const std::uint32_t first = HudImage::map_buffer(6) + 64;  // behind the cnt tag, the PRIM tag and write, the REGLIST tag
    const auto vertex = [&](std::uint32_t at) {
        const std::uint64_t v = m.read64(at);
        return std::array<int, 2>{(static_cast<int>(v & 0xFFFF) - 27648) / 16, (static_cast<int>(v >> 16 & 0xFFFF) - 29184) / 16};
    };
    EXPECT_EQ(vertex(first + 8), (std::array<int, 2>{95, 350}));
    EXPECT_EQ(vertex(first + 24), (std::array<int, 2>{95, 255}));
    EXPECT_EQ(vertex(first + 32 + 8), (std::array<int, 2>{96, 350}));
    EXPECT_EQ(vertex(first + 32 + 24), (std::array<int, 2>{96, 255}));
    // Every vertex of both lines in the squad's route colour at alpha 128.
    for (const std::uint32_t at : {first, first + 16, first + 32, first + 48})
        EXPECT_EQ(m.read32(at), 10u | 11u << 8 | 12u << 16 | 128u << 24) << at - first;
}

// The route turns about the focused unit by its heading times the route's own factor (0x3A7D14),
// not the marks' (0x3A8C38): heading 90 degrees with a factor of pi / 180 lays point 1 (190 ahead
// at zoom 0.5) 95 pixels to the left of the centre.
TEST(MapWindowRoutes, TheRouteTurnsByItsOwnFactor) {
    RouteRig h;
    route_point(h, 0, 1, 1000.0f, 2900.0f, 0.0f);
    h.puts.put16(0x3135FC, 2);
    h.puts.put_float(0x310924, radians(90.0f)).put_float(0x3A7D14, kPi / 180.0f).put_float(0x3A8C38, 0.0f);
    start_with_squad_zero_alone(h);
    h.routes(0);
    const std::uint32_t U = 30;
    ASSERT_TRUE(h.has(HudImage::map_sprite(3 * U + 17)));
    EXPECT_NEAR(s16(h, HudImage::map_sprite(3 * U + 17) + 20), 0 * 16, 16);
    EXPECT_NEAR(s16(h, HudImage::map_sprite(3 * U + 17) + 22), 350 * 16, 16);
}

TEST(MapWindowRoutes, TheSelectedSquadsRouteIsDrawnLast) {
    for (const std::int16_t selected : {0, 1, 2}) {
        SCOPED_TRACE(selected);
        RouteRig h;
        h.puts.put16(0x3A89B4, static_cast<std::uint16_t>(selected));
        h.start();
        h.routes(1, 0.0f, 0.0f, 1.0f);
        const int s = selected;
        EXPECT_EQ(h.line_squads(), (std::vector<int>{(s + 2) % 3, (s + 1) % 3, s}));
        EXPECT_TRUE(h.has(HudImage::map_buffer(6))) << "the route packet is queued";
    }
}

// A squad whose member 0 has no health draws no route, even with its other members alive.
TEST(MapWindowRoutes, ASquadWhoseFirstMemberIsLostDrawsNoRoute) {
    RouteRig h;
    h.start();
    h.unit(3).set<std::int8_t>(132, 0);
    h.routes(1, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(h.line_squads(), (std::vector<int>{2, 0}));
}

TEST(MapWindowRoutes, NorthUpPlacesPointsByScale) {
    RouteRig h;
    route_point(h, 0, 2, 400.0f, 600.0f, 3.0f);
    h.puts.put16(0x3135FC + 2, 0).put16(0x3135FC + 4, 0);
    h.start();
    h.routes(1, 320.0f, 224.0f, 0.5f);
    // Point 2: (400 / 10 x 0.5, -(600 / 10) x 0.5) from the centre.
    EXPECT_EQ(s16(h, HudImage::map_sprite(0) + 20), (320 + 20) * 16);
    EXPECT_EQ(s16(h, HudImage::map_sprite(0) + 22), (224 - 30) * 16);
}

TEST(MapWindowUnits, NineHundredUnitsStayInTheDetectionTable) {
    HudRig h;
    h.puts.put32(0x313E50, 0x400);
    for (std::uint32_t k = 0; k < 4; ++k) h.b.put8(0x340B00 + 3 * k, static_cast<std::uint8_t>(40 + k));
    h.start();
    // Units 24..899 exist for the table; groups 8 and 9 are enemies in the map.
    h.r->world.units.resize(900, h.r->world.units[29]);
    h.r->world.unit_count = 900;
    for (int u = 24; u < 900; ++u) h.unit(u).set<std::int8_t>(164, 2);
    for (int u = 24; u < 30; ++u) h.r->world.commands[static_cast<std::size_t>(u)].set<std::uint8_t>(3, 100);
    h.ui().map_window();
    // Group 9 comes first (k = 9), its current member takes the lead colour of level 2.
    const std::uint32_t q = h.mem().read8(0x3A8C00);
    EXPECT_EQ(h.mem().read8(HudImage::map_sprite(q) + 52), 42u);
    EXPECT_EQ(h.mem().read8(HudImage::map_sprite(q) + 55), 50u) << "half the alpha of 100";
    EXPECT_TRUE(h.has(HudImage::map_sprite(q + 5)));
}

TEST(MapWindow, FrameAndPictureFollowTheFocusedUnit) {
    HudRig h;
    h.puts.put_float(0x310924, 0.0f);
    h.start();
    h.r->world.groups[0].set<std::uint32_t>(12, 5);
    h.unit(0).set<float>(0, 1200.0f);
    h.unit(0).set<float>(8, 800.0f);
    h.ui().map_window();
    SimMemory m = h.mem();
    // Stance 5: green.
    for (const std::uint32_t s : {0x311154u, 0x31118Cu, 0x31111Cu}) {
        EXPECT_EQ(m.read8(s + 52), 0u);
        EXPECT_EQ(m.read8(s + 53), 255u);
        EXPECT_EQ(m.read8(s + 54), 0u);
    }
    EXPECT_EQ(s16(h, 0x31118C + 20), (95 - 100) * 16);
    EXPECT_EQ(s16(h, 0x31118C + 22), (350 - 100) * 16);
    EXPECT_EQ(f32(h, 0x31118C + 40), 200.0f);
    // The texel under the unit (120, 30 x 10 - 80) is the picture's origin.
    EXPECT_EQ(m.read16(0x31111C + 28), 120u * 16);
    EXPECT_EQ(m.read16(0x31111C + 30), (300u - 80u) * 16);
    EXPECT_EQ(m.read16(0x311154 + 30), (300u - 80u) * 16);
    EXPECT_EQ(s16(h, 0x311154 + 20), 95 * 16);
    // Queued: the frame, then picture A, then picture B, each behind its packets.
    const auto q = h.queued();
    const auto at = [&](std::uint32_t a) { return std::find(q.begin(), q.end(), a) - q.begin(); };
    EXPECT_EQ(at(0x31118C), at(HudImage::plain_packet(2)) + 1);
    EXPECT_EQ(at(HudImage::plain_packet(2)), at(HudImage::plain_packet(1)) + 1);
    EXPECT_EQ(at(0x31111C), at(0x31118C) + 3);
    EXPECT_LT(at(0x31111C), at(0x311154));
}

}  // namespace
}  // namespace mr::map_window_tests
