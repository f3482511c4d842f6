// The squad set-up, the last step of the AI set-up at boot: every group's route and start cells,
// its units' first movement commands and the squad AI values the squads start from.
#include "game/frontend/game.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/machine/world.hpp"
#include "game/mission/boot/ai_setup.hpp"
#include "game/mission/boot/premission_pilots.hpp"
#include "game/mission/boot/stage_setup.hpp"
#include "game/mission/boot/stage_routes.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/flow/stage_script_kit.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/squads/detection/sensor_maps.hpp"

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

namespace mr {

namespace {

namespace ssm = squad_member;
namespace ssg = squad_group;

// Squad tail bytes that take the group's parameter bytes, and the byte the member words index by.
inline constexpr std::uint32_t kSetupTailParam2 = 0xB5E;
inline constexpr std::uint32_t kSetupTailParam3 = 0xB5F;
inline constexpr std::uint32_t kSetupTailWordsIndex = 0xB60;  // s8
// Caps the groups set up, the route choice rows read and the route index bytes cleared, so the
// three stay in step.
inline constexpr std::uint32_t kSetupGroups = 40;
inline constexpr std::uint32_t kSetupCommandSize = 32;
inline constexpr std::uint32_t kSetupAuxSize = 60;
// Cell used for both axes when a route point has no position, that is, when its x and z are both
// negative.
inline constexpr std::int32_t kSetupNoCell = 999;
// Where the spare units are parked: commands 21..23, their squad positions.
inline constexpr std::uint32_t kSetupSpareCommand = 21;
// The centre of cell 9999 in command units, 9999 * 160 + 80. The squad position below is the same
// cell in squad units, 9999 * 10 + 5, so the two have to change together.
inline constexpr std::uint32_t kSetupParkedGoal = 1599920;
inline constexpr std::uint32_t kSetupParkedPosition = 99995;
inline constexpr std::uint8_t kSetupNoRouteMode = 5;
inline constexpr std::uint32_t kSetupMarkedStage = 21;  // the stage whose lines take the voice variant
inline constexpr std::uint8_t kSetupVariantPilot = 3;

// Sign-extends, so a stored 0xFF reads as -1; the tests for negative choices and empty slots
// depend on this.
std::int32_t setup_s8(const BootImage& boot, std::uint32_t a) { return static_cast<std::int8_t>(boot.read8(a)); }
std::int32_t setup_s16(const BootImage& boot, std::uint32_t a) { return static_cast<std::int16_t>(boot.read16(a)); }

std::uint32_t setup_squad_record(const BootImage& boot, std::uint32_t g) {
    return boot.read32(world_ee::kSquadAiArray) + static_cast<std::uint32_t>(SquadAiRecord::kSize) * g;
}
// Member fields are offsets from this block, and member 0's block begins at the record itself.
std::uint32_t setup_member_block(std::uint32_t record, std::uint32_t m) {
    return record + static_cast<std::uint32_t>(SquadAiRecord::kMemberSize) * m;
}
std::uint32_t setup_command_record(const BootImage& boot, std::uint32_t unit) {
    return boot.read32(world_ee::kCommandArray) + kSetupCommandSize * unit;
}
// A unit slot is empty while its aux state is negative. Units are numbered three to a group, so
// member m of group g is unit 3 * g + m.
bool setup_slot_filled(const BootImage& boot, std::uint32_t unit) {
    return setup_s16(boot, boot.read32(world_ee::kAuxArray) + kSetupAuxSize * unit + aux_field::kState) >= 0;
}

// One route point of group g, read through a scratch block from the top of the heap.
std::array<std::uint8_t, 16> setup_route_point(BootImage& boot, std::uint32_t g, std::int32_t n) {
    // `group_route_point` writes into the image's memory, so it needs a block there. The bytes are
    // copied out before the block is freed, and the caller holds no heap memory.
    const std::uint32_t scratch = boot.alloc_top(16, 16, 1);
    group_route_point(boot, scratch, static_cast<std::int32_t>(g), n);
    std::array<std::uint8_t, 16> p{};
    for (std::uint32_t i = 0; i < 16; ++i) p[i] = boot.read8(scratch + i);
    boot.heap.free(scratch);
    return p;
}
// Joins two bytes, low one first, and restores the sign: 0xFE, 0xFF gives -2. The negative values
// mark a point without a cell.
std::int32_t setup_point_s16(const std::array<std::uint8_t, 16>& p, std::size_t at) {
    return static_cast<std::int16_t>(p[at] | p[at + 1] << 8);
}

// Route choice: each row's choice byte from a random start among its four, skipping negative ones.
void setup_choose_routes(BootImage& boot) {
    // A row is five bytes: four route choices, then the flag that `setup_place_group` reads as
    // `spread`.
    const std::uint32_t rows = boot.read32(ai_boot_ee::kRouteChoices);
    const std::uint32_t index = boot.read32(world_ee::kRouteIndexTable);
    const std::uint32_t count = std::min<std::uint32_t>(boot.read16(ai_boot_ee::kRouteChoiceCount), kSetupGroups);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::int32_t first = ai_random7(boot) & 3;
        std::int32_t h = first;
        // Walks the four choices in a ring. With -1, -1, 6, -1 and a start at 3, it tries 3, 0, 1
        // and then takes 6 at index 2. When all four are negative, it stops back at the start and
        // stores that negative byte.
        while (setup_s8(boot, rows + 5 * i + static_cast<std::uint32_t>(h)) < 0) {
            h = (h + 1) & 3;
            if (h == first) break;
        }
        boot.write8(index + i, boot.read8(rows + 5 * i + static_cast<std::uint32_t>(h)));
    }
}

void setup_condition_bytes(BootImage& boot) {
    // Splits one word into three full bytes, a 5-bit value and the top 3 bits: 0x47030201 becomes
    // 1, 2, 3, 7, 2.
    const std::uint32_t w = boot.read32(stage_ee::kAiWord);
    const std::uint32_t at = ai_boot_ee::kConditionBytes;
    boot.write8(at, w & 0xFF);
    boot.write8(at + 1, (w >> 8) & 0xFF);
    boot.write8(at + 2, (w >> 16) & 0xFF);
    boot.write8(at + 3, (w >> 24) & 0x1F);
    boot.write8(at + 4, w >> 29);
}

// The first free formation cell of member l (1 or 2) around (x, z) facing o, or (-1, -1).
std::pair<std::int32_t, std::int32_t> setup_formation_cell(const BootImage& boot, std::int32_t x, std::int32_t z,
                                                     std::int32_t o, std::uint32_t l) {
    const auto bound = [&boot](std::uint32_t i) {
        return static_cast<std::int32_t>(boot.read32(world_ee::kGridBounds + 4 * i));
    };
    // The upper bounds are exclusive. The grid is indexed from this point, so one outside the map
    // is turned away before any cell is read.
    if (x < bound(0) || x >= bound(1) || z < bound(2) || z >= bound(3)) return {-1, -1};
    const std::uint32_t grid = boot.read32(world_ee::kPassGrid);
    const auto w = static_cast<std::int32_t>(boot.read32(world_ee::kPassGridStride));
    // Each of the 16 directions has 32 bytes, 16 per member, holding eight signed x, z offsets.
    // Adding 8 picks the opposite direction's entry, and the mask wraps negatives: o = 3 with l =
    // 2 reads at 32 * 11 + 16 = 368.
    const std::uint32_t slot = world_ee::kFormationTable + 32 * static_cast<std::uint32_t>((o + 8) & 15) + 16 * (l - 1);
    for (std::uint32_t c = 0; c < 8; ++c) {
        const std::int32_t cx = x + setup_s8(boot, slot + 2 * c);
        const std::int32_t cz = z + setup_s8(boot, slot + 2 * c + 1);
        // A cell is free when bits 0 and 5 are both clear. The offsets are tried in table order,
        // so earlier pairs are preferred.
        if ((boot.read16(grid + 2 * static_cast<std::uint32_t>(cz * w + cx)) & 0x21) == 0) return {cx, cz};
    }
    return {-1, -1};
}

// Writes one cell in three scales: the cell itself, squad positions at 10 per cell and command
// goals at 160 per cell, the last two at the cell's centre. Cell 12 becomes 125 and 2000. Goal,
// move and waypoint fields all get the same place, so the member starts with nowhere to go.
void setup_place_member(BootImage& boot, std::uint32_t g, std::uint32_t l, std::int32_t cx, std::int32_t cz,
                  std::int32_t o) {
    const std::uint32_t rec = setup_squad_record(boot, g);
    const std::uint32_t b = setup_member_block(rec, l);
    const std::uint32_t unit = 3 * g + l;
    for (std::uint32_t f : {ssm::kGoalCellX, ssm::kMoveCellX}) boot.write16(b + f, static_cast<std::uint32_t>(cx));
    for (std::uint32_t f : {ssm::kGoalCellZ, ssm::kMoveCellZ}) boot.write16(b + f, static_cast<std::uint32_t>(cz));
    for (std::uint32_t f : {ssm::kPlacedX, ssm::kWaypointX}) boot.write32(b + f, static_cast<std::uint32_t>(cx * 10 + 5));
    for (std::uint32_t f : {ssm::kPlacedZ, ssm::kWaypointZ}) boot.write32(b + f, static_cast<std::uint32_t>(cz * 10 + 5));
    boot.write8(b + ssm::kFacing, static_cast<std::uint32_t>(o));
    boot.write8(b + ssm::kFacingCopy, static_cast<std::uint32_t>(o));
    const std::uint32_t cmd = setup_command_record(boot, unit);
    boot.write32(cmd + command_field::kGoalX, static_cast<std::uint32_t>(cx * 160 + 80));
    boot.write32(cmd + command_field::kGoalZ, static_cast<std::uint32_t>(cz * 160 + 80));

    const std::uint32_t params = boot.read32(ai_boot_ee::kMemberParams) + 4 * unit;
    for (std::uint32_t i = 0; i < 4; ++i) boot.write8(b + ssm::kFovType + i, boot.read8(params + i));
    // A byte offset into rows of eight halfwords: the squad's byte picks the row and the member's
    // delay index the column, so row 2, index 3 gives 38. Both word tables share it.
    const std::int32_t idx = setup_s8(boot, b + ssm::kDelayIndex) * 2 + setup_s8(boot, rec + kSetupTailWordsIndex) * 16;
    boot.write16(b + ssm::kCommandWord12, boot.read16(ai_boot_ee::kMemberWordsB + static_cast<std::uint32_t>(idx)));
    boot.write16(b + ssm::kCommandWord14, boot.read16(ai_boot_ee::kMemberWordsA + static_cast<std::uint32_t>(idx)));
    boot.write16(b + ssm::kUnitState, 3);
    // The strength has to be set before `setup_place_group` compares sensor ranges, because kind 3
    // is scaled by member 0's strength.
    for (std::uint32_t f : {ssm::kAlert, ssm::kAlertGoal, ssm::kStrength}) boot.write8(b + f, 32);
}

// Group g on its route; `o` is the direction carried from group to group.
void setup_place_group(BootImage& boot, std::uint32_t g, std::int32_t& o) {
    const std::uint32_t rec = setup_squad_record(boot, g);
    boot.write16(world_ee::kCurrentRoutePoint + 2 * g, 0);
    std::array<std::uint8_t, 16> p = setup_route_point(boot, g, 0);
    std::int32_t x = setup_point_s16(p, route_ee::kPointX);
    std::int32_t z = setup_point_s16(p, route_ee::kPointZ);
    o = static_cast<std::int8_t>(p[route_ee::kPointDirection]);
    // The leader's member number is taken from the record, so it has to be there before the group
    // is placed.
    const std::uint32_t leader = setup_member_block(rec, boot.read8(rec + ssg::kLeader));
    // Sixteen directions make a full turn, 22.5 degrees each. Multiplying first keeps the half
    // degrees until the final truncation: direction 3 gives 67.
    boot.write16(leader + ssm::kHeading, static_cast<std::uint32_t>(o * 180 / 8));
    const bool spread = boot.read8(boot.read32(ai_boot_ee::kRouteChoices) + 5 * g + 4) != 0;

    for (std::uint32_t l = 0; l < 3; ++l) {
        const std::uint32_t unit = 3 * g + l;
        if (!setup_slot_filled(boot, unit)) continue;
        const std::uint32_t cmd = setup_command_record(boot, unit);
        boot.write16(cmd + command_field::kOrderKind, 1);
        // Only a point with both coordinates negative counts as having no cell. The group then
        // gets the stand-by cell and a random direction, and since x and z are replaced, later
        // members of an unspread group don't draw again.
        if (x < 0 && z < 0) {
            x = z = kSetupNoCell;
            o = ai_random_sum(boot) - 7;
        }
        boot.write16(cmd + command_field::kHeading, static_cast<std::uint32_t>(o * 180 / 8));
        std::int32_t cx = x, cz = z;
        // A spread group gives each member its own route point. The member keeps the cell loaded
        // earlier, in `cx` and `cz`, while x and z move on to point l + 1 for the next filled
        // slot; `o` passes to the new point's direction at once. With three filled slots, the
        // cells come from points 0, 1 and 2, and point 3 is left in `p`.
        if (spread) {
            boot.write8(rec + ssg::kWaiting, 1);
            p = setup_route_point(boot, g, static_cast<std::int32_t>(l + 1));
            x = setup_point_s16(p, route_ee::kPointX);
            z = setup_point_s16(p, route_ee::kPointZ);
            o = static_cast<std::int8_t>(p[route_ee::kPointDirection]);
        } else if (l != 0) {
            // Members 1 and 2 of an unspread group line up around the shared point, while member 0
            // stands on it.
            std::tie(cx, cz) = setup_formation_cell(boot, x, z, o, l);
        }
        setup_place_member(boot, g, l, cx, cz, o);
    }

    // From here on `p`, x, z and `o` belong to the last point read: point 0 for an unspread group,
    // a later one for a spread group.
    boot.write8(rec + ssg::kMoveStyle, p[route_ee::kPointByte6]);
    boot.write8(rec + ssg::kDefensive, p[route_ee::kPointByte7]);
    boot.write8(rec + ssg::kMode, p[route_ee::kPointMarker]);
    // In this mode the leader's route cell and direction keep their earlier contents.
    if (p[route_ee::kPointMarker] != kSetupNoRouteMode) {
        boot.write16(leader + ssm::kRouteCellX, static_cast<std::uint32_t>(x));
        boot.write16(leader + ssm::kRouteCellZ, static_cast<std::uint32_t>(z));
        boot.write8(leader + ssm::kRouteDirection, static_cast<std::uint32_t>(o));
    }
    boot.write8(rec + ssg::kRouteExtra, p[route_ee::kPointLink] + 6u);
    const std::uint32_t params = boot.read32(ai_boot_ee::kGroupParams) + 4 * g;
    // The four parameter bytes lie together in the source but go to scattered fields of the
    // record, in this order.
    const std::uint32_t to[4] = {ssg::kDetectionMode, ssg::kCoordinationId, kSetupTailParam2, kSetupTailParam3};
    for (std::uint32_t i = 0; i < 4; ++i) boot.write8(rec + to[i], boot.read8(params + i));

    // A 1-based index into the wait table; 0 or a value past its end means no wait. An entry of 1
    // isn't a time but asks for a random 10, 20, 30 or 40.
    const std::uint32_t w = p[route_ee::kPointByte5];
    if (w >= 1 && w <= world_ee::kWaitTableCount) {
        std::int32_t k = setup_s16(boot, world_ee::kWaitTable + 2 * (w - 1));
        if (k == 1) k = ((ai_random7(boot) & 3) + 1) * 10;
        boot.write8(rec + ssg::kWaiting, 1);
        boot.write16(rec + ssg::kGroupTimer, static_cast<std::uint32_t>(k));
    }
    // The group already stands at its start, so its route continues from point 1.
    boot.write16(world_ee::kCurrentRoutePoint + 2 * g, 1);

    // Picks the kind with the longest range for member 0. Strictly greater, so the lowest kind
    // wins a tie, and kind 2 remains when no range is above 0.
    std::int32_t best = 2, best_range = 0;
    for (std::int32_t k = 2; k <= 5; ++k) {
        const std::int32_t r = ai_sensor_range(boot, static_cast<std::int32_t>(g), 0, k);
        if (r > best_range) {
            best = k;
            best_range = r;
        }
    }
    boot.write8(rec + ssg::kLeaderFlagsHi, static_cast<std::uint32_t>(best));
}

}  // namespace

// One shared object, built on the first call and returned by reference, so a routine assigned
// through it stays installed. `apply_route_edits` has to be assigned before `squad_setup` runs to
// have any effect.
SquadSetupPcRoutines& squad_setup_pc_routines() {
    static SquadSetupPcRoutines routines;
    return routines;
}

// Takes the group's base range for the kind from its row of six halfwords and scales it by f /
// 128. Kinds 2 and 5 derive f from a map layer under the member, kind 3 from the member's
// strength; other kinds return the base range unscaled.
std::int32_t ai_sensor_range(BootImage& boot, std::int32_t group, std::int32_t member, std::int32_t kind) {
    const std::uint32_t ranges = ai_boot_ee::kSensorRanges + 12 * static_cast<std::uint32_t>(group);
    const std::int32_t e = setup_s16(boot, ranges + 2 * static_cast<std::uint32_t>(kind));
    const std::uint32_t b = setup_member_block(setup_squad_record(boot, static_cast<std::uint32_t>(group)),
                                         static_cast<std::uint32_t>(member));
    std::int32_t f;
    if (kind == 2 || kind == 5) {
        const std::int32_t x = setup_s16(boot, b + ssm::kCellX), z = setup_s16(boot, b + ssm::kCellZ);
        const auto tx = static_cast<std::int32_t>(boot.read32(ai_boot_ee::kGridTilesX));
        const std::uint32_t layer = boot.read32(kind == 2 ? sensor_ee::kMapMode2 : sensor_ee::kMapMode5);
        // A layer tile covers 10 by 10 cells: with 30 tiles to a row, cell (37, 24) reads tile 2 *
        // 30 + 3 = 63.
        const std::int32_t t = boot.read8(layer + static_cast<std::uint32_t>(z / 10 * tx + x / 10));
        const std::int32_t offset = setup_s8(boot, kind == 2 ? sensor_ee::kOffsetMode2 : sensor_ee::kOffsetMode5);
        f = 128 - static_cast<std::int16_t>(t + offset);
    } else if (kind == 3) {
        f = 128 - setup_s8(boot, b + ssm::kStrength) / 2 - setup_s8(boot, sensor_ee::kOffsetMode3);
    } else {
        return e;
    }
    // A reduction of 128 or more leaves no range at all, instead of turning it negative.
    if (f < 1) return 0;
    // Divides e * f by 128, rounding toward zero, and keeps the low 16 bits as a signed value. A
    // base of 300 with f = 112 gives 33600, then 262. The 127 added to a negative product corrects
    // the shift, which would otherwise round down: -192 becomes -1, not -2. The unsigned
    // arithmetic lets large products wrap without signed overflow.
    const auto p = static_cast<std::int32_t>(static_cast<std::uint32_t>(e) * static_cast<std::uint32_t>(f));
    const std::int32_t q = p < 0 ? static_cast<std::int32_t>(static_cast<std::uint32_t>(p) + 127u) : p;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(q) << 9) >> 16;
}

void squad_setup(BootImage& boot) {
    // 0xFF reads as -1, so groups beyond the route choice rows are left with a negative index.
    // Both clears have to come before the choices and the route fill, which write into these
    // tables.
    boot.ee().fill(boot.read32(world_ee::kRouteIndexTable), kSetupGroups, 0xFF);
    boot.ee().fill(boot.read32(world_ee::kRouteTable), 64 * stage_route_ee::kRowSize, 0);
    setup_choose_routes(boot);
    stage_routes_fill(boot);
    // Edits apply to the filled route table and before any group reads its points, so they also
    // shift where units start.
    if (const auto& edits = squad_setup_pc_routines().apply_route_edits)
        edits(boot);
    else
        boot_log_note_once(boot, hook_not_installed("apply_route_edits", "no route edits are applied"));
    setup_condition_bytes(boot);

    // Groups past the squad array's 40 records are not set up.
    const std::int32_t count = setup_s16(boot, world_ee::kGroupCount);
    // The clamped count drives the loops; the raw one is kept for the spare units below.
    const std::uint32_t groups = static_cast<std::uint32_t>(std::clamp<std::int32_t>(count, 0, kSetupGroups));
    // Every member of every group gets its status here, including groups that the next loop skips.
    for (std::uint32_t g = 0; g < groups; ++g)
        for (std::uint32_t m = 0; m < 3; ++m)
            boot.write8(setup_member_block(setup_squad_record(boot, g), m) + ssm::kStatus,
                        setup_slot_filled(boot, 3 * g + m) ? ssm::kStatusActive : ssm::kStatusGone);
    // Each placed group overwrites this with its own direction, so after the loop it holds the
    // last one's, or 0 if none was placed. The spare units take it as their facing.
    std::int32_t o = 0;
    // The first slot decides for the whole group: if it is empty, the group isn't placed, even
    // when slots 1 or 2 are filled.
    for (std::uint32_t g = 0; g < groups; ++g)
        if (setup_slot_filled(boot, 3 * g)) setup_place_group(boot, g, o);

    // The spare units: their commands far outside the map, and their squad positions in the record
    // past the last group's while the array has one.
    for (std::uint32_t j = 0; j < 3; ++j) {
        const std::uint32_t cmd = setup_command_record(boot, kSetupSpareCommand + j);
        boot.write32(cmd + command_field::kGoalZ, kSetupParkedGoal);
        boot.write32(cmd + command_field::kGoalX, kSetupParkedGoal);
        boot.write16(cmd + command_field::kOrderKind, 1);
        // The test uses the raw count: a negative one names no record, and with 40 or more groups
        // there is none left. With 7 groups, record 7 is used, whose own units are 21 to 23.
        if (count < 0 || count >= static_cast<std::int32_t>(kSetupGroups)) continue;
        const std::uint32_t b = setup_member_block(setup_squad_record(boot, static_cast<std::uint32_t>(count)), j);
        for (std::uint32_t f : {ssm::kPlacedX, ssm::kWaypointX, ssm::kPlacedZ, ssm::kWaypointZ})
            boot.write32(b + f, kSetupParkedPosition);
        boot.write8(b + ssm::kFacing, static_cast<std::uint32_t>(o));
        boot.write8(b + ssm::kFacingCopy, static_cast<std::uint32_t>(o));
    }

    bool variant = boot.read8(flow_ee::kStage) == kSetupMarkedStage;
    // One matching pilot among the three is enough, on whatever stage.
    for (std::uint32_t i = 0; i < 3; ++i) variant = variant || boot.read8(pilot_ee::kSortiePilots + i) == kSetupVariantPilot;
    boot.write32(stage_kit::kVoiceVariant, variant ? 1 : 0);  // read as an s32: all 32 bits
}

}  // namespace mr
