// The selected route's waypoint models on the ROUTE SETUP map (sources, stacking, draw items and
// action markers) and their sprites: screen positions and angles placed per parity, and the marks
// queued at the top zoom level with their blink.
#include "game/frontend/front_end.hpp"
#include "game/frontend/map_view.hpp"
#include "game/frontend/route_setup_work.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/frontend/route_view.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "tests/unit/map_view/view_rig.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

namespace mr {
namespace {

namespace wm = route_ee::waypoint_marks;
using Pos = test::ScreenPos;
constexpr Pos kNone = test::kNoScreenPos;
using test::kSourceWord;

// The map camera rig with the map origin at (-200, -200), so that cell (x, z) stands at screen
// position 16 (10 x + 205) - 1600 (likewise z) and its ground height is the depth (near -100);
// a waypoint marker block with five source models (each naming itself by a word set-up copies),
// room for 8 waypoint instances and 7 action markers, and a camera block.
struct WaypointRig {
    // Must stay the first member in use: the constructor allocates from this rig's boot image, and
    // map_view_cache and the camera matrices belong to the same game.
    test::MapCameraRig cam;
    std::uint32_t block = 0, instances = 0, markers = 0, camera = 0;
    // In the order in which the expectations number them: source k carries the word 0x5000 + k, so
    // 0x5002 found in an instance means it was set up from the first-waypoint model.
    std::uint32_t sources[5] = {};  // plain, flagged, first, last, action

    WaypointRig() {
        BootImage& b = boot();
        // Needed before a route is placed: it puts the flat ground beyond the near depth and marks
        // only tiles 0 and 43 as placed. With 10 cells to a tile side and 20 tiles to a row, 43 is
        // tile (3, 2), which holds cell (35, 25).
        cam.markers_view();
        block = b.alloc_zeroed(wm::kSize, 16, 65);
        instances = b.alloc_zeroed(328 * 8, 16, 65);
        // One slot more than the six markers that can be set up, so a test can look at the seventh
        // and see it still zero.
        markers = b.alloc_zeroed(328 * 7, 16, 65);
        camera = b.alloc_zeroed(0x90, 16, 65);
        for (std::uint32_t k = 0; k < 5; ++k) {
            sources[k] = b.alloc_zeroed(328, 16, 65);
            b.write32(sources[k] + kSourceWord, 0x5000 + k);
        }
        // The four waypoint sources lie side by side at the start of the block; the action source
        // has its own slot further on.
        for (std::uint32_t k = 0; k < 4; ++k) b.write32(block + 4 * k, sources[k]);
        b.write32(block + wm::kInstances, instances);
        b.write32(block + wm::kActionSource, sources[4]);
        b.write32(block + wm::kActionInstances, markers);
        // The heading is (direction + 8) times this step, so directions 0, 1 and 2 give 4.0, 4.5
        // and 5.0.
        b.write_float(route_ee::kWaypointHeadingStep, 0.5f);
        // The two angle factors are doubles, so their 64-bit patterns are stored, unlike the
        // single-precision heading step above.
        b.ee().write64(route_ee::kMarkDirectionFactor, std::bit_cast<std::uint64_t>(45.0));
        b.ee().write64(route_ee::kMarkAngleFactor, std::bit_cast<std::uint64_t>(1.0));
        // The camera's yaw in degrees, which is taken off the sprite angles but leaves the model
        // headings alone.
        b.write_float(camera + 0x88, 30.0f);
        // Parity 0 holds positions of an earlier frame that a parity-1 placement must keep.
        for (std::uint32_t a = wm::kPositions; a < wm::kPositions + 800; a += 2) b.write16(block + a, 7);
    }
    BootImage& boot() const { return cam.view.boot(); }
    FrontEnd fe() const { return cam.fe(); }
    std::uint32_t instance(std::uint32_t i) const { return instances + 328 * i; }
    std::uint32_t marker(std::uint32_t k) const { return markers + 328 * k; }
    float f(std::uint32_t a) const { return boot().read_float(a); }
    Pos pos(std::uint32_t a) const {
        // The halfwords are read back as signed: -999 is stored as 0xFC19 and would otherwise
        // compare as 64537, never equal to kNone.
        return {static_cast<std::int16_t>(boot().read16(a)), static_cast<std::int16_t>(boot().read16(a + 2))};
    }
    // Positions are two halfwords, 4 bytes per waypoint, and 200 waypoints fill the 800 bytes of
    // one parity. The slot is the waypoint's index in the route, so skipped waypoints leave gaps
    // rather than moving later ones down.
    Pos waypoint_pos(std::uint32_t i, std::uint32_t p = 1) const { return pos(block + wm::kPositions + 800 * p + 4 * i); }
    // Action positions are indexed by action kind, not by waypoint: six kinds of 4 bytes make the
    // 24 bytes of a parity.
    Pos action_pos(std::uint32_t k, std::uint32_t p = 1) const { return pos(block + wm::kActionPositions + 24 * p + 4 * k); }
    Pos end_pos(std::uint32_t i, std::uint32_t p = 1) const { return pos(block + wm::kEndPositions + 800 * p + 4 * i); }
    // Returns the instance addresses in list order, which lets tests check sequence as well as
    // content, and checks the draw class of the items on the way.
    std::vector<std::uint32_t> drawn() const {
        std::vector<std::uint32_t> out;
        for (const Simulation::DrawItem& d : cam.view.game().map_view_cache().draw_items) {
            EXPECT_EQ(d.draw_class, 14);
            out.push_back(d.instance);
        }
        return out;
    }
    // Cell (5, 5) has its centre at world 255, so it gives 16 x 255 - 1600 = 2480 on both axes;
    // cell (35, 25) gives (7280, 5680).
    static Pos screen(std::int32_t x, std::int32_t z) { return {16 * (10 * x + 205) - 1600, 16 * (10 * z + 205) - 1600}; }
    // Places into parity 1, which is why the tests read the second half of the per-parity arrays.
    void run(std::uint32_t route) const { fe().route_map_waypoints(block, cam.map, route, 1, camera); }
};

// Three waypoints on cell (5, 5), the middle one flagged, one on a tile the last map_update did
// not place, the last on the raised tile.
const std::vector<test::RoutePoint> kRoute = {
    {5, 5, false, 0},    {5, 5, true, 2, 2},  {5, 5, false, 1, 2},
    {25, 5, false, 0, 3}, {35, 25, false, 0, 0},
};

TEST(RouteMapWaypoints, ModelsFromTheirSourcesStackedOnTheirCells) {
    WaypointRig r;
    const std::uint32_t route = test::write_route(r.boot(), kRoute);
    // The height query takes coordinates measured from the map origin: cell (35, 25) stands at
    // world (555, 455), and the origin of -200 accounts for the difference of 200.
    const float raised = r.fe().map_ground_height(355.0f, 255.0f);
    // Guards the expected height below: on flat ground the last waypoint could not show that the
    // tile's height was used.
    ASSERT_GT(raised, 50.0f);
    r.run(route);
    struct Want {
        std::uint32_t source;  // 0 plain, 1 flagged, 2 first, 3 last
        float x, y, z, heading;
    };
    // Waypoints 0, 1 and 2 share a cell with ground at 0, so their heights move on from -1 to -7
    // and then -9.5. Waypoint 4 is alone on its cell and starts again at 1 less than its ground.
    const Want want[] = {
        {2, 255, -1.0f, 255, 4.0f},
        {1, 255, -7.0f, 255, 5.0f},
        {0, 255, -9.5f, 255, 4.5f},
        {3, 555, raised - 1.0f, 455, 4.0f},
    };
    // Instance slots follow the waypoint index, so slot 3 stays empty and the last waypoint is
    // still found in slot 4.
    const std::uint32_t shown[] = {0, 1, 2, 4};
    for (std::uint32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(shown[k]);
        const std::uint32_t inst = r.instance(shown[k]);
        EXPECT_EQ(r.boot().read32(inst + kSourceWord), 0x5000 + want[k].source);
        EXPECT_EQ(r.f(inst + 0x0), want[k].x);
        EXPECT_EQ(r.f(inst + 0x4), want[k].y);
        EXPECT_EQ(r.f(inst + 0x8), want[k].z);
        EXPECT_EQ(r.f(inst + 0x10), want[k].heading);
    }
    EXPECT_EQ(r.boot().read32(r.instance(3) + kSourceWord), 0u) << "an unplaced tile: no model";
    // Draw items in waypoint order, each action marker after its waypoint; markers stand where
    // their waypoints stand.
    EXPECT_EQ(r.drawn(), (std::vector<std::uint32_t>{r.instance(0), r.instance(1), r.marker(0), r.instance(2), r.marker(1),
                                                     r.instance(4), r.marker(2)}));
    // Pairs of marker slot and waypoint. Marker slots are packed, unlike the waypoint slots: the
    // action of waypoint 3 on the unplaced tile uses none, so waypoint 4 gets marker 2.
    const std::pair<std::uint32_t, std::uint32_t> stands[] = {{0, 1}, {1, 2}, {2, 4}};
    for (const auto& [k, i] : stands) {
        EXPECT_EQ(r.boot().read32(r.marker(k) + kSourceWord), 0x5004u);
        for (std::uint32_t o = 0; o < 12; o += 4) EXPECT_EQ(r.f(r.marker(k) + o), r.f(r.instance(i) + o)) << k;
    }
    EXPECT_EQ(r.boot().read32(r.marker(3) + kSourceWord), 0u);
}

TEST(RouteMapWaypoints, SpritePositionsAnglesActionsAndEndsOfTheParity) {
    WaypointRig r;
    r.run(test::write_route(r.boot(), kRoute));
    // The stored count is the route's length, including the waypoint that got neither model nor
    // sprite.
    EXPECT_EQ(r.boot().read16(r.block + wm::kCounts + 2), 5u);
    // Plain waypoints on screen carry a sprite; flagged ones and unplaced tiles do not.
    EXPECT_EQ(r.waypoint_pos(0), WaypointRig::screen(5, 5));
    EXPECT_EQ(r.waypoint_pos(1), kNone);
    EXPECT_EQ(r.waypoint_pos(2), WaypointRig::screen(5, 5));
    EXPECT_EQ(r.waypoint_pos(3), kNone);
    EXPECT_EQ(r.waypoint_pos(4), WaypointRig::screen(35, 25));
    // (direction + 8) x 45 less the yaw of 30, into whole turns, then turned by 180.
    EXPECT_EQ(r.f(r.block + wm::kAngles + 800 + 0), 150.0f);
    // Direction 1: 9 x 45 = 405, less 30 is 375, which is 15 within a turn, and 180 more makes
    // 195. Direction 0 above goes 360, 330, then 510, which is 150.
    EXPECT_EQ(r.f(r.block + wm::kAngles + 800 + 8), 195.0f);
    // The later waypoint of kind 2 replaces the earlier; kind 3 stands on an unplaced tile.
    const Pos actions[] = {WaypointRig::screen(35, 25), kNone, WaypointRig::screen(5, 5), kNone, kNone, kNone};
    for (std::uint32_t k = 0; k < 6; ++k) EXPECT_EQ(r.action_pos(k), actions[k]) << k;
    EXPECT_EQ(r.end_pos(0), WaypointRig::screen(5, 5));
    EXPECT_EQ(r.end_pos(4), WaypointRig::screen(35, 25));
    for (std::uint32_t i = 1; i < 4; ++i) EXPECT_EQ(r.end_pos(i), kNone) << i;
    EXPECT_EQ(r.boot().read16(r.block + wm::kEndVariants + 400 + 0), 0u);
    // Variants take 2 bytes per waypoint, 400 per parity, so offset 8 is waypoint 4. Variant 0
    // marks the start of the route and 1 its end.
    EXPECT_EQ(r.boot().read16(r.block + wm::kEndVariants + 400 + 8), 1u);
    EXPECT_EQ(r.waypoint_pos(0, 0), Pos(7, 7)) << "the other parity is kept";
}

TEST(RouteMapWaypoints, OffScreenWaypointsKeepTheirModelsButNoPositions) {
    WaypointRig r;
    r.boot().write_float(route_view_ee::kDepthNear, 16.0f);  // the ground lies nearer than that
    // Both waypoints stand on placed flat ground, so only the depth test can take their positions
    // away; being placed is enough for the models and the action marker.
    r.run(test::write_route(r.boot(), {{5, 5, false, 0, 1}, {6, 5}}));
    EXPECT_EQ(r.drawn(), (std::vector<std::uint32_t>{r.instance(0), r.marker(0), r.instance(1)}));
    EXPECT_EQ(r.waypoint_pos(0), kNone);
    EXPECT_EQ(r.action_pos(1), kNone);
    EXPECT_EQ(r.end_pos(0), kNone);
    EXPECT_EQ(r.end_pos(1), kNone);
}

TEST(RouteMapWaypoints, OneWaypointShowsOnlyTheStartMarker) {
    WaypointRig r;
    r.run(test::write_route(r.boot(), {{5, 5}}));
    // A single waypoint is both first and last; the first wins, for the model here and for the end
    // marker's variant below.
    EXPECT_EQ(r.boot().read32(r.instance(0) + kSourceWord), 0x5002u) << "the first waypoint's model";
    EXPECT_EQ(r.end_pos(0), WaypointRig::screen(5, 5));
    EXPECT_EQ(r.boot().read16(r.block + wm::kEndVariants + 400), 0u);
    EXPECT_EQ(r.boot().read16(r.block + wm::kCounts + 2), 1u);
}

TEST(RouteMapWaypoints, ASeventhActionGetsNoMarkerModelButItsPosition) {
    WaypointRig r;
    std::vector<test::RoutePoint> route;
    // Cells (0, 2) to (6, 2) all lie on placed tile (0, 0), so no marker is lost to an unplaced
    // tile and the limit of six is what stops the seventh.
    for (std::int16_t i = 0; i < 7; ++i) route.push_back({static_cast<std::int16_t>(i), 2, false, 0, 1});
    r.run(test::write_route(r.boot(), route));
    std::vector<std::uint32_t> want;
    for (std::uint32_t i = 0; i < 7; ++i) {
        want.push_back(r.instance(i));
        if (i < 6) want.push_back(r.marker(i));
    }
    EXPECT_EQ(r.drawn(), want);
    EXPECT_EQ(r.boot().read32(r.marker(6) + kSourceWord), 0u);
    // All seven share the position slot of kind 1, and the last one written stays: cell (6, 2),
    // although that waypoint has no marker model.
    EXPECT_EQ(r.action_pos(1), WaypointRig::screen(6, 2));
}

TEST(RouteMapWaypoints, MissingBlocksAndEmptyRoutes) {
    WaypointRig r;
    const std::uint32_t route = test::write_route(r.boot(), kRoute);
    const FrontEnd fe = r.fe();
    // A zero address for the block, the map or the route ends the call before it adds draw items
    // or stores a count; this route would have stored 5.
    fe.route_map_waypoints(0, r.cam.map, route, 1, r.camera);
    fe.route_map_waypoints(r.block, 0, route, 1, r.camera);
    fe.route_map_waypoints(r.block, r.cam.map, 0, 1, r.camera);
    EXPECT_TRUE(r.drawn().empty());
    EXPECT_EQ(r.boot().read16(r.block + wm::kCounts + 2), 0u);
    // An empty route clears the action positions and stores its count.
    r.boot().write16(r.block + wm::kActionPositions + 24, 40);
    // A stale count and position, so that the zero and the none marker found afterwards must have
    // been written by the call.
    r.boot().write16(r.block + wm::kCounts + 2, 9);
    r.run(test::write_route(r.boot(), {}));
    EXPECT_EQ(r.action_pos(0), kNone);
    EXPECT_EQ(r.boot().read16(r.block + wm::kCounts + 2), 0u);
}

// The marks of parity 1: waypoint sprites 0 and 2, action kind 2 and end markers 0 and 2, with
// sprites and sprite sets of their own.
struct MarksQueueRig : WaypointRig {
    std::uint32_t packet_record = 0, set = 0;
    std::uint32_t sprites[3] = {}, action_sprite = 0, action_set = 0, end_sprites[3] = {}, end_sets[2] = {};

    MarksQueueRig() {
        BootImage& b = boot();
        const auto sprite = [&] { return b.alloc_zeroed(56, 16, 65); };
        // Makes a record with two distinguishable words, so a queued address tells which one was
        // used: 0xA001 is the word at offset 0 of the packet record, 0xB000 the word at offset 4
        // of a sprite set.
        const auto named = [&](std::uint32_t word) {
            const std::uint32_t r = b.alloc_zeroed(16, 16, 65);
            b.write32(r + 4, word);
            b.write32(r + 0, word + 1);
            return r;
        };
        packet_record = named(0xA000);
        set = named(0xB000);
        b.write32(block + wm::kPacketRecord, packet_record);
        b.write32(block + wm::kSpriteSet, set);
        // Waypoint 1 gets sprites as well, so its absence from the queue comes from its missing
        // position and not from a missing sprite.
        for (std::uint32_t i = 0; i < 3; ++i) {
            sprites[i] = sprite();
            end_sprites[i] = sprite();
            b.write32(block + wm::kSprites + 4 * i, sprites[i]);
            b.write32(block + wm::kEndSprites + 4 * i, end_sprites[i]);
        }
        action_sprite = sprite();
        action_set = named(0xC000);
        b.write32(block + wm::kActionSprites + 8, action_sprite);
        b.write32(block + wm::kActionSets + 8, action_set);
        for (std::uint32_t v = 0; v < 2; ++v) {
            end_sets[v] = named(0xD000 + 0x100 * v);
            b.write32(block + wm::kEndSets + 4 * v, end_sets[v]);
        }
        // Stands in for the count a placement would have stored for parity 1; the marks call reads
        // the block's arrays and not the route.
        b.write16(block + wm::kCounts + 2, 3);
        const auto put = [&](std::uint32_t at, std::int16_t x, std::int16_t y) {
            b.write16(at, static_cast<std::uint16_t>(x));
            b.write16(at + 2, static_cast<std::uint16_t>(y));
        };
        // Zeroed memory reads as position (0, 0), not as none, so the unused slots have to be
        // marked explicitly before the chosen ones are filled.
        for (std::uint32_t i = 0; i < 3; ++i) {
            put(block + wm::kPositions + 800 + 4 * i, -999, -999);
            put(block + wm::kEndPositions + 800 + 4 * i, -999, -999);
        }
        for (std::uint32_t k = 0; k < 6; ++k) put(block + wm::kActionPositions + 24 + 4 * k, -999, -999);
        put(block + wm::kPositions + 800 + 0, 100, 200);
        put(block + wm::kPositions + 800 + 8, 300, 400);
        b.write_float(block + wm::kAngles + 800 + 8, 195.0f);
        put(block + wm::kActionPositions + 24 + 8, 500, 600);
        put(block + wm::kEndPositions + 800 + 0, 100, 200);
        put(block + wm::kEndPositions + 800 + 8, 300, 400);
        // Offset 4 here is waypoint 2, because variants take 2 bytes; the same waypoint's position
        // is at offset 8.
        b.write16(block + wm::kEndVariants + 400 + 4, 1);
        b.write16(block + wm::kEndVariants + 400 + 8, 1);
        b.ee().write64(route_ee::kWaypointBlinkLevel, 100);
        b.ee().write64(route_ee::kWaypointBlinkStep, 10);
    }
    std::vector<std::pair<std::uint32_t, std::uint8_t>> queued() const {
        std::vector<std::pair<std::uint32_t, std::uint8_t>> out;
        for (const DrawQueueEntry& e : DrawQueue::read_layer(boot(), 1)) {
            EXPECT_EQ(e.priority, 40);
            out.emplace_back(e.address, e.kind);
        }
        return out;
    }
};

TEST(RouteMapWaypointMarks, TheLastPlacementsSpritesQueuedAtTheTopZoom) {
    MarksQueueRig r;
    const FrontEnd fe = r.fe();
    fe.draw_queue_clear();
    fe.route_map_waypoint_marks(r.block, 1, 2);
    // Kind 2 entries carry a word taken from a record, kind 1 entries the address of a sprite. The
    // waypoint sprites share one set, while the action and end sprites each follow their own; the
    // end sets are chosen by variant.
    const std::vector<std::pair<std::uint32_t, std::uint8_t>> want = {
        {0xA001, 2}, {0xB000, 2}, {r.sprites[0], 1}, {r.sprites[2], 1}, {0xC000, 2}, {r.action_sprite, 1},
        {0xD000, 2}, {r.end_sprites[0], 1}, {0xD100, 2}, {r.end_sprites[2], 1},
    };
    EXPECT_EQ(r.queued(), want);
    BootImage& b = r.boot();
    // Waypoint sprites take the blink level (110) in all four colour bytes, and their angle.
    for (std::uint32_t c = 0; c < 4; ++c) EXPECT_EQ(b.read8(r.sprites[2] + kSpriteColour + c), 110) << c;
    EXPECT_EQ(b.read16(r.sprites[2] + kSpriteX), 300u);
    EXPECT_EQ(b.read16(r.sprites[2] + kSpriteY), 400u);
    EXPECT_EQ(b.read_float(r.sprites[2] + kSpriteAngle), 195.0f);
    // Action and end sprites: grey 128 with the blink as alpha.
    for (const std::uint32_t s : {r.action_sprite, r.end_sprites[2]}) {
        EXPECT_EQ(b.read8(s + kSpriteColour), 128);
        EXPECT_EQ(b.read8(s + kSpriteColour + 2), 128);
        EXPECT_EQ(b.read8(s + kSpriteAlpha), 110);
    }
    EXPECT_EQ(b.read16(r.action_sprite + kSpriteX), 500u);
    EXPECT_EQ(b.read16(r.end_sprites[2] + kSpriteY), 400u);
}

TEST(RouteMapWaypointMarks, NothingBelowTheTopZoomOrDuringATransition) {
    for (const std::uint8_t zoom : {0, 1}) {
        MarksQueueRig r;
        r.fe().draw_queue_clear();
        r.fe().route_map_waypoint_marks(r.block, 1, zoom);
        EXPECT_TRUE(r.queued().empty()) << int(zoom);
        EXPECT_EQ(r.boot().ee().read64(route_ee::kWaypointBlinkLevel), 100u) << "no blink step";
    }
    MarksQueueRig r;
    const FrontEnd fe = r.fe();
    fe.screen_transition(10, 1, 0);
    // Cleared after the transition has begun, so the queue can hold only what the marks call adds.
    fe.draw_queue_clear();
    fe.route_map_waypoint_marks(r.block, 1, 2);
    EXPECT_TRUE(r.queued().empty());
}

TEST(RouteMapWaypointMarks, TheBlinkReflectsAtBothEnds) {
    struct Case {
        std::int64_t level, step, next_level, next_step;
    };
    // The level moves between 64 and 255. A step past a limit is folded back by the excess and the
    // step changes sign: 250 + 10 = 260 gives 510 - 260 = 250, and 70 - 10 = 60 gives 128 - 60 =
    // 68. Landing exactly on 255 or 64 keeps the direction.
    const Case cases[] = {
        {100, 10, 110, 10}, {250, 10, 250, -10}, {245, 10, 255, 10}, {246, 10, 254, -10},
        {70, -10, 68, 10},  {74, -10, 64, -10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        MarksQueueRig r;
        r.boot().ee().write64(route_ee::kWaypointBlinkLevel, static_cast<std::uint64_t>(c.level));
        // A negative step is stored as its 64-bit two's complement pattern and cast back to signed
        // when it is compared.
        r.boot().ee().write64(route_ee::kWaypointBlinkStep, static_cast<std::uint64_t>(c.step));
        r.fe().route_map_waypoint_marks(r.block, 1, 2);
        EXPECT_EQ(static_cast<std::int64_t>(r.boot().ee().read64(route_ee::kWaypointBlinkLevel)), c.next_level);
        EXPECT_EQ(static_cast<std::int64_t>(r.boot().ee().read64(route_ee::kWaypointBlinkStep)), c.next_step);
        EXPECT_EQ(r.boot().read8(r.sprites[0] + kSpriteAlpha), static_cast<std::uint8_t>(c.next_level));
    }
}

}  // namespace
}  // namespace mr
