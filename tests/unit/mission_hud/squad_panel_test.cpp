// The squad panel, the squad status column, the weapon gauges and the item panel.
#include "game/mission/hud/squad_panel.hpp"

#include "game/audio/ee_sound.hpp"
#include "game/frontend/item_tables.hpp"
#include "game/machine/world.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "tests/support/hud_image.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace mr::squad_panel_tests {
namespace {

using test::HudImage;
using test::MissionImageBuilder;
using test::UiPuts;

constexpr std::uint32_t kRadio = test::kUiScratch + 0x60000;  // a radio table (MsgWorkArea)

// A mission in play: 30 units of 40 HP (squads 0..2 the player's), selected squad 0, every member
// shown (displayed and trailing health 100, timers 0), no weapons, the HUD records of HudImage, a
// radio table of ten messages with nothing running, the item-use binding on Cross.
struct PanelRig {
    MissionImageBuilder b = [] {
        MissionImageBuilder builder;
        builder.unit_count(30).group_count(10).unit_tables().frame_delta(1).focused_unit(0);
        for (int i = 0; i < 30; ++i) builder.unit(i, static_cast<std::int16_t>(i % 4), 1);
        return builder;
    }();
    UiPuts puts = [] {
        UiPuts p = HudImage{}.puts();
        p.put16(0x3A89B4, 0).put8(0x3A8F00, 60).put8(0x3A8F01, 0);
        for (std::uint32_t k = 0; k < 9; ++k) p.put8(0x31360B + k, 100).put8(0x313626 + k, 100).put16(0x313614 + 2 * k, 0);
        p.put32(0x3A8BA0, kRadio).put16(kRadio + 0x5FCC, 10).put16(kRadio + 0x5FCE, 0xFFFF);
        p.put16(0x313D44, 0).put16(0x313D44 + 152, 0x40).put16(0x3A8820, 0).put16(0x3A8822, 0);
        p.put32(0x3A8504, test::kUiScratch + 0x500);
        for (std::uint32_t k = 0; k < 3; ++k) p.put8(test::kUiScratch + 0x500 + k, 0);
        for (std::uint32_t k = 0; k < 3; ++k) p.put16(0x340B70 + 4 * k, 0xFFFF);
        p.put32(0x311248, test::kUiScratch + 0x600).put32(0x31124C, test::kUiScratch + 0x610);
        p.put32(0x3A805C, 2);
        return p;
    }();
    std::unique_ptr<test::MissionUiRig> r;

    void start() {
        r = std::make_unique<test::MissionUiRig>(puts, b);
        r->sim.mission_mode = 5;
        for (int u = 0; u < 30; ++u) {
            UnitRecord& rec = unit(u);
            rec.set<std::int16_t>(46, -1);
            rec.set<std::int16_t>(48, -1);
            rec.set<std::uint64_t>(136, 0);
            rec.set<std::int8_t>(132, 40);
            rec.set<std::int8_t>(135, 40);
            AuxRecord& a = r->world.aux[static_cast<std::size_t>(u)];
            a.set<std::int16_t>(0, 1);
            a.set<std::uint32_t>(28, 10);
        }
        for (auto& g : r->world.groups) g.set<std::uint32_t>(12, 0);
        for (auto& s : r->world.squad_ai) {
            s.record.set<std::uint8_t>(0xB4E, 0);
            s.record.set<std::uint8_t>(0xB4F, 0);
        }
    }
    UnitRecord& unit(int u) { return r->world.units[static_cast<std::size_t>(u)]; }
    void health(int u, std::int8_t hp) { unit(u).set<std::int8_t>(132, hp); }
    std::array<int, 4> entry(std::uint32_t palette, std::uint32_t k) {
        SimMemory m = r->mem();
        return {m.read8(palette + 4 * k), m.read8(palette + 4 * k + 1), m.read8(palette + 4 * k + 2), m.read8(palette + 4 * k + 3)};
    }
    // The HUD set's sprites queued on layer 1, as sprite numbers.
    std::vector<int> queued() {
        std::vector<int> out;
        SimMemory m = r->mem();
        const std::uint16_t n = m.read16(kDrawQueueCounts + 2);
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::uint32_t a = m.read32(test::kUiQueueLists + 0x1000 + 8 * k);
            if (a >= HudImage::kHudSprites && a < HudImage::hud_sprite(HudImage::kHudSpriteCount))
                out.push_back(static_cast<int>((a - HudImage::kHudSprites) / 56));
        }
        return out;
    }
    bool has(int n) {
        const auto q = queued();
        return std::find(q.begin(), q.end(), n) != q.end();
    }
    void panel(std::uint32_t mask = 0x1F) {
        UiSystems ui(r->sim);
        ui.draw_queue_clear();
        squad_panel(ui, mask);
    }
};

// The lit entries of member bar palette m (alpha non-zero), as entry numbers.
std::vector<int> lit(PanelRig& m, std::uint32_t member) {
    std::vector<int> out;
    for (std::uint32_t k = 0; k < 16; ++k)
        if (m.entry(0x1EE4D30 + 64 * member, k)[3] != 0) out.push_back(static_cast<int>(k));
    return out;
}

TEST(SquadPanel, MemberBarsLightFromTheTopByHealth) {
    struct Case {
        std::int8_t hp;  // of 100
        std::vector<int> entries;
    };
    const Case cases[] = {{100, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, {95, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
                          {90, {2, 3, 4, 5, 6, 7, 8, 9, 10}},     {5, {10}}, {0, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.hp));
        PanelRig m;
        m.b.put8(0x345678 + 4 * static_cast<std::uint32_t>(c.hp / 5), 77);
        m.puts.put8(0x31360B, static_cast<std::uint8_t>(c.hp)).put8(0x313626, static_cast<std::uint8_t>(c.hp));
        m.start();
        m.unit(0).set<std::int8_t>(135, 100);
        m.health(0, c.hp);
        m.panel();
        EXPECT_EQ(lit(m, 0), c.entries);
        if (!c.entries.empty()) {
            EXPECT_EQ(m.entry(0x1EE4D30, 10)[0], 77) << "the row of percent / 5";
            EXPECT_EQ(m.entry(0x1EE4D30, 10)[3], 60) << "the pulse level before its step";
        }
    }
}

TEST(SquadPanel, AHitBlinksTheLostSegmentsUntilTheTrailArrives) {
    PanelRig m;
    m.puts.put8(0x31360B, 80).put8(0x313626, 80);
    m.start();
    m.unit(0).set<std::int8_t>(135, 100);
    m.health(0, 50);
    SimMemory mem = m.r->mem();
    mem.write8(test::kUiScratch + 0x601, 9);
    m.panel();
    mem = m.r->mem();
    EXPECT_EQ(mem.read8(0x31360B), 50u);
    EXPECT_EQ(mem.read8(0x313626), 79u);
    EXPECT_EQ(mem.read16(0x313614), 299u);
    EXPECT_EQ(mem.read8(test::kUiScratch + 0x601), 0u) << "the hit objects' byte +1";
    // Trail 79: segments (100 - 79) / 10 + 1 = 3 up to 5 blink; frame stamp 2 is even: red.
    for (const std::uint32_t k : {3u, 4u, 5u}) EXPECT_EQ(m.entry(0x1EE4D30, k), (std::array<int, 4>{255, 0, 0, 128})) << k;
    EXPECT_EQ(lit(m, 0), (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10}));
    for (int frame = 0; frame < 29; ++frame) m.panel();
    mem = m.r->mem();
    EXPECT_EQ(mem.read8(0x313626), 50u);
    EXPECT_EQ(mem.read16(0x313614), 270u);
    EXPECT_EQ(lit(m, 0), (std::vector<int>{6, 7, 8, 9, 10})) << "no blinking range left";
    m.panel();
    EXPECT_EQ(m.r->mem().read16(0x313614), 269u) << "the timer counts on";
}

// A member healed above its displayed health shows the new health at once when no hit timer
// runs; while one runs, the display waits for it to end.
TEST(SquadPanel, AHealedMemberShowsItsHealthOnceTheTimerHasRunOut) {
    for (const std::uint16_t timer : {0, 3}) {
        SCOPED_TRACE(timer);
        PanelRig m;
        m.puts.put8(0x31360B, 50).put8(0x313626, 50).put16(0x313614, timer);
        m.start();
        m.unit(0).set<std::int8_t>(135, 100);
        m.health(0, 80);
        m.panel();
        SimMemory mem = m.r->mem();
        EXPECT_EQ(mem.read8(0x31360B), timer == 0 ? 80u : 50u);
        EXPECT_EQ(mem.read16(0x313614), timer == 0 ? 0u : timer - 1u);
    }
}

// Palette A's entries 13, 14 and 15 take the selected squad's three colours (nine bytes a squad
// at 0x345658).
TEST(SquadPanel, PaletteATakesTheSelectedSquadsColours) {
    for (const std::uint16_t sel : {0, 1, 2}) {
        SCOPED_TRACE(sel);
        PanelRig m;
        for (std::uint32_t i = 0; i < 27; ++i) m.b.put8(0x345658 + i, static_cast<std::uint8_t>(100 + i));
        m.puts.put16(0x3A89B4, sel);
        m.start();
        m.panel();
        for (std::uint32_t e = 0; e < 3; ++e) {
            const auto rgba = m.entry(0x1EE4CF0, 13 + e);
            const int first = 100 + 9 * sel + 3 * static_cast<int>(e);
            EXPECT_EQ((std::array<int, 3>{rgba[0], rgba[1], rgba[2]}), (std::array<int, 3>{first, first + 1, first + 2})) << e;
        }
    }
}

TEST(SquadPanel, ThePanelFlashFollowsMemberZerosTimer) {
    struct Case {
        std::uint16_t timer;  // before the frame's step (the step takes one)
        int row;              // -1: the default colours
    };
    const Case cases[] = {{301, 5}, {285, 1}, {282, 0}, {281, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timer);
        PanelRig m;
        m.puts.put16(0x313614, c.timer);
        for (std::uint32_t r = 0; r < 6; ++r)
            m.b.put8(0x3456D0 + 3 * r, static_cast<std::uint8_t>(10 + r)).put8(0x3456D0 + 3 * r + 1, static_cast<std::uint8_t>(20 + r))
                .put8(0x3456D0 + 3 * r + 2, static_cast<std::uint8_t>(30 + r));
        m.start();
        m.panel();
        const std::uint32_t a = 0x1EE4CF0, b = 0x1EE4DF0;
        if (c.row < 0) {
            EXPECT_EQ(m.entry(a, 10), (std::array<int, 4>{0, 0, 0, m.entry(HudImage::palette(11), 10)[3]}));
            EXPECT_EQ(m.entry(a, 1)[1], 1);
            EXPECT_EQ(m.entry(a, 1)[2], 4);
            EXPECT_EQ(m.entry(b, 1)[0], 3);
            EXPECT_EQ(m.entry(b, 2)[1], 36);
        } else {
            EXPECT_EQ(m.entry(a, 10)[0], 10 + c.row);
            EXPECT_EQ(m.entry(a, 1)[0], 10 + c.row) << "entry 1's red follows entry 10";
            EXPECT_EQ(m.entry(a, 1)[1], 20 + c.row);
            EXPECT_EQ(m.entry(b, 2)[2], 30 + c.row);
        }
        // The HUD's bank 11 got palette A.
        EXPECT_EQ(m.entry(HudImage::palette(11), 10), m.entry(a, 10));
    }
}

TEST(SquadPanel, ThePulseRisesToBitSevenAndFallsBelowFortyEight) {
    PanelRig m;
    m.puts.put8(0x3A8F00, 124);
    m.start();
    std::vector<int> levels;
    for (int k = 0; k < 16; ++k) {
        m.panel();
        levels.push_back(m.r->mem().read8(0x3A8F00));
    }
    EXPECT_EQ(levels, (std::vector<int>{130, 124, 118, 112, 106, 100, 94, 88, 82, 76, 70, 64, 58, 52, 46, 52}));
}

TEST(SquadPanel, ThePulseTurnsOnlyBelowFortyEightAndAtBitSeven) {
    struct Case {
        std::uint8_t level, direction;
        std::vector<int> levels;
    };
    const Case cases[] = {{54, 1, {48, 42, 48, 54}}, {116, 0, {122, 128, 122}}, {121, 0, {127, 133, 127}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.level));
        PanelRig m;
        m.puts.put8(0x3A8F00, c.level).put8(0x3A8F01, c.direction);
        m.start();
        std::vector<int> levels;
        for (std::size_t k = 0; k < c.levels.size(); ++k) {
            m.panel();
            levels.push_back(m.r->mem().read8(0x3A8F00));
        }
        EXPECT_EQ(levels, c.levels);
    }
}

TEST(SquadPanel, AMemberDownBlinksItsLastSegmentUntilTheTrailIsEmpty) {
    // Member 0 of 100 HP drops from 10 to 0: the trail falls 1 a frame from 10; while it is above
    // 0 segment 10 blinks, and no segment is lit for the health itself.
    PanelRig m;
    m.puts.put8(0x31360B, 10).put8(0x313626, 10);
    m.start();
    m.unit(0).set<std::int8_t>(135, 100);
    m.health(0, 0);
    std::vector<int> trail, blinking;
    for (int frame = 0; frame < 12; ++frame) {
        m.panel();
        trail.push_back(m.r->mem().read8(0x313626));
        blinking.push_back(m.entry(0x1EE4D30, 10)[3] == 128 ? 1 : 0);
    }
    EXPECT_EQ(trail, (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0}));
    EXPECT_EQ(blinking, (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0}));
    EXPECT_TRUE(lit(m, 0).empty());
    EXPECT_EQ(m.r->mem().read16(0x313614), 288u) << "the timer counts on";
}

// The zoom indicator's palette by the selected squad's zoom mode byte (0x3112D0 + squad): the
// bright pair in entries 2 and 3 for the automatic range, in 5 and 6 for the fixed zoom; bank 2
// takes it with the map part.
TEST(SquadPanel, TheZoomIndicatorShowsTheSelectedSquadsZoomMode) {
    for (const std::uint8_t mode : {0, 1}) {
        SCOPED_TRACE(int{mode});
        PanelRig m;
        m.puts.put16(0x3A89B4, 1).put8(0x3112D0 + 1, mode).put8(0x3112D0, static_cast<std::uint8_t>(1 - mode));
        m.start();
        m.panel(0x04);
        const std::uint32_t z = 0x1EE4E30;
        const std::uint32_t bright = mode == 0 ? 2 : 5, dim = mode == 0 ? 5 : 2;
        EXPECT_EQ(m.entry(z, bright), (std::array<int, 4>{17, 74, 46, 128}));
        EXPECT_EQ(m.entry(z, bright + 1), (std::array<int, 4>{21, 176, 111, 128}));
        EXPECT_EQ(m.entry(z, dim), (std::array<int, 4>{5, 36, 20, 128}));
        EXPECT_EQ(m.entry(z, dim + 1), (std::array<int, 4>{13, 69, 54, 128}));
        for (std::uint32_t k = 0; k < 16; ++k) EXPECT_EQ(m.entry(HudImage::palette(2), k), m.entry(z, k)) << k;
    }
}

// Each member's bar palette goes into its own bank (16, 17, 68), and sprite 17 carries flag 0x100.
TEST(SquadPanel, EachMembersBarGoesToItsOwnBank) {
    PanelRig m;
    m.b.put8(0x345678 + 4 * 10, 90).put8(0x345678 + 4 * 20, 200);
    m.start();
    for (int u = 0; u < 3; ++u) m.unit(u).set<std::int8_t>(135, 100);
    m.health(0, 100);
    m.health(1, 100);
    m.health(2, 50);
    m.panel(0x08);
    const std::uint32_t banks[3] = {16, 17, 68};
    for (std::uint32_t member = 0; member < 3; ++member)
        for (std::uint32_t k = 0; k < 16; ++k)
            EXPECT_EQ(m.entry(HudImage::palette(banks[member]), k), m.entry(0x1EE4D30 + 64 * member, k)) << member << " " << k;
    EXPECT_EQ(m.entry(HudImage::palette(68), 10)[0], 90) << "member 2 at half health";
    EXPECT_NE(m.r->mem().read16(HudImage::hud_sprite(17) + 18) & 0x100, 0);
}

TEST(SquadPanel, SpritesByThePartMaskAndTheSchemeOfTheStance) {
    struct Case {
        const char* name;
        std::uint32_t mask;
        std::uint16_t stance;
        std::uint8_t c, d;  // the squad states
        std::vector<int> expect;
        std::vector<int> absent;
    };
    const Case cases[] = {
        {"stance 5: scheme 1", 0x04, 5, 0, 0, {0, 4, 2}, {10, 11}},
        {"stance 3: scheme 3", 0x04, 3, 0, 0, {0, 6, 2}, {}},
        {"other stance: scheme 0", 0x04, 7, 0, 0, {0, 3, 2}, {}},
        {"mask 0x10", 0x10, 0, 0, 0, {10}, {0, 11}},
        {"mask 0x08, states 0 and 0", 0x08, 0, 0, 0, {11, 12, 16, 17, 68, 20, 71, 72, 21, 22, 73, 74, 32, 34, 13}, {33, 35}},
        {"mask 0x08, states 1 and 1", 0x08, 0, 1, 1, {33, 35, 13}, {32, 34}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelRig m;
        m.start();
        m.r->world.groups[0].set<std::uint16_t>(12, c.stance);
        m.r->world.squad_ai[0].record.set<std::uint8_t>(0xB4E, c.c);
        m.r->world.squad_ai[0].record.set<std::uint8_t>(0xB4F, c.d);
        m.panel(c.mask);
        for (const int n : c.expect) EXPECT_TRUE(m.has(n)) << n;
        for (const int n : c.absent) EXPECT_FALSE(m.has(n)) << n;
    }
}

TEST(SquadIcons, JobStatesChooseTheIconOfTheSquadsRow) {
    struct Case {
        std::uint8_t job;
        int icon;  // -1: none
    };
    // Squad 1's row: u16 sprite numbers 40 + o / 2 at offset o.
    const Case cases[] = {{0, 43}, {1, 41}, {4, 42}, {5, 44}, {7, 45}, {8, 46}, {9, 47}, {10, 48}, {13, -1}, {3, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.job));
        PanelRig m;
        for (std::uint32_t o = 0; o <= 16; o += 2) m.b.put16(0x345810 + 18 + o, static_cast<std::uint16_t>(40 + o / 2));
        m.puts.put8(0x308CCC + 20, c.job).put_float(0x3A7DA0, 208.0f);
        m.start();
        UiSystems ui(m.r->sim);
        ui.draw_queue_clear();
        squad_icons(ui);
        const auto q = m.queued();
        for (int n = 40; n <= 48; ++n) EXPECT_EQ(std::count(q.begin(), q.end(), n), n == c.icon ? 1 : 0) << n;
        if (c.icon >= 0) {
            // x = 639 * 390 / 608, y = 447 * 208 / 416.
            SimMemory mem = m.r->mem();
            EXPECT_EQ(static_cast<std::int16_t>(mem.read16(HudImage::hud_sprite(static_cast<std::uint32_t>(c.icon)) + 20)), 409 * 16);
            EXPECT_EQ(static_cast<std::int16_t>(mem.read16(HudImage::hud_sprite(static_cast<std::uint32_t>(c.icon)) + 22)), 223 * 16);
        }
    }
}

TEST(SquadIcons, TintsFollowEachMembersHealthAndTheSpritesStandInTheColumn) {
    // Squad 1 selected; squad 0's members at 100, 50 and 20 of 100 HP take tint rows 20, 10 and 4
    // (rows of 0x3457B8, word r = 0xA0A0A000 + r): entries 1..3 member 0, 4..5 member 2, 6..7
    // member 1. The column: x = 639 x 390 / 608 = 409, the cursor at (32 x 1 + 318) / 416 x 447,
    // the squads' sprites at (32j + 330) / 416 x 447.
    PanelRig m;
    for (std::uint32_t r = 0; r <= 20; ++r) m.b.put32(0x3457B8 + 4 * r, 0xA0A0A000u + r);
    m.puts.put16(0x3A89B4, 1);
    m.start();
    for (const int u : {0, 1, 2}) m.unit(u).set<std::int8_t>(135, 100);
    m.health(0, 100);
    m.health(1, 50);
    m.health(2, 20);
    UiSystems ui(m.r->sim);
    ui.draw_queue_clear();
    squad_icons(ui);
    SimMemory mem = m.r->mem();
    const std::uint32_t rows[8] = {0, 20, 20, 20, 4, 4, 10, 10};
    for (std::uint32_t k = 1; k <= 7; ++k) EXPECT_EQ(mem.read32(0x1EE5008 + 4 * k), 0xA0A0A000u + rows[k]) << k;
    EXPECT_EQ(mem.read32(HudImage::palette(22) + 4 * 4), 0xA0A0A004u) << "into bank 22";
    const auto position = [&](std::uint32_t n) {
        return std::array<int, 2>{static_cast<std::int16_t>(mem.read16(HudImage::hud_sprite(n) + 20)),
                                  static_cast<std::int16_t>(mem.read16(HudImage::hud_sprite(n) + 22))};
    };
    EXPECT_EQ(position(21), (std::array<int, 2>{409 * 16, 376 * 16})) << "the cursor beside squad 1";
    EXPECT_EQ(position(22), (std::array<int, 2>{409 * 16, 354 * 16}));
    EXPECT_EQ(position(73), (std::array<int, 2>{409 * 16, 388 * 16}));
    EXPECT_EQ(position(74), (std::array<int, 2>{409 * 16, 423 * 16}));
}

// The squad number sprite (13 + the selected squad) and the cursor's palette, which turns by one
// entry (15 to 1) on frames whose stamp is even only.
TEST(SquadIcons, TheSquadNumberAndTheCursorsTurnOnEvenFrames) {
    for (const std::uint32_t stamp : {2u, 3u}) {
        SCOPED_TRACE(stamp);
        PanelRig m;
        m.puts.put16(0x3A89B4, 2).put32(0x3A805C, stamp);
        m.start();
        const std::uint32_t before = m.r->mem().read32(HudImage::palette(21) + 4 * 15);
        m.panel(0x08);
        EXPECT_TRUE(m.has(15));
        EXPECT_FALSE(m.has(13));
        const std::uint32_t entry1 = m.r->mem().read32(HudImage::palette(21) + 4);
        if (stamp % 2 == 0) {
            EXPECT_EQ(entry1, before) << "entry 15 turned to 1";
        } else {
            EXPECT_NE(entry1, before);
        }
    }
}

// The squads' column palettes (0x3456F8 + 64 j): the selected squad's entry 1 at alpha 80 and
// entries 2 and 3 at 128, the others' at 40 and 64; they go into banks 20, 71 and 72. Each tint
// palette ends in the fixed greens of entries 14 and 15.
TEST(SquadIcons, TheSelectedSquadStandsOutAndEachPaletteGoesToItsBank) {
    PanelRig m;
    for (std::uint32_t j = 0; j < 3; ++j)
        for (std::uint32_t k = 0; k < 16; ++k) m.puts.put32(0x3456F8 + 64 * j + 4 * k, 0x01010101u * (16 * j + k));
    m.puts.put16(0x3A89B4, 1);
    m.start();
    UiSystems ui(m.r->sim);
    ui.draw_queue_clear();
    squad_icons(ui);
    const std::uint32_t banks[3] = {20, 71, 72};
    for (std::uint32_t j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        const std::uint32_t palette = 0x3456F8 + 64 * j;
        const bool sel = j == 1;
        EXPECT_EQ(m.entry(palette, 1)[3], sel ? 80 : 40);
        EXPECT_EQ(m.entry(palette, 2)[3], sel ? 128 : 64);
        EXPECT_EQ(m.entry(palette, 3)[3], sel ? 128 : 64);
        for (std::uint32_t k = 0; k < 16; ++k) EXPECT_EQ(m.entry(HudImage::palette(banks[j]), k), m.entry(palette, k)) << k;
        const std::uint32_t tint = 0x1EE5008 + 64 * j;
        EXPECT_EQ(m.entry(tint, 14), (std::array<int, 4>{0, 148, 115, 128}));
        EXPECT_EQ(m.entry(tint, 15), (std::array<int, 4>{11, 104, 81, 128}));
    }
}

TEST(SquadPanel, ItemUseWaitsForARadioMessageOfIdOne) {
    struct Case {
        const char* name;
        std::uint16_t kind, id;
        std::int16_t current;  // the radio script's current entry (the message is entry + 1)
        std::uint16_t item;
        std::int8_t count;
        std::uint8_t usable;
        bool used, sound;  // sound 105 for items 65..73
    };
    const Case cases[] = {
        {"message 6 of kind 2 and id 1", 2, 1, 5, 70, 3, 1, false, false},
        {"message 6 of kind 2 and id 0", 2, 0, 5, 70, 3, 1, true, true},
        {"message 6 of kind 1 and id 1", 1, 1, 5, 70, 3, 1, false, false},
        {"message 6 of kind 3 and id 1", 3, 1, 5, 70, 3, 1, true, true},
        {"no message", 2, 1, -1, 70, 3, 1, true, true},
        {"none left", 2, 0, 5, 70, 0, 1, false, false},
        {"not usable", 2, 0, 5, 70, 3, 2, false, false},
        {"an item without the sound", 2, 0, 5, 80, 3, 1, true, false},
        {"the first item with the sound", 2, 0, 5, 65, 3, 1, true, true},
        {"the last item with the sound", 2, 0, 5, 73, 3, 1, true, true},
        {"the first item after them", 2, 0, 5, 74, 3, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelRig m;
        m.puts.put16(kRadio + 0x5EC6 + 12, c.kind).put16(kRadio + 30 + 36, c.id).put16(kRadio + 0x5FCE, static_cast<std::uint16_t>(c.current));
        m.puts.put16(0x340B70, c.item).put8(0x340B72, static_cast<std::uint8_t>(c.count)).put8(0x340B73, c.usable);
        m.puts.put16(0x3A8822, 0x40).put32(ee_sound::kEffectsEnable, 1).put32(ee_sound::kEffectTable, 256);
        m.start();
        // The squads' current members are their leaders (item 80 orders the current member).
        for (const int leader : {0, 3, 6}) m.unit(leader).set<std::uint16_t>(unit_field::kMemberSlot, 0);
        m.panel(0);
        // Item 70 is no squad order: the use shows in the switch byte and the sound alone.
        EXPECT_EQ(m.r->mem().read8(test::kUiScratch + 0x500), c.used ? 1u : 0u) << "the switch byte: (0 - 1) & 1";
        const bool sound = std::any_of(m.r->sounds().begin(), m.r->sounds().end(), [](const SoundRequest& s) { return s.id == 105; });
        EXPECT_EQ(sound, c.sound);
    }
}

TEST(HealthPercent, MembersGroupsAndMaximums) {
    struct Case {
        std::int32_t g, m;
        std::int8_t hp, max;
        std::int32_t percent;
    };
    const Case cases[] = {{0, 0, 30, 40, 75}, {1, 2, 50, 40, 100}, {0, 0, -5, 40, 0}, {0, 0, 30, 0, 0},
                          {0, 3, 30, 40, -1}, {-1, 0, 30, 40, -1}, {10, 0, 30, 40, -1}, {9, 2, 10, 40, 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.g) + "/" + std::to_string(c.m));
        PanelRig m;
        m.start();
        if (c.g >= 0 && c.g < 10 && c.m < 3) {
            m.health(3 * c.g + c.m, c.hp);
            m.unit(3 * c.g + c.m).set<std::int8_t>(135, c.max);
        }
        UiSystems ui(m.r->sim);
        EXPECT_EQ(health_percent(ui, c.g, c.m), c.percent);
    }
}

// Weapons: member 0 of squad 0 carries weapon 1 (magazines of 10 rounds, 100 frames a reload).
struct WeaponRig : PanelRig {
    WeaponRig() {
        b.put32(b.weapon_type_block(1) + 0x14, 10).put32(b.weapon_type_block(1) + 0x1C, 100).put32(b.weapon_type_block(1) + 0x20, 5);
        puts.put8(0x3A2298, 0);
        for (std::uint32_t i = 1; i <= 10; ++i) puts.put8(0x3A2298 + i, static_cast<std::uint8_t>(10 * i));
        for (std::int32_t k = -2; k <= 6; ++k)
            for (std::uint32_t i = 0; i < 3; ++i)
                b.put8(0x3456E0 + static_cast<std::uint32_t>(3 * k) + i, static_cast<std::uint8_t>(200 + 10 * k + i));
        puts.put16(0x3A8F12, 0);
    }
    void armed(std::uint8_t rounds, std::int16_t reload_timer) {
        unit(0).set<std::int16_t>(46, 1);
        unit(0).set<std::uint8_t>(152, rounds);
        unit(0).set<std::uint8_t>(153, 2);
        unit(0).set<std::int16_t>(154, reload_timer);
    }
    std::array<int, 3> rgb(std::uint32_t palette, std::uint32_t k) {
        const auto e = entry(palette, k);
        return {e[0], e[1], e[2]};
    }
    // T[k] as the fixture writes it (bytes: T[6] is 260, 261, 262 less 256).
    static std::array<int, 3> t(int k) { return {(200 + 10 * k) & 0xFF, (201 + 10 * k) & 0xFF, (202 + 10 * k) & 0xFF}; }
};

TEST(WeaponPanel, AReadyGaugeDrainsAFrameStepAFrameWithTheUsedShareBlinking) {
    WeaponRig m;
    m.puts.put16(0x1EE4F70, 60);
    m.start();
    m.armed(4, 0);  // 40 percent
    std::vector<int> stored;
    for (int frame = 0; frame < 21; ++frame) {
        SimMemory mem = m.r->mem();
        mem.write32(0x3A800C, static_cast<std::uint32_t>(frame));
        UiSystems ui(m.r->sim);
        weapon_panel(ui, 0);
        stored.push_back(m.r->mem().read16(0x1EE4F70));
        if (frame == 0 || frame == 1) {
            SCOPED_TRACE(frame);
            // Shown 60 (then 59): thresholds 50 and 60 just used, blinking T[2] / T[3].
            for (std::uint32_t i = 1; i <= 4; ++i) EXPECT_EQ(m.rgb(0x1EE4E70, i), (std::array<int, 3>{192, 99, 2})) << i;
            EXPECT_EQ(m.rgb(0x1EE4E70, 5), WeaponRig::t(2 + frame));
            EXPECT_EQ(m.rgb(0x1EE4E70, 6), frame == 0 ? WeaponRig::t(2) : (std::array<int, 3>{64, 64, 64}));
            EXPECT_EQ(m.rgb(0x1EE4E70, 7), (std::array<int, 3>{64, 64, 64}));
        }
    }
    EXPECT_EQ(stored.front(), 59);
    EXPECT_EQ(stored[19], 40);
    EXPECT_EQ(stored[20], 40);
    // Filling jumps at once.
    m.armed(9, 0);
    UiSystems ui(m.r->sim);
    weapon_panel(ui, 0);
    EXPECT_EQ(m.r->mem().read16(0x1EE4F70), 90u);
}

TEST(WeaponPanel, AnEmptyingGaugeDrainsByTheFrameStepAndAFillingOneJumps) {
    // Shown 60, magazine at 40 percent: each frame takes the frame step off the value shown until
    // it is not above 40; a value that falls below takes the magazine's value again.
    struct Case {
        std::uint32_t frame_step;
        std::vector<int> stored;
    };
    const Case cases[] = {
        {2, {58, 56, 54, 52, 50, 48, 46, 44, 42, 40, 40}},
        {3, {57, 54, 51, 48, 45, 42, 39, 40, 40}},
        {7, {53, 46, 39, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame_step);
        WeaponRig m;
        m.b.frame_delta(c.frame_step);
        m.puts.put16(0x1EE4F70, 60);
        m.start();
        m.armed(4, 0);
        std::vector<int> stored;
        for (std::size_t frame = 0; frame < c.stored.size(); ++frame) {
            UiSystems ui(m.r->sim);
            weapon_panel(ui, 0);
            stored.push_back(m.r->mem().read16(0x1EE4F70));
        }
        EXPECT_EQ(stored, c.stored);
    }
    // A squad just selected (the last frame's was squad 1) shows its magazine at once.
    WeaponRig m;
    m.puts.put16(0x1EE4F70, 60).put16(0x3A8F12, 1);
    m.start();
    m.armed(4, 0);
    UiSystems ui(m.r->sim);
    weapon_panel(ui, 0);
    EXPECT_EQ(m.r->mem().read16(0x1EE4F70), 40u);
}

TEST(WeaponPanel, ReloadingLightsTheStoredShareYellowAndShowsTheMarks) {
    WeaponRig m;
    m.puts.put16(0x1EE4F70, 35).put32(0x3A800C, 0);
    m.start();
    m.armed(10, 65);  // a full magazine while reloading: (100 - 65) percent
    UiSystems ui(m.r->sim);
    weapon_panel(ui, 0x08);
    for (std::uint32_t i = 1; i <= 10; ++i)
        EXPECT_EQ(m.rgb(0x1EE4E70, i), i <= 3 ? (std::array<int, 3>{255, 255, 0}) : (std::array<int, 3>{64, 64, 64})) << i;
    EXPECT_EQ(m.r->mem().read16(0x1EE4F70), 35u);
    EXPECT_EQ(m.r->mem().read32(0x3A8F08), 0u) << "the status of the member processed last, 2";
    for (const int n : {36, 37, 69, 19, 70}) EXPECT_TRUE(m.has(n)) << n;
    EXPECT_FALSE(m.has(18)) << "no secondary weapon";
    EXPECT_EQ(m.r->mem().read16(HudImage::hud_sprite(69) + 18) & 0x100, 0x100);
}

// Member 0's secondary weapon: index 2 of the weapon table at 0x3A89DC, its capacity and reload
// limit as given, the count and reload counter as given.
struct SecondaryRig : WeaponRig {
    static constexpr std::uint32_t kTable = test::kUiScratch + 0x70000, kData = kTable + 0x1000;
    SecondaryRig(std::int8_t capacity, std::uint32_t limit) {
        puts.put32(0x3A89DC, kTable).put32(kTable + 348 * 2 + 4, kData).put8(kData, static_cast<std::uint8_t>(capacity))
            .put32(kData + 8, limit);
    }
    void carry(std::int8_t count, std::int16_t reload) {
        unit(0).set<std::int16_t>(48, 2);
        unit(0).set<std::int8_t>(160, count);
        unit(0).set<std::int16_t>(162, reload);
    }
};

TEST(WeaponPanel, AReloadingGaugeLightsEverySegmentUpToTheStoredValue) {
    // Thresholds 10, 20, ..., 100: a segment is yellow when the value shown reaches its threshold.
    struct Case {
        std::uint16_t shown;
        std::uint32_t yellow;  // segments 1..yellow
    };
    const Case cases[] = {{35, 3}, {30, 3}, {29, 2}, {100, 10}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        WeaponRig m;
        m.puts.put16(0x1EE4F70, c.shown);
        m.start();
        m.armed(10, 65);
        UiSystems ui(m.r->sim);
        weapon_panel(ui, 0);
        for (std::uint32_t i = 1; i <= 10; ++i)
            EXPECT_EQ(m.rgb(0x1EE4E70, i), i <= c.yellow ? (std::array<int, 3>{255, 255, 0}) : (std::array<int, 3>{64, 64, 64})) << i;
    }
}

TEST(WeaponPanel, ABlockedWeaponShowsTheReloadMarksOnlyWhileItsReloadRuns) {
    struct Case {
        const char* name;
        std::int16_t reload_timer;  // 0: idle (progress 100), else a reload of 100 frames under way
        bool marks;
    };
    const Case cases[] = {{"idle", 0, false}, {"reloading", 65, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeaponRig m;
        m.start();
        m.armed(10, c.reload_timer);
        m.unit(0).set<std::uint64_t>(136, std::uint64_t{1} << 47);  // blocked: status 3
        UiSystems ui(m.r->sim);
        ui.draw_queue_clear();
        weapon_panel(ui, 0x08);
        EXPECT_EQ(m.r->mem().read32(0x3A8F08), 0u) << "member 2's status";
        EXPECT_EQ(m.has(36), c.marks);
        EXPECT_EQ(m.has(37), c.marks);
    }
}

// A blocked weapon's gauge: with the last shown value 35 the segments up to it are lit in
// (64 + 128p, 64 + 64p, 64 + 64p) and the rest dark (32p, 32p, 32p), p the frame counter's bit 0.
TEST(WeaponPanel, ABlockedGaugeBlinksItsLitAndDarkSegments) {
    for (const std::uint32_t frame : {0u, 1u}) {
        SCOPED_TRACE(frame);
        WeaponRig m;
        m.puts.put16(0x1EE4F70, 35).put32(0x3A800C, frame);
        m.start();
        m.armed(10, 0);
        m.unit(0).set<std::uint64_t>(136, std::uint64_t{1} << 47);
        UiSystems ui(m.r->sim);
        weapon_panel(ui, 0x08);
        const int p = static_cast<int>(frame);
        for (std::uint32_t i = 1; i <= 10; ++i) {
            const bool lit = 35 >= static_cast<int>(10 * i);
            EXPECT_EQ(m.rgb(0x1EE4E70, i),
                      lit ? (std::array<int, 3>{64 + 128 * p, 64 + 64 * p, 64 + 64 * p}) : (std::array<int, 3>{32 * p, 32 * p, 32 * p}))
                << i;
        }
    }
}

// Each member's gauge palette goes into its own bank (69, 19, 70) and sprites 69 and 19 carry flag
// 0x100; a reload mark's bank 36 palette turns by one entry (14 to 1).
TEST(WeaponPanel, EachMembersGaugeGoesToItsOwnBankAndTheReloadMarkCycles) {
    WeaponRig m;
    m.puts.put16(0x1EE4F70, 100).put16(0x1EE4F72, 50).put16(0x1EE4F74, 20);
    m.start();
    for (int u = 0; u < 3; ++u) {
        m.unit(u).set<std::int16_t>(46, 1);
        m.unit(u).set<std::uint8_t>(152, 10);
        m.unit(u).set<std::uint8_t>(153, 2);
        m.unit(u).set<std::int16_t>(154, 65);  // all reloading
    }
    const std::uint32_t entry14 = m.r->mem().read32(HudImage::palette(36) + 4 * 14);
    UiSystems ui(m.r->sim);
    ui.draw_queue_clear();
    weapon_panel(ui, 0x08);
    const std::uint32_t banks[3] = {69, 19, 70};
    for (std::uint32_t c = 0; c < 3; ++c)
        for (std::uint32_t k = 1; k <= 10; ++k)
            EXPECT_EQ(m.rgb(HudImage::palette(banks[c]), k), m.rgb(0x1EE4E70 + 64 * c, k)) << c << " " << k;
    EXPECT_NE(m.rgb(0x1EE4E70 + 64 * 1, 4), m.rgb(0x1EE4E70 + 64 * 2, 4)) << "members 1 and 2 differ there";
    EXPECT_NE(m.r->mem().read16(HudImage::hud_sprite(19) + 18) & 0x100, 0);
    EXPECT_NE(m.r->mem().read16(HudImage::hud_sprite(69) + 18) & 0x100, 0);
    EXPECT_EQ(m.r->mem().read32(HudImage::palette(36) + 4), entry14);
}

TEST(WeaponPanel, TheSecondaryGaugeByCountAndCapacity) {
    // The reload limit is 10: a reload counter of 5 is reloading, 10 ready. A ready or reloading
    // weapon with 1..99 percent shows the reload mark (36) and the partial mark (93); the member's
    // own reload mark (37) belongs to the main weapon only.
    struct Case {
        const char* name;
        std::int8_t count, capacity;
        std::int16_t reload;
        std::int16_t percent;
        std::int32_t status;
        bool marks;
    };
    const Case cases[] = {
        {"2 of 3", 2, 3, 10, 66, 0, true},
        {"3 of 3", 3, 3, 10, 100, 0, false},
        {"0 of 3", 0, 3, 10, 0, 0, false},
        {"0 of capacity 0", 0, 0, 10, 0, 0, false},
        {"1 of capacity 0: an empty gauge", 1, 0, 10, 0, 0, false},
        {"1 of 120 rounds up", 1, 120, 10, 1, 0, true},
        {"2 of 3 while reloading", 2, 3, 5, 66, 1, true},
        {"3 of 3 while reloading", 3, 3, 5, 100, 1, false},
        {"2 of 5", 2, 5, 10, 40, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SecondaryRig m(c.capacity, 10);
        m.start();
        m.carry(c.count, c.reload);
        UiSystems ui(m.r->sim);
        std::int16_t e = -7;
        EXPECT_EQ(secondary_status(ui, 0, &e), c.status);
        EXPECT_EQ(e, c.percent);
        ui.draw_queue_clear();
        weapon_panel(ui, 0x08);
        EXPECT_EQ(static_cast<std::int16_t>(m.r->mem().read16(0x3A8F06)), c.percent);
        EXPECT_TRUE(m.has(18));
        EXPECT_EQ(m.has(36), c.marks);
        EXPECT_EQ(m.has(93), c.marks);
        EXPECT_EQ(m.r->mem().read16(HudImage::hud_sprite(93) + 18) & 0x100, c.marks ? 0x100 : 0);
        EXPECT_FALSE(m.has(37));
        if (c.percent == 100 && c.status == 0) {
            for (std::uint32_t i = 1; i <= 10; ++i) EXPECT_EQ(m.rgb(0x1EE4F30, i), WeaponRig::t(1)) << i;
        }
        if (c.percent == 40 && c.status == 0) {
            // A ready gauge lights segment i in T[3] up to a threshold equal to the percent.
            for (std::uint32_t i = 1; i <= 10; ++i) EXPECT_EQ(m.rgb(0x1EE4F30, i), WeaponRig::t(i <= 4 ? 3 : 0)) << i;
        }
    }
    // A member whose aux byte +28 is 0 has no secondary weapon to show.
    {
        SecondaryRig m(3, 10);
        m.start();
        m.carry(2, 10);
        m.r->world.aux[0].set<std::int8_t>(28, 0);
        UiSystems ui(m.r->sim);
        std::int16_t e = -7;
        EXPECT_EQ(secondary_status(ui, 0, &e), -1);
        EXPECT_EQ(e, 0);
    }
    // Without a secondary weapon: no gauge and no marks.
    SecondaryRig m(3, 10);
    m.start();
    UiSystems ui(m.r->sim);
    ui.draw_queue_clear();
    weapon_panel(ui, 0x08);
    for (const int n : {18, 36, 93}) EXPECT_FALSE(m.has(n)) << n;
}

TEST(WeaponPanel, ANonReadySecondaryGaugeAlternatesForAHundredFramesThenStays) {
    // 2 of 3 (66 percent: segment 1 full, segment 10 not) while reloading (status 1), or no
    // secondary weapon (status -1, 0 percent). Frame n of the first hundred after it turned
    // non-ready shows the rows T[2d + 1 + n mod 2] (full) and T[2d + 3 + n mod 2] (not full), then
    // T[2d + 1] and T[2d] for good; the blink counter stops at 100.
    struct Case {
        const char* name;
        bool armed;
        std::int16_t counter;  // the blink counter before the first frame
        std::vector<std::array<int, 2>> rows;  // per frame: the T index of segments 1 and 10
        std::int16_t counter_after;
    };
    const Case cases[] = {
        {"reloading, from the start", true, 0, {{4, 6}, {3, 5}, {4, 6}}, 3},
        {"reloading, the hundredth frame and on", true, 98, {{4, 6}, {3, 5}, {3, 2}, {3, 2}}, 100},
        {"none, from the start", false, 0, {{2, 2}, {1, 1}}, 2},
        {"none, the hundredth frame and on", false, 98, {{2, 2}, {1, 1}, {-2, -2}, {-2, -2}}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SecondaryRig m(3, 10);
        m.puts.put16(0x3A8F10, static_cast<std::uint16_t>(c.counter));
        m.start();
        if (c.armed) m.carry(2, 5);
        for (std::size_t frame = 0; frame < c.rows.size(); ++frame) {
            SCOPED_TRACE(frame);
            UiSystems ui(m.r->sim);
            weapon_panel(ui, 0);
            EXPECT_EQ(m.rgb(0x1EE4F30, 1), WeaponRig::t(c.rows[frame][0]));
            EXPECT_EQ(m.rgb(0x1EE4F30, 10), WeaponRig::t(c.rows[frame][1]));
        }
        EXPECT_EQ(m.r->mem().read16(0x3A8F10), static_cast<std::uint16_t>(c.counter_after));
    }
    // Ready again: the counter restarts, the gauge shows T[3] (full) and T[0].
    SecondaryRig m(3, 10);
    m.puts.put16(0x3A8F10, 57);
    m.start();
    m.carry(2, 10);
    UiSystems ui(m.r->sim);
    weapon_panel(ui, 0);
    EXPECT_EQ(m.r->mem().read16(0x3A8F10), 0u);
    EXPECT_EQ(m.rgb(0x1EE4F30, 1), WeaponRig::t(3));
    EXPECT_EQ(m.rgb(0x1EE4F30, 10), WeaponRig::t(0));
}

TEST(ItemPanel, ASwitchedOnItemTurnsItsFramesPaletteByOnePlace) {
    // Item 144 is a switch item (value 1). On: entries 1..10 of bank 38 turn (entry k takes entry
    // k + 1's colour, entry 10 entry 1's); off: they stay.
    for (const std::uint8_t on : {1, 0}) {
        SCOPED_TRACE(static_cast<int>(on));
        PanelRig m;
        m.puts.put16(0x340B70, 144).put8(0x340B72, 2).put8(0x340B73, 1).put8(test::kUiScratch + 0x500, on);
        m.b.put16(item_ee::kValues2 + 6 * 144, 1);
        m.start();
        std::array<std::uint32_t, 16> before{};
        SimMemory mem = m.r->mem();
        for (std::uint32_t k = 0; k < 16; ++k) before[k] = mem.read32(HudImage::palette(38) + 4 * k);
        UiSystems ui(m.r->sim);
        item_panel(ui);
        mem = m.r->mem();
        for (std::uint32_t k = 0; k < 16; ++k) {
            const std::uint32_t from = on == 0 || k == 0 || k > 10 ? k : k == 10 ? 1 : k + 1;
            EXPECT_EQ(mem.read32(HudImage::palette(38) + 4 * k), before[from]) << k;
        }
    }
}

// The item icon in full (128) only when the item is usable and at least one is left, else greyed
// (64, 64, 64) at alpha 128; a switch item is on only with its switch byte at 1.
TEST(ItemPanel, GreyedIconsAndTheSwitch) {
    const struct {
        std::int8_t count;
        std::uint8_t usable, switch_byte;
        std::array<int, 4> rgba;
        int switch_sprite;
    } cases[] = {{2, 1, 1, {128, 128, 128, 128}, 39}, {0, 1, 0, {64, 64, 64, 128}, 40},
                 {2, 0, 2, {64, 64, 64, 128}, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.count} << " " << int{c.usable} << " " << int{c.switch_byte});
        PanelRig m;
        m.puts.put16(0x340B70, 144).put8(0x340B72, static_cast<std::uint8_t>(c.count)).put8(0x340B73, c.usable);
        m.puts.put8(test::kUiScratch + 0x500, c.switch_byte);
        m.b.put16(item_ee::kValues2 + 6 * 144, 1);
        m.start();
        UiSystems ui(m.r->sim);
        ui.draw_queue_clear();
        item_panel(ui);
        EXPECT_EQ(m.entry(HudImage::hud_sprite(65) + 52 - 0, 0), c.rgba);
        EXPECT_TRUE(m.has(c.switch_sprite));
    }
}

TEST(ItemPanel, IconsAndCounts) {
    struct Case {
        std::uint16_t id;
        std::int8_t count;
        std::uint16_t value;  // the item table's u16
        std::vector<int> sprites;
    };
    const Case cases[] = {{70, 7, 2, {54, 41, 94, 49}}, {84, 23, 2, {52, 41, 96, 45}}, {84, 10, 2, {52, 41, 95, 42}},
                          {84, 9, 2, {52, 41, 94, 51}}, {150, 1, 0, {64}}, {12, 1, 0, {53}}, {144, 2, 1, {65, 38, 40}},
                          {129, 1, 0, {59}}, {143, 1, 0, {63}}, {158, 1, 0, {67}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        PanelRig m;
        m.puts.put16(0x340B70, c.id).put8(0x340B72, static_cast<std::uint8_t>(c.count)).put8(0x340B73, 1);
        // The item's value in the game's item table of its class.
        const std::uint32_t tables[3] = {item_ee::kValues0, item_ee::kValues1, item_ee::kValues2};
        m.b.put16(tables[order_item_category(c.id)] + 6 * c.id, c.value);
        m.start();
        UiSystems ui(m.r->sim);
        ui.draw_queue_clear();
        item_panel(ui);
        EXPECT_EQ(m.queued(), c.sprites);
        // The icon stands at x (640 - 1) x 191 / 608 = 200.
        EXPECT_EQ(static_cast<std::int16_t>(m.r->mem().read16(HudImage::hud_sprite(static_cast<std::uint32_t>(c.sprites[0])) + 20)), 200 * 16);
    }
}

}  // namespace
}  // namespace mr::squad_panel_tests
