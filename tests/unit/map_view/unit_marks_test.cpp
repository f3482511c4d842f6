// Unit markers on the ROUTE SETUP map: the unit table's units as models around the map origin with
// their draw items and screen positions, the rings of lines with their turn, breathing and blink,
// the 32 units the block holds, and the sprites and ring packet queued by the marks.
#include "game/frontend/front_end.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/map_view.hpp"
#include "game/frontend/map_window.hpp"
#include "game/frontend/route_setup_work.hpp"
#include "game/frontend/route_view.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "tests/unit/map_view/view_rig.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace mr {
namespace {

namespace um = route_ee::unit_marks;
using UnitPos = test::ScreenPos;
constexpr UnitPos kNoUnitPos = test::kNoScreenPos;
constexpr std::uint32_t kUnitSourceWord = test::kSourceWord;

struct Unit {
    std::int16_t x, z;  // in units of 5
    std::uint8_t kind = 1, size = 0, variant = 0;
};

// The map camera rig with the map origin at (-200, -200) (a unit at (x, z) stands at screen
// position 16 (5 x + 200) - 1600, likewise z; near depth -100), a unit marker block with source
// models of both kinds for variants 0 and 1, room for 40 instances, two ring packets, and the ring
// turn and blink words.
struct UnitRig {
    test::MapCameraRig cam;
    std::uint32_t block = 0, instances = 0, packets[2] = {};
    std::uint32_t light[2] = {}, heavy[2] = {};

    UnitRig() {
        BootImage& b = boot();
        cam.markers_view();
        block = b.alloc_zeroed(um::kSize, 16, 65);
        instances = b.alloc_zeroed(328 * 40, 16, 65);
        b.write32(block + um::kInstances, instances);
        for (std::uint32_t v = 0; v < 2; ++v) {
            light[v] = source(0x6000 + v);
            heavy[v] = source(0x7000 + v);
            b.write32(block + um::kSourcesLight + 4 * v, light[v]);
            b.write32(block + um::kSourcesHeavy + 4 * v, heavy[v]);
        }
        for (std::uint32_t p = 0; p < 2; ++p) {
            packets[p] = test::packet_buffer(b, 16384);
            b.write32(block + um::kPackets + 4 * p, packets[p]);
        }
        b.write_float(route_ee::kRingRotation, 1.0f);
        b.write_float(route_ee::kRingRotationStep, 0.5f);
        b.write_float(route_ee::kRingRotationHigh, 10.0f);
        b.write_float(route_ee::kRingRotationLow, -10.0f);
        b.write_float(route_ee::kRingTurn, 6.0f);
        b.write16(route_ee::kRingBlinkLevel, 100);
        b.write16(route_ee::kRingBlinkStep, 10);
    }
    std::uint32_t source(std::uint32_t word) const {
        const std::uint32_t s = boot().alloc_zeroed(328, 16, 65);
        boot().write32(s + kUnitSourceWord, word);
        return s;
    }
    void units(const std::vector<Unit>& us) const {
        BootImage& b = boot();
        b.write16(block + um::kCount, static_cast<std::uint32_t>(us.size()));
        for (std::size_t i = 0; i < us.size(); ++i) {
            const std::uint32_t e = map_window_ee::kContacts + 8 * static_cast<std::uint32_t>(i);
            b.write16(e + 0, static_cast<std::uint16_t>(us[i].x));
            b.write16(e + 2, static_cast<std::uint16_t>(us[i].z));
            b.write8(e + 4, us[i].kind);
            b.write8(e + 5, us[i].size);
            b.write8(e + 6, us[i].variant);
        }
    }
    BootImage& boot() const { return cam.view.boot(); }
    FrontEnd fe() const { return cam.fe(); }
    std::uint32_t instance(std::uint32_t i) const { return instances + 328 * i; }
    float f(std::uint32_t a) const { return boot().read_float(a); }
    UnitPos pos(std::uint32_t i, std::uint32_t p = 1) const {
        const std::uint32_t a = block + um::kPositions + 128 * p + 4 * i;
        return {static_cast<std::int16_t>(boot().read16(a)), static_cast<std::int16_t>(boot().read16(a + 2))};
    }
    static UnitPos screen(std::int32_t x, std::int32_t z) { return {16 * (5 * x + 200) - 1600, 16 * (5 * z + 200) - 1600}; }
    std::vector<std::uint32_t> drawn() const {
        std::vector<std::uint32_t> out;
        for (const Simulation::DrawItem& d : cam.view.game().map_view_cache().draw_items) out.push_back(d.instance);
        return out;
    }
    // The ring lines in the packet of parity p: 32 bytes each after the begin's 192 bytes, before
    // the end's ret tag.
    std::uint32_t line_bytes(std::uint32_t p) const {
        const std::uint32_t empty_end = empty_packet_end();
        return boot().read32(packets[p] + kPacketWrite) - empty_end;
    }
    std::uint32_t empty_packet_end() const {
        // The same packet begun and ended with no lines, in a scratch buffer.
        BootImage& b = boot();
        const std::uint32_t scratch = test::packet_buffer(b, 512);
        prim_packet_begin(b, scratch, 0x49, true);
        prim_packet_end(b, scratch, 0x4141);
        return b.read32(scratch + kPacketWrite) - b.read32(scratch + kPacketStart) + b.read32(packets[1] + kPacketStart);
    }
    // Where the first line of the packet of parity p lies: right after what the begin writes.
    std::uint32_t first_line(std::uint32_t p) const {
        BootImage& b = boot();
        const std::uint32_t scratch = test::packet_buffer(b, 512);
        prim_packet_begin(b, scratch, 0x49, true);
        return b.read32(scratch + kPacketWrite) - b.read32(scratch + kPacketStart) + b.read32(packets[p] + kPacketStart);
    }
    float ground(std::int32_t cell_x, std::int32_t cell_z) const {
        return cam.view.game().map_view().simulation->probe_ground_height(static_cast<float>(10 * cell_x + 5),
                                                                         static_cast<float>(10 * cell_z + 5));
    }
};

TEST(RouteMapUnits, ModelsOfUnitsOnPlacedTilesAndTheirScreenPositions) {
    UnitRig r;
    r.units({
        {10, 10, 1, 0, 1},  // light kind, variant 1, on tile (0, 0)
        {-1, 10, 1},        // empty entry
        {50, 10, 3},        // on an unplaced tile: no model, position still updated
        {12, 14, 0},        // kind 0: a model without ring or screen position
        {70, 50, 4, 0, 0},  // heavy kind on the raised tile
    });
    r.fe().route_map_units(r.block, r.cam.map, 1, 1);
    const BootImage& b = r.boot();
    EXPECT_EQ(b.read32(r.instance(0) + kUnitSourceWord), 0x6001u);
    EXPECT_EQ(b.read32(r.instance(2) + kUnitSourceWord), 0u);
    EXPECT_EQ(b.read32(r.instance(3) + kUnitSourceWord), 0u);
    EXPECT_EQ(b.read32(r.instance(4) + kUnitSourceWord), 0x7000u);
    const std::vector<std::uint16_t> shown = {1, 0, 0, 1, 1};
    for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(b.read16(r.block + um::kShown + 2 * i), shown[i]) << i;
    EXPECT_EQ(r.drawn(), (std::vector<std::uint32_t>{r.instance(0), r.instance(3), r.instance(4)}));
    // Positions relative to the map origin, on the ground of the unit's cell less 1, turned
    // against the ring (rotation 1.0 - 0.5).
    struct Want {
        std::uint32_t i;
        float x, z, ground;
    };
    const Want want[] = {{0, 250, 250, r.ground(5, 5)}, {2, 450, 250, r.ground(25, 5)}, {4, 550, 450, r.ground(35, 25)}};
    EXPECT_GT(want[2].ground, 50.0f);
    for (const Want& w : want) {
        SCOPED_TRACE(w.i);
        EXPECT_EQ(r.f(r.instance(w.i) + 0x0), w.x);
        EXPECT_EQ(r.f(r.instance(w.i) + 0x4), w.ground - 1.0f);
        EXPECT_EQ(r.f(r.instance(w.i) + 0x8), w.z);
        EXPECT_EQ(r.f(r.instance(w.i) + 0x10), -0.5f);
    }
    EXPECT_EQ(r.f(r.instance(1) + 0x0), 0.0f) << "the empty entry is left alone";
    EXPECT_EQ(r.pos(0), UnitRig::screen(10, 10));
    EXPECT_EQ(r.pos(2), kNoUnitPos);
    EXPECT_EQ(r.pos(3), kNoUnitPos);
    EXPECT_EQ(r.pos(4), UnitRig::screen(70, 50));
    for (std::uint32_t i = 5; i < 32; ++i) EXPECT_EQ(r.pos(i), kNoUnitPos) << i;
}

TEST(RouteMapUnits, RingSegmentsFollowTheBreathingRadius) {
    struct Case {
        const char* name;
        std::uint8_t size;
        float phase, step;
        float stored;
        std::uint32_t lines;  // per segment one vertical and two joins
    };
    const std::vector<Case> cases = {
        {"ring size 0", 0, 0.0f, 0.0f, 0.0f, 0},
        {"radius 1.5: 9 segments", 2, 1.0f, 0.5f, 1.5f, 27},
        {"past the size + 1 wraps down", 2, 2.5f, 0.5f, 0.0f, 0},
        {"below 0 wraps up, radius held at the size", 2, -0.75f, 0.5f, 2.75f, 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitRig r;
        r.units({{10, 10, 1, c.size}});
        r.boot().write_float(r.block + um::kPhases, c.phase);
        r.boot().write_float(route_ee::kRingPhaseStep, c.step);
        r.fe().route_map_units(r.block, r.cam.map, 1, 1);
        EXPECT_EQ(r.f(r.block + um::kPhases), c.stored);
        EXPECT_EQ(r.line_bytes(1), 32 * c.lines);
    }
}

// The ring's first segment at a turn of 0: a vertical line from the unit's height down by 20,
// standing 10 world units per unit of radius east of the unit (one world unit a pixel here, and
// the camera turns height into depth).
TEST(RouteMapUnits, TheRingStandsAtItsRadiusAndReachesTwentyDown) {
    struct Case {
        std::uint8_t size;
        float phase;
        std::int32_t reach;  // 1/16 pixel
    };
    for (const Case c : {Case{1, 1.0f, 160}, Case{2, 2.0f, 320}, Case{3, 1.5f, 240}}) {
        SCOPED_TRACE(c.phase);
        UnitRig r;
        r.units({{10, 12, 1, c.size}});
        r.boot().write_float(route_ee::kRingRotation, 0.5f);  // turned by its step to 0
        r.boot().write_float(r.block + um::kPhases, c.phase);
        r.fe().route_map_units(r.block, r.cam.map, 0, 1);
        ASSERT_GT(r.line_bytes(0), 0u);
        const std::uint32_t first = r.first_line(0);
        const std::uint64_t top = r.boot().ee().read64(first + 8), low = r.boot().ee().read64(first + 24);
        const auto x = [](std::uint64_t v) { return static_cast<std::int32_t>(v & 0xFFFF) - 1600; };
        const auto y = [](std::uint64_t v) { return static_cast<std::int32_t>((v >> 16) & 0xFFFF) - 1600; };
        const auto depth = [](std::uint64_t v) { return static_cast<std::int32_t>(v >> 32); };
        const UnitPos at = r.pos(0, 0);
        EXPECT_EQ(x(top), at.first + c.reach);
        EXPECT_EQ(y(top), at.second);
        EXPECT_EQ(x(low), x(top));
        EXPECT_EQ(y(low), y(top));
        EXPECT_EQ(depth(top) - depth(low), 20);
    }
}

TEST(RouteMapUnits, RingColoursByKindWithTheBlink) {
    for (const std::uint8_t kind : {1, 2, 3, 4}) {
        SCOPED_TRACE(int(kind));
        UnitRig r;
        r.units({{10, 10, kind, 1}});
        r.boot().write_float(r.block + um::kPhases, 1.0f);
        r.fe().route_map_units(r.block, r.cam.map, 0, 1);
        ASSERT_GT(r.line_bytes(0), 0u);
        const std::uint32_t first = r.first_line(0);
        const std::uint32_t green = kind <= 2 ? 110 : 255;
        EXPECT_EQ(r.boot().read32(first), 255u | green << 8 | 110u << 16 | 128u << 24);
    }
}

TEST(RouteMapUnits, TheRingTurnsAndBlinksWithinItsBounds) {
    struct Case {
        const char* name;
        float rotation, high, low;
        float turned;
        std::int16_t level, step, next_level, next_step;
    };
    // Step 0.5 a frame; past the high bound down by 6, below the low bound up by 6.
    const std::vector<Case> cases = {
        {"inside", 1.0f, 10.0f, -10.0f, 0.5f, 100, 10, 110, 10},
        {"at the high bound", 1.0f, 0.5f, -10.0f, -5.5f, 250, 10, 250, -10},
        {"below the low bound", 0.0f, 10.0f, -0.25f, 5.5f, 5, -10, 5, 10},
        {"on the low bound", 0.25f, 10.0f, -0.25f, -0.25f, 10, -10, 0, -10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitRig r;
        BootImage& b = r.boot();
        b.write_float(route_ee::kRingRotation, c.rotation);
        b.write_float(route_ee::kRingRotationHigh, c.high);
        b.write_float(route_ee::kRingRotationLow, c.low);
        b.write_float(route_ee::kRingRotationDown, 6.0f);
        b.write_float(route_ee::kRingRotationUp, 6.0f);
        b.write16(route_ee::kRingBlinkLevel, static_cast<std::uint16_t>(c.level));
        b.write16(route_ee::kRingBlinkStep, static_cast<std::uint16_t>(c.step));
        r.units({{10, 10, 1}});
        r.fe().route_map_units(r.block, r.cam.map, 1, 1);
        EXPECT_EQ(r.f(route_ee::kRingRotation), c.turned);
        EXPECT_EQ(r.f(r.instance(0) + 0x10), -c.turned);
        EXPECT_EQ(static_cast<std::int16_t>(b.read16(route_ee::kRingBlinkLevel)), c.next_level);
        EXPECT_EQ(static_cast<std::int16_t>(b.read16(route_ee::kRingBlinkStep)), c.next_step);
    }
}

TEST(RouteMapUnits, ACountOf40DrawsThe32UnitsTheBlockHolds) {
    UnitRig r;
    std::vector<Unit> us;
    for (std::int16_t i = 0; i < 40; ++i) us.push_back({static_cast<std::int16_t>(2 * (i % 8)), static_cast<std::int16_t>(2 * (i / 8))});
    r.units(us);
    const std::uint32_t packet_words[2] = {r.boot().read32(r.block + um::kPackets), r.boot().read32(r.block + um::kPackets + 4)};
    r.fe().route_map_units(r.block, r.cam.map, 1, 1);
    EXPECT_EQ(r.drawn().size(), 32u);
    EXPECT_EQ(r.boot().read32(r.instance(32) + kUnitSourceWord), 0u);
    EXPECT_EQ(r.f(r.instance(39) + 0x0), 0.0f);
    // The shown flags end where the packet words begin.
    EXPECT_EQ(r.boot().read32(r.block + um::kPackets), packet_words[0]);
    EXPECT_EQ(r.boot().read32(r.block + um::kPackets + 4), packet_words[1]);
    EXPECT_EQ(r.pos(31), UnitRig::screen(14, 6));
}

TEST(RouteMapUnits, TheRingPacketsStateAndMissingBlocks) {
    for (const std::uint8_t near : {0, 1}) {
        UnitRig r;
        r.boot().write32(kZBufferFormat, 2);
        r.units({});
        r.fe().route_map_units(r.block, r.cam.map, 1, near);
        const std::uint32_t start = r.boot().read32(r.packets[1] + kPacketStart);
        EXPECT_EQ(r.boot().ee().read64(start + 96), near ? 0x3000Du : 0x30003u);
        EXPECT_EQ(r.boot().ee().read64(start + 112), 0x10000008Cull | 2ull << 24);
        EXPECT_EQ(r.line_bytes(1), 0u);
    }
    UnitRig r;
    r.units({{10, 10}});
    r.fe().route_map_units(0, r.cam.map, 1, 1);
    r.fe().route_map_units(r.block, 0, 1, 1);
    EXPECT_TRUE(r.drawn().empty());
    EXPECT_EQ(r.f(route_ee::kRingRotation), 1.0f);
}

// The marks of parity 1: units 0 and 2 with positions, kinds 1 and 3, sprites and sets of their
// own, and a ring packet with one line in it.
struct UnitMarksRig : UnitRig {
    std::uint32_t sprites[3] = {}, record = 0;

    UnitMarksRig() {
        BootImage& b = boot();
        units({{0, 0, 1}, {0, 0, 2}, {0, 0, 3}});
        record = b.alloc_zeroed(16, 16, 65);
        b.write32(record, 0xA000);
        b.write32(block + um::kPacketRecord, record);
        for (std::uint32_t k = 0; k < 5; ++k) {
            const std::uint32_t set = b.alloc_zeroed(48, 16, 65);
            b.write32(set + 4, 0xB000 + 0x100 * k);
            b.write32(block + um::kKindSets + 4 * k, set);
        }
        for (std::uint32_t i = 0; i < 32; ++i) {
            b.write16(block + um::kPositions + 128 + 4 * i, static_cast<std::uint16_t>(-999));
            b.write16(block + um::kPositions + 128 + 4 * i + 2, static_cast<std::uint16_t>(-999));
        }
        for (std::uint32_t i = 0; i < 3; ++i) {
            sprites[i] = b.alloc_zeroed(56, 16, 65);
            b.write32(block + um::kSprites + 4 * i, sprites[i]);
        }
        b.write16(block + um::kPositions + 128 + 0, 100);
        b.write16(block + um::kPositions + 128 + 2, 201);
        b.write16(block + um::kPositions + 128 + 8, 40);
        b.write16(block + um::kPositions + 128 + 10, 55);
        prim_packet_begin(b, packets[1], 0x49, true);
        prim_packet_line(b, packets[1], 0, 0, 0, 16, 16, 0, 0xFFFFFF, 128);
        prim_packet_end(b, packets[1], 0x4141);
        b.ee().write64(route_ee::kUnitBlinkLevel, 250);
        b.ee().write64(route_ee::kUnitBlinkStep, 10);
    }
    std::vector<DrawQueueEntry> queued() const { return DrawQueue::read_layer(boot(), 1); }
};

TEST(RouteMapUnitMarks, SpritesAtTheTopZoomThenTheRingPacket) {
    UnitMarksRig r;
    const FrontEnd fe = r.fe();
    fe.draw_queue_clear();
    fe.route_map_unit_marks(r.block, 1, 2);
    const std::uint32_t ring = r.boot().read32(r.packets[1] + kPacketStart);
    const std::vector<std::pair<std::uint32_t, std::uint16_t>> want = {
        {0xA000, 50}, {0xB100, 50}, {r.sprites[0], 50}, {0xB300, 50}, {r.sprites[2], 50}, {ring, 0},
    };
    std::vector<std::pair<std::uint32_t, std::uint16_t>> got;
    for (const DrawQueueEntry& e : r.queued()) got.emplace_back(e.address, e.priority);
    EXPECT_EQ(got, want);
    // Whole pixels, grey with the blink (250 + 10 reflected to 250) as alpha.
    EXPECT_EQ(r.boot().read16(r.sprites[0] + kSpriteX), 96u);
    EXPECT_EQ(r.boot().read16(r.sprites[0] + kSpriteY), 208u);
    EXPECT_EQ(r.boot().read16(r.sprites[2] + kSpriteX), 48u);
    EXPECT_EQ(r.boot().read16(r.sprites[2] + kSpriteY), 48u);
    EXPECT_EQ(r.boot().read8(r.sprites[2] + kSpriteColour), 128);
    EXPECT_EQ(r.boot().read8(r.sprites[2] + kSpriteAlpha), 250);
    EXPECT_EQ(static_cast<std::int64_t>(r.boot().ee().read64(route_ee::kUnitBlinkStep)), -10);
    EXPECT_EQ(r.boot().read8(r.sprites[1] + kSpriteAlpha), 0) << "no position, no sprite";
}

TEST(RouteMapUnitMarks, BelowTheTopZoomOnlyTheRingPacketAndAnEmptyPacketNotAtAll) {
    for (const std::uint8_t zoom : {0, 1}) {
        UnitMarksRig r;
        r.fe().draw_queue_clear();
        r.fe().route_map_unit_marks(r.block, 1, zoom);
        const std::vector<DrawQueueEntry> q = r.queued();
        ASSERT_EQ(q.size(), 1u) << int(zoom);
        EXPECT_EQ(q[0].address, r.boot().read32(r.packets[1] + kPacketStart));
        EXPECT_EQ(q[0].kind, kDrawPackets);
        EXPECT_EQ(q[0].priority, 0);
    }
    {
        SCOPED_TRACE("the top zoom during a screen transition");
        UnitMarksRig r;
        r.fe().screen_transition(10, 1, 0);
        r.fe().draw_queue_clear();
        r.fe().route_map_unit_marks(r.block, 1, 2);
        const std::vector<DrawQueueEntry> q = r.queued();
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0].address, r.boot().read32(r.packets[1] + kPacketStart));
    }
    UnitMarksRig r;
    r.fe().draw_queue_clear();
    r.fe().route_map_unit_marks(r.block, 0, 0);  // parity 0's packet was never filled
    EXPECT_TRUE(r.queued().empty());
}

}  // namespace
}  // namespace mr
