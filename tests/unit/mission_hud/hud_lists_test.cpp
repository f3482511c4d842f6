// The HUD draw lists and stages, the unit markers and the widescreen edge markers.
#include "game/gfx/gs_2d_layer.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/mission/hud/hud_lists.hpp"
#include "tests/support/gif_packet_builder.hpp"
#include "tests/support/ui_layer_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <memory>
#include <vector>

namespace mr::hud_lists_tests {
namespace {

using test::kUiScratch;
using test::MissionImageBuilder;
using test::UiPuts;

// The three lists' PrimPackets and their buffers.
constexpr std::array<std::uint32_t, 3> kRecords = {kUiScratch + 0x100, kUiScratch + 0x200, kUiScratch + 0x300};
constexpr std::array<std::uint32_t, 3> kBuffers = {kUiScratch + 0x1000, kUiScratch + 0x2000, kUiScratch + 0x3000};
// Global words through which the HUD code reaches each PrimPacket. Index 0 is the line list, 1 the
// rectangles and 2 the triangles, in the same order as kRecords, kBuffers and kCounts, so one k
// selects the same list in all four arrays.
constexpr std::array<std::uint32_t, 3> kPointers = {0x3A87C8, 0x3A87CC, 0x3A87D8};
constexpr std::array<std::uint32_t, 3> kCounts = {0x3A87DC, 0x3A87E0, 0x3A87EC};

// The count stands for the primitives of the previous frame and decides what hud_packets_begin
// does: nonzero makes it restart the list in its buffer, zero leaves the packet as it is. Tests
// pass 1 to get freshly opened lists and 0 to keep a write position they set themselves.
UiPuts list_puts(std::uint32_t count) {
    UiPuts p;
    for (std::size_t k = 0; k < 3; ++k)
        p.prim_packet(kRecords[k], kBuffers[k]).put32(kPointers[k], kRecords[k]).put32(kCounts[k], count);
    return p;
}

// The queue counts are 16 bits per layer, so +2 is layer 1, whose entries start at kUiQueueLists +
// 0x1000.
std::uint16_t queued(test::MissionUiRig& r) { return r.mem().read16(kDrawQueueCounts + 2); }

// Walks the line list through its whole life: opened, left open over an empty frame, filled,
// queued and closed, then restarted. The other two lists stay empty throughout and serve as the
// control.
TEST(HudLists, AFrameWithoutPrimitivesLeavesTheListsOpenAndUnqueued) {
    test::MissionUiRig r(list_puts(1));
    // The seeded count of 1 forces a restart, which also sets the counts to 0. From here on the
    // counts are the ones the HUD code keeps itself.
    hud_packets_begin(r.sim);
    std::array<std::uint32_t, 3> opened{};
    for (std::size_t k = 0; k < 3; ++k) {
        opened[k] = r.mem().read32(kRecords[k] + 4);
        EXPECT_GT(opened[k], kBuffers[k]) << "opened behind the environment and the tag";
        // Word +8 of the record is nonzero while a tag is open and 0 once the packet has been
        // closed, so it tells an open list from a finished one.
        EXPECT_NE(r.mem().read32(kRecords[k] + 8), 0u);
        EXPECT_EQ(r.mem().read32(kCounts[k]), 0u);
    }
    // With all counts at 0 this must neither queue nor close a list. Closing one here would leave
    // the next hud_packets_begin, which skips empty lists, with no open tag to append to.
    hud_packets_end(r.sim);
    EXPECT_EQ(queued(r), 0u);
    hud_packets_begin(r.sim);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(r.mem().read32(kRecords[k] + 4), opened[k]) << "not restarted";
        EXPECT_NE(r.mem().read32(kRecords[k] + 8), 0u) << "still open";
    }
    UiSystems ui(r.sim);
    hud_line(ui, 1, 2, 3, 4, 9, 8, 7, 6);
    // A line takes 32 bytes, as do the rectangle and the triangle. The first of its 8-byte words
    // has the colour in its low half with red in the lowest byte, so 9, 8, 7, 6 reads back as
    // 0x06070809.
    EXPECT_EQ(r.mem().read32(kRecords[0] + 4), opened[0] + 32);
    EXPECT_EQ(r.mem().read64(opened[0]) & 0xFFFFFFFF, 0x06070809u) << "appended after the opening tags";
    hud_packets_end(r.sim);
    EXPECT_EQ(queued(r), 1u);
    // The queue entry holds the start of the buffer, not the write position, so that the
    // environment in front of the primitives is sent too.
    EXPECT_EQ(r.mem().read32(test::kUiQueueLists + 0x1000), kBuffers[0]);
    EXPECT_EQ(r.mem().read32(kRecords[0] + 8), 0u);
    // The next frame restarts the line list only.
    hud_packets_begin(r.sim);
    // The write position falls back from opened[0] + 32 to opened[0], because the restart writes
    // an opening of the same size and drops last frame's line.
    EXPECT_EQ(r.mem().read32(kRecords[0] + 4), opened[0]);
    EXPECT_EQ(r.mem().read32(kRecords[1] + 4), opened[1]);
}

TEST(HudLists, AListLeftOpenKeepsItsWritePositionAndTakesTheNextPrimitiveThere) {
    // Each list was opened in an earlier frame and has primitives up to +0x100 of its buffer.
    UiPuts puts = list_puts(0);
    // Word +4 is the write position and +8 the open tag. Both are set by hand to values a restart
    // would not produce, so a restart would show up in either of them.
    for (std::size_t k = 0; k < 3; ++k) puts.put32(kRecords[k] + 4, kBuffers[k] + 0x100).put32(kRecords[k] + 8, kBuffers[k] + 0x30);
    test::MissionUiRig r(puts);
    hud_packets_begin(r.sim);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(r.mem().read32(kRecords[k] + 4), kBuffers[k] + 0x100) << k;
        EXPECT_EQ(r.mem().read32(kRecords[k] + 8), kBuffers[k] + 0x30) << k;
    }
    UiSystems ui(r.sim);
    hud_rect(ui, 1, 2, 3, 4, 5, 6, 7, 8);
    // The colour 5, 6, 7, 8 must land at the old write position +0x100, behind the primitives
    // already there, and not at the front of the buffer.
    EXPECT_EQ(r.mem().read64(kBuffers[1] + 0x100) & 0xFFFFFFFF, 0x08070605u);
    hud_packets_end(r.sim);
    EXPECT_EQ(queued(r), 1u);
    EXPECT_EQ(r.mem().read32(test::kUiQueueLists + 0x1000), kBuffers[1]);
}

// Each list takes a fixed number of primitives a frame: 10 lines, 4 rectangles and 4 triangles. A
// further one must leave the write position, the count and the buffer contents untouched.
TEST(HudLists, PrimitivesBeyondTheFramesLimitsChangeNothing) {
    struct Case {
        const char* name;
        std::size_t list;
        int limit;
    };
    const Case cases[] = {{"lines", 0, 10}, {"rectangles", 1, 4}, {"triangles", 2, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case, seeded with 1 so that hud_packets_begin resets the count to 0
        // and the whole limit is available.
        test::MissionUiRig r(list_puts(1));
        hud_packets_begin(r.sim);
        UiSystems ui(r.sim);
        const auto add = [&](int n) {
            if (c.list == 0) hud_line(ui, n, 1, n, 5, 1, 2, 3, 4);
            if (c.list == 1) hud_rect(ui, n, 1, n + 2, 5, 1, 2, 3, 4);
            if (c.list == 2) hud_triangle(ui, n, 1, n, 5, n + 3, 5, 1, 2, 3, 4);
        };
        const std::uint32_t start = r.mem().read32(kRecords[c.list] + 4);
        for (int n = 0; n < c.limit; ++n) add(n);
        const std::uint32_t end = r.mem().read32(kRecords[c.list] + 4);
        // For lines this is 10 * 32 = 320 bytes, for rectangles and triangles 4 * 32 = 128.
        EXPECT_EQ(end, start + 32u * static_cast<std::uint32_t>(c.limit));
        // Taken before the refused call, because a primitive written without moving the write
        // position or the count would otherwise go unnoticed.
        const std::uint64_t after = r.mem().read64(end);
        add(99);
        EXPECT_EQ(r.mem().read32(kRecords[c.list] + 4), end);
        EXPECT_EQ(r.mem().read32(kCounts[c.list]), static_cast<std::uint32_t>(c.limit));
        EXPECT_EQ(r.mem().read64(end), after);
    }
}

// The depth comes from the float at 0x3A8000 and is cut to an integer, not rounded: 7.9 must give
// 7.
TEST(HudLists, ATriangleIsAColourAndThreeVerticesAtTheUiDepth) {
    test::MissionUiRig r(list_puts(1).put_float(0x3A8000, 7.9f));
    hud_packets_begin(r.sim);
    UiSystems ui(r.sim);
    const std::uint32_t w = r.mem().read32(kRecords[2] + 4);
    hud_triangle(ui, 10, 20, 30, 40, 50, 60, 1, 2, 3, 4);
    EXPECT_EQ(r.mem().read64(w) & 0xFFFFFFFF, 0x04030201u);
    const std::array<std::array<std::int64_t, 2>, 3> points = {{{10, 20}, {30, 40}, {50, 60}}};
    for (std::size_t k = 0; k < 3; ++k) {
        // The colour fills the first 8 bytes and each vertex 8 more, which makes up the 32 bytes
        // of a triangle. A vertex has x in bits 0 to 15, y in bits 16 to 31 and the depth above
        // them, in 1/16 pixel plus the screen offset: (10, 20) becomes 27648 + 160 = 27808 and
        // 29184 + 320 = 29504.
        const std::uint64_t v = r.mem().read64(w + 8 + 8 * static_cast<std::uint32_t>(k));
        EXPECT_EQ(v & 0xFFFF, static_cast<std::uint64_t>(27648 + 16 * points[k][0])) << k;
        EXPECT_EQ((v >> 16) & 0xFFFF, static_cast<std::uint64_t>(29184 + 16 * points[k][1])) << k;
        EXPECT_EQ(v >> 32, 7u) << k;
    }
}

// The only list test that goes through a whole simulation frame and then reads the queue back with
// the 2D layer, so it covers the packet format from the writer to the reader.
TEST(HudLists, ATicksLineAndRectangleReachTheTwoDLayer) {
    test::MissionUiRig r(list_puts(1));
    // The drawing is installed as the mission's frame routine because it has to happen inside
    // sim.frame(), in the place where a real mission would draw its HUD.
    r.sim.routines.mission_frame = [](Simulation& sim) {
        hud_packets_begin(sim);
        UiSystems ui(sim);
        hud_line(ui, 10, 20, 110, 20, 255, 255, 255, 48);
        hud_rect(ui, 10, 30, 60, 40, 200, 100, 50, 128);
        hud_packets_end(sim);
        return 0u;
    };
    r.sim.frame();
    Gs2dLayer layer{GsMemory{}};
    layer.build_frame(r.sim);
    // The layer draws the line as a one-pixel quad and the rectangle as a sprite: two triangles each.
    std::vector<const LayerPrim*> lines, sprites;
    // Primitive value 0x49 marks the triangles made from the line; whatever else the layer found
    // counts as part of the rectangle. The two size checks below therefore also catch stray
    // primitives.
    for (const LayerPrim& p : layer.prims) (p.prim == 0x49 ? lines : sprites).push_back(&p);
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(sprites.size(), 2u);
    EXPECT_EQ(sprites[0]->prim, 0x46u);
    // The minima start above and the maxima at or below any vertex coordinate, so the first vertex
    // replaces them.
    std::int32_t x_min = 1 << 30, x_max = 0, y_min = 1 << 30, y_max = 0;
    for (const LayerPrim* p : lines)
        for (const GsVertex& v : p->v) {
            x_min = std::min<std::int32_t>(x_min, v.x);
            x_max = std::max<std::int32_t>(x_max, v.x);
            y_min = std::min<std::int32_t>(y_min, v.y);
            y_max = std::max<std::int32_t>(y_max, v.y);
        }
    // From (10, 20) to (110, 20) pixels, within the pixel the layer centres it on.
    EXPECT_GE(x_min, 27648 + 160);
    EXPECT_LT(x_min, 27648 + 160 + 16);
    EXPECT_GE(x_max, 27648 + 1760);
    EXPECT_LT(x_max, 27648 + 1760 + 16);
    EXPECT_GE(y_min, 29184 + 320);
    // The upper bound is inclusive here, since a quad one pixel high that starts exactly on the
    // line's y ends a full 16 units further down.
    EXPECT_LE(y_max, 29184 + 320 + 16);
    const LayerPrim& line = *lines[0];
    EXPECT_EQ((std::array<int, 4>{line.v[0].r, line.v[0].g, line.v[0].b, line.v[0].a}),
              (std::array<int, 4>{255, 255, 255, 48}));
    const LayerPrim& rect = *sprites[0];
    EXPECT_EQ(rect.v[0].x, 27648 + 160);
    EXPECT_EQ(rect.v[0].y, 29184 + 480);
    // The first triangle's vertex 0 is the corner (10, 30) and the second one's vertex 1 the
    // opposite corner (60, 40), so these four values fix the whole rectangle: 60 * 16 = 960 and 40
    // * 16 = 640.
    EXPECT_EQ(sprites[1]->v[1].x, 27648 + 960);
    EXPECT_EQ(sprites[1]->v[1].y, 29184 + 640);
    EXPECT_EQ((std::array<int, 4>{rect.v[0].r, rect.v[0].g, rect.v[0].b, rect.v[0].a}),
              (std::array<int, 4>{200, 100, 50, 128}));
    // The line and the rectangle come from different lists, each opened with its own environment,
    // yet both must reach the layer with the same blend and test settings.
    for (const LayerPrim* p : {&line, &rect}) {
        EXPECT_EQ(p->alpha, 0x44u);
        EXPECT_EQ(p->test, 0x5000Du);
    }
}

// Markers: 30 units (24.. are enemies), marker slots 0..3 showing units 24, 25, 26 and 3; the
// focused unit 0 of group 0; a HUD sprite table with two 32 x 16 marker sprites per slot and the
// side indicators; every shown unit's reference joint at a screen point of the test's choosing.
constexpr std::uint32_t kSpriteTable = kUiScratch + 0x4000;
// The upload table supplies the first two marker packets, at +112 and +116, and the first word of
// the GS state the third. The edge markers use the second and third as the start and end of their
// hints.
constexpr std::uint32_t kUploads = kUiScratch + 0x4400;
constexpr std::uint32_t kGsState = kUiScratch + 0x4500;
constexpr std::uint32_t kSprites = kUiScratch + 0x5000;   // 64 bytes each
constexpr std::uint32_t kInstances = kUiScratch + 0x20000;  // 0x400 bytes each: instance, joint
constexpr std::uint32_t kReference = kUiScratch + 0x4600;   // +8: the reference joint, 0
constexpr std::uint32_t kLeftSide = kUiScratch + 0x7000, kRightSide = kUiScratch + 0x7040;

// Two neighbouring sprites per slot: slot 2 with second 1 is sprite 5, at kSprites + 320.
std::uint32_t marker_sprite(int slot, int second) { return kSprites + 64 * static_cast<std::uint32_t>(2 * slot + second); }
std::uint32_t instance_of(int unit) { return kInstances + 0x400 * static_cast<std::uint32_t>(unit); }

// Changes to b and puts must come before start(), which builds the simulation from them. The unit
// helpers, at() and the readers go through r and work only after it.
struct MarkerRig {
    MissionImageBuilder b = [] {
        MissionImageBuilder builder;
        builder.unit_count(30).unit_model_tables().frame_delta(1);
        for (int i = 0; i < 30; ++i) builder.unit(i, static_cast<std::int16_t>(i % 4), 1);
        for (int t = 0; t < MissionImageBuilder::kUnitTypes; ++t)
            builder.put32(builder.unit_type_table() + 348 * static_cast<std::uint32_t>(t) + 8, kReference);
        const int shown[4] = {24, 25, 26, 3};
        // Fills all 18 model slots of table 0, with 0xFFFF for the 14 empty ones. A unit's slot,
        // not its number, picks its sprite: unit 24 sits in slot 0 and so gets marker_sprite(0,
        // ...).
        for (std::uint32_t s = 0; s < 18; ++s)
            builder.put16(builder.unit_model_table(0) + 328 * s + 312, s < 4 ? static_cast<std::uint16_t>(shown[s]) : 0xFFFF);
        return builder;
    }();
    UiPuts puts = [] {
        UiPuts p;
        p.put32(kEeHudSpriteTable, kSpriteTable).put32(kEeHudUploadTable, kUploads).put32(kEeHudGsState, kGsState);
        p.put32(kUploads + 112, 0xA000).put32(kUploads + 116, 0xB000).put32(kGsState, 0xC000);
        p.put32(kSpriteTable + 80, kLeftSide).put32(kSpriteTable + 84, kRightSide);
        for (int s = 0; s < 18; ++s)
            for (int k = 0; k < 2; ++k) {
                const std::uint32_t sprite = marker_sprite(s, k);
                // The table has 8 bytes per slot, one pointer for each of the two sprites: slot 2,
                // second sprite, is at 112 + 16 + 4 = 132.
                p.put32(kSpriteTable + 112 + 8 * static_cast<std::uint32_t>(s) + 4 * static_cast<std::uint32_t>(k), sprite);
                p.put16(sprite + 8, 32).put16(sprite + 10, 16);
            }
        // Word +32 of an instance points to its joints, placed 0x100 further on in the same block.
        // at() writes into joint 0, the one the reference record names.
        for (int u = 0; u < 30; ++u) p.put32(instance_of(u) + 32, instance_of(u) + 0x100);
        // Defaults: camera mode 3, marker phase 0 and a near depth of 0.5, which the depth word
        // written by at() passes. Tests overwrite single values of these.
        p.put16(0x3109A4, 3).put16(0x3A890E, 0).put_float(0x3A7FFC, 0.5f).put32(kReference + 8, 0);
        return p;
    }();
    std::unique_ptr<test::MissionUiRig> r;

    // Gives all units a state in which none has a marker and the enemies fail only the position
    // test for an edge marker. A test then changes just the property it is about.
    void start() {
        r = std::make_unique<test::MissionUiRig>(puts, b);
        r->sim.mission_mode = 5;
        for (int u = 0; u < 30; ++u) {
            UnitRecord& rec = unit(u);
            rec.set<std::uint32_t>(24, instance_of(u));
            rec.set<std::uint64_t>(136, 0);
            // Bit 9 means seen. Without it an enemy beyond the edge gets no edge marker.
            rec.set<std::uint64_t>(144, std::uint64_t{1} << 9);
            rec.set<std::int16_t>(120, -1);
            rec.set<std::int8_t>(132, 10);
            rec.set<std::int16_t>(468, 0);
            // Units 24 to 29 belong to side 2, the rest to side 1 with the focused unit 0.
            rec.set<std::uint32_t>(472, u >= 24 ? 2 : 1);
            for (std::uint32_t k = 0; k < 3; ++k) rec.set<std::int8_t>(164 + k, 0);
            for (std::uint32_t k = 0; k < 3; ++k) rec.set<float>(4 * k, 0.0f);
            // These are 1/16 pixels, so the unit stands at pixel (20, 12.5): on the screen, which
            // keeps all units a test does not move out of the edge markers.
            at(u, 320, 200);
        }
        r->world.focused_unit = 0;
        r->world.groups[0].set<float>(8, 50.0f);  // lock range
    }
    UnitRecord& unit(int u) { return r->world.units[static_cast<std::size_t>(u)]; }
    // The kind is a two-bit field from bit 44. It is combined with what is already there, so
    // marking a unit with 1 and then 2 would leave it at kind 3.
    void mark(int u, int kind) {
        unit(u).set<std::uint64_t>(136, unit(u).get<std::uint64_t>(136) | std::uint64_t(kind) << 44);
    }
    // The unit's reference joint at (x, y) in 1/16 pixel, offsets removed, depth word 16.
    void at(int u, std::int32_t x, std::int32_t y) {
        SimMemory m = r->mem();
        // The screen offset is added because the marker code takes it off again; x = -800, 50
        // pixels left of the screen, is stored as 26848.
        m.write32(instance_of(u) + 0x100 + 32, static_cast<std::uint32_t>(27648 + x));
        m.write32(instance_of(u) + 0x100 + 36, static_cast<std::uint32_t>(29184 + y));
        m.write32(instance_of(u) + 0x100 + 44, 16);
    }
    // The sprites queued on layer 1 after the three marker packets.
    std::vector<std::uint32_t> queued_sprites() {
        std::vector<std::uint32_t> out;
        SimMemory m = r->mem();
        const std::uint16_t n = m.read16(kDrawQueueCounts + 2);
        // Queue entries are 8 bytes: the address first and, at +6, a byte that is 1 for sprites.
        // Filtering on it drops the packets and keeps the sprites in queue order.
        for (std::uint32_t k = 0; k < n; ++k)
            if (m.read8(test::kUiQueueLists + 0x1000 + 8 * k + 6) == 1) out.push_back(m.read32(test::kUiQueueLists + 0x1000 + 8 * k));
        return out;
    }
    std::array<int, 4> colour(std::uint32_t sprite) {
        SimMemory m = r->mem();
        return {m.read8(sprite + 52), m.read8(sprite + 53), m.read8(sprite + 54), m.read8(sprite + 55)};
    }
};

TEST(UnitMarkers, ThePhaseAdvancesByFiveAFrameStepAndWraps) {
    struct Case {
        std::uint16_t phase;
        std::uint32_t step;
        std::uint16_t next;
        int alpha;
    };
    // The phase grows by 5 per step and wraps at 256: 250 + 10 gives 4. Alpha follows the new
    // phase, up from 64 in the first half and back down in the second: 100 gives 64 + 100 = 164,
    // while 129 gives 64 + 256 - 129 = 191. A step of 0 keeps the phase but still draws.
    const Case cases[] = {{250, 2, 4, 68}, {0, 1, 5, 69}, {124, 1, 129, 64 - 129 + 256}, {100, 0, 100, 164}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        MarkerRig m;
        m.b.frame_delta(c.step);
        m.puts.put16(0x3A890E, c.phase);
        m.start();
        m.mark(24, 1);
        UiSystems ui(m.r->sim);
        unit_markers(ui);
        EXPECT_EQ(m.r->mem().read16(0x3A890E), c.next);
        ASSERT_EQ(m.queued_sprites().size(), 1u);
        EXPECT_EQ(m.colour(marker_sprite(0, 0))[3], c.alpha);
    }
}

TEST(UnitMarkers, MarkedUnitsGetTheirDetectionColourAndTheLockTargetOnlyOutsideModeTwo) {
    struct Case {
        const char* name;
        std::int16_t camera_mode;
        std::vector<std::uint32_t> sprites;
        std::int32_t mission_mode = 5;
    };
    // Unit 25 is the focused unit's lock target; unit 26 is marked with kind 2 (second sprite).
    const Case cases[] = {
        {"mode 2", 2, {marker_sprite(0, 0), marker_sprite(2, 1)}},
        {"mode 3", 3, {marker_sprite(0, 0), marker_sprite(1, 0), marker_sprite(2, 1)}},
        {"mode 5", 5, {marker_sprite(0, 0), marker_sprite(1, 0), marker_sprite(2, 1)}},
        {"mode 6", 6, {}},
        {"mode 1", 1, {}},
        {"mode 3 outside play", 3, {}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarkerRig m;
        m.puts.put16(0x3109A4, static_cast<std::uint16_t>(c.camera_mode));
        m.start();
        m.r->sim.mission_mode = c.mission_mode;
        m.mark(24, 1);
        m.mark(25, 1);
        m.mark(26, 2);
        m.mark(3, 3);  // kind 3: no marker
        m.unit(0).set<std::int16_t>(120, 25);
        // The detection level picks the colour: 1 is yellow, 2 red and 3 blue. The edge marker
        // cases show that level 0 has the same blue as level 3.
        m.unit(24).set<std::int8_t>(164, 1);
        m.unit(25).set<std::int8_t>(164, 2);
        m.unit(26).set<std::int8_t>(164, 3);
        m.at(26, 100 * 16, 50 * 16);
        UiSystems ui(m.r->sim);
        unit_markers(ui);
        EXPECT_EQ(m.queued_sprites(), c.sprites);
        // With nothing drawn the sprites were never filled in, so there are no colours or
        // positions to check.
        if (c.sprites.empty()) continue;
        EXPECT_EQ(m.colour(marker_sprite(0, 0)), (std::array<int, 4>{221, 221, 0, 69}));
        if (c.camera_mode != 2) {
            EXPECT_EQ(m.colour(marker_sprite(1, 0)), (std::array<int, 4>{237, 17, 47, 69}));
        }
        EXPECT_EQ(m.colour(marker_sprite(2, 1)), (std::array<int, 4>{0, 102, 182, 69}));
        SimMemory mem = m.r->mem();
        // The sprite's position is in 1/16 pixel with the screen offset removed: pixel (100, 50)
        // becomes (1600, 800).
        EXPECT_EQ(static_cast<std::int16_t>(mem.read16(marker_sprite(2, 1) + 20)), 1600);
        EXPECT_EQ(static_cast<std::int16_t>(mem.read16(marker_sprite(2, 1) + 22)), 800);
        EXPECT_EQ(mem.read_float(marker_sprite(2, 1) + 40), 0.5f);
        EXPECT_EQ(mem.read_float(marker_sprite(2, 1) + 44), 0.5f);
        // Centred on the unit: the origin at half the 32 x 16 sprite.
        EXPECT_EQ(mem.read16(marker_sprite(2, 1) + kSpriteOriginX), 16u * 16);
        EXPECT_EQ(mem.read16(marker_sprite(2, 1) + kSpriteOriginY), 8u * 16);
        // The three marker packets ahead of the sprites.
        EXPECT_EQ(mem.read32(test::kUiQueueLists + 0x1000), 0xA000u);
        EXPECT_EQ(mem.read32(test::kUiQueueLists + 0x1008), 0xB000u);
        EXPECT_EQ(mem.read32(test::kUiQueueLists + 0x1010), 0xC000u);
    }
}

TEST(UnitMarkers, AUnitOnScreenGetsItsMarkerAndOneBeyondTheEdgeDoesNot) {
    // The 32 x 16 sprite widens the screen by 8 pixels left and right, 4 above and below.
    struct Case {
        const char* name;
        std::int32_t x, y;  // pixels
        bool drawn;
    };
    // The low edges belong to the widened screen and the high ones do not: x = -8 is drawn and -9
    // is not, 647 is drawn and 640 + 8 = 648 is not. At the bottom 448 + 4 = 452 is already
    // outside.
    const Case cases[] = {
        {"in the middle", 320, 200, true},     {"a quarter sprite left", -8, 200, true},
        {"beyond the left", -9, 200, false},   {"a quarter sprite right", 647, 200, true},
        {"beyond the right", 648, 200, false}, {"a quarter sprite up", 320, -4, true},
        {"beyond the top", 320, -5, false},    {"beyond the bottom", 320, 452, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarkerRig m;
        m.start();
        m.mark(24, 1);
        m.at(24, c.x * 16, c.y * 16);
        UiSystems ui(m.r->sim);
        unit_markers(ui);
        EXPECT_EQ(m.queued_sprites().size(), c.drawn ? 1u : 0u);
    }
}

TEST(WideEdgeMarkers, WithoutExtraWidthTheHintsStay) {
    MarkerRig m;
    m.start();
    m.r->sim.widescreen_margin = 0;
    // Values that hud_markers would not write itself, so any refresh of the hints would change
    // them.
    m.r->sim.wide_hints.tick = 77;
    m.r->sim.wide_hints.pairs = {{1, 2}};
    hud_markers(m.r->sim);
    EXPECT_EQ(m.r->sim.wide_hints.tick, 77u);
    EXPECT_EQ(m.r->sim.wide_hints.pairs.size(), 1u);
}

// A unit becomes an edge marker only when every condition holds. Each rejected row breaks one of
// them in an otherwise qualifying unit; the accepted rows cover the limits of the side areas, the
// sprite choice and the colours.
TEST(WideEdgeMarkers, AQualifyingUnitBeyondTheLeftEdgeBecomesAnEdgeMarker) {
    struct Case {
        const char* name;
        std::function<void(MarkerRig&)> change;
        bool gathered;
        std::int32_t x = -50;        // pixels
        // Red is in the lowest byte: 0x2F11ED is (237, 17, 47), the same red that the on-screen
        // marker has at level 2.
        std::uint32_t rgb = 0x2F11ED;  // the colour of detection level 2
    };
    // With a margin of 107 the side areas are the pixels -107 to -1 on the left and 640 to 746 on
    // the right. The rows around these limits test both sides of each one.
    const Case cases[] = {
        {"qualifies", [](MarkerRig&) {}, true},
        {"on screen already (bit 41)",
         [](MarkerRig& m) { m.unit(24).set<std::uint64_t>(136, std::uint64_t{1} << 41); }, false},
        {"same side", [](MarkerRig& m) { m.unit(24).set<std::uint32_t>(472, 1); }, false},
        {"not seen (bit 9)", [](MarkerRig& m) { m.unit(24).set<std::uint64_t>(144, 0); }, false},
        {"no hit points", [](MarkerRig& m) { m.unit(24).set<std::int8_t>(132, 0); }, false},
        {"state 52", [](MarkerRig& m) { m.unit(24).set<std::int16_t>(54, 52); }, false},
        {"more than 107 pixels out", [](MarkerRig& m) { m.at(24, -108 * 16, 100 * 16); }, false},
        {"not beyond the near depth", [](MarkerRig& m) { m.r->mem().write_float(0x3A7FFC, 16.0f); }, false},
        {"the focused unit hidden (bit 46)",
         [](MarkerRig& m) { m.unit(0).set<std::uint64_t>(136, std::uint64_t{1} << 46); }, false},
        {"the focused unit hidden (bit 49)",
         [](MarkerRig& m) { m.unit(0).set<std::uint64_t>(136, std::uint64_t{1} << 49); }, false},
        {"above the screen", [](MarkerRig& m) { m.at(24, -50 * 16, -16); }, false},
        {"right of the screen", [](MarkerRig&) {}, true, 700},
        {"the first pixel past the right edge", [](MarkerRig&) {}, true, 640},
        {"the last pixel of the right side area", [](MarkerRig&) {}, true, 746},
        {"past the right side area", [](MarkerRig&) {}, false, 747},
        {"the screen's last pixel", [](MarkerRig&) {}, false, 639},
        {"the first pixel past the left edge", [](MarkerRig&) {}, true, -1},
        {"the last pixel of the left side area", [](MarkerRig&) {}, true, -107},
        {"the screen's first pixel", [](MarkerRig&) {}, false, 0},
        {"within the lock range: the second sprite", [](MarkerRig& m) { m.unit(24).set<float>(0, 50.0f); }, true},
        {"detection level 1", [](MarkerRig& m) { m.unit(24).set<std::int8_t>(164, 1); }, true, -50, 0x00DDDD},
        {"detection level 0", [](MarkerRig& m) { m.unit(24).set<std::int8_t>(164, 0); }, true, -50, 0xB66600},
        {"the focused unit hidden (bit 48)",
         [](MarkerRig& m) { m.unit(0).set<std::uint64_t>(136, std::uint64_t{1} << 48); }, false},
        {"hidden itself (bit 46)", [](MarkerRig& m) { m.unit(24).set<std::uint64_t>(136, std::uint64_t{1} << 46); }, false},
        {"no model instance", [](MarkerRig& m) { m.unit(24).set<std::uint32_t>(24, 0); }, false},
        {"the lock target in camera mode 2",
         [](MarkerRig& m) {
             m.unit(0).set<std::int16_t>(120, 24);
             // Written to memory directly, since the rows run after start(), when a change to puts
             // would no longer have an effect.
             m.r->mem().write16(0x3109A4, 2);
         },
         false},
        {"the lock target in camera mode 3", [](MarkerRig& m) { m.unit(0).set<std::int16_t>(120, 24); }, true},
        {"another unit in camera mode 2", [](MarkerRig& m) { m.r->mem().write16(0x3109A4, 2); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarkerRig m;
        m.start();
        m.r->sim.widescreen_margin = 107;
        m.unit(24).set<std::int8_t>(164, 2);
        m.unit(24).set<float>(0, 1000.0f);  // far beyond the lock range 50: the first sprite
        m.at(24, c.x * 16, 100 * 16);
        // Must come after the settings above, because several rows replace the position, the level
        // or the distance set there.
        c.change(m);
        hud_markers(m.r->sim);
        const Simulation::WideHints& h = m.r->sim.wide_hints;
        // The tick, the side indicators and the bracketing packets are checked for rejected units
        // too: a positive margin refreshes the hints even when no unit is gathered. The shifts are
        // the margin in 1/16 pixel, 107 * 16 = 1712, negative for the left side.
        EXPECT_EQ(h.tick, m.r->sim.tick_counter());
        ASSERT_EQ(h.pairs.size(), 2u);
        EXPECT_EQ(h.pairs[0], (std::pair<std::uint32_t, std::int32_t>{kLeftSide, -1712}));
        EXPECT_EQ(h.pairs[1], (std::pair<std::uint32_t, std::int32_t>{kRightSide, 1712}));
        EXPECT_EQ(h.start, 0xB000u);
        EXPECT_EQ(h.end, 0xC000u);
        ASSERT_EQ(h.items.size(), c.gathered ? 1u : 0u);
        if (!c.gathered) continue;
        const auto& item = h.items[0];
        // The lock range is inclusive: a unit at exactly 50 gets the second sprite, one at 1000
        // the first.
        EXPECT_EQ(item.sprite, marker_sprite(0, m.unit(24).f32(0) <= 50.0f ? 1 : 0));
        EXPECT_EQ(item.x, c.x * 16);
        EXPECT_EQ(item.y, 100 * 16);
        EXPECT_EQ(item.rgba, 0x45000000u | c.rgb);  // alpha 69 from the phase 5
    }
}

// Hands the hints from hud_markers to the 2D layer by way of a separate memory image, so it checks
// that both agree on the sprite address, the position units, the colour order and the bracketing
// packets.
TEST(WideEdgeMarkers, TheTwoDLayerDrawsTheEdgeMarkerInTheLeftSideArea) {
    MarkerRig m;
    m.start();
    m.r->sim.widescreen_margin = 107;
    m.at(24, -50 * 16, 100 * 16);
    hud_markers(m.r->sim);
    const Simulation::WideHints& h = m.r->sim.wide_hints;
    ASSERT_EQ(h.items.size(), 1u);

    // The 2D layer over a screen with the marker's 32 x 16 sprite (drawn only as a hint) and the
    // two packets that bracket the hints.
    test::EeImageSource ee;
    ee.put_screen(640, 448);
    ee.put_sprite(h.items[0].sprite, test::SpriteRecord{.width = 32, .height = 16, .tw = 5, .th = 4, .visible = false,
                                                        .u1 = 512, .v1 = 256});
    ee.put_qwords(h.start, {test::dma_tag(test::kDmaEnd, 0, 0)});
    ee.put_qwords(h.end, {test::dma_tag(test::kDmaEnd, 0, 0)});
    // The start packet must come before the end packet in the queue, as the layer draws the hints
    // between the two. The sprite itself is not queued, so what is drawn can only come from the
    // hint.
    ee.put_queue(1, 0x300000, {{h.start, 1, 2}, {h.end, 2, 2}});
    Gs2dLayer layer{GsMemory{}};
    // The layer has a margin of its own, which must match the simulation's 107 for the side area
    // to be the same.
    layer.wide_margin = 107;
    std::vector<WideHintItem> items;
    for (const auto& item : h.items) items.push_back({item.sprite, item.x, item.y, item.rgba});
    layer.set_wide_hints(h.pairs, std::move(items), h.start, h.end);
    layer.build_frame(ee);
    ASSERT_EQ(layer.prims.size(), 2u);
    // The same offset as 27648 above. The side area thus runs from 27648 - 1712 = 25936 up to but
    // not including 27648, and the marker's x of -50 pixels lies at 26848.
    const std::int32_t left_edge = 1728 * 16;
    for (const LayerPrim& p : layer.prims) {
        EXPECT_EQ(p.hint, 1);
        for (const GsVertex& v : p.v) {
            EXPECT_LT(v.x, left_edge) << "left of the 4:3 screen";
            EXPECT_GE(v.x, left_edge - 107 * 16) << "within the side area";
        }
    }
    EXPECT_EQ(layer.prims[0].v[0].b, 0xB6) << "the colour of detection level 0";
}

}  // namespace
}  // namespace mr::hud_lists_tests
