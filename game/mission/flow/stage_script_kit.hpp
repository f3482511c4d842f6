#pragma once
// What the stages' own scripts share: the pass over a stage's trigger table, the opening and ending
// steps with each stage's timer word and lines, radio lines with the voice variant, the win and
// the loss confirmation, and the reports of routines without a handler.

#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/flow/stage_scripts.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <vector>

namespace mr::stage_kit {

inline constexpr std::uint32_t kVoiceVariant = 0x3A85DC;  // s32, non-zero: the second line of a pair
inline constexpr std::uint32_t kBonusAll = 0x3FF;
inline constexpr std::int16_t kPhaseOpening = 0, kPhaseEnd = 99;
inline constexpr std::int32_t kFlagClock = 1, kFlagLost = 3, kFlagTimeUp = 4, kFlagWon = 5;
inline constexpr std::int32_t kPlayerGroups = 3;
inline constexpr std::int32_t kFirstEnemy = 8;
inline constexpr std::int32_t kMembers = 3;

bool start(MissionSystems& ms);
bool lost(MissionSystems& ms);
bool won(MissionSystems& ms);
bool flag(MissionSystems& ms, std::int32_t n);
std::int32_t word32(MissionSystems& ms, std::uint32_t address);
void put32(MissionSystems& ms, std::uint32_t address, std::int32_t value);
// Adds the frame delta to an s32 work word and returns the new value.
std::int32_t count_up(MissionSystems& ms, std::uint32_t address);
// A member's byte or s16 of the squad-AI records (0 beyond the records).
std::uint8_t member_byte(MissionSystems& ms, std::int32_t g, std::int32_t m, std::size_t field);
std::int16_t member_s16(MissionSystems& ms, std::int32_t g, std::int32_t m, std::size_t field);
std::int32_t records(MissionSystems& ms);
bool enemy_active(MissionSystems& ms);

// Line a while the voice variant word is 0, else b (the selected squad speaks, or `speaker`).
std::int32_t line(MissionSystems& ms, std::int32_t a, std::int32_t b);
std::int32_t line_by(MissionSystems& ms, std::uint16_t speaker, std::int32_t a, std::int32_t b);
// Sub-step 7 when the mission is cleared, else 6.
void set_cleared_step(MissionSystems& ms);
// W: phase 99, the cleared sub-step, clear trigger 5, objective done.
void win(MissionSystems& ms);
// LC: with the start flag and the objective-done byte clear and the outcome decided: trigger 3,
// triggers 1, 0, 2 cleared, sub-step 0, phase 99.
void loss_confirm(MissionSystems& ms);
// Clears triggers 5, 4, 3, 1, 0, 2.
void clear_standing(MissionSystems& ms);
void report(MissionSystems& ms, const char* format, std::uint32_t routine);

struct Opening {
    std::uint32_t timer;  // 0: none
    std::function<std::int32_t(MissionSystems&)> first_line;
    std::vector<std::int32_t> triggers;
    bool zero_timer_on_line = false;  // sub-step 0 zeroes the timer on every pass
    bool quick_waits = false;         // sub-steps 1 and 3 pass at once
    // Sub-step 3 also needs this line accepted (after its wait).
    std::function<std::int32_t(MissionSystems&)> third_line = nullptr;
    // Sub-step 2 also starts the clock and waits `clock_wait` frames; sub-step 3 releases the
    // squad hold on every pass and the end leaves it alone.
    std::int32_t clock_wait = 0;
    // The short form: the line, the start of play, the wait, then the end (no second wait).
    bool short_form = false;
};
void opening_step(MissionSystems& ms, const Opening& o);

struct Ending {
    std::uint32_t timer;                                       // 0: none
    bool waits_for_loss;                                       // sub-step 2 waits for the outcome byte
    std::function<bool(MissionSystems&)> closing;              // sub-step 3: true to go on
    std::function<bool(MissionSystems&)> victory;              // sub-step 7: true to go on
};
void ending_step(MissionSystems& ms, const Ending& e);

struct Pass {
    StageTriggerTable table;
    std::function<void(std::uint32_t)> trigger;
    std::function<void()> start_work;
    std::function<void()> opening;
    std::function<void()> ending;
    bool phase_after_start = false;  // the phase word is handled only once the start flag is clear
    bool standing_two = true;        // the opening phase sets trigger 2 besides 1 and 0
    std::function<void()> play = nullptr;  // every pass of phase 1
};

// A stage's handlers keyed by the routine address its table names.
struct Handler {
    std::uint32_t routine;
    void (*run)(MissionSystems&);
};
// Runs the handler of `routine`; false when the table has none.
bool run_handler(MissionSystems& ms, std::span<const Handler> table, std::uint32_t routine);

// Squad reads shared by the stages' handlers.
bool has_target(MissionSystems& ms, std::int32_t g, std::int32_t m);
bool member_active(MissionSystems& ms, std::int32_t g, std::int32_t m);
// The leader member index (+0xB53) of a group, -1 when it names no member.
std::int32_t leader(MissionSystems& ms, std::int32_t g);
// Distance entry of member 0 of group g to member k of group j.
std::int16_t table_distance(MissionSystems& ms, std::int32_t g, std::int32_t j, std::int32_t k);
std::int16_t selected_squad(MissionSystems& ms);
// The mission lost: trigger 3, triggers 1, 0, 2 cleared, sub-step 0, phase 99.
void end_lost(MissionSystems& ms);
// The target group g down: result units from its leader's last attacker (`attacker_result_units`),
// result message 8, the objective done.
void target_won(MissionSystems& ms, std::int32_t g, std::uint32_t pair);
// Result units (c, d, g, 0): c, d the last attacker of member 0 of group g, or the fallback pair at
// `pair` when it has none (0, 0 for a group beyond the records).
void attacker_result_units(MissionSystems& ms, std::int32_t g, std::uint32_t pair);
// A pending line (byte or word at `pending`): set at start; while set the line is asked for and
// clears it once accepted; once clear, the trigger is cleared.
void pending_line(MissionSystems& ms, std::uint32_t pending, bool word, std::int32_t a, std::int32_t b,
                  std::int32_t trigger);
// The closing line base + k with the counter k (0..3) of stages 1 and 2; true once accepted.
bool counted_closing_line(MissionSystems& ms, std::int32_t base);
// Sets the clock to `limit` (1/100 s) and `frames` left, enabled.
void arm_clock(MissionSystems& ms, std::int32_t limit, std::int32_t frames);
void run_pass(MissionSystems& ms, const Pass& p);

}  // namespace mr::stage_kit
