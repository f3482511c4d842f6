/*
 * Lists the mission's tables as they stand in EE RAM. write_mission_dump opens the text file,
 * fills one DumpTables with name lists and table addresses, and hands it to write_group for each
 * squad and to write_route for the routes, so both work from the same values. The stage member has
 * to be set before write_group runs, because that function finds its rows through it. Formatted
 * lines go through put_line, which bounds their length. A file that cannot be opened leads to a
 * log line and an early return.
 */
#include "game/pc/mission_dump.hpp"

#include "game/frontend/game.hpp"
#include "game/frontend/pilot_roster.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world.hpp"
#include "game/mission/boot/ai_setup.hpp"
#include "game/mission/boot/map_build.hpp"
#include "game/mission/boot/stage_lists.hpp"
#include "game/mission/boot/stage_routes.hpp"
#include "game/mission/boot/stage_tables.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/pc/mission_edits.hpp"
#include "game/pc/squad_edits.hpp"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

namespace mr {

namespace {

// The size includes the terminating zero, so at most 511 characters of a line survive.
constexpr std::size_t kDumpLineBytes = 512;
// The unit, command and aux arrays run in parallel: one unit number indexes all three, each with
// its own stride. Unit 7 lies at byte 3584, 224 and 420 of them.
constexpr std::uint32_t kUnitRecordSize = 512;
constexpr std::uint32_t kCommandRecordSize = 32;
constexpr std::uint32_t kAuxRecordSize = 60;
constexpr std::uint32_t kUnitX = 0;  // f32 x, y, z
constexpr std::uint32_t kUnitY = 4;
constexpr std::uint32_t kUnitZ = 8;
constexpr std::uint32_t kAuxWordA = 0;  // s16
constexpr std::uint32_t kAuxWordB = 4;
constexpr std::uint32_t kAuxWordC = 12;
constexpr std::uint32_t kChoiceRowSize = 5;  // four s8 route numbers, then the u8 formation flag
constexpr std::uint32_t kChoiceFormation = 4;
// A floor for the route listing: a stored count of 0 or 1 still lists three routes.
constexpr std::int32_t kMinRoutesShown = 3;
// Caps the routes written out; the ROUTES heading still prints the uncapped number.
constexpr std::int32_t kMaxRoutes = 64;
constexpr std::int32_t kMaxPointsShown = 64;
// Each group owns three consecutive unit numbers, used or not, so member k of group g is unit 3 *
// g + k.
constexpr std::int32_t kMembers = 3;

// One line, formatted into 512 bytes (longer lines are cut) and ended with a line feed. The
// compilers check every format against its arguments: as C99 formats (%zu among them), which
// mingw-w64 calls gnu_printf and clang only knows as printf.
#if defined(__MINGW32__)
__attribute__((format(gnu_printf, 2, 3)))
#else
__attribute__((format(printf, 2, 3)))
#endif
void put_line(std::ostream& out, const char* format, ...);
// vsnprintf cuts an overlong line and still terminates it. The line feed is added outside the
// buffer, so a cut line ends properly too.
void put_line(std::ostream& out, const char* format, ...) {
    char buffer[kDumpLineBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    out << buffer << '\n';
}

// The cast restores the sign: 0xFFFF becomes -1, which the "no unit entry" test in write_group
// relies on.
std::int16_t dump_s16(const BootImage& boot, std::uint32_t address) {
    return static_cast<std::int16_t>(boot.read16(address));
}
// 0xFF becomes -1, so a picked route byte can be tested for being negative.
std::int8_t dump_s8(const BootImage& boot, std::uint32_t address) {
    return static_cast<std::int8_t>(boot.read8(address));
}
std::int32_t dump_s32(const BootImage& boot, std::uint32_t address) {
    return static_cast<std::int32_t>(boot.read32(address));
}

// The tests run in rising order, each relying on the returns before it: 0..2, 3..6, 7, then 8 and
// up.
const char* kind_of(std::int32_t group) {
    if (group <= 2) return "PLAYER";
    if (group <= 6) return "ally / NPC";
    if (group == 7) return "support";
    return "enemy";
}

// Writes one waypoint record as hex, high digit first, with a space after the 4th, 8th and 12th
// byte. A byte of 0x3C comes out as "3C".
std::string raw_bytes(const BootImage& boot, std::uint32_t at) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint32_t b = 0; b < route_ee::kPointSize; ++b) {
        const std::uint8_t byte = boot.read8(at + b);
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
        if (b == 3 || b == 7 || b == 11) text += ' ';
    }
    return text;
}

// Filled once per dump and then only read. The stage member is optional because it can be built
// only when the table's address is known.
struct DumpTables {
    std::uint32_t table = 0;
    std::vector<std::string> types;
    std::vector<std::string> weapons;
    std::optional<StageTableEntries> stage;  // the unit entries and group rows, held to the table
    std::int32_t groups = 0;
    std::uint32_t route_index = 0;
    std::uint32_t route_table = 0;
};

// Needs d.stage set and g inside the group count; the loop in write_mission_dump provides both.
void write_group(const BootImage& boot, const DumpTables& d, std::ostream& out, std::int32_t g) {
    const std::uint32_t row = d.stage->group(static_cast<std::uint32_t>(g));
    const std::int16_t id = dump_s16(boot, row + StageTable::kGroupKey);
    const std::int16_t entry = dump_s16(boot, row + StageTable::kGroupUnitEntry);
    const std::int16_t members = dump_s16(boot, row + StageTable::kGroupMembers);
    out << '\n';
    // Has to come before the unit lookup: cast to unsigned, an entry of -1 would become
    // 4294967295.
    if (entry < 0) {
        put_line(out, "GROUP %d (id %d): no unit entry (count %d)", g, id, members);
        return;
    }
    std::int16_t w[8];
    const std::uint32_t at = d.stage->unit(static_cast<std::uint32_t>(entry));
    // Eight consecutive signed shorts. Those used by name below are 0 (type), 1 (team), 3 (weapon)
    // and 7 (ability).
    for (std::uint32_t i = 0; i < 8; ++i) w[i] = dump_s16(boot, at + 2 * i);
    // The index is tested against the list before the cast. "-" marks a type outside it, and the
    // next line checks for that mark so that no files are looked up under it.
    const std::string type = list_has_index(w[0], d.types) ? d.types[static_cast<std::size_t>(w[0])] : "-";
    const UnitTypeFiles files = type == "-" ? UnitTypeFiles{} : read_unit_type_files(boot, type);
    const std::string weapon = list_has_index(w[3], d.weapons) ? d.weapons[static_cast<std::size_t>(w[3])] : "none";
    const std::string reason = protected_squad_reason(boot, d.table, g);
    const std::string suffix = reason.empty() ? "" : "   PROTECTED: " + reason;

    put_line(out, "GROUP %d (id %d, %s): %d member%s, unit entry %d, team %d%s", g, id, kind_of(g), members,
             members == 1 ? "" : "s", entry, w[1], suffix.c_str());
    put_line(out, "  type %d %s (model %s, prog %s), weapon %d %s, ability %d", w[0], file_name_tail(type).c_str(),
             file_name_tail(files.model).c_str(), file_name_tail(files.program).c_str(), w[3],
             file_name_tail(weapon).c_str(), w[7]);
    put_line(out, "  entry shorts: %d %d %d %d %d %d %d %d", w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
    // kRouteChoices holds the address of the table, not the table itself. Rows are 5 bytes, so
    // group 9 starts at byte 45 and its formation flag is byte 49.
    const std::uint32_t choices = boot.read32(ai_boot_ee::kRouteChoices) + static_cast<std::uint32_t>(g) * kChoiceRowSize;
    // One signed byte per group. A negative value selects no route, and the start line below is
    // then left out.
    const std::int8_t picked = dump_s8(boot, d.route_index + static_cast<std::uint32_t>(g));
    put_line(out, "  route choices %d / %d / %d / %d, formation flag %d, picked route %d", dump_s8(boot, choices),
             dump_s8(boot, choices + 1), dump_s8(boot, choices + 2), dump_s8(boot, choices + 3),
             boot.read8(choices + kChoiceFormation), picked);
    if (d.route_table != 0 && picked >= 0) {
        const std::uint32_t route = d.route_table + static_cast<std::uint32_t>(picked) * route_ee::kHeaderSize;
        // The route header begins with the address of its waypoints. Both the count and this
        // address are tested before waypoint 0 is read.
        const std::uint32_t points = boot.read32(route);
        if (dump_s16(boot, route + route_ee::kHeaderCount) > 0 && points != 0)
            put_line(out, "  start: route %d waypoint 0 = cell (%d, %d), heading %d x 22.5 deg", picked,
                     dump_s16(boot, points + route_ee::kPointX), dump_s16(boot, points + route_ee::kPointZ), dump_s8(boot, points + route_ee::kPointDirection));
    }
    for (std::int32_t k = 0; k < kMembers; ++k) {
        const auto u = static_cast<std::uint32_t>(kMembers * g + k);
        const std::uint32_t unit = boot.read32(world_ee::kUnitArray) + u * kUnitRecordSize;
        const std::int16_t state = dump_s16(boot, unit + sim_ee::kUnitState);
        // Slots within the member count are printed even at state 0; slots past it only when their
        // state is not 0. With 2 members, the third slot shows up only if its unit has a state.
        if (k >= members && state == 0) continue;
        const std::uint32_t command = boot.read32(world_ee::kCommandArray) + u * kCommandRecordSize;
        const std::uint32_t aux = boot.read32(world_ee::kAuxArray) + u * kAuxRecordSize;
        // Command goals are integers in sixteenths, so a stored 200 prints as 12.5. The unit's own
        // position is stored as floats and needs no scaling.
        put_line(out, "  member %d (unit %u): state %d, position (%.1f, %.1f, %.1f), command (%.1f, %.1f) heading %d, "
                      "aux %d (%d, %d)",
                 k, u, state, static_cast<double>(boot.read_float(unit + kUnitX)),
                 static_cast<double>(boot.read_float(unit + kUnitY)), static_cast<double>(boot.read_float(unit + kUnitZ)),
                 static_cast<double>(dump_s32(boot, command + command_field::kGoalX)) / 16.0,
                 static_cast<double>(dump_s32(boot, command + command_field::kGoalZ)) / 16.0,
                 dump_s16(boot, command + command_field::kHeading), dump_s16(boot, aux + kAuxWordA), dump_s16(boot, aux + kAuxWordB),
                 dump_s16(boot, aux + kAuxWordC));
    }
}

// The caller makes sure the route table address is not 0.
void write_route(const BootImage& boot, const DumpTables& d, std::ostream& out, std::int32_t r) {
    const std::uint32_t row = d.route_table + static_cast<std::uint32_t>(r) * route_ee::kHeaderSize;
    const std::uint32_t points = boot.read32(row);
    const std::int16_t count = dump_s16(boot, row + route_ee::kHeaderCount);
    std::string picked_by;
    // Groups store their route, not the other way round, so all groups are scanned for r. Several
    // may share one route.
    for (std::int32_t g = 0; g < d.groups; ++g)
        if (dump_s8(boot, d.route_index + static_cast<std::uint32_t>(g)) == r) picked_by += " " + std::to_string(g);
    // Completes the word "group" in the format: no picks give "groups: none", while picks by 3 and
    // 5 give "group: 3 5".
    picked_by = picked_by.empty() ? "s: none" : ":" + picked_by;
    put_line(out, "route %d: %d waypoint%s at %08X; picked by group%s", r, count, count == 1 ? "" : "s", points,
             picked_by.c_str());
    // Stops at the count or at 64, whichever comes first. A count of 0 or below, or a waypoint
    // address of 0, lists nothing.
    for (std::int32_t i = 0; i < count && i < kMaxPointsShown && points != 0; ++i) {
        const std::uint32_t at = points + static_cast<std::uint32_t>(i) * route_ee::kPointSize;
        put_line(out, "    wp %2d: cell (%4d, %4d) heading %3d op %3d flags %04X   raw %s", i, dump_s16(boot, at + route_ee::kPointX),
                 dump_s16(boot, at + route_ee::kPointZ), dump_s8(boot, at + route_ee::kPointDirection), dump_s8(boot, at + route_ee::kPointMarker),
                 boot.read16(at + route_ee::kPointFlags), raw_bytes(boot, at).c_str());
    }
}

}  // namespace

void dump_header_line(std::ostream& out, std::uint32_t round, std::uint32_t mission, std::uint32_t stage,
                      std::uint32_t stage_index, std::uint32_t team, std::int32_t blocks_x, std::int32_t blocks_z,
                      std::int32_t cells_x, std::int32_t cells_z) {
    put_line(out,
             "==== MISSION DUMP: round %u mission %u, stage %u (stage index %u), player team %u, map %d x %d blocks "
             "= %d x %d cells",
             round, mission, stage, stage_index, team, blocks_x, blocks_z, cells_x, cells_z);
}

// The mask is padded to four hex digits: 0x1F prints as 001F.
void dump_table_line(std::ostream& out, std::uint32_t table, std::size_t types, std::size_t weapons, std::uint32_t mask) {
    put_line(out, "stage table at %08X; type list %zu entries, weapon list %zu entries, mask word %04X", table, types,
             weapons, mask);
}

// Only "/" separates: "a/b/c" gives "c", and a text ending in "/" gives an empty one.
std::string file_name_tail(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An empty folder path switches the dump off.
void write_mission_dump(BootImage& boot) {
    if (boot.mission_dump_folder.empty()) return;
    // The round byte counts from 0 and the mission byte is used as stored, as in mission_key.
    // Bytes 1 and 4 give mission_info_r2m4.txt, and edits for that mission start with r2m4.
    const std::uint32_t round = boot.read8(kEeRoundNumber) + 1u;
    const std::uint32_t mission = boot.read8(kEeMissionNumber);
    const std::filesystem::path path = boot.mission_dump_folder / ("mission_info_r" + std::to_string(round) + "m" +
                                                                   std::to_string(mission) + ".txt");
    std::error_code ignored;
    // With the error_code argument, a file system failure does not throw here; a folder that could
    // not be made shows up as the failed open below.
    std::filesystem::create_directories(boot.mission_dump_folder, ignored);
    // Truncating means that loading the same mission again replaces its earlier dump.
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    if (!out) {
        boot_log_line(boot, "mission dump: " + narrow_path_text(path) + " could not be written");
        return;
    }

    DumpTables d;
    // Read first, since the two name lists and the stage entries are all found from this address.
    d.table = boot.read32(roster_ee::kStageTableWord);
    d.types = stage_string_list_read(boot, stage_table_part(boot, d.table, StageTable::kTypeNames, 2).base());
    d.weapons = stage_string_list_read(boot, stage_table_part(boot, d.table, StageTable::kEquipmentNames, 2).base());
    d.stage.emplace(boot, d.table);
    d.groups = dump_s32(boot, world_ee::kGroupCount);
    d.route_index = boot.read32(world_ee::kRouteIndexTable);
    d.route_table = boot.read32(world_ee::kRouteTable);

    out << "Mission info for mission_edits.txt (see README.txt, MISSION EDITS). Each GROUP below is a squad; groups "
           "0..2 are your\n"
           "teams, 3..7 allies and support, 8 and up the enemy. \"start\" is the squad's start cell (x, z); the map "
           "is the AI grid\n"
           "size below. Squads marked PROTECTED cannot be edited (the mission's ending or story needs them).\n\n";
    // The map size is two adjacent signed shorts, x then z, in blocks; the cell counts come from
    // the pass grid's own words.
    dump_header_line(out, round, mission, boot.read16(kEeStageNumber), boot.read8(flow_ee::kStage),
                     boot.read8(stage_tables_ee::kTeam), dump_s16(boot, map_ee::kMapSize), dump_s16(boot, map_ee::kMapSize + 2),
                     dump_s32(boot, world_ee::kPassGridStride), dump_s32(boot, world_ee::kGridRows));
    dump_table_line(out, d.table, d.types.size(), d.weapons.size(),
                    boot.read16(stage_table_part(boot, d.table, StageTable::kSlotFlags, 2).base()));
    // The printed number t is the one a unit entry's first short refers to. Names longer than
    // their column push the rest of the line along and are not cut by it.
    for (std::size_t t = 0; t < d.types.size(); ++t) {
        const UnitTypeFiles files = read_unit_type_files(boot, d.types[t]);
        put_line(out, "  type %2zu  %-28s model %-12s anim %-12s sub %-12s prog %s", t,
                 file_name_tail(d.types[t]).c_str(), file_name_tail(files.model).c_str(),
                 file_name_tail(files.animation).c_str(), file_name_tail(files.sub_model).c_str(),
                 file_name_tail(files.program).c_str());
    }
    // The same numbering as a unit entry's fourth short. A weapon without a model file is listed
    // as "(built in)".
    for (std::size_t i = 0; i < d.weapons.size(); ++i) {
        const UnitTypeFiles files = read_unit_type_files(boot, d.weapons[i]);
        put_line(out, "  weapon %2zu %-28s model %s", i, file_name_tail(d.weapons[i]).c_str(),
                 files.model.empty() ? "(built in)" : file_name_tail(files.model).c_str());
    }
    for (std::int32_t g = 0; g < d.groups; ++g) write_group(boot, d, out, g);

    // This word holds the address of a block that starts with the route count; an address of 0
    // means no routes.
    const std::uint32_t count_at = boot.read32(stage_route_ee::kIndexBlockWord);
    std::int32_t routes = 0;
    // A count of 1 becomes 3, and a count of 9 stays 9.
    if (count_at != 0) routes = std::max<std::int32_t>(dump_s16(boot, count_at), kMinRoutesShown);
    out << "\nROUTES (" << routes << ")\n";
    // No route is written when the route table address is 0, even though the heading has already
    // given a number.
    for (std::int32_t r = 0; r < routes && r < kMaxRoutes && d.route_table != 0; ++r) write_route(boot, d, out, r);
    out << '\n';
    // Closing flushes the buffered text before the log line names the file.
    out.close();
    boot_log_line(boot, "mission dump: " + std::to_string(d.groups) + " groups, " + std::to_string(routes) +
                            " routes written to " + narrow_path_text(path));
}

}  // namespace mr
