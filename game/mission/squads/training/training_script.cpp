// The training script interpreter, its box markers, route points and the squad detection setter.
#include "game/mission/squads/training/training_script.hpp"

#include "game/frontend/msg_player.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/boot_image.hpp"
#include "game/machine/ee_math.hpp"
#include "game/machine/pad_work_area.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/hud/ui_systems.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/squads/camera_services.hpp"
#include "game/mission/squads/input/input_systems.hpp"
#include "game/mission/squads/training/training_reset.hpp"
#include "game/mission/units/shots/damage.hpp"
#include "game/mission/units/aim_joints.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "game/mission/units/unit_routines.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace mr {

namespace trainop {

using namespace training_ee;

constexpr std::uint8_t kMissionEnd = 29;
// In a higher mission mode run_training_ops returns at once, so neither the script nor the markers
// move.
constexpr std::uint8_t kMaxRunningMode = 5;
constexpr std::uint32_t kCombatSpared = 0x4;
constexpr std::uint32_t kCombatBit3 = 0x8;
constexpr std::int16_t kOrderPlaced = 1;
constexpr std::int16_t kOrderMove = 8;
constexpr std::int32_t kSoundHit = 110;
constexpr std::int32_t kSoundMarker = 90;
constexpr std::uint8_t kMarkerRed = 128, kMarkerGreen = 80, kMarkerBlue = 16, kMarkerAlpha = 255;
constexpr std::uint32_t kInstanceBones = 32;  // u32 address of the 288-byte bone records
constexpr std::uint32_t kBoneSize = 288;
constexpr std::uint32_t kBoneScreenX = 32;  // s32 1/16 pixel
constexpr std::uint32_t kBoneScreenY = 36;
constexpr const char* kSkipWithout51 = "training script: skip without a later op 51";
constexpr const char* kLoopWithoutMark = "training script: op 51 without a loop mark";
constexpr const char* kJumpOutside = "training script: jump outside the script";
constexpr const char* kSquadPastTable =
    "FUN_001476a8 squad index past the squad table (training op 0x2D, retail writes past it)";

// What the tick does after an op: Pass goes on to the next op, Hold ends the tick and repeats the
// op on the next one, Jump moves the pointer and ends the tick, Skip goes on behind the next op
// 51.
enum class End { Pass, Hold, Jump, Skip };

struct Step {
    End end;
    std::uint32_t target = 0;  // for Jump
};

// The interpreter's view of one tick.
struct Interpreter {
    UnitSystems& u;
    SimMemory& mem;
    // The mission's script block, start included and end excluded.
    std::uint32_t block_start;
    std::uint32_t block_end;

    // Accepts an address that begins a whole op of this block. The start test comes first, so the
    // unsigned subtraction cannot wrap.
    bool inside(std::uint32_t op) const {
        return op >= block_start && op + kOpSize <= block_end && (op - block_start) % kOpSize == 0;
    }

    // Indexes from operands; a negative or too large one raises the vectors' out-of-range error.
    UnitRecord& unit(std::int64_t i) { return u.world->units.at(static_cast<std::size_t>(i)); }
    CommandRecord& command(std::int64_t i) { return u.world->commands.at(static_cast<std::size_t>(i)); }
    AuxRecord& aux(std::int64_t i) { return u.world->aux.at(static_cast<std::size_t>(i)); }
    // One timer in EE memory serves the whole script and outlives the Interpreter, which is built
    // anew each tick. An op that sets it overwrites what an earlier op left there.
    std::int32_t timer() { return static_cast<std::int32_t>(mem.read32(kTimer)); }
    void set_timer(std::int32_t t) { mem.write32(kTimer, static_cast<std::uint32_t>(t)); }
    void clear_input() { clear_game_input(*u.sim); }
    void end_mission(std::uint8_t exit) {
        mem.write8(flow_ee::kExitRequest, exit);
        u.sim->set_mission_mode(kMissionEnd);
    }
    // Stores a signed byte, so larger values are cut to their low 8 bits.
    void set_hp(std::int64_t i, std::int32_t hp) { unit(i).set<std::int8_t>(unit_field::kHitPoints, static_cast<std::int8_t>(hp)); }
    std::int16_t state(std::int32_t i) { return unit(i).s16(unit_field::kState); }

    // Puts a unit on the centre of a route point's cell.
    RoutePoint place(std::int32_t i, std::int32_t packed) {
        // A cell is 10 units wide and its centre lies 5 in, so cell 3 gives 35. Height and yaw are
        // left alone; the point is returned because op 4 also needs its heading.
        const RoutePoint p = training_route_point(u, packed);
        UnitRecord& r = unit(i);
        r.set<float>(unit_field::kX, static_cast<float>(p.s16(route_point_field::kCellX)) * 10.0f + 5.0f);
        r.set<float>(unit_field::kZ, static_cast<float>(p.s16(route_point_field::kCellZ)) * 10.0f + 5.0f);
        return p;
    }
    // The fire limit: the unit's attack bits go, and the focused unit's fire button with them.
    void hold_fire(std::int32_t i) {
        // Bits 0 to 2 go from both the command and the unit's flags, so neither the request nor
        // the state it led to remains.
        CommandRecord& c = command(i);
        c.set<std::uint32_t>(command_field::kBits, c.u32(command_field::kBits) & ~7u);
        UnitRecord& r = unit(i);
        r.set<std::uint64_t>(unit_field::kFlagsB, r.get<std::uint64_t>(unit_field::kFlagsB) & ~std::uint64_t{7});
        // Pad words are touched just when the focused unit is unit 0 or 3, the first of the first
        // two squads; another unit's limit must not swallow the player's button.
        if ((i == 0 || i == 3) && u.world->focused_unit == i) {
            mem.write16(msgee::kMsgPadHeld, mem.read16(msgee::kMsgPadHeld) & ~0x8u);
            mem.write16(msgee::kMsgPadPressed, mem.read16(msgee::kMsgPadPressed) & ~0x8u);
        }
    }
    // Runs the timer down; true when it has run out.
    bool count_down() {
        // The EE's 32-bit subtraction wraps.
        const auto t = static_cast<std::int32_t>(static_cast<std::uint32_t>(timer()) - static_cast<std::uint32_t>(u.frame_delta));
        // With 10 left and a frame delta of 4, the calls leave 6, 2 and -2, and the third answers
        // true. The value goes on falling if it is not set again.
        set_timer(t);
        return t <= 0;
    }
    static Step pass() { return {End::Pass}; }
    static Step hold() { return {End::Hold}; }
    static Step hold_unless(bool done) { return {done ? End::Pass : End::Hold}; }

    Step run(std::uint32_t op, std::int32_t code, std::int32_t a, std::int32_t b);
};

// Carries out one op and says how the tick goes on. An op that holds is run again from its start
// next tick, so whatever it does before holding happens on each waiting tick. Operands may pack
// two 16-bit halves, both signed here: 0x0003FFFF gives a_hi 3 and a_lo -1.
Step Interpreter::run(std::uint32_t op, std::int32_t code, std::int32_t a, std::int32_t b) {
    const std::int32_t a_hi = a >> 16;
    const auto a_lo = static_cast<std::int16_t>(a & 0xFFFF);
    switch (code) {
        case 0: {
            UnitRecord& r = unit(a);
            // Bit 49 is cleared first, so the low bit of b can switch it off as well as on.
            const std::uint64_t flags = r.get<std::uint64_t>(unit_field::kFlagsB) & ~(std::uint64_t{1} << 49);
            r.set<std::uint64_t>(unit_field::kFlagsB, flags | (static_cast<std::uint64_t>(b & 1) << 49));
            return pass();
        }
        case 1:
            // The negated comparison lets a NaN pass, where a plain >= 1 would hold the script for
            // good.
            return hold_unless(!(mem.read_float(msgee::kCameraBlend) < 1.0f));
        case 2: {
            // The saved byte is read before the block below resets it to 0xFF. A value that is
            // negative as a signed byte means nothing was saved, so the HUD byte is then left as
            // it is.
            const std::uint8_t saved = mem.read8(world_ee::kFocusByte);
            if (u.sim->focus_restore(saved != 0)) {
                if (static_cast<std::int8_t>(saved) >= 0) mem.write8(msgee::kHudHideByte, saved);
                u.sim->event_sequence_clear();
            }
            mem.write16(world_ee::kFocusA, 0xFFFF);
            mem.write16(world_ee::kFocusB, 0xFFFF);
            mem.write16(world_ee::kFocusC, 0xFFFF);
            mem.write8(world_ee::kFocusByte, 0xFF);
            return pass();
        }
        case 3: {
            // Taken before the focus changes, because the camera call below is given the unit it
            // comes from. The new unit is squad a times 3 plus member b, so 1 and 0 give unit 3.
            const std::uint32_t previous = u.world->focused_unit;
            // The EE's 32-bit arithmetic wraps; only the low 16 bits are kept.
            u.world->focused_unit =
                static_cast<std::uint16_t>(static_cast<std::uint32_t>(a) * 3u + static_cast<std::uint32_t>(b));
            // The tick's own copy has to follow the World's, or later ops and steps of this tick
            // would work with the old unit.
            u.focused_unit = static_cast<std::int16_t>(u.world->focused_unit);
            camera_set_mode(*u.sim, 8, 0, previous & 0x7FFF);
            camera_set_yaw(*u.sim, 0.0f);
            camera_set_height(*u.sim, -20.0f, 2);
            camera_set_pitch(*u.sim, u.ram->read_float(kCameraPitch), false);
            camera_set_distance(*u.sim, 70.0f);
            return pass();
        }
        case 4: {
            const RoutePoint p = place(a, b);
            const UnitRecord& r = unit(a);
            u.sim->set_unit_command(r.get<float>(unit_field::kX), r.get<float>(unit_field::kZ),
                                    r.get<float>(unit_field::kYaw), a, kOrderPlaced);
            // Written after set_unit_command, which was given the unit's present yaw, so the route
            // point's heading is the one that stays. Sixteenths of a turn become whole degrees: 4
            // gives 90, -4 gives -90 and 1 gives 22.
            command(a).set<std::int16_t>(command_field::kHeading,
                                         static_cast<std::int16_t>(p.s8(route_point_field::kHeading16) * 180 / 8));
            return pass();
        }
        case 5:
        case 6: {
            // Waits while the placing order from op 4 or a reset still stands. Op 6 differs from
            // op 5 by emptying the hit points and playing the hit sound.
            if (command(a).s16(command_field::kOrderKind) == kOrderPlaced) return hold();
            if (code == 6) {
                set_hp(a, 0);
                u.sim->sound_play(kSoundHit, 0);
            }
            unit(a).set<std::int16_t>(unit_field::kState, 52);
            unit(a).set<std::int16_t>(unit_field::kSubState, 0);
            return pass();
        }
        case 7:
            reset_training_unit(u, a);
            return pass();
        case 8:
        case 9:
            u.world->squad_ai.at(static_cast<std::size_t>(a)).record.set<std::uint8_t>(squad_group::kHalt, code == 8 ? 1 : 0);
            return pass();
        case 10: {
            // The yaw goes from radians to whole degrees, cut toward zero, and the 64-bit
            // difference cannot overflow for an extreme operand.
            const auto f = static_cast<std::int32_t>(static_cast<double>(mem.read_float(aim_ee::kCameraYaw)) * 57.29577951308232);
            if (std::abs(static_cast<std::int64_t>(f) - a) < 2) {
                // Within one degree the turn is done: for a target of 90, 89 passes and 88 still
                // turns. The timer is left at 10 for a wait op that may follow.
                set_timer(10);
                return pass();
            }
            // Turns the camera by writing the second stick, positive while the yaw is below the
            // target. The plain comparison does not look for the shorter way round the circle.
            mem.write_float(input_ee::kSecondStickX, f < a ? 2.0f : -2.0f);
            return hold();
        }
        case 11:
            set_timer(a);
            return pass();
        case 12:
            return hold_unless(count_down());
        case 13:
            return hold_unless(state(a) == 3);
        case 14:
            return hold_unless(state(a) != 3);
        case 15:
            // Waits for state 0, then gives one hit point before starting state 68 from its first
            // sub-state.
            if (state(a) != 0) return hold();
            set_hp(a, 1);
            unit(a).set<std::int16_t>(unit_field::kState, 68);
            unit(a).set<std::int16_t>(unit_field::kSubState, 0);
            return pass();
        case 16:
            // The message waits for mode 5 and for the markers to finish closing in. A refused
            // request returns 0 and is tried again next tick; input is cleared once it is
            // accepted.
            if (u.sim->mission_mode != 5 || mem.read32(kSettled) == 0) return hold();
            if (u.sim->radio_request(a & 0xFFFF, b & 0xFFFF) == 0) return hold();
            clear_input();
            return pass();
        case 17:
            // Boxes stay up until the message window has closed.
            if (mem.read8(flow_ee::kWindowState) != 0) return hold();
            training_markers_clear(u);
            return pass();
        case 18: {
            const std::uint32_t instance = unit(a).u32(unit_field::kBodyInstance);
            // Without a body instance there are no bone records to read, so the op waits for one.
            if (instance == 0) return hold();
            const std::uint32_t entry = unit_type_entry(u, a);
            // The type entry leads through two addresses to the number of the bone the marker is
            // put on.
            const std::uint32_t bone = u.ram->read32(u.ram->read32(entry + 8) + 8);
            const std::uint32_t record = mem.read32(instance + kInstanceBones) + kBoneSize * bone;
            // Bone positions include the drawing offset, in sixteenths of a pixel. Taking the
            // offset off and shifting by 4 gives screen pixels: a difference of 1600 is pixel 100.
            const auto sx = static_cast<std::int32_t>(mem.read32(record + kBoneScreenX) - mem.read32(kPrimOffsetX));
            const auto sy = static_cast<std::int32_t>(mem.read32(record + kBoneScreenY) - mem.read32(kPrimOffsetY));
            training_marker_add(u, sx >> 4, sy >> 4, b, kMarkerRed, kMarkerGreen, kMarkerBlue, kMarkerAlpha);
            // Clears the settled word at once, so an op 16 later in this same tick waits for the
            // new box and does not act on last tick's answer.
            mem.write32(kSettled, 0);
            return pass();
        }
        case 19:
            // Here a holds the pixel position itself, with x in the high half as a signed value
            // and y in the low half as an unsigned one.
            training_marker_add(u, a_hi, a & 0xFFFF, b, kMarkerRed, kMarkerGreen, kMarkerBlue, kMarkerAlpha);
            mem.write32(kSettled, 0);
            return pass();
        case 20:
            // Here a counts 8-pixel cells and the box goes on the cell's centre: column 10 gives
            // pixel 84.
            training_marker_add(u, a_hi * 8 + 4, a_lo * 8 + 4, b, kMarkerRed, kMarkerGreen, kMarkerBlue, kMarkerAlpha);
            mem.write32(kSettled, 0);
            return pass();
        case 21:
            mem.write16(input_ee::kSecondStickLocks, static_cast<std::uint32_t>(b));
            mem.write16(input_ee::kFirstStickLocks, static_cast<std::uint32_t>(a));
            return pass();
        case 22:
            mem.write16(input_ee::kStickChord, static_cast<std::uint32_t>(b));
            mem.write16(input_ee::kButtonMask, static_cast<std::uint32_t>(a));
            return pass();
        case 23:
            // Any one of the named buttons is enough, so a mask of 0 holds without end.
            return hold_unless((mem.read16(msgee::kMsgPadPressed) & static_cast<std::uint32_t>(a)) != 0);
        case 24: {
            const auto want = static_cast<std::uint16_t>(a);
            // All the named buttons must be down together on the second pad area; a mask of 0
            // passes at once.
            return hold_unless((mem.read16(kPadWorkAreaSecond) & want) == want);
        }
        case 25:
            // A negative aux state is how the script's ops recognise a unit that is out; the 120
            // is left for a wait op.
            if (aux(a).s16(aux_field::kState) >= 0) return hold();
            set_timer(120);
            return pass();
        case 26: {
            const RoutePoint p = training_route_point(u, b);
            const UnitRecord& r = unit(a);
            const float px = static_cast<float>(p.s16(route_point_field::kCellX)) * 10.0f + 5.0f;
            const float pz = static_cast<float>(p.s16(route_point_field::kCellZ)) * 10.0f + 5.0f;
            // The unit must be within 8 of the centre on both axes, which reaches 3 past the
            // cell's edge because a cell extends 5 from its centre.
            if (std::fabs(r.get<float>(unit_field::kX) - px) > 8.0f || std::fabs(r.get<float>(unit_field::kZ) - pz) > 8.0f)
                return hold();
            clear_input();
            return pass();
        }
        case 27:
            set_timer(6);
            // Stores the starting heading that op 28 compares with on its first tick.
            mem.write32(kTracked, static_cast<std::uint32_t>(static_cast<std::int32_t>(aux(a).s16(aux_field::kHeadingB))));
            return pass();
        case 28: {
            const auto g = static_cast<std::int32_t>(mem.read32(kTracked));
            const std::int32_t o = aux(a).s16(aux_field::kHeadingB);
            // Tests the whole span turned since the last tick, so a fast turn cannot jump over the
            // goal: from 80 to 95 passes for b = 90. The ends count as inside.
            const bool between = std::min(g, o) <= b && b <= std::max(g, o);
            set_timer(6);
            // Saved even when the op holds, so the next tick's span begins where this one ended.
            mem.write32(kTracked, static_cast<std::uint32_t>(o));
            if (!between) return hold();
            clear_input();
            return pass();
        }
        case 29:
            // Input is cleared on each waiting tick and on the last one too, so the player has no
            // control during the pause.
            clear_input();
            return hold_unless(count_down());
        case 30: {
            const UnitRecord& r1 = unit(a_hi);
            const UnitRecord& r2 = unit(a_lo);
            const float d = distance_2d(r1.get<float>(unit_field::kX), r1.get<float>(unit_field::kZ),
                                        r2.get<float>(unit_field::kX), r2.get<float>(unit_field::kZ));
            // A distance of exactly b passes.
            return hold_unless(!(d > static_cast<float>(b)));
        }
        case 31:
            place(a, b);
            u.sim->sound_play(kSoundHit, 0);
            return pass();
        case 32:
            if (unit(a).s16(unit_field::kLockState) >= 1 && unit(a).s16(unit_field::kTarget) == b) {
                clear_input();
                return pass();
            }
            // Rearmed on each waiting tick, so a count-down after this op starts from 6.
            set_timer(6);
            return hold();
        case 33:
            return hold_unless(aux(a).s16(aux_field::kAttacker) == b);
        case 34: {
            if ((unit(a).get<std::uint64_t>(unit_field::kFlagsB) & 3) != 0) return pass();
            CommandRecord& c = command(a);
            // Asks for the attack again on each tick, bit 0 on and bit 1 off, until the unit's own
            // flags show one of the two low bits.
            c.set<std::uint32_t>(command_field::kBits, (c.u32(command_field::kBits) | 1u) & ~2u);
            return hold();
        }
        case 36: {
            // The high half of b is the hit points to wear the unit down to and the low half is
            // how many ops to go back. 0x00140003 repeats from three ops earlier while more than
            // 20 are left.
            const std::int32_t h = b >> 16;
            const auto n = static_cast<std::int16_t>(b & 0xFFFF);
            if (unit(a).s8(unit_field::kHitPoints) > h) {
                const std::uint32_t target = op - kOpSize * static_cast<std::uint32_t>(static_cast<std::int32_t>(n));
                // A target outside the block is reported and the op holds, since going on there
                // would read other data as ops.
                if (!inside(target)) {
                    u.sim->report_not_ported(kJumpOutside, -1);
                    return hold();
                }
                return {End::Jump, target};
            }
            // A hit may have gone below the limit; the value is put back to exactly that limit.
            set_hp(a, h);
            return pass();
        }
        case 37:
            set_hp(a, 0);
            return pass();
        case 38:
            // With b = 1 the unit is held. Otherwise a valid unit loses bits 42 and 43, while an
            // index outside the unit count clears bit 43 on all units.
            if (b == 1) {
                u.sim->event_hold_unit(a);
            } else if (a >= 0 && a < u.world->unit_count) {
                UnitRecord& r = unit(a);
                r.set<std::uint64_t>(unit_field::kFlagsA, r.get<std::uint64_t>(unit_field::kFlagsA) & ~(std::uint64_t{3} << 42));
            } else {
                for (UnitRecord& r : u.world->units)
                    r.set<std::uint64_t>(unit_field::kFlagsA, r.get<std::uint64_t>(unit_field::kFlagsA) & ~(std::uint64_t{1} << 43));
            }
            return pass();
        case 39: {
            // A unit still under its placing order gets no move order, and the script goes on
            // without it.
            if (command(a).s16(command_field::kOrderKind) == kOrderPlaced) return pass();
            const RoutePoint p = training_route_point(u, b);
            const float px = static_cast<float>(p.s16(route_point_field::kCellX)) * 10.0f + 5.0f;
            const float pz = static_cast<float>(p.s16(route_point_field::kCellZ)) * 10.0f + 5.0f;
            const UnitRecord& r = unit(a);
            const float heading = heading_between(r.get<float>(unit_field::kX), r.get<float>(unit_field::kZ),
                                                  r.get<float>(unit_field::kYaw), px, pz);
            u.sim->set_unit_command(px, pz, heading, a, kOrderMove);
            return pass();
        }
        case 40:
            set_timer(b);
            return pass();
        case 41: {
            const auto mask = static_cast<std::uint32_t>(a) & 0xFFFF;
            // New presses of the masked buttons are taken out of the four pad words, so the game
            // does not act on them. On the tick of the press the held word is emptied as well, and
            // counting starts on the next.
            const std::uint32_t pressed = mem.read16(msgee::kMsgPadPressed) & mask;
            for (const std::uint32_t w : {msgee::kMsgPadHeld, msgee::kMsgPadPressed, msgee::kMsgPadRepeat, msgee::kMsgPadFourth})
                mem.write16(w, mem.read16(w) & ~pressed);
            // The buttons must stay down until the timer runs out; letting go sets it back to b
            // and the wait starts over.
            if ((mem.read16(msgee::kMsgPadHeld) & mask) != 0) return hold_unless(count_down());
            set_timer(b);
            return hold();
        }
        case 42: {
            // Leaves one round in the first magazine byte and raises command bit 0x20.
            unit(a).set<std::uint8_t>(unit_field::kRounds, 1);
            CommandRecord& c = command(a);
            c.set<std::uint32_t>(command_field::kBits, c.u32(command_field::kBits) | 0x20u);
            return pass();
        }
        case 43:
            // Sets the same detection value toward groups 0, 1 and 2.
            for (std::int32_t m = 0; m < 3; ++m) set_squad_detection(u, a, m, static_cast<std::uint8_t>(b));
            return pass();
        case 44: {
            std::int32_t done = 0;
            // Walks b squads from squad a by their leaders, unit 3 times the squad number. The
            // 64-bit loop keeps a + b from overflowing.
            for (std::int64_t d = a; d < std::int64_t{a} + b; ++d) {
                const std::int64_t leader = 3 * d;
                if (aux(leader).s16(aux_field::kState) < 0) {
                    ++done;
                    continue;
                }
                const std::uint8_t known = command(leader).u8(command_field::kAwareness);
                // A leader that has noticed something is put back to 4 hit points on each tick, so
                // it cannot be worn down once aware.
                if (known == 1 || known == 2) set_hp(leader, 4);
                // Awareness on both the command and the unit record is set back, so the squad
                // forgets group 0.
                if (known == 1 && unit(leader).u8(unit_field::kAwareness) != 0)
                    set_squad_detection(u, static_cast<std::int32_t>(d), 0, 0);
                // A leader not yet at level 2 keeps facing the way its first route point says;
                // shifting the squad number by 16 asks for point 0 of that group.
                if (known == 0 || known == 1) {
                    const RoutePoint p = training_route_point(u, static_cast<std::int32_t>(static_cast<std::uint32_t>(d) << 16));
                    const auto heading = static_cast<std::int16_t>(p.s8(route_point_field::kHeading16) * 180 / 8);
                    command(leader).set<std::int16_t>(command_field::kHeading, heading);
                    unit(leader).set<float>(unit_field::kGoalHeading, static_cast<float>(heading));
                }
            }
            // Passes once the leaders of all b squads are out; a b of 0 passes at once.
            return hold_unless(done >= b);
        }
        case 45: {
            std::int32_t done = 0;
            bool spotted = false;
            for (std::int64_t d = a; d < std::int64_t{a} + b; ++d) {
                const std::int64_t leader = 3 * d;
                if (aux(leader).s16(aux_field::kState) < 0) {
                    // A leader that is out is counted before its awareness is looked at, so it
                    // cannot raise the alarm.
                    ++done;
                } else if (command(leader).u8(command_field::kAwareness) == 2) {
                    spotted = true;
                    // The focus is saved before the camera shot changes it; op 2 restores it
                    // later.
                    u.sim->focus_save();
                    u.sim->script_camera_shot(4.0f, static_cast<std::int32_t>(d), 0, 0, 9, 1, 2);
                }
            }
            if (spotted) {
                for (std::int64_t d = a; d < std::int64_t{a} + b; ++d) {
                    const auto s = static_cast<std::int16_t>(3 * d);
                    // An index past the squad table is counted and passed over, because
                    // set_squad_detection would throw on it.
                    if (s >= 0 && static_cast<std::size_t>(s) < u.world->squad_ai.size()) {
                        set_squad_detection(u, s, 0, 0);
                    } else {
                        u.sim->count_hit(kSquadPastTable);
                    }
                }
                return pass();
            }
            // Being spotted passes into the ops that follow. With all leaders out the script skips
            // behind the next op 51 and so leaves the loop; otherwise it waits.
            return {done >= b ? End::Skip : End::Hold};
        }
        case 46: {
            for (std::int32_t i = 0; i < 6; ++i) {
                const std::int16_t target = unit(i).s16(unit_field::kTarget);
                // Splits the targets between two squads: units 0 to 2 may not fire on unit 27 or
                // above, and units 3 to 5 may not fire below it. This runs before the wait, so it
                // applies on each tick.
                if ((i < 3 && target >= 27) || (i >= 3 && target < 27)) hold_fire(i);
            }
            for (std::int64_t d = a; d < std::int64_t{a} + b; ++d)
                for (std::int64_t k = 0; k < 3; ++k)
                    if (aux(3 * d + k).s16(aux_field::kState) > 0) return hold();
            return pass();
        }
        case 47:
            // Once detection between units 3 and 24 reaches level 2, unit 3 stops firing and the
            // next op runs. If unit 24 goes out first, the script skips behind the next op 51.
            if (detection_level(u, 3, 24) >= 2) {
                hold_fire(3);
                return pass();
            }
            return {aux(24).s16(aux_field::kState) >= 0 ? End::Hold : End::Skip};
        case 48:
            // Takes effect from the next tick, because run_training_ops turns this word into a
            // mission flag before it runs ops.
            mem.write32(kInvulnerable, static_cast<std::uint32_t>(b));
            return pass();
        case 49: {
            // The answer is the high byte, so 0x0100 is 1 and ends with exit 4, while 0x0200 is 2
            // and ends with exit 1. Other values keep waiting.
            const std::uint32_t r = (mem.read16(flow_ee::kScriptResult) >> 8) & 0xFF;
            if (r == 1) {
                end_mission(4);
            } else if (r == 2) {
                end_mission(1);
            } else {
                return hold();
            }
            return pass();
        }
        case 50:
            // Remembers this op's own address, so the jump from op 51 lands here and sets the same
            // mark again.
            mem.write32(kLoopMark, op);
            return pass();
        case 51: {
            const std::uint32_t mark = mem.read32(kLoopMark);
            // The mark comes from memory and is checked before use, so a loop without an op 50 in
            // this block stops with a report.
            if (!inside(mark)) {
                u.sim->report_not_ported(kLoopWithoutMark, -1);
                return hold();
            }
            return {End::Jump, mark};
        }
        case 52:
            // Passes with or without the exit, so a loop can test the outcome once per round.
            if (mem.read8(kOutcomeByte) != 0 || (mem.read32(kOutcomeWord) & 2) != 0) end_mission(4);
            return pass();
        case 53:
            end_mission(2);
            return pass();
        case 54:
            end_mission(4);
            return pass();
        default:
            // A code without a case of its own, 35 among them, is stepped over.
            return pass();
    }
}

}  // namespace trainop

void run_training_ops(UnitSystems& u) {
    using namespace training_ee;
    SimMemory& mem = u.mem;
    const auto mission = static_cast<std::int16_t>(mem.read16(kEeStageNumber));
    // Outside the training missions nothing is touched, not even the mission flags.
    if (mission < kFirstMission || mission > kLastMission || u.sim->mission_mode > trainop::kMaxRunningMode) return;

    std::uint32_t flags = mem.read32(flow_ee::kMissionFlags) & ~trainop::kCombatBit3;
    // Rebuilt on each tick from the word op 48 writes; bit 3 is dropped regardless of it.
    flags = mem.read32(kInvulnerable) != 0 ? flags | trainop::kCombatSpared : flags & ~trainop::kCombatSpared;
    mem.write32(flow_ee::kMissionFlags, flags);

    const std::uint32_t start = kScripts + static_cast<std::uint32_t>(mission) * kScriptBlock;
    trainop::Interpreter in{u, mem, start, start + kScriptBlock};
    int count = 0;
    for (;;) {
        // The pointer lives in EE memory, so the script resumes where the last tick stopped.
        std::uint32_t op = mem.read32(kOpPointer);
        const auto code = static_cast<std::int32_t>(mem.read32(op));
        // A negative code ends the script: the pointer stays on it and later ticks stop here
        // again, while the markers are still updated below.
        if (code < 0) break;
        const auto a = static_cast<std::int32_t>(mem.read32(op + 4));
        const auto b = static_cast<std::int32_t>(mem.read32(op + 8));
        const trainop::Step step = in.run(op, code, a, b);
        if (step.end == trainop::End::Hold) break;
        if (step.end == trainop::End::Jump) {
            mem.write32(kOpPointer, step.target);
            // A jump ends the tick, so a loop without a waiting op cannot spin inside one tick.
            break;
        }
        if (step.end == trainop::End::Skip) {
            // Forward from this op to the first op 51 of the block; it passes.
            std::uint32_t at = op;
            while (in.inside(at) && static_cast<std::int32_t>(mem.read32(at)) != 51) at += kOpSize;
            // Without an op 51 ahead the pointer is left alone, and the skipping op runs again
            // next tick.
            if (!in.inside(at)) {
                u.sim->report_not_ported(trainop::kSkipWithout51, -1);
                break;
            }
            op = at;
        }
        mem.write32(kOpPointer, op + kOpSize);
        // Limits the ops that pass in one tick; the rest follow on later ticks.
        if (++count >= kOpsPerTick) break;
    }
    // Runs after the ops, so a box added this tick is drawn at once and the word tells next tick's
    // ops whether the boxes have closed in.
    mem.write32(kSettled, static_cast<std::uint32_t>(training_markers_update(u)));
}

// Takes the first free slot; when none is free the request is dropped without a report. A size of
// 3 reaches 24 pixels each way from the centre, a box 48 wide.
void training_marker_add(UnitSystems& u, std::int32_t x, std::int32_t y, std::int32_t size, std::uint8_t red,
                         std::uint8_t green, std::uint8_t blue, std::uint8_t alpha) {
    using namespace training_ee;
    SimMemory& mem = u.mem;
    const std::uint32_t table = mem.read32(kMarkers);
    for (int i = 0; i < kMarkerCount; ++i) {
        const std::uint32_t m = table + kMarkerSize * static_cast<std::uint32_t>(i);
        if (mem.read32(m) != 0) continue;
        // The edges in the EE's wrapping 32-bit arithmetic (a script's size is not checked).
        const std::uint32_t half = 8u * static_cast<std::uint32_t>(size);
        // State 1 marks a new box, for which training_markers_update plays the sound.
        mem.write32(m, 1);
        mem.write32(m + 4, static_cast<std::uint32_t>(x) - half);
        mem.write32(m + 8, static_cast<std::uint32_t>(y) - half);
        mem.write32(m + 12, static_cast<std::uint32_t>(x) + half);
        mem.write32(m + 16, static_cast<std::uint32_t>(y) + half);
        mem.write8(m + 20, red);
        mem.write8(m + 21, green);
        mem.write8(m + 22, blue);
        mem.write8(m + 23, alpha);
        return;
    }
}

// A state word of 0 frees a slot; the edges and colour left behind are overwritten when it is
// taken again.
void training_markers_clear(UnitSystems& u) {
    using namespace training_ee;
    const std::uint32_t table = u.mem.read32(kMarkers);
    for (int i = 0; i < kMarkerCount; ++i) u.mem.write32(table + kMarkerSize * static_cast<std::uint32_t>(i), 0);
}

namespace {

// A box's four lines, top, bottom, left, right; the rest is dropped once one is refused.
void marker_box(UnitSystems& u, std::uint32_t m, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    // The chain of && makes a refused line stop the ones after it.
    training_marker_line(u, x0, y0, x1, y0, m) && training_marker_line(u, x0, y1, x1, y1, m) &&
        training_marker_line(u, x0, y0, x0, y1, m) && training_marker_line(u, x1, y0, x1, y1, m);
}

}  // namespace

std::int32_t training_markers_update(UnitSystems& u) {
    using namespace training_ee;
    SimMemory& mem = u.mem;
    const std::uint32_t table = mem.read32(kMarkers);
    // Stays 1 with no box on screen, so a script that shows none is not held up at op 16.
    std::int32_t result = 1;
    bool started = false;
    for (int i = 0; i < kMarkerCount; ++i) {
        const std::uint32_t m = table + kMarkerSize * static_cast<std::uint32_t>(i);
        const auto g = static_cast<std::int32_t>(mem.read32(m));
        if (g == 0) continue;
        // The edges are stored as 32-bit words but read back as signed 16-bit values, so a box
        // partly off the left or top keeps its negative edge.
        const auto edge = [&](std::uint32_t at) { return static_cast<std::int32_t>(static_cast<std::int16_t>(mem.read32(m + at))); };
        const std::int32_t x0 = edge(4), y0 = edge(8), x1 = edge(12), y1 = edge(16);
        // A settled marker gets a box on its own edges in addition to the outer one drawn below.
        if (g == kMarkerSettled) marker_box(u, m, x0, y0, x1, y1);
        if (g == 1) started = true;
        // A state word the script damaged wraps as on the EE.
        std::int64_t next = std::int64_t{g} + u.frame_delta;
        if (next >= kMarkerSettled) {
            next = kMarkerSettled;
        } else {
            // One box still closing in is enough to make the whole answer 0.
            result = 0;
        }
        mem.write32(m, static_cast<std::uint32_t>(next));
        // The outer box lies 46 - 3g pixels outside the edges, using the state before this tick's
        // step: 43 at state 1 and 31 at state 5, so it closes in as the state grows.
        const std::uint32_t e = 46u - 3u * static_cast<std::uint32_t>(g);
        const auto out = [e](std::int32_t v, bool up) {
            return static_cast<std::int32_t>(up ? static_cast<std::uint32_t>(v) + e : static_cast<std::uint32_t>(v) - e);
        };
        marker_box(u, m, out(x0, false), out(y0, false), out(x1, true), out(y1, true));
    }
    // One sound is played however many boxes started this tick.
    if (started) u.sim->sound_play(trainop::kSoundMarker, 0);
    return result;
}

bool training_marker_line(UnitSystems& u, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                          std::uint32_t marker) {
    SimMemory& mem = u.mem;
    const auto count = static_cast<std::int32_t>(mem.read32(flow_ee::kLineCount));
    // The line list is shared and bounded; false tells marker_box to stop, and the count is raised
    // just for a line that was written.
    if (count >= training_ee::kLineLimit) return false;
    // Pixels become sixteenths cut to 16 bits, so 100 gives 1600.
    const auto sixteenths = [](std::int32_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v) << 4); };
    UiSystems ui(*u.sim);
    ui.prim_packet_line(mem.read32(flow_ee::kLineList), sixteenths(x0), sixteenths(y0), sixteenths(x1), sixteenths(y1),
                        mem.read8(marker + 20), mem.read8(marker + 21), mem.read8(marker + 22), mem.read8(marker + 23));
    mem.write32(flow_ee::kLineCount, static_cast<std::uint32_t>(count + 1));
    return true;
}

RoutePoint training_route_point(UnitSystems& u, std::int32_t packed) {
    const std::int32_t group = packed >> 16;
    // The low half is signed: 0x00020005 is group 2, point 5, and a low half of 0xFFFF is point
    // -1.
    const std::int32_t index = static_cast<std::int16_t>(packed & 0xFFFF);
    // The lookup of the squad AI, whose default point stands in for a group outside the index.
    SquadSystems squads(*u.sim);
    if (group < 0 || static_cast<std::size_t>(group) >= u.world->route_index.size()) return squads.default_route_point();
    return squads.route_point(group, index);
}

// Writes how a squad knows one group, for the squad default and its three members. A value of 0
// also removes the places where the squad still names that group as attacker or target, since
// those would outlive the lost detection.
void set_squad_detection(UnitSystems& u, std::int32_t squad, std::int32_t group, std::uint8_t value) {
    using namespace squad_member;
    SquadAiRecord& rec = u.world->squad_ai.at(static_cast<std::size_t>(squad)).record;
    rec.set<std::uint8_t>(squad_group::kKnownDefault, value);
    const auto forget = [&](std::size_t field) {
        // Compared as signed, so a field already at 0xFF counts as -1 and a real group number does
        // not match it.
        if (static_cast<std::int8_t>(rec.u8(field)) == group) rec.set<std::uint8_t>(field, 0xFF);
    };
    for (std::size_t k = 0; k < 3; ++k) {
        const std::size_t base = k * SquadAiRecord::kMemberSize;
        // The target timer restarts whatever the new value is.
        rec.set<std::int16_t>(base + kTargetTimer, 0);
        rec.set<std::uint8_t>(base + kKnownBy + static_cast<std::size_t>(group), value);
        if (value == 0) {
            for (const std::size_t f : {kAttackerGroup, kNearestEmitterGroup, kCommonTargetGroup, kTargetGroup}) forget(base + f);
        }
    }
    if (value == 0) {
        forget(squad_group::kOrderTargetGroup);
        forget(squad_group::kSharedTargetGroup);
    }
}

}  // namespace mr
