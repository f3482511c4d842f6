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
    std::initializer_list<std::int32_t> triggers;
    bool zero_timer_on_line = false;  // sub-step 0 zeroes the timer on every pass
    bool quick_waits = false;         // sub-steps 1 and 3 pass at once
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
};
void run_pass(MissionSystems& ms, const Pass& p);

}  // namespace mr::stage_kit
