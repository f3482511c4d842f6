// Waypoint models on the ROUTE SETUP map: the stacking rule for waypoints that share a cell, a
// marker record's two model instances stood on the ground, the focused record placed at the
// selected route's first waypoint, a marker's heading, and the selected route's waypoint models
// with their sprites (waypoint, action kind, start and end).
#include "game/frontend/front_end.hpp"
#include "game/frontend/route_map_words.hpp"
#include "game/frontend/route_setup_work.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/frontend/route_view.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/ee_float.hpp"

#include <utility>

namespace mr {

namespace {


namespace wm = route_ee::waypoint_marks;
namespace mi = route_ee::marker_instance;

// The draw-queue priority of the waypoint sprites.
constexpr std::uint16_t kWaypointMarksPriority = 40;

// The route header's first word is the address of its point table, and points lie kPointSize bytes
// apart. The index is not checked here, so callers bound it against the header's count first where
// it could be out of range.
std::uint32_t waypoint_at(EeView ee, std::uint32_t route, std::int32_t i) {
    return ee.read32(route) + route_ee::kPointSize * static_cast<std::uint32_t>(i);
}

// A screen position is two 16-bit halves, x then y, and only the low 16 bits of each value are
// kept.
void put_position(EeView ee, std::uint32_t at, std::int32_t x, std::int32_t y) {
    ee.write16(at + 0, static_cast<std::uint16_t>(x));
    ee.write16(at + 2, static_cast<std::uint16_t>(y));
}

void clear_position(EeView ee, std::uint32_t at) { put_position(ee, at, route_ee::kNoPosition, route_ee::kNoPosition); }

// Only the x half is tested, which is enough because clear_position writes the marker value to
// both halves.
bool has_position(EeView ee, std::uint32_t at) {
    return static_cast<std::int16_t>(ee.read16(at)) != route_ee::kNoPosition;
}

// Sprite colour bytes and position, then queued.
void place_sprite(EeView ee, std::uint32_t sprite, std::uint8_t grey, std::uint8_t alpha, std::uint32_t position) {
    // Despite the wording above, queuing is left to the caller. That lets route_map_waypoint_marks
    // store a waypoint sprite's angle between this call and the queue entry.
    for (std::uint32_t c = 0; c < 3; ++c) ee.write8(sprite + kSpriteColour + c, grey);
    ee.write8(sprite + kSpriteAlpha, alpha);
    ee.write16(sprite + kSpriteX, ee.read16(position + 0));
    ee.write16(sprite + kSpriteY, ee.read16(position + 2));
}

}  // namespace

// Counts the other points of the route that share point i's cell, split by bit 0 of their flags,
// and returns their sum. An index outside the route gives -1 with both counts zero, so
// place_waypoint_model can pass -1 for "no waypoint" and get no sinking. Example: a plain point i
// sharing its cell with one plain and one flagged point gives plain 1, flagged 1 and returns 2.
// Later points count as well as earlier ones, unlike in route_map_waypoints.
std::int32_t FrontEnd::waypoint_stack_counts(std::uint32_t route, std::int16_t i, std::int16_t& plain,
                                             std::int16_t& flagged) const {
    plain = 0;
    flagged = 0;
    const std::int32_t count = static_cast<std::int16_t>(ee.read16(route + route_ee::kHeaderCount));
    if (i < 0 || i >= count) return -1;
    const std::uint32_t own = waypoint_at(ee, route, i);
    const std::uint16_t x = ee.read16(own + route_ee::kPointX), z = ee.read16(own + route_ee::kPointZ);
    std::int32_t matches = 0;
    for (std::int32_t j = 0; j < count; ++j) {
        const std::uint32_t p = waypoint_at(ee, route, j);
        // Both coordinates are compared as raw 16-bit words, so the sign of a cell number does not
        // matter here.
        if (ee.read16(p + route_ee::kPointX) != x || ee.read16(p + route_ee::kPointZ) != z) continue;
        ++matches;
        ++((ee.read16(p + route_ee::kPointFlags) & 1) != 0 ? flagged : plain);
    }
    // Waypoint i itself was counted among the matches.
    --((ee.read16(own + route_ee::kPointFlags) & 1) != 0 ? flagged : plain);
    return matches - 1;
}

// Puts the focus record at a map position and prepares both of its model instances. The return
// value of the stacking count is dropped because the two counts are already zero for an index
// outside the route. With ground 20, two plain points and one flagged point on the cell, the
// record's height is 20 - 12 - 2.5 = 5.5 and the instances stand at 4.5.
void FrontEnd::place_waypoint_model(float x, float z, std::uint32_t record, std::uint32_t route, std::int16_t i) const {
    std::int16_t plain = 0, flagged = 0;
    (void)waypoint_stack_counts(route, i, plain, flagged);
    const float ground = map_ground_height(x, z);
    const EeFpuScope fpu;
    ee.write_float(record + route_ee::kFocusX, x);
    ee.write_float(record + route_ee::kFocusZ, z);
    // Each waypoint already on the cell sinks the model: a plain one by 6, a flagged one by 2.5.
    const float y = ee_add(ee_add(ground, -6.0f * static_cast<float>(plain)), -2.5f * static_cast<float>(flagged));
    ee.write_float(record + route_ee::kFocusY, y);
    const float w = ee_add(y, -1.0f);
    // Both instances get the same place, so either can be the one shown. Their x and z stay at
    // zero and only the height is carried; the map position itself lives in the record.
    for (const std::uint32_t field : {route_ee::kFocusInstance, route_ee::kFocusWaypointInstance}) {
        const std::uint32_t inst = ee.read32(record + field);
        ee.write_float(inst + mi::kX, 0.0f);
        ee.write_float(inst + mi::kZ, 0.0f);
        ee.write_float(inst + mi::kY, w);
    }
    // Index -1 means no waypoint is selected and picks the plain focus instance; any other index
    // picks the waypoint instance. The map word of the chosen instance's own record is then copied
    // to the focus record, so the two must be kept in step when the choice changes.
    const std::uint32_t shown = ee.read32(record + (i == -1 ? route_ee::kFocusInstance : route_ee::kFocusWaypointInstance));
    ee.write32(record + route_ee::kFocusMapWord, ee.read32(ee.read32(shown + mi::kRecord) + mi::kRecordMapWord));
}

// Position and heading come from different places: the cell from the first entry of the work
// area's array, the stacking index from the work area's selection, and the heading from the route
// status words. The status words must therefore already name the intended waypoint when this runs.
void FrontEnd::place_cursor_marker(std::uint32_t work) const {
    const std::uint32_t first = ee.read32(work + route_ee::kWorkArray);
    const std::int32_t cx = static_cast<std::int16_t>(ee.read16(first + route_ee::kPointX));
    const std::int32_t cz = static_cast<std::int16_t>(ee.read16(first + route_ee::kPointZ));
    const std::uint32_t route = ee.read32(work + route_ee::kWorkHeaders) + route_ee::kHeaderSize * ee.read8(work + route_ee::kWorkSquad);
    const auto selected = static_cast<std::int16_t>(ee.read16(work + route_ee::kWorkWaypoint));
    const std::uint32_t record = ee.read32(work + route_ee::kWorkFocus);
    {
        const EeFpuScope fpu;
        // A cell is 10 units wide and the model stands at its centre, so cell 7 gives 10 * 7 + 5 =
        // 75.
        place_waypoint_model(ee_add(static_cast<float>(10 * cx), 5.0f), ee_add(static_cast<float>(10 * cz), 5.0f), record,
                             route, selected);
    }
    // The heading of the waypoint the route selection names, in steps of the factor word.
    const auto index = static_cast<std::int16_t>(ee.read16(route_ee::kSelectedWaypoint));
    const std::uint32_t point = waypoint_at(ee, ee.read32(route_ee::kSelectedHeader), index);
    const float steps = static_cast<float>(ee.read8(point + route_ee::kPointDirection) + 8);
    // The heading goes in after place_waypoint_model, which sets position and height but leaves
    // the heading alone.
    set_marker_heading(steps * ee.read_float(route_view_ee::kListWordE), record);
}

// The heading is stored three times, in the record and in both instances, so it stays the same
// whichever instance is shown.
void FrontEnd::set_marker_heading(float heading, std::uint32_t record) const {
    ee.write_float(record + route_ee::kFocusHeading, heading);
    ee.write_float(ee.read32(record + route_ee::kFocusInstance) + mi::kHeading, heading);
    ee.write_float(ee.read32(record + route_ee::kFocusWaypointInstance) + mi::kHeading, heading);
}

// Works in two passes over the route: the first sets up and places a model for each point on a
// placed tile, the second draws those models and projects them to the screen. Screen positions,
// angles and variants go into the part of the block chosen by parity, and route_map_waypoint_marks
// finds them there when given the same parity. A null block, map or route leaves everything
// untouched.
void FrontEnd::route_map_waypoints(std::uint32_t block, std::uint32_t map, std::uint32_t route, std::uint8_t parity,
                                   std::uint32_t camera) const {
    if (block == 0 || map == 0 || route == 0) return;
    const EeFpuScope fpu;
    const float cx = ee.read_float(map + 0x0), cz = ee.read_float(map + 0x4);
    const std::int32_t n = static_cast<std::int16_t>(ee.read16(route + route_ee::kHeaderCount));
    const std::uint32_t instances = ee.read32(block + wm::kInstances);
    const auto instance = [&](std::int32_t i) { return instances + mi::kSize * static_cast<std::uint32_t>(i); };
    const auto cell = [&](std::int32_t i) {
        const std::uint32_t p = waypoint_at(ee, route, i);
        return std::pair<std::int32_t, std::int32_t>{static_cast<std::int16_t>(ee.read16(p + route_ee::kPointX)),
                                                     static_cast<std::int16_t>(ee.read16(p + route_ee::kPointZ))};
    };
    const auto flagged = [&](std::int32_t i) { return (ee.read16(waypoint_at(ee, route, i) + route_ee::kPointFlags) & 1) != 0; };

    // The models, stood on the ground relative to the map origin; earlier waypoints on the same
    // cell sink a later one (a plain one by 6, a flagged one by 2.5).
    for (std::int32_t i = 0; i < n; ++i) {
        const auto [x, z] = cell(i);
        // The second pass makes the same test, so it never draws or projects an instance that was
        // not set up here.
        if (!map_tile_placed(map, x, z)) continue;
        // The order of the tests matters: the first point wins over the last, so a route of one
        // point uses the first model, and the flag is looked at only for points in between.
        const std::uint32_t source = i == 0       ? wm::kSourceFirst
                                     : i == n - 1 ? wm::kSourceLast
                                     : flagged(i) ? wm::kSourceFlagged
                                                  : wm::kSourcePlain;
        const std::uint32_t inst = instance(i);
        map_marker_setup(inst, ee.read32(block + source));
        const float wx = ee_add(static_cast<float>(10 * x), 5.0f), wz = ee_add(static_cast<float>(10 * z), 5.0f);
        // Instances are placed relative to the map origin, while the ground height below is looked
        // up with the absolute position.
        ee.write_float(inst + mi::kX, ee_sub(wx, cx));
        ee.write_float(inst + mi::kZ, ee_sub(wz, cz));
        std::int32_t plain_below = 0, flagged_below = 0;
        // Only earlier points are counted, so models on one cell step downwards in route order.
        // The first stands 1 below the ground, and a third point above which two plain ones
        // already stand is at ground - 1 - 12.
        for (std::int32_t j = 0; j < i; ++j)
            if (cell(j) == cell(i)) ++(flagged(j) ? flagged_below : plain_below);
        const float y = ee_add(ee_add(ee_add(map_ground_height(wx, wz), -1.0f), -6.0f * static_cast<float>(plain_below)),
                               -2.5f * static_cast<float>(flagged_below));
        ee.write_float(inst + mi::kY, y);
        // The byte is widened without a sign, so a stored 255 counts as 263 steps rather than 7.
        const std::uint8_t direction = ee.read8(waypoint_at(ee, route, i) + route_ee::kPointDirection);
        ee.write_float(inst + mi::kHeading,
                       ee.read_float(route_ee::kWaypointHeadingStep) * static_cast<float>(direction + 8));
    }

    const std::uint32_t actions = block + wm::kActionPositions + wm::kActionStride * parity;
    // The action positions and the count are written before the early return, so an empty route
    // leaves no old action marks and a count of zero for the sprite step to loop over.
    for (std::uint32_t k = 0; k < wm::kActionMarkers; ++k) clear_position(ee, actions + 4 * k);
    ee.write16(block + wm::kCounts + 2u * parity, static_cast<std::uint32_t>(n));
    if (n < 1) return;

    const std::uint32_t positions = block + wm::kPositions + wm::kPositionsStride * parity;
    const std::uint32_t angles = block + wm::kAngles + wm::kAnglesStride * parity;
    const std::uint32_t ends = block + wm::kEndPositions + wm::kPositionsStride * parity;
    const std::uint32_t variants = block + wm::kEndVariants + wm::kVariantsStride * parity;
    std::uint32_t markers = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const auto u = static_cast<std::uint32_t>(i);
        // Both positions are cleared ahead of the skips below, so a point on an unplaced tile or
        // off the screen has no sprite this time instead of its old one.
        clear_position(ee, positions + 4 * u);
        clear_position(ee, ends + 4 * u);
        const auto [x, z] = cell(i);
        if (!map_tile_placed(map, x, z)) continue;
        const std::uint32_t inst = instance(i);
        const std::uint32_t point = waypoint_at(ee, route, i);
        const std::uint8_t kind = ee.read8(point + route_ee::kPointMarker);
        map_draw_item(inst);
        // The action instances are handed out in the order the points are met, up to
        // kActionMarkers. The sprite positions further down are indexed by the kind itself, so if
        // two visible points had the same kind the later position would stand.
        if (kind != route_ee::kNoMarker && markers < wm::kActionMarkers) {
            const std::uint32_t marker = ee.read32(block + wm::kActionInstances) + mi::kSize * markers++;
            map_marker_setup(marker, ee.read32(block + wm::kActionSource));
            // The three coordinates are copied as raw words, so the action model stands exactly
            // where the waypoint's model does.
            for (const std::uint32_t f : {mi::kX, mi::kY, mi::kZ}) ee.write32(marker + f, ee.read32(inst + f));
            map_draw_item(marker);
        }
        std::int32_t sx = 0, sy = 0, depth = 0;
        const MapPoint at{ee.read_float(inst + mi::kX), ee.read_float(inst + mi::kY), ee.read_float(inst + mi::kZ)};
        if (map_point_offscreen(at, sx, sy, depth)) continue;
        // A flagged point keeps its model but gets no waypoint sprite, because its position stays
        // cleared.
        if ((ee.read16(point + route_ee::kPointFlags) & 1) == 0) {
            // The waypoint's direction turned by the camera's yaw, the sprite pointing back.
            const double step = read_double(ee, route_ee::kMarkDirectionFactor);
            const double factor = read_double(ee, route_ee::kMarkAngleFactor);
            const double direction = ee.read8(point + route_ee::kPointDirection) + 8;
            const float turned = ee_d2f(ee_dmul(ee_dmul(direction, step), factor));
            const float yaw = ee_d2f(ee_dsub(0.0, ee_dmul(ee.read_float(camera + route_view_ee::kCamYaw), factor)));
            // The angle is brought into range after each sum. With turned 270 and yaw -30 the
            // first sum is 240, and adding 180 gives 420, which comes back to 60.
            const float angle = whole_turns(ee_add(whole_turns(ee_add(turned, yaw)), 180.0f));
            put_position(ee, positions + 4 * u, sx, sy);
            ee.write_float(angles + 4 * u, angle);
        }
        if (kind != route_ee::kNoMarker) put_position(ee, actions + 4u * kind, sx, sy);
        // The first point takes variant 0 and the last variant 1; a route of one point has only
        // the start mark. Variants of points in between are not written, and are not read either,
        // since their end positions stay cleared.
        if (i == 0) {
            put_position(ee, ends, sx, sy);
            ee.write16(variants, 0);
        } else if (i == n - 1) {
            put_position(ee, ends + 4 * u, sx, sy);
            ee.write16(variants + 2 * u, 1);
        }
    }
}

// Queues the sprites for the positions that route_map_waypoints left for this parity. It takes the
// count from the block rather than from the route, so it covers exactly the entries that were
// cleared or filled there.
void FrontEnd::route_map_waypoint_marks(std::uint32_t block, std::uint8_t parity, std::uint8_t zoom_shown) const {
    constexpr std::uint8_t kTopZoom = 2, kGrey = 128;
    if (zoom_shown != kTopZoom || transition_state(0) != 0) return;
    // Each call that gets this far moves the blink by one step, so calling twice in a frame would
    // double its speed. The early return above leaves the level standing while the marks are
    // hidden.
    const std::uint8_t level = map_sprite_blink(ee, route_ee::kWaypointBlinkLevel, route_ee::kWaypointBlinkStep);
    const auto queue = [&](std::uint32_t address, std::uint8_t kind) { draw_queue_add(address, kind, 1, kWaypointMarksPriority); };
    queue(ee.read32(ee.read32(block + wm::kPacketRecord)), kDrawPackets);
    queue(ee.read32(ee.read32(block + wm::kSpriteSet) + 4), kDrawPackets);

    const std::int32_t count = static_cast<std::int16_t>(ee.read16(block + wm::kCounts + 2u * parity));
    const std::uint32_t positions = block + wm::kPositions + wm::kPositionsStride * parity;
    const std::uint32_t angles = block + wm::kAngles + wm::kAnglesStride * parity;
    for (std::int32_t i = 0; i < count; ++i) {
        const auto u = static_cast<std::uint32_t>(i);
        if (!has_position(ee, positions + 4 * u)) continue;
        const std::uint32_t sprite = ee.read32(block + wm::kSprites + 4 * u);
        // The level drives both colour and alpha here, so waypoint sprites dim as they fade.
        // Action and end marks keep a fixed grey and change only in alpha.
        place_sprite(ee, sprite, level, level, positions + 4 * u);
        ee.write32(sprite + kSpriteAngle, ee.read32(angles + 4 * u));
        queue(sprite, kDrawSprite);
    }
    // Action and end markers: grey, blinking, queued after their sprite set's packet.
    const auto grey_mark = [&](std::uint32_t sprite, std::uint32_t position, std::uint32_t set) {
        place_sprite(ee, sprite, kGrey, level, position);
        queue(ee.read32(set + 4), kDrawPackets);
        queue(sprite, kDrawSprite);
    };
    const std::uint32_t actions = block + wm::kActionPositions + wm::kActionStride * parity;
    for (std::uint32_t k = 0; k < wm::kActionMarkers; ++k)
        if (has_position(ee, actions + 4 * k))
            grey_mark(ee.read32(block + wm::kActionSprites + 4 * k), actions + 4 * k, ee.read32(block + wm::kActionSets + 4 * k));
    const std::uint32_t ends = block + wm::kEndPositions + wm::kPositionsStride * parity;
    const std::uint32_t variants = block + wm::kEndVariants + wm::kVariantsStride * parity;
    for (std::int32_t i = 0; i < count; ++i) {
        const auto u = static_cast<std::uint32_t>(i);
        if (!has_position(ee, ends + 4 * u)) continue;
        // Read only after the position test, because the variant is written only for points whose
        // end position was set.
        const auto variant = static_cast<std::uint32_t>(static_cast<std::int16_t>(ee.read16(variants + 2 * u)));
        grey_mark(ee.read32(block + wm::kEndSprites + 4 * u), ends + 4 * u, ee.read32(block + wm::kEndSets + 4 * variant));
    }
}

}  // namespace mr
