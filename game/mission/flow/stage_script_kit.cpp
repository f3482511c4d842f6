// The pass, opening and ending steps and the handler conventions shared by the stages' own scripts.
#include "game/mission/flow/stage_script_kit.hpp"

#include "game/audio/ee_sound.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/machine/simulation.hpp"

#include <algorithm>
#include <cstdio>

namespace mr::stage_kit {

using namespace flow_ee;

// Drives a stage script through its life on a phase word: 0 runs opening_step, 1 is play, 99 runs
// ending_step. run_pass first calls the stage's trigger handlers and only then reads the phase, so
// a win or loss set by a handler reaches the ending in the same pass. Opening and ending share one
// sub-step word, so whoever sets phase 99 must also write the sub-step: 0 for a loss, 6 or 7 for a
// win. The outcome and objective bytes keep the two results apart, as handlers test one before
// setting the other. All this state lives in game memory, not in objects.
bool start(MissionSystems& ms) { return ms.mem.read8(squad_ee::kMissionStart) != 0; }
bool lost(MissionSystems& ms) { return ms.mem.read8(kOutcomeDecided) != 0; }
bool won(MissionSystems& ms) { return ms.mem.read8(kObjectiveDone) != 0; }
bool flag(MissionSystems& ms, std::int32_t n) { return ms.mem.read8(kTriggers + static_cast<std::uint32_t>(n)) != 0; }
std::int32_t word32(MissionSystems& ms, std::uint32_t address) { return static_cast<std::int32_t>(ms.mem.read32(address)); }
void put32(MissionSystems& ms, std::uint32_t address, std::int32_t value) {
    ms.mem.write32(address, static_cast<std::uint32_t>(value));
}

std::int32_t count_up(MissionSystems& ms, std::uint32_t address) {
    const std::int32_t v = word32(ms, address) + static_cast<std::int32_t>(ms.world->frame_delta);
    put32(ms, address, v);
    return v;
}

// The byte comes back unsigned; callers that need a signed value such as HP or stance cast it to
// s8 themselves.
std::uint8_t member_byte(MissionSystems& ms, std::int32_t g, std::int32_t m, std::size_t field) {
    return static_cast<std::uint8_t>(
        ms.squad_word(g, static_cast<std::uint32_t>(m * SquadAiRecord::kMemberSize + field)) & 0xFF);
}

std::int16_t member_s16(MissionSystems& ms, std::int32_t g, std::int32_t m, std::size_t field) {
    return static_cast<std::int16_t>(ms.squad_word(g, static_cast<std::uint32_t>(m * SquadAiRecord::kMemberSize + field)));
}

// Group g exists when this is greater than g, so handlers test it before trusting a zero read as a
// real value.
std::int32_t records(MissionSystems& ms) { return static_cast<std::int32_t>(ms.world->squad_ai.size()); }

bool enemy_active(MissionSystems& ms) {
    for (std::int32_t g = kFirstEnemy; g < ms.world->group_count; ++g)
        if (ms.group_has_active(g)) return true;
    return false;
}

// A result of 0 means the line was not accepted; callers keep their trigger and ask again.
std::int32_t line(MissionSystems& ms, std::int32_t a, std::int32_t b) {
    return ms.radio_request_default(ms.mem.read32(kVoiceVariant) == 0 ? a : b);
}

std::int32_t line_by(MissionSystems& ms, std::uint16_t speaker, std::int32_t a, std::int32_t b) {
    return ms.radio_request_line(speaker, ms.mem.read32(kVoiceVariant) == 0 ? a : b);
}

// Sub-step 6 of the ending waits for the same mission_cleared() == 1, so 7 just skips a wait that
// is already over.
void set_cleared_step(MissionSystems& ms) { ms.mem.write16(kSubStep, ms.mission_cleared() == 1 ? 7 : 6); }

void win(MissionSystems& ms) {
    ms.mem.write16(kScriptPhase, static_cast<std::uint16_t>(kPhaseEnd));
    set_cleared_step(ms);
    // Clearing the flag keeps the win handler from running again and resetting the sub-step while
    // the ending plays.
    ms.clear_trigger(kFlagWon);
    ms.mem.write8(kObjectiveDone, 1);
}

void loss_confirm(MissionSystems& ms) {
    // A win already recorded takes precedence, and nothing happens until some other handler has
    // decided the outcome.
    if (start(ms) || won(ms) || !lost(ms)) return;
    end_lost(ms);
}

void end_lost(MissionSystems& ms) {
    ms.set_trigger(kFlagLost);
    for (const std::int32_t n : {1, 0, 2}) ms.clear_trigger(n);
    // Sub-step 0 enters the losing half of ending_step, which stops at 5 and never reaches the
    // victory steps.
    ms.mem.write16(kSubStep, 0);
    ms.mem.write16(kScriptPhase, static_cast<std::uint16_t>(kPhaseEnd));
}

// The objective byte is set at once so that later loss checks give way. The phase is left alone,
// so the caller must also raise kFlagWon.
void target_won(MissionSystems& ms, std::int32_t g, std::uint32_t pair) {
    attacker_result_units(ms, g, pair);
    ms.result_message_open(8);
    ms.mem.write8(kObjectiveDone, 1);
}

void clear_standing(MissionSystems& ms) {
    for (const std::int32_t n : {5, 4, 3, 1, 0, 2}) ms.clear_trigger(n);
}

// The format must take exactly one 32-bit unsigned value. Text beyond 95 characters is cut.
void report(MissionSystems& ms, const char* format, std::uint32_t routine) {
    char text[96];
    std::snprintf(text, sizeof text, format, routine);
    ms.sim->report_not_ported(text, -1);
}

void opening_step(MissionSystems& ms, const Opening& o) {
    if (start(ms)) {
        if (o.timer != 0) put32(ms, o.timer, 0);
        return;
    }
    if (o.timer != 0)
        put32(ms, o.timer, std::max(word32(ms, o.timer) - static_cast<std::int32_t>(ms.world->frame_delta), 0));
    const auto s = static_cast<std::int16_t>(ms.mem.read16(kSubStep));
    const auto next = [&ms, s] { ms.mem.write16(kSubStep, static_cast<std::uint16_t>(s + 1)); };
    // An opening without a timer word needs quick_waits, since otherwise the word at address 0
    // would be read as the timer.
    const auto timer_done = [&] { return o.quick_waits || word32(ms, o.timer) == 0; };
    const std::int16_t last = o.short_form ? 3 : 4;
    // The end is handled on its own pass, after the last step has moved the sub-step to 3 or 4.
    if (s >= last) {
        for (const std::int32_t n : o.triggers) ms.set_trigger(n);
        ms.mem.write16(kSubStep, 0);
        // Phase 0 becomes 1, so run_pass stops calling the opening. The sub-step is zeroed first
        // for its next user.
        ms.mem.write16(kScriptPhase, static_cast<std::uint16_t>(ms.mem.read16(kScriptPhase) + 1u));
        // With a clock wait the hold was already released in sub-step 3.
        if (o.clock_wait == 0) ms.mem.write8(squad_ee::kAllHalted, 0);
        return;
    }
    if (o.short_form) {
        // The line (the timer keeps its count), the start of play, the wait.
        if (s == 0) {
            if (o.first_line(ms) != 0) next();
        } else if (s == 1) {
            if (ms.try_start_play()) {
                // Drops what is left of the count, so the wait in the next sub-step passes on the
                // following pass.
                put32(ms, o.timer, 0);
                next();
            }
        } else if (timer_done()) {
            next();
        }
        return;
    }
    switch (s) {
        case 0:
            if (o.first_line(ms) != 0) {
                // The timer restarts at 0 here, so sub-step 1 only holds the opening for one more
                // pass.
                if (o.timer != 0) put32(ms, o.timer, 0);
                next();
            } else if (o.zero_timer_on_line) {
                put32(ms, o.timer, 0);
            }
            break;
        case 1:
            if (timer_done()) next();
            break;
        case 2:
            if (ms.try_start_play()) {
                if (o.clock_wait != 0) ms.start_clock();
                // Without a clock wait this stores 0 and sub-step 3 does not wait; with 120, it
                // waits until 120 frames have been counted down.
                if (o.timer != 0) put32(ms, o.timer, o.clock_wait);
                next();
            }
            break;
        default:  // 3
            if (o.clock_wait != 0) ms.mem.write8(squad_ee::kAllHalted, 0);
            // The third line is not requested until the wait is over, because the timer test comes
            // first.
            if (timer_done() && (!o.third_line || o.third_line(ms) != 0)) next();
            break;
    }
}

void ending_step(MissionSystems& ms, const Ending& e) {
    if (start(ms)) {
        if (e.timer != 0) put32(ms, e.timer, 0);
        return;
    }
    const auto s = static_cast<std::int16_t>(ms.mem.read16(kSubStep));
    const std::uint8_t mode = ms.sim->mission_mode;
    // Sub-steps 0 to 5 are the losing half and 6 to 9 the winning half; each keeps the result
    // window only in its own three modes.
    if (s < 6) {
        if (mode >= 15 && mode <= 17)
            ms.result_window_keep();
        else
            ms.result_window_close();
    } else if (s <= 9) {
        if (mode >= 6 && mode <= 8)
            ms.result_window_keep();
        else
            ms.result_window_close();
    }
    bool advance = false;
    switch (s) {
        case 0: advance = ms.mission_failed() > 0; break;
        case 1: advance = ms.mission_phase() == 2; break;
        // A stage that does not wait for the outcome byte passes straight through.
        case 2: advance = !e.waits_for_loss || lost(ms); break;
        case 3: advance = e.closing ? e.closing(ms) : true; break;
        case 4:
        case 8: advance = ms.ending_mode_step() == 1; break;
        // 5 and 9 are final: the window is closed on every pass and the sub-step no longer moves,
        // so a loss cannot run on into 6.
        case 5:
        case 9: ms.result_window_close(); break;
        case 6: advance = ms.mission_cleared() == 1; break;
        // Unlike closing, victory is called without a null check, so each stage must supply it.
        case 7: advance = e.victory(ms); break;
        default: break;
    }
    if (advance) ms.mem.write16(kSubStep, static_cast<std::uint16_t>(s + 1));
}

void run_pass(MissionSystems& ms, const Pass& p) {
    const bool at_start = start(ms);
    if (at_start) {
        // On the start pass every routine in the table is called, whatever its flag, so that
        // handlers can set up their work words. The stage's own start work follows.
        for (std::int32_t n = 0; n < kTriggerWords; ++n)
            if (const std::uint32_t word = p.table.trigger_word(ms.mem, n)) p.trigger(word);
        p.start_work();
    }
    if (flag(ms, kFlagClock)) ms.clock_announcements();
    for (std::int32_t n = 0; n < kTriggerWords; ++n) {
        // Each flag is read when its turn comes. A handler on trigger 40 that sets 41 has it run
        // in this pass; one on 51 that sets 5 has it run in the next.
        if (!flag(ms, n)) continue;
        if (const std::uint32_t word = p.table.trigger_word(ms.mem, n)) p.trigger(word);
    }
    if (p.phase_after_start && at_start) return;
    const auto phase = static_cast<std::int16_t>(ms.mem.read16(kScriptPhase));
    if (phase == kPhaseOpening) {
        // Set again on every opening pass, so a handler that clears them during the opening has no
        // lasting effect.
        ms.set_trigger(1);
        ms.set_trigger(0);
        if (p.standing_two) ms.set_trigger(2);
        p.opening();
    } else if (phase == kPhaseEnd) {
        p.ending();
    } else if (phase == 1 && p.play) {
        p.play();
    }
}

// A match with a null function still returns true, which separates a routine with nothing to do
// from an unknown one that the caller reports.
bool run_handler(MissionSystems& ms, std::span<const Handler> table, std::uint32_t routine) {
    for (const Handler& h : table)
        if (h.routine == routine) {
            if (h.run != nullptr) h.run(ms);
            return true;
        }
    return false;
}

bool has_target(MissionSystems& ms, std::int32_t g, std::int32_t m) {
    return member_byte(ms, g, m, squad_member::kTargetGroup) != 0xFF;
}

bool member_active(MissionSystems& ms, std::int32_t g, std::int32_t m) {
    return ms.member_status(g, m) == squad_member::kStatusActive;
}

std::int32_t leader(MissionSystems& ms, std::int32_t g) {
    // Read as signed, so 0xFF becomes -1 and is refused, as is 3 or more.
    const auto l = static_cast<std::int8_t>(ms.squad_word(g, squad_group::kLeader) & 0xFF);
    return l >= 0 && l < kMembers ? l : -1;
}

std::int16_t table_distance(MissionSystems& ms, std::int32_t g, std::int32_t j, std::int32_t k) {
    // Each group takes 8 bytes and each member 2: group 1, member 2 lies 8 + 4 = 12 bytes into the
    // table.
    return static_cast<std::int16_t>(ms.squad_word(g, static_cast<std::uint32_t>(squad_member::kDistance + 8 * j + 2 * k)));
}

std::int16_t selected_squad(MissionSystems& ms) { return static_cast<std::int16_t>(ms.mem.read16(ee_sound::kSelectedSquad)); }

void attacker_result_units(MissionSystems& ms, std::int32_t g, std::uint32_t pair) {
    std::uint8_t c = member_byte(ms, g, 0, squad_member::kLastAttackerGroup);
    std::uint8_t d = member_byte(ms, g, 0, squad_member::kLastAttackerMember);
    // 0xFF means no recorded attacker, so both bytes of the pair are taken together from the
    // fallback.
    if (c == 0xFF) {
        c = ms.mem.read8(pair);
        d = ms.mem.read8(pair + 1);
    }
    ms.set_result_units(c, d, static_cast<std::uint8_t>(g), 0);
}

void pending_line(MissionSystems& ms, std::uint32_t pending, bool word, std::int32_t a, std::int32_t b,
                  std::int32_t trigger) {
    if (start(ms)) {
        word ? put32(ms, pending, 1) : ms.mem.write8(pending, 1);
        return;
    }
    const bool set = word ? word32(ms, pending) != 0 : ms.mem.read8(pending) != 0;
    // The trigger outlives the accepted line by one pass: that pass zeroes the pending word, the
    // next finds it clear and drops the trigger.
    if (!set) {
        ms.clear_trigger(trigger);
    } else if (line(ms, a, b) != 0) {
        word ? put32(ms, pending, 0) : ms.mem.write8(pending, 0);
    }
}

bool counted_closing_line(MissionSystems& ms, std::int32_t base) {
    const std::int32_t k = word32(ms, kClosingLine);
    if (ms.radio_request_default(base + k) == 0) return false;
    // The counter moves only after an accepted line, giving base + 0, 1, 2, 3 and then base + 0
    // again.
    put32(ms, kClosingLine, k >= 3 ? 0 : k + 1);
    return true;
}

void arm_clock(MissionSystems& ms, std::int32_t limit, std::int32_t frames) {
    put32(ms, kClockLimit, limit);
    ms.mem.write8(kClockEnabled, 1);
    put32(ms, kClockFrames, frames);
}

}  // namespace mr::stage_kit
