// The unit loop: every unit's turn (orders, the action-state handler, the per-unit steps), undone
// when any of it reported a path that has no translation; and the unit's orders.
#include "game/machine/ee_math.hpp"
#include "game/mission/units/action_states.hpp"
#include "game/mission/units/aim_joints.hpp"
#include "game/mission/units/attack_step.hpp"
#include "game/mission/units/chain_weapon.hpp"
#include "game/mission/units/destruction_states.hpp"
#include "game/mission/units/fire_stance.hpp"
#include "game/mission/units/lock_on.hpp"
#include "game/mission/units/melee_states.hpp"
#include "game/mission/units/order_events.hpp"
#include "game/mission/units/reaction_states.hpp"
#include "game/mission/units/unit_effects.hpp"
#include "game/mission/units/unit_movement.hpp"
#include "game/mission/units/shots/damage.hpp"
#include "game/mission/units/unit_reload.hpp"
#include "game/mission/units/unit_routines.hpp"
#include "game/mission/units/unit_stages.hpp"
#include "game/mission/units/unit_states.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace mr {

namespace {

using namespace unit_field;

// Counted once per unit_loop call, after the last unit, so it plays no part in deciding whether a
// turn is undone.
constexpr const char* kEffectHandles = "FUN_00183920 effect handles";
// Reported by unit_orders before that turn has written to any record.
constexpr const char* kResetReport = "FUN_00190d88 reset (command 2, aux -3)";

// The handlers of the action states 0..77 (index = state).
enum class Handler : std::uint8_t {
    None,         // 0, 2, 29, 30, 48..51, 53, 63, 76: reports "unit state N handler"
    Place,        // 1, 22
    Stand,        // 3
    StepMove,     // 4..7
    Move,         // 8
    ScaleThen67,  // 21
    FireStance,   // 55..57
    Action,       // 9..19, 74, 75, 77
    Stance,       // 20, 66
    StandUp,      // 67
    Wreck,        // 68..73
    Destroyed,    // 31..34, 37
    WreckWait,    // 38
    Removed,      // 52
    KnockedDown,  // 26
    Stagger,      // 27, 28
    HitReaction,  // 39..41
    HitStance,    // 42..44
    Turnabout,    // 23..25
    MeleeRush,    // 65
    MeleeStrike,  // 58, 61, 62
    MeleePounce,  // 64
    MeleeRecover, // 59
    MeleeStruck,  // 54
    MeleeHeld,    // 60
    Knockout,     // 35, 36
    ChainCaught,  // 45..47
};

// Each entry starts as None, so a state that gets no assignment here ends in the report at the
// bottom of run_handler. The 78 entries cover indexes 0 to 77; a higher state needs a larger table
// as well as an assignment.
constexpr std::array<Handler, 78> make_handlers() {
    std::array<Handler, 78> h{};
    for (Handler& e : h) e = Handler::None;
    h[1] = h[22] = Handler::Place;
    h[3] = Handler::Stand;
    for (int s = 4; s <= 7; ++s) h[s] = Handler::StepMove;
    h[8] = Handler::Move;
    h[21] = Handler::ScaleThen67;
    for (int s = 55; s <= 57; ++s) h[s] = Handler::FireStance;
    for (int s = 9; s <= 19; ++s) h[s] = Handler::Action;
    for (int s : {74, 75, 77}) h[s] = Handler::Action;
    h[20] = h[66] = Handler::Stance;
    h[67] = Handler::StandUp;
    for (int s = 68; s <= 73; ++s) h[s] = Handler::Wreck;
    for (int s : {31, 32, 33, 34, 37}) h[s] = Handler::Destroyed;
    h[38] = Handler::WreckWait;
    h[52] = Handler::Removed;
    h[26] = Handler::KnockedDown;
    h[27] = h[28] = Handler::Stagger;
    for (int s = 39; s <= 41; ++s) h[s] = Handler::HitReaction;
    for (int s = 42; s <= 44; ++s) h[s] = Handler::HitStance;
    for (int s = 23; s <= 25; ++s) h[s] = Handler::Turnabout;
    h[65] = Handler::MeleeRush;
    h[58] = h[61] = h[62] = Handler::MeleeStrike;
    h[64] = Handler::MeleePounce;
    h[59] = Handler::MeleeRecover;
    h[54] = Handler::MeleeStruck;
    h[60] = Handler::MeleeHeld;
    h[35] = h[36] = Handler::Knockout;
    for (int s = 45; s <= 47; ++s) h[s] = Handler::ChainCaught;
    return h;
}
constexpr std::array<Handler, 78> kHandlers = make_handlers();

// Runs one handler and returns. Only Handler::None leaves the switch by break and reaches the
// report, which is what makes unit_loop undo the turn.
void run_handler(UnitSystems& u, std::int32_t unit, std::int16_t state) {
    // A state of 78 or more is treated as None. There is no lower bound here: a negative state
    // would index before the table, and unit_loop keeps it out by skipping states below 1.
    const Handler h = state < static_cast<std::int16_t>(kHandlers.size()) ? kHandlers[state] : Handler::None;
    switch (h) {
        case Handler::Place:
            state_place(u, unit, state);
            return;
        case Handler::Stand:
            state_stand(u, unit);
            return;
        case Handler::StepMove:
            state_step_move(u, unit, state);
            return;
        case Handler::Move:
            state_move(u, unit);
            return;
        // The scale moves toward 1.0 by 0.05 per unit of frame delta, and the stand-up handler
        // takes over once it is exactly 1.0. A scale of zero or less first jumps to 2.0, so with a
        // frame delta of 1 the way down takes about 20 turns (1.0 / 0.05).
        case Handler::ScaleThen67: {
            UnitRecord& r = unit_at(u, unit);
            const float scale = r.f32(kScale);
            if (scale == 1.0f) {
                state_stand_up(u, unit);
            } else if (scale <= 0.0f) {
                r.set<float>(kScale, 2.0f);
            } else {
                r.set<float>(kScale, step_toward(scale, 1.0f, 0.05f * u.frame_delta_float));
            }
            return;
        }
        case Handler::FireStance:
            state_fire_stance(u, unit);
            return;
        case Handler::Action:
            state_action(u, unit, state);
            return;
        case Handler::Stance:
            state_stance(u, unit, state);
            return;
        case Handler::StandUp:
            state_stand_up(u, unit);
            return;
        case Handler::Wreck:
            state_wreck(u, unit, state);
            return;
        case Handler::Destroyed:
            // States 31 to 34 and 37 share this handler; the flag is the only thing that tells it
            // 37 apart.
            state_destroyed(u, unit, state == 37);
            return;
        case Handler::WreckWait:
            state_wreck_wait(u, unit);
            return;
        case Handler::Removed:
            state_removed(u, unit);
            return;
        case Handler::KnockedDown:
            state_knocked_down(u, unit);
            return;
        case Handler::Stagger:
            state_stagger(u, unit, state);
            return;
        case Handler::HitReaction:
            state_hit_reaction(u, unit, state);
            return;
        case Handler::HitStance:
            state_hit_reaction_stance(u, unit, state);
            return;
        case Handler::Turnabout:
            state_turnabout_jump(u, unit, state);
            return;
        case Handler::MeleeRush:
            state_melee_rush(u, unit);
            return;
        case Handler::MeleeStrike:
            state_melee_strike(u, unit, state);
            return;
        case Handler::MeleePounce:
            state_melee_pounce(u, unit);
            return;
        case Handler::MeleeRecover:
            state_melee_recover(u, unit);
            return;
        case Handler::MeleeStruck:
            state_melee_struck(u, unit);
            return;
        case Handler::MeleeHeld:
            state_melee_held(u, unit);
            return;
        case Handler::Knockout:
            state_melee_knockout(u, unit, state);
            return;
        case Handler::ChainCaught:
            state_chain_caught(u, unit, state);
            return;
        case Handler::None:
            break;
    }
    u.sim->report_not_ported("unit state " + std::to_string(state) + " handler", unit);
}

// Incoming-shot links whose attacker's channel has gone idle are dropped: +0xB4, then +0xB2.
void clear_stale_shot_links(UnitSystems& u) {
    // Done for all units before the first turn, so no handler in this pass starts from a link that
    // was already idle. A negative link means there is none.
    for (std::int32_t i = 0; i < u.world->unit_count; ++i) {
        UnitRecord& r = unit_at(u, i);
        const std::int16_t link = r.s16(kShotAttacker);
        if (link < 0) continue;
        // The link is an index into the channel table at start_tables[3]; a zero state word there
        // means the channel is idle.
        const std::uint32_t channel =
            u.sim->start_tables[3] + static_cast<std::uint32_t>(link) * shot_channel::kSize;
        if (u.mem.read16(channel + shot_channel::kState) != 0) continue;
        r.set<std::int16_t>(kShotThreat, -1);
        r.set<std::int16_t>(kShotAttacker, -1);
    }
}

// The order matters: turn_and_aim reads the lock state, target and speeds left by the orders, the
// handler and the steps before it, and may move the unit. The steps after it therefore work from
// the new position and heading.
void per_unit_steps(UnitSystems& u, std::int32_t unit) {
    lock_on(u, unit);
    aim_joints(u, unit);
    turn_and_aim(u, unit);
    reload_timers(u, unit);
    shield_regen(u, unit);
    apply_reaction(u, unit);
    engage_target(u, unit);
    weapon_pose_step(u, unit);
}

// Read as 64 bits because fields such as the stage in bits 46..47 lie above the low word.
std::uint64_t flags_b(const UnitRecord& r) { return r.get<std::uint64_t>(kFlagsB); }

}  // namespace

// Treats each unit's turn as all or nothing. The records, the random seed and the length of the
// sound list are saved first, and a rise in the report count during the turn puts them back. Units
// run in index order, so a later unit sees the finished turns of earlier ones.
void unit_loop(UnitSystems& u) {
    Simulation& sim = *u.sim;
    World& world = *u.world;
    clear_stale_shot_links(u);
    sim.unit_sounds_reset();

    // The snapshot's storage is kept over the turns: assigning into it copies without allocating.
    std::vector<UnitRecord> units_before;
    std::vector<CommandRecord> commands_before;
    for (std::int32_t i = 0; i < world.unit_count; ++i) {
        // All records are copied, not just this unit's, because a turn can reach others: move_step
        // may give a command to the unit that stands in the way.
        units_before = world.units;
        commands_before = world.commands;
        const std::uint32_t seed_before = *u.seed;
        const std::size_t sounds_before = sim.sound_requests.size();
        // Taken anew for each unit, so a report from one unit does not undo the turn of the next.
        const std::uint64_t reports_before = sim.report_count();

        unit_orders(u, i);
        const std::int16_t state = unit_at(u, i).s16(kState);
        // The state is read after the orders, so a change they make counts this turn. Units below
        // state 1 get no handler, no steps and no emitter update.
        if (state < 1) continue;
        run_handler(u, i, state);
        // Once the orders or the handler have reported, the steps are skipped, as their results
        // would be thrown away.
        if (sim.report_count() == reports_before) per_unit_steps(u, i);

        if (sim.report_count() != reports_before) {
            world.units = units_before;
            world.commands = commands_before;
            *u.seed = seed_before;
            // Drops only the requests added in this turn. The size check keeps resize from padding
            // the list with blank entries if it has become shorter.
            if (sim.sound_requests.size() > sounds_before) sim.sound_requests.resize(sounds_before);
            continue;
        }
        // Copied after the steps so that the emitter gets the position the unit has moved to. An
        // undone turn skips this and keeps the restored emitter.
        UnitRecord& r = unit_at(u, i);
        r.set<float>(kEmitter + 0, r.f32(kX));
        r.set<float>(kEmitter + 4, r.f32(kY));
        r.set<float>(kEmitter + 8, r.f32(kZ));
        r.set<float>(kEmitter + 12, 1.0f);
    }
    sim.count_hit(kEffectHandles);
    sim.unit_sounds_frame();
}

// Carries the command record into the unit record. The local copy of the command bits is changed
// on the way and written back wherever a request is used up or refused, so later steps see the
// reduced bits.
void unit_orders(UnitSystems& u, std::int32_t i) {
    UnitRecord& r = unit_at(u, i);
    CommandRecord& c = command_at(u, i);
    const AuxRecord& a = u.world->aux.at(static_cast<std::size_t>(i));
    const std::int16_t status = a.s16(aux_field::kStatus);

    // 1. A reset pending in both records.
    if (c.s16(command_field::kOrderKind) == 2 && status == -3) {
        // Bit 13 cancels the order; otherwise bit 45 leads to the report. With neither set, the
        // negative status makes the next step return and the order stays pending.
        if (bit64(r, kFlagsB, 13)) {
            c.set<std::int16_t>(command_field::kOrderKind, -1);
        } else if (bit64(r, kFlagsB, 45)) {
            u.sim->report_not_ported(kResetReport, i);
            return;
        }
    }
    // 2.
    if (r.s16(kState) < 1 || status < 0) return;

    // 3. The two-bit stage counter in flag B bits 46..47.
    std::uint64_t f = flags_b(r);
    // Both the old flags and the command bits are needed before step 4 overwrites bit 9, since the
    // stage reacts to the change between them.
    std::uint32_t bits = c.u32(command_field::kBits);
    std::uint32_t stage = static_cast<std::uint32_t>((f >> 46) & 3u);
    bool raised = false;
    // Stage 1 moves on by itself once the timer reaches 180: with a frame delta of 2 and a timer
    // starting at 0, that is on the 90th turn.
    if (stage == 1) {
        const auto timer = static_cast<std::int16_t>(r.s16(kStageTimer) + u.frame_delta);
        r.set<std::int16_t>(kStageTimer, timer);
        if (timer >= 180) {
            stage = 2;
            raised = true;
        }
    }
    // Bit 9 raises the stage only when the command has it and the flags do not yet. A command that
    // holds the bit counts once; releasing and setting it again takes stage 1 to 2, and from 2 on
    // it has no effect.
    if (!raised && stage <= 1 && ((f >> 9) & 1u) == 0 && ((bits >> 9) & 1u) != 0) ++stage;
    f = (f & ~(std::uint64_t{3} << 46)) | (std::uint64_t{stage} << 46);

    // 4. Bits 3, 4, 5 and 9 follow the command; the accuracy rate too.
    constexpr std::uint64_t kCopied = (1u << 3) | (1u << 4) | (1u << 5) | (1u << 9);
    f = (f & ~kCopied) | (bits & kCopied);
    r.set<std::uint64_t>(kFlagsB, f);
    // Zero and negative rates are raised to 1.
    r.set<std::int16_t>(kAccuracyRate, std::max<std::int16_t>(c.s16(command_field::kAccuracyRate), 1));

    // 5. Resupply, bit 13 and the awareness bytes.
    if (((bits >> 5) & 1u) != 0) {
        // The command bits are read again after the call, then bit 5 is cleared in the command so
        // that one request gives one resupply.
        resupply(u, i);
        bits = c.u32(command_field::kBits) & ~(1u << 5);
        c.set<std::uint32_t>(command_field::kBits, bits);
    }
    set_bit64(r, kFlagsB, 13, ((bits >> 13) & 1u) != 0);
    for (std::size_t k = 0; k < 3; ++k)
        r.set<std::uint8_t>(kAwareness + k, c.u8(command_field::kAwareness + k));

    // 6. Bit 3 only while standing.
    if (r.s16(kState) == 3) {
        set_bit64(r, kFlagsB, 3, ((bits >> 3) & 1u) != 0);
    } else {
        // Outside state 3 the bit is removed from the command too, so the request is dropped and
        // not kept until the unit stands.
        set_bit64(r, kFlagsB, 3, false);
        bits &= ~(1u << 3);
        c.set<std::uint32_t>(command_field::kBits, bits);
    }

    // 7. Target and fire order.
    if (bit64(r, kFlagsB, 36)) {
        r.set<std::int16_t>(kLockState, 0);
        r.set<std::int16_t>(kTarget, -1);
    } else {
        r.set<std::int16_t>(kTarget, c.s16(command_field::kTarget));
        if (r.s16(kLockState) == 2) {
            const std::uint64_t fa = r.get<std::uint64_t>(kFlagsA);
            // Flag A bit 46, or a nonzero value in bits 48..49, refuses all three low request
            // bits; bit 47 alone refuses bits 0 and 1 but leaves bit 2.
            if (((fa >> 46) & 1u) != 0 || ((fa >> 48) & 3u) != 0) bits &= ~7u;
            if (((fa >> 47) & 1u) != 0) bits &= ~3u;
            c.set<std::uint32_t>(command_field::kBits, bits);
            f = flags_b(r);
            // Either fire bit starts the order as bit 0, with bit 1 cleared: command bits 2 over
            // flags 0 give flags 1. If the flags already hold bit 0 or 1, they stay as they are.
            if ((bits & 3u) != 0 && (f & 3u) == 0) f = (f | 1u) & ~std::uint64_t{2};
            // Bit 2 is set only if it was clear before. While the command keeps asking, a bit
            // still set from an earlier turn is cleared here, which makes it a pulse and not a
            // level.
            const bool melee = ((bits >> 2) & 1u) != 0 && ((f >> 2) & 1u) == 0;
            f = melee ? (f | 4u) : (f & ~std::uint64_t{4});
            r.set<std::uint64_t>(kFlagsB, f);
        }
    }
    // 8.
    set_bit64(r, kFlagsB, 50, (bits & 1u) != 0);

    // 9. Hesitation of enemy units, from the unit's skill bytes.
    const std::uint32_t skill = u.ram->read32(u.sim->start_tables[2] + 4 * static_cast<std::uint32_t>(i));
    // The skill bytes are signed; the casts keep a value such as 0xFF as -1.
    const std::int32_t b1 = static_cast<std::int8_t>(skill >> 8);
    const std::int32_t b2 = static_cast<std::int8_t>(skill >> 16);
    const std::int32_t b3 = static_cast<std::int8_t>(skill >> 24);
    if (i > 8 && bit64(r, kFlagsB, 2)) {
        const std::uint32_t s = u.draw();
        // With b3 = 12 and b1 = 8 the limit is 10, so rolls 11 to 21 clear bit 2 and 0 to 10 keep
        // it.
        if ((b3 + b1) / 2 < static_cast<std::int32_t>((s >> 16) % 22)) set_bit64(r, kFlagsB, 2, false);
        if (a.s16(aux_field::kSquadSlot) >= 0) {
            // Two statements fix the order of the draws, which the shared seed depends on. Both
            // are made even if the test above has already cleared the bit.
            const std::uint32_t d1 = u.draw();
            const std::uint32_t d2 = u.draw();
            // With b3 = 12, b2 = 0 and a first roll of 2, the sum is 6 - 3 + 2 + 0 = 5, so a
            // second roll of 0 to 5 clears the bit.
            if (static_cast<std::int32_t>((d2 >> 16) % 8) <=
                b3 / 2 - 3 + static_cast<std::int32_t>((d1 >> 16) % 7) + b2)
                set_bit64(r, kFlagsB, 2, false);
        }
    }

    // 10. Order events.
    const std::int16_t events = r.s16(kOrderEvents);
    // The mask selects bits 2 to 5. The signed test also skips a word whose top bit is set.
    if (events > 0 && (events & 0x3C) != 0) order_events(u, i, events, b2, b3);

    // 11. Order kinds the orders take themselves.
    UnitRecord& ru = unit_at(u, i);
    // The order kind is read afresh, so a change made by order_events is honoured. Kinds not
    // listed here are left alone.
    switch (command_at(u, i).s16(command_field::kOrderKind)) {
        case 20:
            set_bit64(ru, kFlagsA, 33, true);
            set_bit64(ru, kFlagsB, 43, false);
            break;
        case 21:
            set_bit64(ru, kFlagsA, 33, false);
            set_bit64(ru, kFlagsB, 43, false);
            break;
        case 22:
            set_bit64(ru, kFlagsA, 33, true);
            set_bit64(ru, kFlagsB, 43, true);
            adopt_command(u, i);
            break;
        case 1:
            adopt_command(u, i);
            break;
        default:
            break;
    }
}

}  // namespace mr
