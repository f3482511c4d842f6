// Stage 6's own script: its pass (group 8's leader unit gets its first move order at start), the
// short opening, the ending and its triggers. Its group words have no handlers and are reported.
#include "game/machine/simulation.hpp"
#include "game/mission/boot/stage_routes.hpp"
#include "game/mission/flow/stage_script_kit.hpp"

namespace mr {

namespace {

using namespace flow_ee;
using namespace stage_kit;

// Runs a stage built around group 8, whose leader is given move orders and whose state drives most
// of the radio lines. The opening arms only triggers 40 and 45; convoy_escort_down later arms 41
// and 50 to 54, which bring in the handlers for group 8's movement, fighting, damage and fall.
// Handlers keep their progress in fixed memory words that they reset on the start pass, so
// run_pass must call each of them once at start before their normal work. convoy_down leads to the
// win and guide_down to the loss, and each gives way if the other result is already decided.
constexpr std::uint32_t kStage6Table = 0x307538;
constexpr std::uint32_t kOpeningTimer6 = 0x3A84A4;
constexpr std::uint32_t kEndTimer6 = 0x3A84A8;
constexpr std::uint32_t kStartWord6 = 0x3A8478;    // s32, zeroed at start
constexpr std::uint32_t kSavedHp6 = 0x3A847C;      // s8, group 8's leader HP when the retreat line played
constexpr std::uint32_t kIntroTimer6 = 0x3A847E;   // s16 frames
constexpr std::uint32_t kEngaged6 = 0x3A8490;      // s32 found flag
constexpr std::uint32_t kMoveTimer6 = 0x3A8494;    // s32 frames
constexpr std::uint32_t kMovePending6 = 0x3A8498;  // s32, the move order is still to be given
constexpr std::uint32_t kFallbackUnit6 = 0x3A84A0;  // u8 group, u8 member
constexpr std::int32_t kConvoy = 8;
// Equals kConvoy * kMembers, so a change of group needs a new value here too.
constexpr std::size_t kConvoyUnit = 24;  // its leader's unit
constexpr std::int32_t kCellSize = 160;

// Does nothing when the command list is too short to hold this unit. The goal is in world units,
// not cells.
void give_move_order(MissionSystems& ms, std::int32_t x, std::int32_t z, std::int16_t heading) {
    if (ms.world->commands.size() <= kConvoyUnit) return;
    CommandRecord& c = ms.world->commands[kConvoyUnit];
    c.set<std::int16_t>(command_field::kOrderKind, 1);
    c.set<std::int16_t>(command_field::kHeading, heading);
    c.set<std::int32_t>(command_field::kGoalX, x);
    c.set<std::int32_t>(command_field::kGoalZ, z);
}

void intro(MissionSystems& ms) {
    if (start(ms)) {
        ms.mem.write16(kIntroTimer6, 0);
        return;
    }
    const auto t = static_cast<std::int16_t>(ms.mem.read16(kIntroTimer6) + (ms.world->frame_delta & 0xFFFF));
    ms.mem.write16(kIntroTimer6, static_cast<std::uint16_t>(t));
    // The line needs more than 180 frames: at 2 frames a pass, the 90th pass reaches exactly 180
    // and still waits, the 91st asks. The count goes on while the line is refused.
    if (t <= 180 || ms.radio_request_default(21) == 0) return;
    ms.clear_trigger(30);
    ms.set_time_limit(600);
    ms.stop_clock();
}

void last_seconds(MissionSystems& ms) {
    if (start(ms)) {
        put32(ms, 0x3A8488, 1);
        return;
    }
    // The pending word is 1 from the start pass until the line is accepted. Exactly 30 seconds
    // left already qualifies.
    if (word32(ms, 0x3A8488) == 0 || static_cast<std::int32_t>(ms.mem.read32(kRemainingSeconds)) > 30) return;
    if (line(ms, 9, 8) == 0) return;
    ms.clear_trigger(34);
    put32(ms, 0x3A8488, 0);
}

void time_up_line(MissionSystems& ms) {
    if (start(ms)) {
        put32(ms, 0x3A848C, 1);
        return;
    }
    // No time is compared here; the trigger being set is what says the time is up, and the word
    // keeps the line from repeating.
    if (word32(ms, 0x3A848C) == 0 || line(ms, 11, 10) == 0) return;
    ms.clear_trigger(kFlagTimeUp);
    put32(ms, 0x3A848C, 0);
}

std::int8_t convoy_hp(MissionSystems& ms) {
    return records(ms) > kConvoy ? static_cast<std::int8_t>(member_byte(ms, kConvoy, 0, squad_member::kHp)) : 0;
}

void convoy_escort_down(MissionSystems& ms) {
    if (start(ms)) return;
    // A missing group 9 counts as down, so the line is then asked for straight away.
    if (records(ms) > 9 && member_active(ms, 9, 0)) return;
    if (line(ms, 14, 13) != 0) {
        ms.clear_trigger(40);
        // run_pass reads the flags in rising order, so higher-numbered triggers set here can
        // already run later in the same pass.
        for (const std::int32_t n : {41, 50, 51, 52, 53, 54}) ms.set_trigger(n);
    }
    // Saved on each pass that gets this far, whether or not the line was accepted, so the value
    // that remains comes from the last such pass. convoy_hurt measures the damage against it.
    ms.mem.write8(kSavedHp6, static_cast<std::uint8_t>(convoy_hp(ms)));
}

void convoy_engaged(MissionSystems& ms) {
    if (start(ms)) {
        put32(ms, kEngaged6, 0);
        return;
    }
    // The sighting is latched: if the stance drops back to 1 before the line is accepted, the line
    // is still due.
    if (records(ms) > kConvoy && static_cast<std::int8_t>(member_byte(ms, kConvoy, 0, squad_member::kStance)) > 1)
        put32(ms, kEngaged6, 1);
    if (word32(ms, kEngaged6) != 0 && line(ms, 3, 2) != 0) ms.clear_trigger(41);
}

// The convoy's move order: to the point of its route it now stands at (point 1), else to the
// stage's default point.
void convoy_moves(MissionSystems& ms) {
    if (start(ms)) {
        put32(ms, kMoveTimer6, 0);
        put32(ms, kMovePending6, 1);
        return;
    }
    World& w = *ms.world;
    // Runs once, on the first pass after start with this trigger set. The default point is loaded
    // first and replaced only when group 8 has a route and the point index lies inside it.
    if (word32(ms, kMovePending6) != 0) {
        if (w.current_route_point.size() > static_cast<std::size_t>(kConvoy)) w.current_route_point[kConvoy] = 1;
        RoutePoint p;
        for (std::uint32_t i = 0; i < 16; i += 4) p.set<std::uint32_t>(i, ms.mem.read32(stage_route_ee::kDefaultPoint + i));
        if (w.route_index.size() > static_cast<std::size_t>(kConvoy) && w.route_index[kConvoy] >= 0) {
            const WorldRoute* route = w.group_route(kConvoy);
            const std::int32_t n = w.current_route_point.size() > static_cast<std::size_t>(kConvoy) ? w.current_route_point[kConvoy] : 0;
            if (route != nullptr && n >= 0 && static_cast<std::size_t>(n) < route->points.size()) p = route->points[static_cast<std::size_t>(n)];
        }
        // Cells become the world position of their centre: cell 293 gives 293 * 160 + 80 = 46960.
        // Each heading step is 22.5 with the fraction dropped, so 2 gives 45 and 3 gives 67.
        give_move_order(ms, p.get<std::int16_t>(0) * kCellSize + kCellSize / 2, p.get<std::int16_t>(2) * kCellSize + kCellSize / 2,
                        static_cast<std::int16_t>(p.get<std::int8_t>(4) * 180 / 8));
        put32(ms, kMovePending6, 0);
    }
    if (count_up(ms, kMoveTimer6) <= 600 || ms.radio_request_default(15) == 0) return;
    ms.clear_trigger(50);
    if (records(ms) > kConvoy) ms.set_squad_byte(kConvoy, squad_group::kWaiting, 0);
}

void convoy_fights(MissionSystems& ms) {
    if (start(ms) || records(ms) <= kConvoy || !has_target(ms, kConvoy, 0)) return;
    // Stances up to 3 wait; the line needs 4 or higher as well as a target.
    if (static_cast<std::int8_t>(member_byte(ms, kConvoy, 0, squad_member::kStance)) <= 3) return;
    if (ms.radio_request_default(16) != 0) ms.clear_trigger(51);
}

void convoy_in_reach(MissionSystems& ms) {
    if (start(ms)) return;
    std::uint8_t tg = 0, tm = 0;
    if (records(ms) > kConvoy) {
        tg = member_byte(ms, kConvoy, 0, squad_member::kTargetGroup);
        tm = member_byte(ms, kConvoy, 0, squad_member::kTargetMember);
    }
    // Groups above 2 are not player groups, and this also rejects the 0xFF of a missing target.
    // The range compared is that of the targeted player member, not of group 8's leader, and a
    // distance equal to it is still out of reach.
    if (tg > 2 || table_distance(ms, kConvoy, tg, tm) >= member_s16(ms, tg, tm, squad_member::kRange)) return;
    if (ms.radio_request_default(17) != 0) ms.clear_trigger(52);
}

void convoy_hurt(MissionSystems& ms) {
    if (start(ms)) return;
    // Integer halving: a saved HP of 101 gives 50, so the line waits at 51 and is asked for at 50.
    if (static_cast<std::int8_t>(ms.mem.read8(kSavedHp6)) / 2 < convoy_hp(ms)) return;
    if (ms.radio_request_default(18) != 0) ms.clear_trigger(53);
}

void convoy_down(MissionSystems& ms) {
    if (start(ms) || lost(ms)) return;
    if (records(ms) > kConvoy && member_byte(ms, kConvoy, 0, squad_member::kHp) != 0) return;
    for (const std::int32_t n : {54, 4, 3, 1, 0, 2}) ms.clear_trigger(n);
    // target_won sets the objective byte but not the phase; the raised flag lets the win handler
    // make that change.
    ms.set_trigger(kFlagWon);
    target_won(ms, kConvoy, kFallbackUnit6);
    ms.or_bonus_bits(kBonusAll);
}

void guide_down(MissionSystems& ms) {
    if (start(ms) || won(ms)) return;
    bool down = false;
    std::uint8_t units[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    for (std::int32_t m = 0; m < kMembers; ++m) {
        // One inactive slot of group 3 decides the loss. The loop still goes on, so with several
        // down the last one with a known attacker supplies the result units.
        if (member_active(ms, 3, m)) continue;
        ms.mem.write8(kOutcomeDecided, 1);
        down = true;
        const std::uint8_t ag = member_byte(ms, 3, m, squad_member::kLastAttackerGroup);
        if (ag == 0xFF) continue;
        units[0] = 3;
        units[1] = static_cast<std::uint8_t>(m);
        units[2] = ag;
        units[3] = member_byte(ms, 3, m, squad_member::kLastAttackerMember);
    }
    // The outcome may have been decided elsewhere. The loss is then still ended here, but without
    // message 12 and with all units 0xFF.
    if (!lost(ms)) return;
    if (down) ms.result_message_open(12);
    ms.set_result_units(units[0], units[1], units[2], units[3]);
    end_lost(ms);
}

// The two pending_line entries clear triggers 10 and 6 through their own pending words, which must
// not be shared with another handler.
constexpr Handler kStage6Triggers[] = {
    {0x12E6B8, intro},
    {0x12E728, [](MissionSystems& ms) { pending_line(ms, 0x3A8480, true, 5, 4, 10); }},
    {0x12E790, [](MissionSystems& ms) { pending_line(ms, 0x3A8484, true, 7, 6, 6); }},
    {0x12E7F8, last_seconds},
    {0x12E868, time_up_line},
    {0x12E8D0, convoy_escort_down},
    {0x12E9B0, convoy_engaged},
    {0x12EA40, nullptr},
    {0x12EA48, convoy_moves},
    {0x12EB40, convoy_fights},
    {0x12EBA0, convoy_in_reach},
    {0x12EC30, convoy_hurt},
    {0x12EC98, convoy_down},
    {0x12F048, [](MissionSystems& ms) { if (!start(ms) && !lost(ms)) win(ms); }},
    {0x12F0A0, guide_down},
};

}  // namespace

void MissionSystems::stage6_script() {
    run_pass(*this, Pass{
                        StageTriggerTable{kStage6Table},
                        [this](std::uint32_t w) { stage6_trigger(w); },
                        [this] {
                            put32(*this, kStartWord6, 0);
                            mem.write8(squad_ee::kAllHalted, 1);
                            stage6_groups();
                            mem.write16(kScriptStartWord, 0);
                            // The order is skipped only when both cell coordinates are 999. The
                            // goal is the centre of cell (293, 303), and kMovePending6 stays set,
                            // so convoy_moves still gives its own order later.
                            if (member_s16(*this, kConvoy, 0, squad_member::kCellX) != 999 ||
                                member_s16(*this, kConvoy, 0, squad_member::kCellZ) != 999)
                                give_move_order(*this, 46960, 48560, 45);
                        },
                        [this] {
                            // The short form has no wait between the line and the start of play.
                            // The remaining triggers of group 8 are armed later by
                            // convoy_escort_down.
                            Opening o{kOpeningTimer6, [](MissionSystems& ms) { return ms.radio_request_default(1); }, {40, 45}};
                            o.short_form = true;
                            stage_kit::opening_step(*this, o);
                        },
                        [this] {
                            ending_step(*this, Ending{kEndTimer6, true, nullptr,
                                                      [](MissionSystems& ms) { return line(ms, 20, 19) != 0; }});
                        },
                    });
}

// There is no handler table for groups, so every non-zero group word is only reported.
void MissionSystems::stage6_groups() {
    const StageTriggerTable table{kStage6Table};
    for (std::int32_t g = 0; g < world->group_count; ++g)
        if (const std::uint32_t w = table.group_word(mem, g)) report(*this, "stage 6 group handler 0x%08X not ported", w);
}

void MissionSystems::stage6_trigger(std::uint32_t routine) {
    if (!run_handler(*this, kStage6Triggers, routine)) report(*this, "stage 6 trigger 0x%08X not ported", routine);
}

}  // namespace mr
