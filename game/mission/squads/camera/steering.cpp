// The focused unit in camera mode 2: its action buttons become command flags, counters and the
// toggle word; the stick's direction (relative to the camera yaw) becomes a movement command whose
// kind comes from small tables by action state, direction and toggle.
#include "game/audio/ee_sound.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/squads/camera/camera_record.hpp"
#include "game/mission/squads/input/input_systems.hpp"
#include "game/mission/units/attack_step.hpp"
#include "game/mission/units/lock_on.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "game/mission/units/unit_reload.hpp"
#include "game/mission/units/unit_routines.hpp"

#include <array>

namespace mr {

using namespace camera_ee;

namespace {

// Command kinds by direction 1..8 (index 0 unused): A with the toggle off, B with it on, C in the
// action states 6 and 7.
constexpr std::array<std::int16_t, 9> kKindsA = {0, 4, 4, 6, 5, 5, 5, 7, 4};
// Directions 4 to 6 have kinds of their own here (25, 23, 24) and the others share 8.
// steer_focused_unit reads this table only in states 20 and 26, and its t4 flag overrides the
// result with 8.
constexpr std::array<std::int16_t, 9> kKindsB = {0, 8, 8, 8, 25, 23, 24, 8, 8};
// Read only with the toggle off: in states 6 and 7 a set toggle gives kind 8 without a lookup.
constexpr std::array<std::int16_t, 9> kKindsC = {0, 4, 4, 6, 5, 5, 5, 7, 4};

// Pad actions (bindings).
constexpr std::uint32_t kToggleAction = msgee::kAdvanceMode;
constexpr std::uint32_t kMainAction = lock_ee::kLockBinding;
constexpr std::uint32_t kCounterActionA = 0x313D3A;
constexpr std::uint32_t kCounterActionB = 0x313D3C;
constexpr std::uint32_t kReloadAction = 0x313D48;

// Pad 1's double-press word in the second set of work areas.
constexpr std::uint32_t kPad1DoublePress = 0x26638E;
// A mask of four bits; any one of them set is enough for the test in steer_focused_unit.
constexpr std::uint16_t kPad1SquadOrders = 0xF000;

constexpr std::uint32_t kOptionToggleOn = 1u << 0;
constexpr std::uint32_t kOptionTogglePress = 1u << 1;

constexpr std::size_t kCommandFlagsA = unit_field::kFlagsA;
constexpr std::uint64_t kWeaponHeld = std::uint64_t{1} << 47;
constexpr std::uint64_t kSteered = std::uint64_t{1} << 42;
constexpr std::uint64_t kNoReadySound = std::uint64_t{1} << 38;  // of unit_field::kFlagsB
constexpr std::size_t kControlByte = 0x8E;                       // u8, bit 0: the counter actions count
constexpr std::size_t kStoredX = unit_field::kGoalX;             // f32 stored point
constexpr std::size_t kStoredZ = unit_field::kGoalZ;
// Read as a signed byte, so 0x80 and above count as not positive.
constexpr std::size_t kAuxHp = aux_field::kHpWord;  // its low byte
constexpr std::uint32_t kCommandReloadBit = 0x20;
constexpr std::int32_t kReadySound = 21;

// Order kinds during which steer_focused_unit returns before it issues any command; the range 12
// to 19 includes both ends.
bool blocks_steering(std::int16_t kind) {
    return kind == 66 || (kind >= 12 && kind <= 19) || kind == 74 || kind == 75 || kind == 77;
}

}  // namespace

// Turns an offset into an absolute goal by adding dx and dz to the unit's present position, so the
// goal moves along with the unit when this is called again. The heading goes through unchanged.
void InputSystems::command_near_unit(float dx, float dz, float heading, std::int16_t kind) {
    const std::int32_t n = focus();
    const UnitRecord& u = world->units.at(static_cast<std::size_t>(n));
    UnitSystems units(*sim);
    set_unit_command(units, ee_add(u.f32(unit_field::kX), dx), ee_add(u.f32(unit_field::kZ), dz), heading, n,
                     kind);
}

// Works on the focused unit's record and its command record, and leaves kSteerToggle for
// steer_focused_unit to read. The timers go first, then the reload bit and the ready sound, then
// the command bits, and the toggle last.
void InputSystems::unit_controls() {
    const std::int32_t n = focus();
    UnitRecord& u = world->units.at(static_cast<std::size_t>(n));
    CommandRecord& c = world->commands.at(static_cast<std::size_t>(n));
    // Narrowed to 16 bits to match the timers it is subtracted from.
    const auto s = static_cast<std::int16_t>(frame_step);
    const auto pressed = [&](std::uint32_t b) { return pad_action_test(mem, input_ee::kMsgPadPressed, b); };
    const bool main_held = pad_action_test(mem, input_ee::kMsgPadHeld, kMainAction);
    const bool main_pressed = pressed(kMainAction);

    if ((u.get<std::uint64_t>(kCommandFlagsA) & kWeaponHeld) != 0 && main_pressed)
        u.set<std::int16_t>(unit_field::kTimer1, static_cast<std::int16_t>(u.s16(unit_field::kTimer1) - s));
    if ((u.u8(kControlByte) & 1) != 0) {
        // The three tests count separately, so inputs that coincide add up: with s = 2 and two of
        // them true, the timer goes from 10 to 6.
        for (const bool counted : {pad_action_test(mem, input_ee::kMsgPadFourth, kMainAction),
                                   pressed(kCounterActionA), pressed(kCounterActionB)})
            if (counted)
                u.set<std::int16_t>(unit_field::kTimer2,
                                    static_cast<std::int16_t>(u.s16(unit_field::kTimer2) - s));
    }
    const std::int16_t control = u.s16(unit_field::kLockState);
    if (control == 0 && pressed(kReloadAction))
        c.set<std::uint32_t>(command_field::kBits, c.u32(command_field::kBits) | kCommandReloadBit);
    if (control == 2 && (u.get<std::uint64_t>(unit_field::kFlagsB) & kNoReadySound) == 0) {
        const auto squad = static_cast<std::int16_t>(mem.read16(ee_sound::kSelectedSquad));
        const std::int32_t slot = squad_leader_slot(squad);
        if (slot >= 0) {
            // Units are numbered three to a squad, so squad 2 with leader slot 1 is unit 7. The
            // aux and unit records share this index.
            const std::int32_t l = squad * 3 + slot;
            const AuxRecord& a = world->aux.at(static_cast<std::size_t>(l));
            UnitRecord& leader = world->units.at(static_cast<std::size_t>(l));
            if (a.get<std::int8_t>(kAuxHp) > 0 && a.s16(aux_field::kStatus) > 0 &&
                leader.s16(unit_field::kWeapon) >= 0) {
                UnitSystems units(*sim);
                int h = 0;
                // h stays 0 unless the leader's reload timer is running with a full magazine: 1
                // then, or 2 when the magazine count is at its maximum too. The weapon-held flag
                // below overrides either with 3. The sound needs only a nonzero h, and it is
                // played for the focused unit n, not for the leader l.
                if (leader.s16(unit_field::kReloadTimer) > 0 &&
                    leader.get<std::int8_t>(unit_field::kRounds) == magazine_size(units, l, 0))
                    h = leader.get<std::int8_t>(unit_field::kMagazines) == magazine_size(units, l, 1) ? 2 : 1;
                if ((leader.get<std::uint64_t>(kCommandFlagsA) & kWeaponHeld) != 0) h = 3;
                if (h != 0 && main_pressed) sim->unit_sound(kReadySound, n, 0);
            }
        }
    }
    // Bits 0 to 2 are rebuilt on each call, so releasing the button clears them; while it is held,
    // bits 0 and 2 are set and bit 1 stays clear. The mask keeps the higher bits, including a
    // reload bit set above.
    c.set<std::uint32_t>(command_field::kBits, (c.u32(command_field::kBits) & ~7u) | (main_held ? 5u : 0u));
    c.set<std::int16_t>(command_field::kTarget, u.s16(unit_field::kTarget));
    u.set<std::uint64_t>(kCommandFlagsA, u.get<std::uint64_t>(kCommandFlagsA) | kSteered);

    const std::uint32_t options = mem.read32(ee_sound::kOptionWord);
    const bool toggle_held = pad_action_test(mem, input_ee::kMsgPadHeld, kToggleAction);
    // With the press option off, the button inverts the default for as long as it is held: default
    // on and button held gives 0, default off and button held gives 1. With it on, each press
    // flips the stored word instead, so the word has to persist between calls.
    if ((options & kOptionTogglePress) == 0) {
        mem.write16(kSteerToggle, ((options & kOptionToggleOn) != 0) != toggle_held ? 1 : 0);
    } else if (pressed(kToggleAction)) {
        mem.write16(kSteerToggle, mem.read16(kSteerToggle) == 0 ? 1 : 0);
    }
}

// Picks at most one movement command from the unit's state, the stick and the toggle. Several
// paths issue none, which leaves the command record as it was.
void InputSystems::steer_focused_unit() {
    const std::int32_t n = focus();
    const UnitRecord& u = world->units.at(static_cast<std::size_t>(n));
    const CommandRecord& c = world->commands.at(static_cast<std::size_t>(n));
    if (blocks_steering(c.s16(command_field::kOrderKind))) return;

    UnitSystems units(*sim);
    const auto dir = static_cast<std::int16_t>(mem.read16(kStickDirection));
    // Both words must be nonzero. States 6 and 7 look at the direction alone.
    const bool moving = dir != 0 && mem.read16(kStickMoves) != 0;
    const bool toggle = mem.read16(kSteerToggle) != 0;
    const bool t4 = (type_flags(units, n) & 4u) != 0;
    const float yaw = u.f32(unit_field::kYaw);
    // Direction 1 is the camera yaw itself, and each further direction adds a quarter of the float
    // at step_angle: direction 3 adds half of it. The first result of ee_sincos is the z offset
    // and the second the x offset, hence the swapped order in the call below.
    const auto go = [&](std::uint32_t step_angle, float radius, float heading, std::int16_t kind) {
        const float k = mem.read_float(step_angle);
        const float a =
            ee_add(mem.read_float(kYaw), eefp::mulss(eefp::mulss(k, eefp::cvtsi2ss(dir - 1)), 0.25f));
        float along = 0.0f, across = 0.0f;
        ee_sincos(a, radius, along, across);
        command_near_unit(across, along, heading, kind);
    };
    // Aims at the stored point with the unit's own yaw; most states fall back to it when the stick
    // is idle.
    const auto stored = [&](std::int16_t kind) {
        set_unit_command(units, u.f32(kStoredX), u.f32(kStoredZ), yaw, n, kind);
    };
    // The index is unchecked, so callers must test in_table first.
    const auto table = [&](const std::array<std::int16_t, 9>& t) { return t[static_cast<std::size_t>(dir)]; };
    const bool in_table = dir >= 1 && dir <= 8;

    std::int16_t state = u.s16(unit_field::kState);
    // State 3 steers like state 20 once the weapon class is 0 and the sub-state has reached 2.
    // Only the local copy changes, not the unit's record.
    if (state == 3) {
        if (usable_weapon_class(units, n) != 0 || u.s16(unit_field::kSubState) < 2) return;
        state = 20;
    }
    switch (state) {
        case 20:
        case 26:
            if (moving) {
                if (!in_table) return;
                std::int16_t kind = toggle ? table(kKindsB) : table(kKindsA);
                if (t4) kind = 8;
                go(kStepAngle3, 10.0f, 0.0f, kind);
                return;
            }
            if ((mem.read16(kPad1DoublePress) & kPad1SquadOrders) != 0)
                sim->report_not_ported("FUN_00169798 second-pad squad orders (FUN_00191c58 / FUN_0018fa30)",
                                       n);
            // In press mode an idle stick puts the toggle back to the default in option bit 0, so
            // a toggle made while moving lasts only until the stick is released.
            if ((mem.read32(ee_sound::kOptionWord) & kOptionTogglePress) != 0)
                mem.write16(kSteerToggle, mem.read32(ee_sound::kOptionWord) & kOptionToggleOn);
            // Still idle, but with the toggle button held: kind 3 at the unit's own position, with
            // the camera yaw as heading.
            if (pad_action_test(mem, input_ee::kMsgPadHeld, kToggleAction))
                set_unit_command(units, u.f32(unit_field::kX), u.f32(unit_field::kZ), mem.read_float(kYaw), n,
                                 3);
            return;
        case 4:
            if (!moving) return stored(3);
            // With the toggle on, directions 4 to 6 give kind 3 and the others 8; with it off, the
            // direction affects only the goal point.
            go(kStepAngle4, 40.0f, 0.0f, !toggle ? 4 : (dir >= 4 && dir <= 6 ? 3 : 8));
            return;
        case 5:
            if (!moving) return stored(3);
            go(kStepAngle5, 40.0f, 0.0f, toggle ? 8 : 5);
            return;
        case 6:
        case 7:
            // The in_table test also protects the lookup below; a direction outside 1 to 8 is
            // handled like an idle stick.
            if (dir == 0 || !in_table) return stored(3);
            go(kStepAngle6, 10.0f, 0.0f, toggle ? 8 : table(kKindsC));
            return;
        case 8:
            if (!moving) return stored(3);
            // With the toggle off, the stick's direction is not used: kind 4 goes to the stored
            // point.
            if (!toggle) return stored(4);
            // Here the command carries the unit's yaw as heading, where the other go calls pass 0.
            // Directions 4 to 6 reach this only with t4 set; otherwise they get the stored point
            // with kind 3.
            if (dir < 4 || dir > 6 || t4) return go(kStepAngle8, 40.0f, yaw, 8);
            return stored(3);
        case 23:
        case 24:
        case 25:
            // While the stick is moved, no new command is issued in these states.
            if (!moving) stored(3);
            return;
        default:
            return;
    }
}

}  // namespace mr
