// The ROUTE SETUP map cursor's glides and jumps: a glide that starts fast and slows to a stop on
// its target, the jumps along the route with R1, R2, L1 and L2 (or forced by an editing command),
// the placed waypoint nearest the map's pick point, and the cursor marker of the 2D map window.
// Float work in the EE floating-point mode.
#include "game/frontend/map_cursor.hpp"
#include "game/frontend/route_map_words.hpp"

#include "game/frontend/front_end.hpp"
#include "game/frontend/map_window.hpp"
#include "game/frontend/route_setup_work.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/machine/world.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace mr {

namespace {

namespace mc = route_ee::map_cursor;
namespace gt = route_ee::glide_track;
namespace rp = route_point_field;
namespace rr = route_row_field;
using namespace map_cursor_ee;

// Reads a halfword with its sign, so a stored 0xFFFF comes out as the -1 that the callers test for
// "no waypoint".
std::int16_t s16(EeView ee, std::uint32_t address) { return static_cast<std::int16_t>(ee.read16(address)); }

// The index is not checked against the route's count, and -1 would give an address one entry
// before the table.
std::uint32_t route_entry(EeView ee, std::uint32_t route, std::int32_t i) {
    return ee.read32(route + rr::kTable) + static_cast<std::uint32_t>(RoutePoint::kSize) * static_cast<std::uint32_t>(i);
}

// The centre of entry i's cell, in world units (a cell is 10 units).
float cell_centre(EeView ee, std::uint32_t route, std::int32_t i, std::size_t field) {
    // Cell 12 covers 120 to 130 and gives 125.
    return static_cast<float>(s16(ee, route_entry(ee, route, i) + static_cast<std::uint32_t>(field)) * 10 + 5);
}

constexpr float kTurnGliding = 10.0f;   // degrees a frame
constexpr float kTurnSteered = 180.0f;  // while the stick moves the cursor: at once
// Half of a 45-degree sector in whole degrees; added to a heading before the division by 45, it
// rounds to the nearest sector.
constexpr std::int32_t kHalfSector = 22;
constexpr std::int32_t kEdgeMargin = 150;
// The terrain map header's size in 100-unit tiles (s16).
constexpr std::uint32_t kMapWidthTiles = static_cast<std::uint32_t>(world_ee::kMapWidth);
constexpr std::uint32_t kMapDepthTiles = static_cast<std::uint32_t>(world_ee::kMapDepth);

}  // namespace

// One update of the cursor by its state, then of its marker's heading. A glide passes from
// kGliding through kGlideEnded, which lasts until the next update, back to kFree;
// route_cursor_jump uses the state between to select the target or to start the next glide. The
// heading turns in all states, by at most the turn limit that the state's own step has stored.
void FrontEnd::cursor_update(std::uint32_t cursor, std::uint32_t map, std::uint32_t route, std::int16_t selection,
                             std::uint32_t camera) const {
    if (cursor == 0 || map == 0 || camera == 0) return;
    const std::uint8_t state = ee.read8(cursor + mc::kState);
    if (state == mc::kFree) {
        cursor_free_step(cursor, map, route, selection, camera);
    } else if (state == mc::kGlideEnded) {
        ee.write8(cursor + mc::kState, mc::kFree);
    } else if (state == mc::kGliding) {
        glide_step(cursor + mc::kGlideX);
        // Only the z track's result is tested: cursor_glide_to starts both tracks with the same
        // frame count, so they end in the same update.
        if (glide_step(cursor + mc::kGlideZ) == 0) ee.write8(cursor + mc::kState, mc::kGlideEnded);
        float x = ee.read_float(cursor + mc::kGlideX + gt::kCurrent);
        float z = ee.read_float(cursor + mc::kGlideZ + gt::kCurrent);
        {
            const EeFpuScope fpu;
            ee.write_float(cursor + mc::kTurnLimit, kTurnGliding);
            // The steps are the way from the cursor's present position to the glide's new one,
            // taken before x and z are clamped below.
            ee.write_float(cursor + mc::kStepX, ee_sub(x, ee.read_float(cursor + mc::kX)));
            ee.write_float(cursor + mc::kStepZ, ee_sub(z, ee.read_float(cursor + mc::kZ)));
            // A glide keeps to the map itself.
            const auto w = static_cast<float>(s16(ee, map + kMapWidthTiles) * 100 - 1);
            const auto d = static_cast<float>(s16(ee, map + kMapDepthTiles) * 100 - 1);
            // A map 20 tiles wide gives w = 1999, the last whole unit on the map.
            x = std::clamp(x, 0.0f, w);
            z = std::clamp(z, 0.0f, d);
        }
        place_waypoint_model(x, z, cursor, route, selection);
    }

    // With no waypoint selected the marker keeps its heading. The entry comes from the route at
    // kSelectedHeader, not from the route argument.
    const std::int16_t selected = s16(ee, route_ee::kSelectedWaypoint);
    if (selected == -1) return;
    const std::uint32_t point = route_entry(ee, ee.read32(route_ee::kSelectedHeader), selected);
    const auto facing = static_cast<std::int8_t>(ee.read8(point + rp::kHeading16));
    float yaw = 0;
    {
        const EeFpuScope fpu;
        const double to_degrees = read_double(ee, kRadiansToDegreesB);
        // Both headings are cut to whole degrees, so the difference and the limit below are
        // integer work.
        const auto cur = static_cast<std::int16_t>(d2i_sat(ee_dmul(ee.read_float(cursor + mc::kYaw), to_degrees)));
        const float facing_radians = eefp::mulss(static_cast<float>(facing + 8), ee.read_float(kFacingStep));
        const auto tgt = static_cast<std::int16_t>(d2i_sat(ee_dmul(facing_radians, to_degrees)));
        // The difference is folded once into -180..180 so that the marker turns the short way.
        // From 350 to 10, d is 340 and becomes -20; with a limit of 10 the heading is 350 + 10 =
        // 360, which wraps to 0, and the next update can reach 10.
        std::int32_t d = cur - tgt;
        if (d > 180)
            d -= 360;
        else if (d < -180)
            d += 360;
        // Below the limit the marker takes the target heading itself, so it does not swing around
        // it. With the steered limit of 180 the target is reached in one update, even from exactly
        // opposite.
        const std::int32_t lim = f2i_sat(ee.read_float(cursor + mc::kTurnLimit));
        std::int32_t heading = tgt;
        if (std::abs(d) >= lim) {
            heading = d <= 0 ? cur + lim : cur - lim;
            if (heading < 0)
                heading += 360;
            else if (heading >= 360)
                heading -= 360;
        }
        yaw = ee_d2f(ee_dmul(heading, read_double(ee, kDegreesToRadians)));
    }
    set_marker_heading(yaw, cursor);
}

// Moves the cursor by one cell in the stick's direction as seen through the camera. A move is
// always a whole cell on one or both axes, so the cursor stays on cell centres; the finer stick
// angle goes only into the step fields.
void FrontEnd::cursor_free_step(std::uint32_t cursor, std::uint32_t map, std::uint32_t route, std::int16_t selection,
                                std::uint32_t camera) const {
    float x = ee.read_float(cursor + mc::kX), z = ee.read_float(cursor + mc::kZ);
    const std::int16_t octant = s16(ee, kStickOctant);
    // Octant -1 means no stick direction: the steps become zero and the slow turn limit returns,
    // but the model is still placed, at the unchanged position.
    if (octant == -1) {
        ee.write_float(cursor + mc::kStepX, 0.0f);
        ee.write_float(cursor + mc::kStepZ, 0.0f);
        ee.write_float(cursor + mc::kTurnLimit, kTurnGliding);
        place_waypoint_model(x, z, cursor, route, selection);
        return;
    }
    {
        const EeFpuScope fpu;
        const float view_heading = ee.read_float(camera + route_view_ee::kCamYaw);
        std::int32_t hd = d2i_sat(ee_dmul(view_heading, read_double(ee, kRadiansToDegrees)));
        // The remainder of a negative number is negative in C++, hence the second + 360: a yaw of
        // -100 degrees becomes 260.
        hd = ((hd + 360) % 360 + 360) % 360;
        hd = (hd + kHalfSector) % 360;
        // A heading of 30 degrees gives (30 + 22) / 45, sector 1; the result lies in 0..7.
        const std::int32_t q = f2i_sat(ee_div(static_cast<float>(hd), 45.0f));
        // Subtracting the camera's sector turns the stick octant into a map direction. Octant 1
        // with sector 3 gives -2, which folds to 6, a step of -10 in z.
        std::int32_t k = octant - q;
        if (k >= 8)
            k -= 8;
        else if (k < 0)
            k += 8;
        static constexpr float kSteps[8][2] = {{10, 0}, {10, 10}, {0, 10}, {-10, 10},
                                               {-10, 0}, {-10, -10}, {0, -10}, {10, -10}};
        // An octant outside the table moves the cursor by nothing.
        const float dx = k >= 0 && k < 8 ? kSteps[k][0] : 0.0f, dz = k >= 0 && k < 8 ? kSteps[k][1] : 0.0f;
        float nx = ee_add(x, dx), nz = ee_add(z, dz);

        // The unrounded stick angle relative to the camera. Its cosine and sine make a step of
        // length 1 that tells the direction, not the distance of 10 units moved.
        const float a = ee_d2f(ee_dsub(ee_dmul(ee.read_float(kStickAngle), read_double(ee, kStickToRadians)),
                                       view_heading));
        ee.write_float(cursor + mc::kStepX, ee_cosf(a));
        ee.write_float(cursor + mc::kStepZ, ee_sinf(a));
        ee.write_float(cursor + mc::kTurnLimit, kTurnSteered);

        // On the centre of the cell, and 155 units (15.5 cells) inside the map's edges.
        const auto snap = [](float v) {
            // The floor matters below zero, where truncation would round towards cell 0: 127 gives
            // 125, and -3 gives -5.
            return ee_add(ee_d2f(ee_dmul(std::floor(static_cast<double>(ee_div(v, 10.0f))), 10.0)), 5.0f);
        };
        nx = snap(nx);
        nz = snap(nz);
        // For 20 tiles the upper bound is 1845. It and the lower bound of 155 are themselves cell
        // centres, so clamping after the snap keeps the cursor on a centre.
        const auto hx = static_cast<float>(s16(ee, map + kMapWidthTiles) * 100 - 5 - kEdgeMargin);
        const auto hz = static_cast<float>(s16(ee, map + kMapDepthTiles) * 100 - 5 - kEdgeMargin);
        const auto low = static_cast<float>(kEdgeMargin + 5);
        x = nx > hx ? hx : std::max(low, nx);
        z = nz > hz ? hz : std::max(low, nz);
    }
    place_waypoint_model(x, z, cursor, route, selection);
}

// Puts the cursor back on the cell saved in the work record and turns its marker straight to the
// selected waypoint's heading, without the turn limit of cursor_update. It needs a selected
// waypoint; the cursor's state and glide tracks are not written here.
void FrontEnd::cursor_restore(std::uint32_t work) const {
    const std::uint32_t cursor = ee.read32(work + route_ee::kWorkFocus);
    const auto centre = [&](std::uint32_t field) { return static_cast<float>(s16(ee, work + field) * 10 + 5); };
    place_waypoint_model(centre(route_ee::kWorkSavedCellX), centre(route_ee::kWorkSavedCellX + 2), cursor,
                         ee.read32(work + route_ee::kWorkHeader), s16(ee, work + route_ee::kWorkWaypoint));
    const std::uint32_t point =
        route_entry(ee, ee.read32(route_ee::kSelectedHeader), s16(ee, route_ee::kSelectedWaypoint));
    const auto facing = static_cast<std::int8_t>(ee.read8(point + rp::kHeading16));
    float yaw = 0;
    {
        const EeFpuScope fpu;
        yaw = eefp::mulss(static_cast<float>(facing + 8), ee.read_float(kFacingStepB));
    }
    set_marker_heading(yaw, cursor);
}

// Prepares one axis for glide_step, which lowers the step by the decrement before each move. With
// step 2 * delta / n and decrement step / (n + 1), the n moves add up to delta. For a delta of 100
// in 4 frames the step is 50 and the decrement 10, so the moves are 40, 30, 20 and 10.
void FrontEnd::glide_start(std::uint32_t track, float current, float target, std::int32_t frames) const {
    // Fewer than one frame would divide by zero and never reach its last frame: one frame.
    const std::int32_t n = std::max(frames, 1);
    const EeFpuScope fpu;
    const float delta = ee_sub(target, current);
    const float step = ee_div(ee_add(delta, delta), static_cast<float>(n));
    ee.write_float(track + gt::kCurrent, current);
    ee.write_float(track + gt::kTarget, target);
    ee.write_float(track + gt::kStep, step);
    ee.write_float(track + gt::kDecrement, ee_div(step, static_cast<float>(n + 1)));
    ee.write32(track + gt::kFrames, static_cast<std::uint32_t>(n));
}

// Returns the frames left, 0 on the last one. The caller must stop there, since a further call
// would count below zero and move past the target.
std::int32_t FrontEnd::glide_step(std::uint32_t track) const {
    const EeFpuScope fpu;
    const auto k = static_cast<std::int32_t>(ee.read32(track + gt::kFrames));
    const float step = ee_sub(ee.read_float(track + gt::kStep), ee.read_float(track + gt::kDecrement));
    ee.write_float(track + gt::kStep, step);
    ee.write32(track + gt::kFrames, static_cast<std::uint32_t>(k - 1));
    // The last frame stores the target itself, so rounding errors of the added steps do not remain
    // in the final position.
    ee.write_float(track + gt::kCurrent,
                   k == 1 ? ee.read_float(track + gt::kTarget) : ee_add(ee.read_float(track + gt::kCurrent), step));
    return k - 1;
}

// Starts a glide from the cursor's position whose length grows with the distance, up to
// kEeSecondFrames frames, reached at kGlideUnits. Short glides, even one of no distance, are
// raised to the kGlideFraction share of that maximum.
void FrontEnd::cursor_glide_to(float tx, float tz, std::uint32_t cursor) const {
    std::int32_t n = 0;
    const float x = ee.read_float(cursor + mc::kX), z = ee.read_float(cursor + mc::kZ);
    {
        const EeFpuScope fpu;
        const float dx = ee_sub(tx, x), dz = ee_sub(tz, z);
        const float dist = eefp::sqrtss(ee_add(eefp::mulss(dx, dx), eefp::mulss(dz, dz)));
        const auto most = static_cast<std::int32_t>(ee.read32(kEeSecondFrames));
        const float frames = static_cast<float>(most);
        n = f2i_sat(eefp::mulss(ee_div(dist, kGlideUnits), frames));
        const float least = eefp::mulss(ee.read_float(kGlideFraction), frames);
        if (n > most)
            n = most;
        else if (static_cast<float>(n) < least)
            n = f2i_sat(least);
    }
    // One frame count for both axes keeps the path straight and lets cursor_update watch a single
    // track.
    glide_start(cursor + mc::kGlideX, x, tx, n);
    glide_start(cursor + mc::kGlideZ, z, tz, n);
    ee.write8(cursor + mc::kState, mc::kGliding);
}

// No EE float arithmetic here: the distance is a double square root (rounded to nearest, as the
// game's double routines round) converted with ee_d2f.
std::int16_t FrontEnd::route_pick_waypoint(std::uint32_t point, std::uint32_t route) const {
    // The distance is measured in cells, not units, so the point is first brought to its cell.
    const std::int32_t cx = f2i_sat(ee.read_float(point)) / 10;
    const std::int32_t cz = f2i_sat(ee.read_float(point + 4)) / 10;
    // Starting from the limit means that a waypoint at or beyond it is not picked, and the result
    // stays -1.
    float best = ee.read_float(kPickLimit);
    std::int16_t result = -1;
    const std::int16_t count = s16(ee, route + rr::kCount);
    for (std::int16_t i = 0; i < count; ++i) {
        const std::uint32_t p = route_entry(ee, route, i);
        if ((ee.read16(p + rp::kFlags) & rp::kPathPoint) != 0) continue;
        const std::int32_t dx = s16(ee, p + rp::kCellX) - cx, dz = s16(ee, p + rp::kCellZ) - cz;
        // This box test must come before the mask read, as it bounds the offsets that index the
        // mask.
        if (std::abs(dx) >= kPickReach || std::abs(dz) >= kPickReach) continue;
        // The mask address is its centre, with 9 bytes per step in x: dx = -1 and dz = 2 read the
        // byte 7 before the centre.
        if (ee.read8(kPickMaskCentre + static_cast<std::uint32_t>(9 * dx + dz)) == 0) continue;
        const float dist = ee_d2f(std::sqrt(static_cast<double>(dx * dx + dz * dz)));
        // The strict comparison gives a tie to the waypoint that comes first in the route.
        if (dist < best) {
            best = dist;
            result = i;
        }
    }
    return result;
}

void FrontEnd::route_map_window_marker(std::uint32_t window, std::int16_t x, std::int16_t z,
                                       std::int16_t heading) const {
    namespace mw = map_window_field;
    const std::uint32_t picture = ee.read32(window + mw::kMapSprite);
    const std::int32_t w = ee.read16(picture + kSpriteWidth), h = ee.read16(picture + kSpriteHeight);
    // The picture is scaled by its longer side, so the window measure taken here must belong to
    // the same side as the std::max below; a square picture uses the height.
    const std::int32_t pixels = s16(ee, window + (h < w ? mw::kWidth : mw::kHeight));
    const EeFpuScope fpu;
    const float scale = ee_div(static_cast<float>(pixels), static_cast<float>(std::max(w, h)));
    ee.write_float(window + mw::kMarkerX, eefp::mulss(static_cast<float>(x * 16), scale));
    // The z axis runs against the picture's y axis, hence h - z. With a 256 x 128 picture in a
    // window 128 wide the scale is 0.5, and z = 28 gives 100 * 16 * 0.5 = 800, or 50 pixels in
    // 1/16 pixel.
    ee.write_float(window + mw::kMarkerY, eefp::mulss(static_cast<float>((h - z) * 16), scale));
    ee.write_float(ee.read32(window + mw::kPositionSprite) + kSpriteAngle, static_cast<float>(heading));
}

// Chooses a jump kind, finds its target and starts the glide there. The kind and the target stay
// in the work record while the glide runs, so that a later call, in the state kGlideEnded, can
// select the waypoint reached or go on from a path point.
void FrontEnd::route_cursor_jump(std::uint32_t scene, std::uint8_t forced) const {
    namespace jk = route_ee::jump_kind;
    const std::uint32_t route = ee.read32(scene + route_ee::kWorkHeader);
    const std::uint32_t cursor = ee.read32(scene + route_ee::kWorkFocus);
    ee.write16(route_ee::kPickedWaypoint,
               static_cast<std::uint16_t>(route_pick_waypoint(ee.read32(scene + route_ee::kWorkMapHeader), route)));
    const std::int16_t count = s16(ee, route + rr::kCount);
    // The range test comes first, so -1 and other indices outside the route count as no path point
    // and are not looked up.
    const auto is_path = [&](std::int32_t i) { return i >= 0 && i < count && route_is_path_point(route, i); };
    const std::uint8_t state = ee.read8(cursor + mc::kState);

    std::int32_t w = -1;
    if (state == mc::kFree) {
        const std::int16_t s = s16(ee, scene + route_ee::kWorkWaypoint);
        // From here on w is the entry the jump starts from, or -1 when no plain waypoint is
        // selected.
        w = s == -1 || is_path(s) ? -1 : s;
        const std::uint16_t pressed = ee.read16(kPadPressed), repeat = ee.read16(kPadRepeatStart);
        std::uint8_t kind = jk::kNone;
        if ((pressed & pad_button::kR1) != 0 && s == count - 1)
            kind = jk::kFirst;
        else if ((pressed & pad_button::kR2) != 0 && s == 0)
            kind = jk::kLast;
        else if ((repeat & pad_button::kR1) != 0)
            kind = jk::kNext;
        else if ((repeat & pad_button::kR2) != 0)
            kind = jk::kPrevious;
        else if ((repeat & (pad_button::kL1 | pad_button::kL2)) != 0)
            kind = jk::kRemembered;
        // Written on each call in the free state, so a call without buttons clears the kind of an
        // earlier jump. A forced kind wins over the buttons, but is taken up only in this state.
        ee.write8(scene + route_ee::kWorkJumpKind, forced != jk::kNone ? forced : kind);
    }
    if (state == mc::kGlideEnded) {
        const std::int16_t t = s16(ee, scene + route_ee::kWorkGlideTarget);
        if (t >= 0 && t < count) {
            if (!is_path(t)) {
                // Clearing the kind ends the jump: the test below then returns without starting
                // another glide.
                ee.write8(scene + route_ee::kWorkJumpKind, jk::kNone);
                select_waypoint(scene, t);
            } else {
                w = t;  // the jump goes on from the path point
            }
        }
    }
    const std::uint8_t kind = ee.read8(scene + route_ee::kWorkJumpKind);
    if (state == mc::kGliding || kind == jk::kNone) return;

    const std::uint32_t squad = ee.read8(scene + route_ee::kWorkSquad);
    // The remembered waypoint is kept per squad. It is the target for kRemembered and the fallback
    // when none of the branches below sets another.
    const std::int16_t remembered = s16(ee, scene + route_ee::kWorkLastPlain + 2 * squad);
    std::int32_t t = remembered;
    if (kind == jk::kFirst) {
        t = 0;
    } else if (kind == jk::kLast) {
        t = count - 1;
    } else if (w == -1) {
        const std::int16_t picked = s16(ee, route_ee::kPickedWaypoint);
        // With no entry to step from, next and previous first go to the waypoint near the pick
        // point.
        if ((kind == jk::kNext || kind == jk::kPrevious) && picked != -1) t = picked;
    } else if (kind == jk::kNext) {
        t = route_next_waypoint(route, w);
    } else if (kind == jk::kPrevious || kind == jk::kPreviousForced) {
        t = route_previous_index(route, static_cast<std::int16_t>(w));
    }
    // Stored before the glide starts, because the call that finds the glide ended reads its target
    // from here.
    ee.write16(scene + route_ee::kWorkGlideTarget, static_cast<std::uint16_t>(t));
    if (t == -1) return;
    cursor_glide_to(cell_centre(ee, route, t, rp::kCellX), cell_centre(ee, route, t, rp::kCellZ), cursor);
    // No sound for a glide that goes on from a path point, for a target that is already the
    // current waypoint, or for a forced jump.
    if (!is_path(w) && t != s16(ee, scene + route_ee::kWorkWaypoint) && forced == jk::kNone)
        sound_play(kJumpSound);
}

}  // namespace mr
