/*
 * Applies the start, waypoint and hold lines of the mission edits to the route tables in the
 * booted game's memory. For each such line, apply_route_edits calls route_edit, which finds the
 * route the group picked, checks the request and either writes it or returns the reason for
 * refusal. Edits run in the order they were read and each reads the tables afresh, so a later line
 * sees what an earlier one changed. A refused line writes nothing to the routes.
 */
#include "game/pc/route_edits.hpp"

#include "game/frontend/pilot_roster.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/machine/text_int.hpp"
#include "game/machine/world.hpp"
#include "game/pc/mission_edits.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace mr {

namespace {

// A route row: u32 address of its points at +0, s16 count at +4 (route_ee's header layout).
constexpr std::int32_t kFacingMin = -7;  // sixteenths of a turn
// Together with kFacingMin this gives sixteen headings, one for each sixteenth of a turn.
constexpr std::int32_t kFacingMax = 8;
// A mask of two bits, 0x20 and 0x01; either one alone blocks the cell.
constexpr std::uint16_t kBlockedCell = 0x21;

// The table has one byte for each group, read as signed so that 0xFF becomes -1, which the caller
// takes as no route.
std::int8_t picked_route(const BootImage& boot, std::uint32_t index_table, std::int32_t group) {
    return static_cast<std::int8_t>(boot.read8(index_table + static_cast<std::uint32_t>(group)));
}

// The reason the edit is refused, or nothing when it was applied.
std::optional<std::string> route_edit(BootImage& boot, const MissionEdit& edit) {
    const auto groups = static_cast<std::int32_t>(boot.read32(world_ee::kGroupCount));
    const std::uint32_t index_table = boot.read32(world_ee::kRouteIndexTable);
    const std::uint32_t route_table = boot.read32(world_ee::kRouteTable);
    const auto width = static_cast<std::int32_t>(boot.read32(world_ee::kPassGridStride));
    const auto height = static_cast<std::int32_t>(boot.read32(world_ee::kGridRows));
    const std::uint32_t grid = boot.read32(world_ee::kPassGrid);

    // Must come before picked_route, which uses the group as an index into the table.
    if (edit.group < 0 || edit.group >= groups)
        return "group not in this mission (" + std::to_string(groups) + " groups)";
    if (std::string reason = protected_squad_reason(boot, boot.read32(roster_ee::kStageTableWord), edit.group); !reason.empty())
        return reason;
    const std::int8_t route = picked_route(boot, index_table, edit.group);
    if (route < 0 || route_table == 0) return std::string("the group has no route");
    // The count includes the edited group itself, so 1 means it is the sole user. From 2 on,
    // writing the points would move other groups as well.
    std::int32_t sharing = 0;
    for (std::int32_t g = 0; g < groups; ++g)
        if (picked_route(boot, index_table, g) == route) ++sharing;
    const std::string r = std::to_string(route);
    if (sharing >= 2) return "its route " + r + " is shared by " + std::to_string(sharing) + " groups";
    const std::uint32_t row = route_table + static_cast<std::uint32_t>(route) * route_ee::kHeaderSize;
    const std::uint32_t points = boot.read32(row);
    const auto count = static_cast<std::int16_t>(boot.read16(row + route_ee::kHeaderCount));
    if (points == 0 || count < 1) return "its route " + r + " has no waypoints";

    const std::string group = std::to_string(edit.group);
    // Only the count changes; the points stay in memory. A later waypoint line for this group can
    // then reach waypoint 0 alone, as the count is read again for each edit.
    if (edit.verb == "hold") {
        boot.write16(row + route_ee::kHeaderCount, 1);
        log_mission_edit(boot, "group " + group + " holds its start (route " + r + " " + std::to_string(count) +
                                   " -> 1 waypoint)");
        return std::nullopt;
    }
    const bool start = edit.verb == "start";
    if (edit.values.size() < (start ? 2u : 3u)) return std::string("missing values");
    // A waypoint line has its number in front, so x and z sit one place later: "2 10 12" is
    // waypoint 2 at (10, 12), while a start line "10 12" is waypoint 0.
    const std::size_t first = start ? 0 : 1;
    const std::int32_t w = start ? 0 : atoi_int32(edit.values[0]);
    const std::int32_t x = atoi_int32(edit.values[first]);
    const std::int32_t z = atoi_int32(edit.values[first + 1]);
    std::optional<std::int32_t> heading;
    if (start && edit.values.size() >= 4 && edit.values[2] == "heading") heading = atoi_int32(edit.values[3]);
    if (w < 0 || w >= count) return "route " + r + " has waypoints 0.." + std::to_string(count - 1);
    // The grid's outer frame is never a start or a waypoint.
    if (x < 1 || z < 1 || x >= std::int64_t{width} - 1 || z >= std::int64_t{height} - 1)
        return "cell outside the map (" + std::to_string(width) + " x " + std::to_string(height) + " cells)";
    // Without a grid no cell counts as blocked. Cells are 16-bit words in rows: with width 64, x
    // 10 and z 3 is cell 202, at byte 404.
    const std::uint16_t flags =
        grid == 0 ? 0
                  : boot.read16(grid + (static_cast<std::uint32_t>(z) * static_cast<std::uint32_t>(width) +
                                        static_cast<std::uint32_t>(x)) * 2);
    if ((flags & kBlockedCell) != 0) return "the cell is blocked (flags " + std::to_string(flags) + ")";
    if (heading && (*heading < kFacingMin || *heading > kFacingMax)) return std::string("heading outside -7..8");

    // All checks are done by this point, so the writes below are made together or not at all.
    const std::uint32_t at = points + static_cast<std::uint32_t>(w) * route_ee::kPointSize;
    const auto old_x = static_cast<std::int16_t>(boot.read16(at + route_ee::kPointX));
    const auto old_z = static_cast<std::int16_t>(boot.read16(at + route_ee::kPointZ));
    boot.write16(at + route_ee::kPointX, static_cast<std::uint32_t>(x));
    boot.write16(at + route_ee::kPointZ, static_cast<std::uint32_t>(z));
    // The heading is stored as a signed byte: -3 becomes 0xFD.
    if (heading) boot.write8(at + route_ee::kPointDirection, static_cast<std::uint32_t>(*heading) & 0xFF);
    log_mission_edit(boot, "group " + group + " route " + r + " waypoint " + std::to_string(w) + " (" +
                               std::to_string(old_x) + ", " + std::to_string(old_z) + ") -> (" + std::to_string(x) +
                               ", " + std::to_string(z) + ")" +
                               (heading ? ", heading " + std::to_string(*heading) : std::string()));
    return std::nullopt;
}

}  // namespace

void apply_route_edits(BootImage& boot) {
    const MissionEditsRead read = read_mission_edits(boot);
    for (const MissionEdit& edit : read.edits) {
        // The other verbs belong to apply_squad_edits, which skips these three in turn. A new
        // route verb has to be added in both places, or it would be refused there as unknown.
        if (edit.verb != "start" && edit.verb != "waypoint" && edit.verb != "hold") continue;
        if (const std::optional<std::string> reason = route_edit(boot, edit)) {
            refuse_mission_edit(boot, edit, *reason);
        } else {
            ++boot.mission_edits_applied;
        }
    }
}

}  // namespace mr
