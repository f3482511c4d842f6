/*
 * Plans a unit's path by moving a probe point along its four waypoints, one small piece of work
 * per call, with all progress kept in the unit record. State 2 walks the probe; a blocked probe
 * leads to state 4, which looks for a starting point for the side search, then to states 5 to 7,
 * which step sideways until free, and 8 to 11, which add clearance. The point found becomes a new
 * waypoint and planning starts again from the unit's position. State 3 means planning has ended,
 * and the unit's arrival at waypoint 0 then brings up the next leg.
 */
#include "game/mission/units/unit_route.hpp"

#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/mission/units/unit_movement.hpp"
#include "game/mission/units/unit_routines.hpp"

#include <cmath>

namespace mr {

namespace {

using namespace unit_field;

// The planner's fields of the unit record.
constexpr std::size_t kProbeX = 0x114;
// Shares its storage between two uses, as kDivisor does. The side must be read before the second
// probe is stored, and detour_shift writes the side back when the search ends.
constexpr std::size_t kSide = 0x118;  // in states 5 and 8..11: the second probe's x
constexpr std::size_t kProbeZ = 0x11C;
constexpr std::size_t kDivisor = 0x120;  // in states 5 and 8..11: the second probe's z
constexpr std::size_t kBlockedX = 0x124;
constexpr std::size_t kBlockedZ = 0x128;
constexpr std::size_t kTries = 0x12C;  // f32
constexpr std::size_t kWaypointIndex = 0x132;

using unit_angle::kHalfPi;
constexpr float kProbeStep = 5.0f;
constexpr float kSideStep = 4.999f;
constexpr float kMaxTries = 20.0f;
constexpr float kMaxDivisor = 8192.0f;

struct Point {
    float x;
    float z;
};
// Exact comparison without tolerance: the probe and the unit count as arrived only when they stand
// on the very same coordinates as the waypoint.
bool same(Point a, Point b) { return a.x == b.x && a.z == b.z; }

class Route {
public:
    Route(UnitSystems& u, std::int32_t unit) : u_(u), unit_(unit) {}

    UnitRecord& r() { return unit_at(u_, unit_); }
    Point waypoint(std::int32_t i) {
        return {r().f32(kWaypointX + 4 * static_cast<std::size_t>(i)),
                r().f32(kWaypointZ + 4 * static_cast<std::size_t>(i))};
    }
    void set_waypoint(std::int32_t i, Point p) {
        r().set<float>(kWaypointX + 4 * static_cast<std::size_t>(i), p.x);
        r().set<float>(kWaypointZ + 4 * static_cast<std::size_t>(i), p.z);
    }
    Point get(std::size_t x, std::size_t z) { return {r().f32(x), r().f32(z)}; }
    void put(std::size_t x, std::size_t z, Point p) {
        r().set<float>(x, p.x);
        r().set<float>(z, p.z);
    }
    Point position() { return get(kX, kZ); }
    float heading(Point a, Point b) { return heading_between(a.z, a.x, r().f32(kYaw), b.z, b.x); }
    bool blocked(Point p) { return probe_point(u_, unit_, p.x, p.z); }
    std::int16_t state() { return r().s16(kRouteState); }
    void set_state(std::int16_t s) { r().set<std::int16_t>(kRouteState, s); }
    std::int16_t k() { return r().s16(kWaypointIndex); }
    void set_goal(Point p) { put(kGoalX, kGoalZ, p); }
    // The flag stays set until take_command_goal clears it for a new order.
    void stuck() { set_bit64(r(), kFlagsA, 40, true); }

    // One sideways step from p at the angle.
    static Point side_step(Point p, float angle) {
        float first, second;
        // The first result belongs to z and the second to x, the same pairing as in state 2 of
        // route_step.
        ee_sincos(angle, kSideStep, first, second);
        return {ee_add(p.x, second), ee_add(p.z, first)};
    }
    // Measured from the stored blocked point, not from the moving probe, so the sideways direction
    // stays the same throughout a search.
    float obstacle_heading() { return heading(get(kBlockedX, kBlockedZ), waypoint(k())); }

    // A failed sideways try; at 20 the unit gives up and stands.
    void failed_try() {
        // State 4 sets the count to zero before a side search. Twenty failures of 4.999 units each
        // take the probe about 100 units sideways before the unit is put in state 3 and flagged as
        // stuck.
        const float tries = ee_add(r().f32(kTries), 1.0f);
        r().set<float>(kTries, tries);
        if (tries < kMaxTries) return;
        r().set<std::int16_t>(kState, 3);
        r().set<std::int16_t>(kSubState, 0);
        stuck();
        set_state(3);
    }

private:
    UnitSystems& u_;
    std::int32_t unit_;
};

}  // namespace

void detour_reset(UnitSystems& u, std::int32_t unit) {
    UnitRecord& r = unit_at(u, unit);
    for (std::size_t i = 0; i < 4; ++i) {
        r.set<float>(kWaypointX + 4 * i, r.f32(kGoalX));
        r.set<float>(kWaypointZ + 4 * i, r.f32(kGoalZ));
    }
}

// With k at 3 there is no slot left for a detour, so the unit's own position becomes its goal.
std::int32_t detour_shift(UnitSystems& u, std::int32_t unit, float side) {
    Route route(u, unit);
    const std::int32_t k = route.k();
    if (k > 2) {
        route.set_goal(route.position());
        return 1;
    }
    // Copies from the end downwards so that no waypoint is overwritten before it has been moved.
    // For k = 1, waypoint 2 goes to 3, 1 goes to 2 and the probe point becomes 1; the old waypoint
    // 3 is lost.
    for (std::int32_t i = 3; i > k; --i) route.set_waypoint(i, route.waypoint(i - 1));
    route.set_waypoint(k, route.get(kProbeX, kProbeZ));
    // State 1 checks the route again from the unit's position, including the leg to the new
    // waypoint. The side is remembered so that the next obstacle is passed on the same side,
    // through state 6 or 7.
    route.set_state(1);
    route.r().set<float>(kSide, side);
    return 1;
}

void route_step(UnitSystems& u, std::int32_t unit, std::int32_t cut_short) {
    Route route(u, unit);
    switch (route.state()) {
        case 0:
            detour_reset(u, unit);
            route.r().set<float>(kSide, 0.0f);
            [[fallthrough]];
        case 1:
            route.put(kProbeX, kProbeZ, route.position());
            route.set_state(2);
            route.r().set<std::int16_t>(kWaypointIndex, 0);
            [[fallthrough]];
        case 2: {
            const std::int16_t k = route.k();
            const Point w = route.waypoint(k);
            const Point before = route.get(kProbeX, kProbeZ);
            float c, s;
            ee_sincos(route.heading(before, w), kProbeStep, c, s);
            const Point p{step_toward(before.x, w.x, std::fabs(s)), step_toward(before.z, w.z, std::fabs(c))};
            route.put(kProbeX, kProbeZ, p);
            if (same(p, w)) {
                route.r().set<std::int16_t>(kWaypointIndex, static_cast<std::int16_t>(k + 1));
                if (k + 1 > 3) route.set_state(3);
            } else if (route.blocked(p)) {
                if ((cut_short & 1) != 0) {
                    // The goal must be set first, because detour_reset copies it into all four
                    // waypoints.
                    route.set_goal(before);
                    route.set_state(3);
                    detour_reset(u, unit);
                } else {
                    route.put(kBlockedX, kBlockedZ, p);
                    route.r().set<float>(kDivisor, 2.0f);
                    route.set_state(4);
                }
            }
            break;
        }
        case 4: {
            const Point b = route.get(kBlockedX, kBlockedZ);
            const Point w = route.waypoint(route.k());
            const float divisor = route.r().f32(kDivisor);
            // Tests points between the obstacle and the waypoint, starting halfway and closing in
            // on the obstacle while they are free. With the obstacle at 0 and the waypoint at 80
            // these are 40, 20, 10 and so on; the first blocked one is where the side search
            // starts. The divisor goes from 2 to 8192 in twelve free tests, and then the unit is
            // flagged as stuck.
            const Point p{ee_add(b.x, ee_div(ee_sub(w.x, b.x), divisor)),
                          ee_add(b.z, ee_div(ee_sub(w.z, b.z), divisor))};
            route.put(kProbeX, kProbeZ, p);
            if (same(p, w)) {
                route.stuck();
                route.set_state(3);
            } else if (route.blocked(p)) {
                const float side = route.r().f32(kSide);
                // A side left from an earlier detour fixes the direction; zero, as set by state 0,
                // has both sides tried together.
                if (side < 0.0f) {
                    route.set_state(6);
                } else if (side > 0.0f) {
                    route.set_state(7);
                } else {
                    route.set_state(5);
                    // Both probes start from the same blocked point. This overwrites the side and
                    // the divisor, which have already been read.
                    route.put(kSide, kDivisor, p);
                }
                route.r().set<float>(kTries, 0.0f);
            } else {
                const float doubled = 2.0f * divisor;
                route.r().set<float>(kDivisor, doubled);
                if (doubled >= kMaxDivisor) {
                    route.stuck();
                    route.set_state(3);
                }
            }
            break;
        }
        case 5: {
            const float e = route.obstacle_heading();
            const Point p = Route::side_step(route.get(kProbeX, kProbeZ), ee_sub(e, kHalfPi));
            const Point q = Route::side_step(route.get(kSide, kDivisor), ee_add(e, kHalfPi));
            route.put(kProbeX, kProbeZ, p);
            route.put(kSide, kDivisor, q);
            const bool p_free = !route.blocked(p);
            if (p_free) route.set_state(8);
            const bool q_free = !route.blocked(q);
            if (q_free) {
                // A random number is drawn only when both sides are free, so reordering these
                // tests would change the sequence of draws.
                if (!p_free || ((u.draw() >> 16) & 1u) != 0) {
                    route.set_state(9);
                    route.put(kProbeX, kProbeZ, q);
                }
            }
            if (!p_free && !q_free) route.failed_try();
            break;
        }
        case 6:
        case 7: {
            const std::int16_t state = route.state();
            const float e = route.obstacle_heading();
            const Point p = Route::side_step(route.get(kProbeX, kProbeZ),
                                             state == 6 ? ee_sub(e, kHalfPi) : ee_add(e, kHalfPi));
            route.put(kProbeX, kProbeZ, p);
            if (route.blocked(p))
                route.failed_try();
            else
                route.set_state(state == 6 ? 8 : 9);
            break;
        }
        case 8:
        case 9:
        case 10:
        case 11: {
            const std::int16_t state = route.state();
            const bool left = state == 8 || state == 10;
            const float side = left ? -1.0f : 1.0f;
            const float e = route.obstacle_heading();
            const Point q =
                Route::side_step(route.get(kProbeX, kProbeZ), left ? ee_sub(e, kHalfPi) : ee_add(e, kHalfPi));
            route.put(kSide, kDivisor, q);
            // Goes up to two steps beyond the first free point, about 10 units, to keep clear of
            // the obstacle. If a step is blocked, the probe still holds the last free point, and
            // that one becomes the waypoint.
            if (route.blocked(q)) {
                detour_shift(u, unit, side);
            } else {
                route.put(kProbeX, kProbeZ, q);
                if (state <= 9)
                    route.set_state(static_cast<std::int16_t>(state + 2));
                else
                    detour_shift(u, unit, side);
            }
            break;
        }
        default:
            break;
    }

    // The end step of a planned route: arrived, or on to the next leg.
    if (route.state() != 3) return;
    // Reached in the same call that ends planning, as the state is read again after the switch.
    const Point here = route.position();
    if (!same(here, route.waypoint(0))) return;
    if (same(route.waypoint(0), route.waypoint(1))) {
        route.set_goal(here);
        return;
    }
    // Drops the waypoint just reached and moves the rest down; waypoint 3 keeps its value. State 1
    // then plans again from here.
    for (std::int32_t i = 0; i < 3; ++i) route.set_waypoint(i, route.waypoint(i + 1));
    route.set_state(1);
}

}  // namespace mr
