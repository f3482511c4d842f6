// The path job ring: queueing, the tick's service (cancellations, probes, one full search per
// call), releasing, and the one-shot find_path.
#include "game/machine/ee_float.hpp"
#include "game/mission/squads/path/path_grid.hpp"
#include "game/mission/squads/path/path_jobs.hpp"
#include "tests/support/path_grid_builder.hpp"
#include "tests/unit/squad_ai/squad_rig.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace mr {
namespace {

using test::path_cell;
using test::SquadRig;

// Puts a path grid drawn as text under a one-squad image. Row z and column x of the strings give
// cell (x, z), with '#' blocked. The accessors work on the ring's raw records and counters, so a
// test can set up a state directly instead of reaching it through a series of calls.
struct JobRig : SquadRig {
    explicit JobRig(const std::vector<std::string>& rows) : SquadRig(test::squad_image(1)) {
        test::build_path_grid(world, rows);
    }
    std::uint8_t* job(int slot) { return world.path_jobs.data() + slot * path_job::kSize; }
    std::int16_t job_s16(int slot, std::size_t f) {
        std::int16_t v;
        std::memcpy(&v, job(slot) + f, 2);
        return v;
    }
    // Writes a record without going through queue_path_job, so head does not move and the test has
    // to set kHead itself. The route-ready, group and member fields keep what they held.
    void put_job(int slot, std::uint8_t kind, std::int16_t fx, std::int16_t fz, std::int16_t tx, std::int16_t tz) {
        std::memcpy(job(slot) + path_job::kFromX, &fx, 2);
        std::memcpy(job(slot) + path_job::kFromZ, &fz, 2);
        std::memcpy(job(slot) + path_job::kToX, &tx, 2);
        std::memcpy(job(slot) + path_job::kToZ, &tz, 2);
        job(slot)[path_job::kKind] = kind;
    }
    std::uint16_t head() const { return path_globals_u16(sim, path_globals::kHead); }
    std::uint16_t tail() const { return path_globals_u16(sim, path_globals::kTail); }
    std::uint16_t served() const { return path_globals_u16(sim, path_globals::kServed); }
};

const std::vector<std::string> kOpen = {
    "#######",
    "#.....#",
    "#.....#",
    "#.....#",
    "#######",
};

// The ring has 64 slots but takes 63 waiting jobs. With tail at 0, one more would carry head from
// 63 round to 0, and head equal to tail already means an empty ring.
TEST(PathJobs, RingTakesSixtyThreeJobsAndRefusesTheNext) {
    JobRig r(kOpen);
    EXPECT_EQ(queue_path_job(r.sim, 1, 2, 5, 3, 7, 2), 0);
    EXPECT_EQ(r.head(), 1);
    EXPECT_EQ(r.job_s16(0, path_job::kFromX), 1);
    EXPECT_EQ(r.job_s16(0, path_job::kFromZ), 2);
    EXPECT_EQ(r.job_s16(0, path_job::kToX), 5);
    EXPECT_EQ(r.job_s16(0, path_job::kToZ), 3);
    EXPECT_EQ(r.job(0)[path_job::kKind], path_job::kFullPath);
    EXPECT_EQ(r.job(0)[path_job::kRouteReady], 0);
    EXPECT_EQ(r.job(0)[path_job::kGroup], 7);
    EXPECT_EQ(r.job(0)[path_job::kMember], 2);
    for (int i = 1; i < 63; ++i) EXPECT_EQ(queue_path_job(r.sim, 1, 1, 2, 2, 0, 0), i);
    // A copy of the whole ring, so that a refused call is shown to write nothing, not even into
    // slot 63, which head points at.
    const auto jobs = r.world.path_jobs;
    EXPECT_EQ(queue_path_job(r.sim, 1, 1, 2, 2, 0, 0), path_job::kRefused);
    EXPECT_EQ(r.head(), 63);
    EXPECT_EQ(r.world.path_jobs, jobs);
}

TEST(PathJobs, DoneJobsNotReleasedBlockTheRing) {
    JobRig r(kOpen);
    // Slots 8 and 9 are the waiting part of the ring. The new job goes into slot 10, and head
    // would then move to 11 if that slot did not hold an unreleased answer.
    set_path_globals_u16(r.sim, path_globals::kHead, 10);
    set_path_globals_u16(r.sim, path_globals::kTail, 8);
    r.job(11)[path_job::kKind] = path_job::kDone;
    EXPECT_EQ(queue_path_job(r.sim, 1, 1, 2, 2, 0, 0), 10);
    EXPECT_EQ(r.head(), 12);  // slot 11 is skipped
    // With 13 to 63 and 0 to 7 all done, head at 12 has no slot to move on to before it meets the
    // tail at 8. The job is refused although slot 12 itself is free.
    for (int s = 13; s < 64; ++s) r.job(s)[path_job::kKind] = path_job::kDone;
    for (int s = 0; s < 8; ++s) r.job(s)[path_job::kKind] = path_job::kDone;
    EXPECT_EQ(queue_path_job(r.sim, 1, 1, 2, 2, 0, 0), path_job::kRefused);
}

// Follows two full searches through three calls. Tail stays on a job in the call that searches it
// and steps past it in the next call, so the ring is drained one call after the last search.
TEST(PathJobs, OneFullSearchPerTick) {
    JobRig r(kOpen);
    ASSERT_EQ(queue_path_job(r.sim, 1, 1, 5, 3, 0, 0), 0);
    ASSERT_EQ(queue_path_job(r.sim, 5, 1, 1, 1, 0, 1), 1);
    run_path_jobs(r.sim);
    EXPECT_TRUE(path_job_done(r.sim, 0));
    EXPECT_EQ(r.job(0)[path_job::kRouteReady], 1);
    EXPECT_EQ(r.job_s16(0, path_job::kFromX), 5);  // the result cell
    EXPECT_EQ(r.job_s16(0, path_job::kFromZ), 3);
    EXPECT_FALSE(path_job_done(r.sim, 1));
    EXPECT_EQ(r.served(), 0);
    EXPECT_EQ(r.tail(), 0);
    // Slot 0 of the route buffer holds the goal cell here, not the start.
    EXPECT_EQ(route_slot(r.sim, 0), (PathWaypoint{5, 3, 0}));

    run_path_jobs(r.sim);
    EXPECT_TRUE(path_job_done(r.sim, 1));
    EXPECT_EQ(r.served(), 1);
    EXPECT_EQ(r.tail(), 1);
    // Both jobs share one route buffer, so the second search has replaced the first job's route. A
    // requester has to take its route before the next search runs.
    EXPECT_EQ(route_slot(r.sim, 0), (PathWaypoint{1, 1, 0}));
    run_path_jobs(r.sim);
    EXPECT_EQ(r.tail(), 2);
    EXPECT_EQ(r.tail(), r.head());
}

TEST(PathJobs, ProbesAndCancellationsAreAnsweredBeforeAWaitingSearch) {
    // The r fields are the cell the probe must answer with: the goal if the line is open, else the
    // last open cell before the wall.
    struct Case {
        const char* name;
        std::int16_t fx, fz, tx, tz;
        std::int16_t rx, rz;
        int marked;  // cells set to 32767
    };
    const std::vector<std::string> map = {
        "#######",
        "#.....#",
        "#...#.#",
        "#######",
    };
    // Reaching x 5 from x 1 marks 4 cells although the line spans five, while stopping at x 3
    // marks 3, as many as the open cells 1 to 3. A probe that starts on a blocked cell, or on its
    // goal, answers its own cell and marks nothing.
    for (const Case& c : {Case{"to its own cell", 2, 1, 2, 1, 2, 1, 0}, Case{"from a blocked cell", 4, 2, 1, 2, 4, 2, 0},
                          Case{"along an open row", 1, 1, 5, 1, 5, 1, 4},
                          Case{"stopped by a wall", 1, 2, 5, 2, 3, 2, 3}}) {
        SCOPED_TRACE(c.name);
        JobRig r(map);
        r.put_job(0, path_job::kCancelled, 0, 0, 0, 0);
        r.put_job(1, path_job::kProbe, c.fx, c.fz, c.tx, c.tz);
        r.put_job(2, path_job::kFullPath, 1, 1, 5, 1);
        // Busy keeps the full search in slot 2 from running, so the call ends with the probe's
        // marks as the last thing done to the grid.
        r.world.path_globals[path_globals::kBusy] = 1;
        set_path_globals_u16(r.sim, path_globals::kHead, 3);
        run_path_jobs(r.sim);
        EXPECT_EQ(r.job(0)[path_job::kKind], path_job::kDone);
        EXPECT_EQ(r.job(1)[path_job::kKind], path_job::kDone);
        EXPECT_EQ(r.job_s16(1, path_job::kFromX), c.rx);
        EXPECT_EQ(r.job_s16(1, path_job::kFromZ), c.rz);
        int marked = 0;
        for (int z = 0; z < 4; ++z)
            for (int x = 0; x < 7; ++x) marked += path_cell(r.world, x, z) == kPathProbed;
        EXPECT_EQ(marked, c.marked);
        // The busy byte holds the full search at the tail.
        EXPECT_EQ(r.job(2)[path_job::kKind], path_job::kFullPath);
        // The two quick answers are passed in the same call, unlike a full search, which keeps the
        // tail on its job until the next one.
        EXPECT_EQ(r.tail(), 2);
    }
}

TEST(PathJobs, OtherMovingMembersAreWallsTheRequesterIsNot) {
    JobRig r(kOpen);
    // Both members get the same status and unit state, so the job's member number is what tells
    // the requester from the obstacle. Positions are cell centres at ten units a cell: cell 3 is
    // 35, cell 1 is 15.
    for (int k : {0, 1}) {
        SquadMember m = r.member(0, k);
        m.put8(squad_member::kStatus, squad_member::kStatusActive);
        m.put16(squad_member::kUnitState, 3);
        m.put16(squad_member::kCellX, 3);
        m.put16(squad_member::kCellZ, k == 0 ? 1 : 3);
        m.put32(squad_member::kX, 35);
        m.put32(squad_member::kZ, (k == 0 ? 10 : 30) + 5);
    }
    // The last two arguments name group 0, member 0 as the requester. The route along row 2
    // touches neither member's cell, so the search succeeds whatever is closed.
    ASSERT_EQ(queue_path_job(r.sim, 1, 2, 5, 2, 0, 0), 0);
    run_path_jobs(r.sim);
    EXPECT_EQ(path_cell(r.world, 3, 3), kPathWall);
    // Compared with the wall value alone, since the search may leave other marks on an open cell.
    EXPECT_NE(path_cell(r.world, 3, 1), kPathWall);
    EXPECT_EQ(r.member(0, 0).u8(squad_member::kStatus), squad_member::kStatusActive);
}

// A member standing on a cell the search would close (a blocked cell, or one a moving squadmate
// covers) still gets a route off it: the job's start and goal are reopened before the search.
// find_path does not reopen them: from a blocked start its route is the start alone.
TEST(PathJobs, AJobsStartAndGoalAreReopenedBeforeTheSearch) {
    const struct {
        const char* name;
        std::vector<std::string> map;
        bool mate_on_start;
    } cases[] = {
        {"start on a blocked cell", {"#######", "##....#", "#.....#", "#....##", "#######"}, false},
        {"start under a moving squadmate", kOpen, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JobRig r(c.map);
        // The mate is member 1 and the job belongs to member 0, so the mate's cell would be closed
        // as an obstacle right under the job's start.
        if (c.mate_on_start) {
            SquadMember mate = r.member(0, 1);
            mate.put8(squad_member::kStatus, squad_member::kStatusActive);
            mate.put16(squad_member::kUnitState, 3);
            mate.put16(squad_member::kCellX, 1);
            mate.put16(squad_member::kCellZ, 1);
            mate.put32(squad_member::kX, 15);
            mate.put32(squad_member::kZ, 15);
        }
        ASSERT_EQ(queue_path_job(r.sim, 1, 1, 5, 3, 0, 0), 0);
        run_path_jobs(r.sim);
        EXPECT_EQ(r.job_s16(0, path_job::kFromX), 5);
        EXPECT_EQ(r.job_s16(0, path_job::kFromZ), 3);
        EXPECT_EQ(path_cell(r.world, 1, 1), kPathTraced);
        EXPECT_EQ(route_slot(r.sim, 0), (PathWaypoint{5, 3, 0}));
    }
    JobRig r(cases[0].map);
    std::vector<std::uint8_t> route;
    // False does not mean an empty route: the buffer is still filled, with the start cell as its
    // first waypoint.
    EXPECT_FALSE(find_path(r.sim, 1, 1, 5, 3, route));
    PathWaypoint w;
    std::memcpy(&w, route.data(), 6);
    EXPECT_EQ(w, (PathWaypoint{1, 1, 0}));
}

TEST(PathJobs, ReleaseFreesTheRouteBufferOnlyForTheServedSlot) {
    JobRig r(kOpen);
    // Slots run from 0 to 63, so 64 is the first bad index. Releasing it must do nothing and
    // asking about it must answer false.
    release_path_job(r.sim, 64);
    EXPECT_FALSE(path_job_done(r.sim, 64));
    r.job(3)[path_job::kKind] = path_job::kDone;
    r.job(3)[path_job::kRouteReady] = 1;
    r.job(5)[path_job::kKind] = path_job::kDone;
    r.job(5)[path_job::kRouteReady] = 1;
    r.world.path_globals[path_globals::kBusy] = 1;
    // Names slot 5 as the owner of the route buffer. Slot 3 is done as well, but its route is no
    // longer there.
    set_path_globals_u16(r.sim, path_globals::kServed, 5);
    // A late taker: its route was overwritten by slot 5's search.
    release_path_job(r.sim, 3);
    EXPECT_EQ(r.job(3)[path_job::kKind], path_job::kFree);
    EXPECT_EQ(r.world.path_globals[path_globals::kBusy], 1);
    EXPECT_EQ(r.served(), 5);
    release_path_job(r.sim, 5);
    EXPECT_EQ(r.world.path_globals[path_globals::kBusy], 0);
    EXPECT_EQ(r.served(), path_globals::kNone);
    // The ready byte survives the release, so a freed slot is told by its kind and not by this
    // byte.
    EXPECT_EQ(r.job(5)[path_job::kRouteReady], 1);
}

TEST(PathJobs, FindPathLeavesTheRingAndTheRouteBuffer) {
    JobRig r(kOpen);
    set_path_globals_u16(r.sim, path_globals::kHead, 4);
    set_path_globals_u16(r.sim, path_globals::kTail, 2);
    // These are copies, taken with head and tail apart, so that a change to the route buffer, the
    // counters or a job record would show.
    const auto out = r.world.path_out;
    const auto globals = r.world.path_globals;
    const auto jobs = r.world.path_jobs;
    std::vector<std::uint8_t> route;
    EXPECT_TRUE(find_path(r.sim, 1, 1, 5, 3, route));
    // Asserted rather than expected because the copy below reads from the start of this buffer.
    ASSERT_EQ(route.size(), world_ee::kPathOutSize);
    PathWaypoint w;
    std::memcpy(&w, route.data(), 6);
    EXPECT_EQ(w, (PathWaypoint{5, 3, 0}));
    EXPECT_EQ(r.world.path_out, out);
    EXPECT_EQ(r.world.path_globals, globals);
    EXPECT_EQ(r.world.path_jobs, jobs);
    EXPECT_FALSE(find_path(r.sim, 1, 1, 6, 9, route));  // a goal outside the bounds

    // Without grid rows find_path returns before it touches the caller's buffer, unlike the
    // blocked start, where it returns false with a route written. The missing grid is also
    // reported once.
    r.world.grid_rows = 0;
    std::vector<std::uint8_t> untouched = {1, 2, 3};
    EXPECT_FALSE(find_path(r.sim, 1, 1, 5, 3, untouched));
    EXPECT_EQ(untouched, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(r.not_ported("FUN_00147270: no passability grid in this scene"), 1u);
}

}  // namespace
}  // namespace mr
