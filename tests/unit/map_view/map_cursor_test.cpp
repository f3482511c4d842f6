// The ROUTE SETUP map cursor over the built test map (20 x 15 tiles): glides that last by their
// length and land exactly (a glide of less than a frame too), the stick's steps relative to the
// view and its stop inside the map's edges, the turn toward the selected waypoint's facing, the
// pick of the nearest placed waypoint, the jumps along the route, the restore and the map
// window's cursor marker.
#include "game/audio/ee_sound.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/map_cursor.hpp"
#include "game/frontend/map_window.hpp"
#include "game/frontend/route_setup_work.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/frontend/route_view.hpp"
#include "tests/support/route_table_writer.hpp"
#include "tests/unit/map_view/view_rig.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace mr {
namespace {

using test::RoutePointSpec;
namespace mc = route_ee::map_cursor;
namespace gt = route_ee::glide_track;
namespace jk = route_ee::jump_kind;

// A waypoint's facing n is shown as a yaw of n + 8 such steps: facing 0 is 8 steps or 180 degrees,
// facing 3 is 11 steps, facing 4 is 12 steps or 270 degrees.
constexpr float kFacingStepRadians = 0.39269908f;  // a sixteenth of a turn

// x and z are cells, not world units; cell 30 has its centre at 30 x 10 + 5 = 305. A flags value
// of 1 makes a path point, 0 a placed waypoint.
RoutePointSpec waypoint(std::int16_t x, std::int16_t z, std::int8_t facing = 0, std::uint16_t flags = 0) {
    RoutePointSpec p{x, z, facing, 0, 0, 0, 5, 250};
    p.flags = flags;
    return p;
}

// The work area of squad 0's route with the map cursor (its two model instances and their
// record), the route view camera, the pick mask all inside and the EE constants the cursor reads.
struct CursorRig {
    test::ViewRig view;
    // Addresses inside the boot image's EE RAM, not host pointers; the constructor fills them in.
    std::uint32_t work = 0, cursor = 0, camera = 0, route = 0, map = 0;

    // The order counts: the route table must exist before its first word is copied into the work
    // area, and the work area must be linked to its route and cursor before select_waypoint is
    // called on it.
    explicit CursorRig(const std::vector<RoutePointSpec>& points = {waypoint(50, 50)}) {
        BootImage& b = view.boot();
        work = b.alloc_zeroed(0x1000, 16, 65);
        cursor = b.alloc_zeroed(0x60, 16, 65);
        camera = b.alloc_zeroed(144, 16, 1);
        const std::uint32_t shared = b.alloc_zeroed(0x40, 16, 65);
        // The two model instances are separate blocks, but both point at one shared record through
        // their word at 0x20.
        for (const std::uint32_t field : {route_ee::kFocusInstance, route_ee::kFocusWaypointInstance}) {
            const std::uint32_t inst = b.alloc_zeroed(0x40, 16, 65);
            b.write32(inst + 0x20, shared);
            b.write32(cursor + field, inst);
        }
        route = test::heap_route_table(b, 200, points);
        map = b.read32(route_ee::kMapHeaderWord);
        b.write32(work + route_ee::kWorkHeader, route);
        b.write32(work + route_ee::kWorkArray, b.read32(route));
        b.write32(work + route_ee::kWorkFocus, cursor);
        b.write32(work + route_ee::kWorkMapHeader, map);
        b.write32(route_ee::kSelectedHeader, route);
        // 30 frames make a second here, so the smallest glide fraction of 0.2 below comes to 6
        // frames.
        b.write32(kEeSecondFrames, 30);
        b.write_float(map_cursor_ee::kGlideFraction, 0.2f);
        b.write_float(map_cursor_ee::kPickLimit, 100.0f);
        // The mask is 9 x 9 bytes around its centre, indexed by 9 * dx + dz. Offsets -40 to 40
        // therefore cover dx and dz from -4 to 4, and all of them start out as allowed.
        for (std::uint32_t i = 0; i < 81; ++i) b.write8(map_cursor_ee::kPickMaskCentre - 40 + i, 1);
        // These constants are doubles, so their 64 bits are stored whole; the float writer would
        // leave the wrong pattern for the cursor to read.
        b.ee().write64(map_cursor_ee::kRadiansToDegrees, std::bit_cast<std::uint64_t>(180.0 / std::numbers::pi));
        b.ee().write64(map_cursor_ee::kRadiansToDegreesB, std::bit_cast<std::uint64_t>(180.0 / std::numbers::pi));
        b.ee().write64(map_cursor_ee::kDegreesToRadians, std::bit_cast<std::uint64_t>(std::numbers::pi / 180.0));
        b.write_float(map_cursor_ee::kFacingStep, kFacingStepRadians);
        b.write_float(map_cursor_ee::kFacingStepB, kFacingStepRadians);
        // 0xFFFF is -1 as a signed word: the stick is centred until a test calls stick().
        b.write16(map_cursor_ee::kStickOctant, 0xFFFF);
        b.write16(kPadPressed, 0);
        b.write16(kPadRepeatStart, 0);
        b.write32(ee_sound::kEffectsEnable, 1);
        b.write32(ee_sound::kEffectTable, 8);
        // -1 selects nothing, so a test that needs a selection must make it itself.
        fe().select_waypoint(work, -1);
        place(500.0f, 500.0f);
    }
    // A new FrontEnd is made on each call, so what lasts from one frame to the next is held by the
    // boot image and the Game, not by this object.
    FrontEnd fe() const { return FrontEnd::over(view.boot(), &view.game()); }
    BootImage& boot() const { return view.boot(); }
    float x() const { return boot().read_float(cursor + mc::kX); }
    float z() const { return boot().read_float(cursor + mc::kZ); }
    float yaw() const { return boot().read_float(cursor + mc::kYaw); }
    std::uint8_t state() const { return boot().read8(cursor + mc::kState); }
    void place(float px, float pz) const {
        boot().write_float(cursor + mc::kX, px);
        boot().write_float(cursor + mc::kZ, pz);
    }
    // Runs one cursor update with the work area's current selection. The index is read as a signed
    // word so that "nothing selected" arrives as -1 and not as 65535.
    void frame() const {
        fe().cursor_update(cursor, map, route, static_cast<std::int16_t>(boot().read16(work + route_ee::kWorkWaypoint)),
                           camera);
    }
    // Sets only the inputs; the cursor moves at the next frame(). The octant counts eighths of a
    // turn, and the heading goes into the camera because the step is taken relative to the view.
    void stick(std::int16_t octant, float heading_radians) const {
        boot().write16(map_cursor_ee::kStickOctant, static_cast<std::uint16_t>(octant));
        boot().write_float(camera + route_view_ee::kCamYaw, heading_radians);
    }
    // Counts the requests of kind 0 with id 2. The rig does not empty the request list between
    // steps, so the count covers everything the test has done so far.
    int jump_sounds() const {
        int n = 0;
        for (const SoundRequest& q : view.game().sound_requests()) n += q.kind == 0 && q.id == 2 ? 1 : 0;
        return n;
    }
    // Sign-extends, so that an index of -1 compares equal to -1.
    std::int16_t word(std::uint32_t a) const { return static_cast<std::int16_t>(boot().read16(a)); }
};

// The distance is sqrt(800² + 600²) = 1000 units, and at 30 frames to the second the glide must
// take exactly 30 updates. Exact float comparison at the end is intended: the cursor must land on
// the target, not near it.
TEST(MapCursor, AGlideOfAThousandUnitsLastsOneSecondAndLandsExactly) {
    CursorRig r;
    r.fe().cursor_glide_to(1300.0f, 1100.0f, r.cursor);  // 800 by 600 from (500, 500)
    EXPECT_EQ(r.state(), mc::kGliding);
    int frames = 0;
    float last_step = 1e9f, previous_x = r.x();
    // The bound of 100 frames turns a glide that never ends into a failed count instead of a hang.
    while (r.state() == mc::kGliding && frames < 100) {
        r.frame();
        ++frames;
        const float step = r.x() - previous_x;
        // The landing frame is left out, since it puts the cursor on 1300 and the check against an
        // early arrival would reject it.
        if (r.state() == mc::kGliding) {
            EXPECT_GT(step, 0.0f) << frames;
            EXPECT_LT(step, last_step) << frames;  // fast at first, slowing
            EXPECT_NE(r.x(), 1300.0f) << frames;
        }
        last_step = step;
        previous_x = r.x();
    }
    EXPECT_EQ(frames, 30);
    EXPECT_EQ(r.state(), mc::kGlideEnded);
    EXPECT_EQ(r.x(), 1300.0f);
    EXPECT_EQ(r.z(), 1100.0f);
    // The ended state lasts for one update only, so code that waits for it has to look between
    // this frame and the one before.
    r.frame();
    EXPECT_EQ(r.state(), mc::kFree);
}

TEST(MapCursor, ShortGlidesLastTheSmallestFractionOfASecondAndAtLeastOneFrame) {
    struct Case {
        float fraction, tx;
        int frames;
    };
    // The shortest length is trunc(fraction x 30) frames, but no less than 1. With a fraction of 0
    // even a glide to the cursor's own place still passes through one frame of gliding before it
    // ends.
    const Case cases[] = {
        {0.2f, 500.0f, 6},   // a distance of 0: trunc(0.2 x 30) frames
        {0.2f, 520.0f, 6},   // 20 units would be 3 frames: raised to 6
        {0.0f, 501.0f, 1},   // below one frame: lands on the next frame
        {0.0f, 500.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fraction << " " << c.tx);
        CursorRig r;
        // Has to be in place before the glide starts, because the glide's number of frames is
        // settled there.
        r.boot().write_float(map_cursor_ee::kGlideFraction, c.fraction);
        r.fe().cursor_glide_to(c.tx, 500.0f, r.cursor);
        int frames = 0;
        while (r.state() == mc::kGliding && frames < 100) {
            r.frame();
            ++frames;
        }
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(r.x(), c.tx);
    }
}

// For 4 frames the step sizes are in the ratio 4 : 3 : 2 : 1, which sums to 10 = 4 x 5 / 2.
// Scaling each by 2 x 100 / (4 x 5) = 10 makes them add up to the full distance of 100.
TEST(MapCursor, GlideTrackStepsSumToTheDistance) {
    CursorRig r;
    const std::uint32_t track = r.cursor + mc::kGlideX;
    r.fe().glide_start(track, 0.0f, 100.0f, 4);
    // Steps of 2 x 100 (5 - i) / 20: 40, 30, 20, then the target.
    const float expected[] = {40.0f, 70.0f, 90.0f, 100.0f};
    for (int i = 0; i < 4; ++i) {
        // glide_step returns the frames still to go, so 0 marks the step that reached the target.
        EXPECT_EQ(r.fe().glide_step(track), 3 - i);
        EXPECT_NEAR(r.boot().read_float(track + gt::kCurrent), expected[i], 1e-3f) << i;
    }
    // The frame count is a divisor of the step size: with 0 stored, the step would come out
    // infinite or not a number, which the finite check below would catch.
    r.fe().glide_start(track, 3.0f, 7.0f, 0);  // no frames: one
    EXPECT_EQ(static_cast<std::int32_t>(r.boot().read32(track + gt::kFrames)), 1);
    EXPECT_TRUE(std::isfinite(r.boot().read_float(track + gt::kStep)));
    EXPECT_EQ(r.fe().glide_step(track), 0);
    EXPECT_EQ(r.boot().read_float(track + gt::kCurrent), 7.0f);
}

// At heading 0, octant 0 is +x, 2 is +z, 4 is -x and 6 is -z, with the diagonals between them. The
// heading takes away one octant for every 45 degrees: octant 5 at 315 degrees is 5 - 7 = -2, which
// wraps to 6, so the cursor moves by -10 in z alone.
TEST(MapCursor, TheStickStepsACellRelativeToTheView) {
    struct Case {
        std::int16_t octant;
        float heading_degrees;
        float dx, dz;
    };
    const Case cases[] = {
        {2, 0.0f, 0, 10},     {2, 90.0f, 10, 0},    {0, 0.0f, 10, 0},    {0, 90.0f, 0, -10},
        {4, 0.0f, -10, 0},    {7, 0.0f, 10, -10},   {1, 180.0f, -10, -10}, {5, 315.0f, 0, -10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.octant << " at " << c.heading_degrees);
        CursorRig r;
        // Already a cell centre, so snapping adds nothing and the change is exactly one cell of 10
        // units. A diagonal moves a full cell on both axes.
        r.place(1005.0f, 705.0f);
        r.stick(c.octant, c.heading_degrees * static_cast<float>(std::numbers::pi / 180.0));
        r.frame();
        EXPECT_EQ(r.x(), 1005.0f + c.dx);
        EXPECT_EQ(r.z(), 705.0f + c.dz);
        // Moving by the stick raises the turn limit to 180 degrees, enough for the cursor to reach
        // any facing within a single frame.
        EXPECT_EQ(r.boot().read_float(r.cursor + mc::kTurnLimit), 180.0f);
    }
}

// The limits are 155 and 2000 - 155 = 1845 in x, and 155 and 1500 - 155 = 1345 in z; all four are
// cell centres. The axis the stick does not push is snapped as well, from 700 to 705.
TEST(MapCursor, TheStickSnapsToCellCentresAndStops155UnitsFromTheEdges) {
    struct Case {
        std::int16_t octant;
        float x0, z0, x, z;
    };
    const Case cases[] = {
        {0, 1800.0f, 700.0f, 1845.0f, 705.0f},  // 2,000 units wide
        {4, 200.0f, 700.0f, 155.0f, 705.0f},
        {2, 700.0f, 1300.0f, 705.0f, 1345.0f},  // 1,500 deep
        {6, 700.0f, 190.0f, 705.0f, 155.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.octant);
        CursorRig r;
        r.place(c.x0, c.z0);
        r.stick(c.octant, 0.0f);
        // 20 frames are more than the few cells to the limit, so the later ones push against the
        // stop and show that the cursor stays there.
        for (int i = 0; i < 20; ++i) r.frame();
        EXPECT_EQ(r.x(), c.x);
        EXPECT_EQ(r.z(), c.z);
    }
    CursorRig r;  // centred: the cursor stays and the turn limit is back to 10
    // Not a cell centre, so snapping with the stick at rest would show up as a move.
    r.place(333.0f, 444.0f);
    // Left as if the stick had just moved, to prove that an idle frame writes the limit back.
    r.boot().write_float(r.cursor + mc::kTurnLimit, 180.0f);
    r.frame();
    EXPECT_EQ(r.x(), 333.0f);
    EXPECT_EQ(r.z(), 444.0f);
    EXPECT_EQ(r.boot().read_float(r.cursor + mc::kTurnLimit), 10.0f);
    EXPECT_EQ(r.boot().read_float(r.cursor + mc::kStepX), 0.0f);
}

TEST(MapCursor, AGlideKeepsOnlyToTheMapItself) {
    // The map is 2,000 units wide and 1,500 deep.
    struct Case {
        float x0, z0, tx, tz, x, z;
    };
    // Targets beyond the map stop one unit inside it: 2100 becomes 2000 - 1 = 1999 and 1600
    // becomes 1500 - 1 = 1499. The stick's wider margin of 155 does not hold for glides.
    const Case cases[] = {
        {1900.0f, 700.0f, 2100.0f, 700.0f, 1999.0f, 700.0f},
        {700.0f, 1400.0f, 700.0f, 1600.0f, 700.0f, 1499.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tx);
        CursorRig r;
        r.place(c.x0, c.z0);
        r.fe().cursor_glide_to(c.tx, c.tz, r.cursor);
        for (int i = 0; i < 100 && r.state() == mc::kGliding; ++i) r.frame();
        EXPECT_EQ(r.x(), c.x);
        EXPECT_EQ(r.z(), c.z);
    }
}

TEST(MapCursor, TheCursorTurnsTowardTheSelectedFacingByItsLimit) {
    const auto degrees = [](float radians) { return radians * 180.0f / static_cast<float>(std::numbers::pi); };
    // The cursor's yaw shows facing 0 (180 degrees); the selected waypoint faces 4 (270 degrees).
    {
        // Facing 4 stands for (4 + 8) x 22.5 = 270 degrees, so the cursor, starting at 180, has 90
        // degrees to turn.
        CursorRig r({waypoint(50, 50, 4)});
        r.fe().select_waypoint(r.work, 0);
        r.boot().write_float(r.cursor + mc::kYaw, 8 * kFacingStepRadians);
        r.fe().cursor_glide_to(900.0f, 900.0f, r.cursor);
        r.frame();
        // A glide turns by at most 10 degrees a frame: 180 + 10 = 190.
        EXPECT_NEAR(degrees(r.yaw()), 190.0f, 1e-3f);
        // Each frame 10 more (from the yaw truncated to whole degrees).
        r.frame();
        r.frame();
        // Cutting the yaw to whole degrees can lose up to one degree in each of the two frames,
        // hence a tolerance of just over 2.
        EXPECT_NEAR(degrees(r.yaw()), 210.0f, 2.01f);
        EXPECT_EQ(r.state(), mc::kGliding);
        // The model instance must carry the same yaw as the cursor, or the drawn cursor would lag
        // behind.
        const std::uint32_t inst = r.boot().read32(r.cursor + route_ee::kFocusInstance);
        EXPECT_EQ(r.boot().read_float(inst + 0x10), r.yaw());
    }
    {
        CursorRig r({waypoint(50, 50, 4)});
        r.fe().select_waypoint(r.work, 0);
        r.boot().write_float(r.cursor + mc::kYaw, 8 * kFacingStepRadians);
        // The stick's limit of 180 applies in the same frame, so the whole 90 degrees are turned
        // at once instead of 10.
        r.stick(0, 0.0f);
        r.frame();
        EXPECT_NEAR(degrees(r.yaw()), 270.0f, 1.01f);  // the target, in whole degrees
    }
    {
        CursorRig r({waypoint(50, 50, 4)});  // nothing selected: no turn
        r.boot().write_float(r.cursor + mc::kYaw, 1.0f);
        r.fe().cursor_glide_to(900.0f, 900.0f, r.cursor);
        r.frame();
        EXPECT_EQ(r.yaw(), 1.0f);
    }
}

TEST(MapCursor, PickTakesTheNearestPlacedWaypointInsideTheMask) {
    // The pick point at cell (40, 60).
    struct Case {
        std::vector<RoutePointSpec> points;
        std::int16_t masked_dx, masked_dz;  // a mask byte cleared (99: none)
        float limit;
        std::int16_t result;
    };
    // Waypoint 0 is a distant decoy in each case, so a result of 0 can only be a mistake. In the
    // first case (41, 61) is about 1.4 cells away and beats the two at 2 cells. In the fourth,
    // (45, 60) is 5 cells off, one more than the mask reaches. In the fifth, the cleared byte
    // hides (41, 61) and the pick falls back to (42, 60).
    const Case cases[] = {
        {{waypoint(0, 0), waypoint(42, 60), waypoint(40, 58), waypoint(41, 61)}, 99, 0, 100.0f, 3},
        {{waypoint(0, 0), waypoint(42, 60), waypoint(40, 58)}, 99, 0, 100.0f, 1},      // equal: the lower
        {{waypoint(0, 0), waypoint(40, 60, 0, 1), waypoint(40, 62)}, 99, 0, 100.0f, 2},  // a path point
        {{waypoint(0, 0), waypoint(45, 60)}, 99, 0, 100.0f, -1},                       // out of reach
        {{waypoint(0, 0), waypoint(42, 60), waypoint(41, 61)}, 1, 1, 100.0f, 1},       // masked out
        {{waypoint(0, 0), waypoint(42, 60)}, 99, 0, 2.0f, -1},                         // not below the limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        CursorRig r(c.points);
        // The first two floats of the map header are the pick point in world units. 609 lies in
        // cell 60 only if the division truncates; rounding would give 61.
        r.boot().write_float(r.map, 405.0f);
        r.boot().write_float(r.map + 4, 609.0f);
        r.boot().write_float(map_cursor_ee::kPickLimit, c.limit);
        // Clears a single mask byte; for (1, 1) it is the one 9 + 1 = 10 places after the centre.
        if (c.masked_dx != 99)
            r.boot().write8(map_cursor_ee::kPickMaskCentre + static_cast<std::uint32_t>(9 * c.masked_dx + c.masked_dz), 0);
        EXPECT_EQ(r.fe().route_pick_waypoint(r.map, r.route), c.result);
    }
}

// Four placed waypoints with path points between the second and the third.
std::vector<RoutePointSpec> jump_route() {
    // By index, 0, 1, 4 and 5 are placed waypoints and 2 and 3 are path points; the jump tests
    // rely on these numbers.
    return {waypoint(10, 10), waypoint(20, 10), waypoint(21, 10, 0, 1), waypoint(22, 10, 0, 1), waypoint(30, 10),
            waypoint(40, 12)};
}

TEST(MapCursor, JumpsFromTheEndsWrapAroundWithTheJumpSound) {
    struct Case {
        std::uint16_t pressed;
        std::int16_t selected, target;
    };
    // R1 goes forward and R2 back, so from the last index 5 the next is 0, and from 0 the previous
    // is 5.
    const Case cases[] = {{pad_button::kR1, 5, 0}, {pad_button::kR2, 0, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pressed);
        CursorRig r(jump_route());
        r.fe().select_waypoint(r.work, c.selected);
        // Both words are set, as on the first frame of a press. The jumps that do not wrap are
        // tested with the repeat-start word alone.
        r.boot().write16(kPadPressed, c.pressed);
        r.boot().write16(kPadRepeatStart, c.pressed);
        r.fe().route_cursor_jump(r.work, 0);
        EXPECT_EQ(r.word(r.work + route_ee::kWorkGlideTarget), c.target);
        EXPECT_EQ(r.state(), mc::kGliding);
        const auto cell = test::route_cell(r.boot(), r.route, c.target);
        // The glide aims at the centre of the waypoint's cell: cell 40 gives 40 * 10 + 5 = 405.
        EXPECT_EQ(r.boot().read_float(r.cursor + mc::kGlideX + gt::kTarget), cell[0] * 10 + 5.0f);
        EXPECT_EQ(r.boot().read_float(r.cursor + mc::kGlideZ + gt::kTarget), cell[1] * 10 + 5.0f);
        EXPECT_EQ(r.jump_sounds(), 1);

        // The glide ends on the placed waypoint, which the jump then selects.
        r.boot().write16(kPadPressed, 0);
        // The buttons are released first, so that the calls in the loop only finish this jump and
        // do not ask for another.
        r.boot().write16(kPadRepeatStart, 0);
        // The update comes before the jump call in each pass. The jump code thereby sees the ended
        // state before the next update clears it, and can make its selection.
        for (int i = 0; i < 100 && r.state() != mc::kGlideEnded; ++i) {
            r.frame();
            r.fe().route_cursor_jump(r.work, 0);
        }
        EXPECT_EQ(r.word(route_ee::kSelectedWaypoint), c.target);
        EXPECT_EQ(r.boot().read8(r.work + route_ee::kWorkJumpKind), jk::kNone);
    }
}

// One press of R1 from waypoint 1 must go on by itself through 2 and 3. Path points are glided to
// but not selected, so the selection stays at 1 until 4 is reached, and that change ends the loop.
TEST(MapCursor, R1WalksOverPathPointsToTheNextPlacedWaypoint) {
    CursorRig r(jump_route());
    r.fe().select_waypoint(r.work, 1);
    r.boot().write16(kPadRepeatStart, pad_button::kR1);
    r.fe().route_cursor_jump(r.work, 0);
    r.boot().write16(kPadRepeatStart, 0);
    // The first target is set by the press itself; the loop then records a target only when it
    // differs from the last one.
    std::vector<int> targets = {r.word(r.work + route_ee::kWorkGlideTarget)};
    for (int i = 0; i < 300 && r.word(route_ee::kSelectedWaypoint) == 1; ++i) {
        r.frame();
        r.fe().route_cursor_jump(r.work, 0);
        const int t = r.word(r.work + route_ee::kWorkGlideTarget);
        if (t != targets.back()) targets.push_back(t);
    }
    EXPECT_EQ(targets, (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(r.word(route_ee::kSelectedWaypoint), 4);
    EXPECT_EQ(r.jump_sounds(), 1);  // the glides on from path points are silent
}

TEST(MapCursor, JumpTargetsByKind) {
    struct Case {
        const char* name;
        std::int16_t selected;
        std::uint8_t forced;
        std::uint16_t repeat;
        std::int16_t picked_cell_x;  // the pick point's cell x (row z 10), -1: far from every waypoint
        std::int16_t target;
        int sounds;
    };
    // R2 from 4 goes to 3 although that is a path point: a jump moves by one index at a time. In
    // the pick case, cell (30, 10) is exactly where waypoint 4 lies. In the last case the target
    // equals the selection, so there is a glide but no sound.
    const Case cases[] = {
        {"R2 back from a placed waypoint", 4, 0, pad_button::kR2, -1, 3, 1},
        {"forced back after a delete: silent", 4, jk::kPreviousForced, 0, -1, 3, 0},
        {"R1 with nothing selected: the pick", -1, 0, pad_button::kR1, 30, 4, 1},
        {"R1 with nothing selected and no pick: remembered", -1, 0, pad_button::kR1, -1, 1, 1},
        {"L1: the remembered waypoint", 4, 0, pad_button::kL1, -1, 1, 1},
        {"L2 onto the selection itself: silent", 1, 0, pad_button::kL2, -1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CursorRig r(jump_route());
        r.fe().select_waypoint(r.work, 1);  // remembered: 1
        r.fe().select_waypoint(r.work, c.selected);
        // Written by hand so that the remembered waypoint is 1 whatever the second selection did
        // to this field.
        r.boot().write16(r.work + route_ee::kWorkLastPlain, 1);
        // The far pick point is cell (150, 140), well outside the mask's reach of 4 cells from any
        // waypoint; the near one is in row 10, since 105 is that row's centre.
        r.boot().write_float(r.map, c.picked_cell_x < 0 ? 1500.0f : c.picked_cell_x * 10 + 5.0f);
        r.boot().write_float(r.map + 4, c.picked_cell_x < 0 ? 1400.0f : 105.0f);
        r.boot().write16(kPadRepeatStart, c.repeat);
        r.fe().route_cursor_jump(r.work, c.forced);
        EXPECT_EQ(r.word(r.work + route_ee::kWorkGlideTarget), c.target);
        EXPECT_EQ(r.jump_sounds(), c.sounds);
        // Silent jumps start a glide too, even the one onto the waypoint already selected.
        EXPECT_EQ(r.state(), mc::kGliding);
    }
}

TEST(MapCursor, NoJumpWhileHeldOrWithoutAKind) {
    CursorRig r(jump_route());
    r.fe().select_waypoint(r.work, 1);
    // A forced kind of 0 leaves the choice to the buttons, and none is down.
    r.fe().route_cursor_jump(r.work, 0);  // no button
    EXPECT_EQ(r.state(), mc::kFree);
    // The jumps repeat from the hold-delay word; the other screens' repeat word does not jump.
    r.boot().write16(kPadRepeat, pad_button::kR1);
    r.fe().route_cursor_jump(r.work, 0);
    EXPECT_EQ(r.state(), mc::kFree);
    // Cleared so that the last part depends only on the held state and the repeat-start word.
    r.boot().write16(kPadRepeat, 0);
    // R1 would start a jump from the free state; while the cursor is held it must change neither
    // the state nor the sounds.
    r.boot().write8(r.cursor + mc::kState, mc::kHeld);
    r.boot().write16(kPadRepeatStart, pad_button::kR1);
    r.fe().route_cursor_jump(r.work, 0);
    EXPECT_EQ(r.state(), mc::kHeld);
    EXPECT_EQ(r.jump_sounds(), 0);
}

TEST(MapCursor, RestorePutsTheCursorBackOnTheSavedCellWithTheSelectedFacing) {
    // The two facings differ on purpose: taking waypoint 0 would give -4 + 8 = 4 steps of yaw,
    // while the selected waypoint 1 gives 3 + 8 = 11.
    CursorRig r({waypoint(50, 50, -4), waypoint(60, 60, 3)});
    r.fe().select_waypoint(r.work, 1);
    // The saved cell is a pair of 16-bit words, x and then z. The cursor returns to the cell's
    // centre: 17 * 10 + 5 = 175 and 23 * 10 + 5 = 235.
    r.boot().write16(r.work + route_ee::kWorkSavedCellX, 17);
    r.boot().write16(r.work + route_ee::kWorkSavedCellX + 2, 23);
    r.fe().cursor_restore(r.work);
    EXPECT_EQ(r.x(), 175.0f);
    EXPECT_EQ(r.z(), 235.0f);
    EXPECT_NEAR(r.yaw(), 11 * kFacingStepRadians, 1e-5f);
}

// The scale is the window's length over the picture's longer side: 200 / 400 = 0.5 in both cases.
// The marker's y runs against the cell's z, so the row is taken from the picture's height: (300 -
// 30) * 16 * 0.5 = 2160.
TEST(MapCursor, MapWindowMarkerScalesTheLongerSideIntoTheWindow) {
    namespace mw = map_window_field;
    struct Case {
        std::uint16_t w, h;
        float marker_x, marker_y;
    };
    // A 200-pixel window; cell (50, 30).
    const Case cases[] = {
        {400, 300, 50 * 16 * 0.5f, (300 - 30) * 16 * 0.5f},  // wider: the width fills it
        {100, 400, 50 * 16 * 0.5f, (400 - 30) * 16 * 0.5f},  // taller: the height
    };
    for (const Case& c : cases) {
        CursorRig r;
        BootImage& b = r.boot();
        const std::uint32_t window = b.alloc_zeroed(3000, 16, 65);
        const std::uint32_t picture = b.alloc_zeroed(56, 16, 10), marker = b.alloc_zeroed(56, 16, 10);
        b.write32(window + mw::kMapSprite, picture);
        b.write32(window + mw::kPositionSprite, marker);
        b.write16(picture + kSpriteWidth, c.w);
        b.write16(picture + kSpriteHeight, c.h);
        // The side that must not set the scale is 999, so dividing by the wrong one gives a
        // clearly different marker position.
        b.write16(window + mw::kWidth, c.h < c.w ? 200 : 999);
        b.write16(window + mw::kHeight, c.h < c.w ? 999 : 200);
        r.fe().route_map_window_marker(window, 50, 30, 135);
        EXPECT_EQ(b.read_float(window + mw::kMarkerX), c.marker_x);
        EXPECT_EQ(b.read_float(window + mw::kMarkerY), c.marker_y);
        // The angle goes to the marker's sprite unchanged, while the size is read from the map
        // picture's sprite.
        EXPECT_EQ(b.read_float(marker + kSpriteAngle), 135.0f);
    }
}

}  // namespace
}  // namespace mr
