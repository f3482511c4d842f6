// The squad AI stage: the elapsed-time counter and clock, the start-up wait, member sync, the
// detection passes, scripts and jobs, the units' orders and the player squads' status reports.
#include "game/machine/ee_float.hpp"
#include "game/mission/boot/premission_pilots.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/hud/ui_systems.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/squads/squad_stages.hpp"

#include <cstring>

namespace mr {

namespace sqai {

constexpr std::uint8_t kElapsedTimeMode = 5;
constexpr std::size_t kAwarenessRegion = 12;  // "ai.awareness": a byte per group member (4g + k)
constexpr std::uint32_t kBitAttackMode = 0x7;
constexpr std::uint32_t kBitAdvancing = 0x10;
constexpr std::uint32_t kBitReload = 0x20;
constexpr std::uint32_t kBitAware = 0x200;
constexpr std::uint32_t kBitNoAttack = 0x2000;
constexpr std::uint32_t kAuxNoOrders = 0x800;
constexpr std::uint32_t kAuxKeepOrders = 0x400;

bool ready_on_start_cell(SquadSystems& sq, int g) {
    const AuxRecord& a = sq.aux(3 * g);
    if (a.s16(aux_field::kState) < 0) return true;
    SquadMember m = sq.member(g, 0);
    return a.s32(aux_field::kX) / kSquadCellSize == m.s16(squad_member::kGoalCellX) &&
           a.s32(aux_field::kZ) / kSquadCellSize == m.s16(squad_member::kGoalCellZ);
}

}  // namespace sqai

void squad_ai(Simulation& sim) {
    SquadSystems sq(sim);
    if (sim.mission_mode == sqai::kElapsedTimeMode)
        sq.mem.write32(flow_ee::kPlayTime, sq.mem.read32(flow_ee::kPlayTime) + 2);
    sim.mission_clock_step();

    if (sq.mem.read8(squad_ee::kStartWait) != 0) {
        for (int g = 0; g < sq.group_count(); ++g) {
            if (!sqai::ready_on_start_cell(sq, g)) return;
        }
        sq.member_sync();
        sq.mem.write8(squad_ee::kStartWait, 0);
        return;
    }

    // The path job ring: head (u16 +4) and tail (u16 +6) of the path globals.
    std::uint16_t head, tail;
    std::memcpy(&head, sq.world->path_globals.data() + 4, 2);
    std::memcpy(&tail, sq.world->path_globals.data() + 6, 2);
    if (head != tail) run_path_jobs(sim);
    sq.member_sync();
    if (sq.ram->read8(squad_ee::kAiPresent) == 0) return;

    squad_update_stats(sq);
    sim.run_mission_script();
    if (sq.mem.read8(squad_ee::kMissionStart) == 0) {
        squad_update_sensor_values(sq);
        {
            EeFpuScope fpu;
            squad_detection_pass_player(sq);
        }
        {
            EeFpuScope fpu;
            squad_detection_pass_enemy(sq);
        }
        squad_target_coordination(sq);
    }
    sq.group_jobs();
    squad_radio_voices(sq);
    sim.run_group_handlers();
    sq.movement_requests();
    sim.count_hit("FUN_00132288");
    if (sq.mem.read8(squad_ee::kMissionStart) != 0) sq.mem.write8(squad_ee::kMissionStart, 0);
    sq.issue_commands();
    UiSystems ui(sim);
    result_message_window_draw(ui);
}

SquadSystems::SquadSystems(Simulation& s)
    : sim(&s),
      world(&s.world()),
      ram(&s.ram()),
      seed(&s.seed),
      draw_count(&s.draw_count),
      frame_delta(static_cast<std::int32_t>(s.world().frame_delta)),
      focused_unit(static_cast<std::int16_t>(s.world().focused_unit)),
      mem(s.memory()) {}

void SquadSystems::issue_commands() {
    using namespace squad_member;
    const std::uint8_t option16 = mem.read8(squad_ee::kOptionBit16);
    const AiRegion& awareness = world->ai_regions.at(sqai::kAwarenessRegion);
    for (int g = 0; g < group_count(); ++g) {
        SquadAiRecord& rec = group_record(g);
        for (int k = 0; k < 3; ++k) {
            SquadMember m = member(g, k);
            const int u = 3 * g + k;
            if (!m.active()) continue;
            const std::uint32_t aux_flags = aux(u).u32(aux_field::kFlags);
            if ((aux_flags & sqai::kAuxNoOrders) != 0) continue;
            CommandRecord& c = command(u);
            std::uint32_t bits = c.u32(command_field::kBits);

            if (m.u8(kUntargetable) != 0) {
                bits &= ~sqai::kBitAware;
            } else {
                // The region holds 40 groups; groups past it have no awareness byte.
                const std::size_t index = static_cast<std::size_t>(4 * g + k);
                const std::uint8_t w = index < awareness.bytes.size() ? awareness.bytes[index] : 0;
                bits = w != 0 ? (bits | sqai::kBitAware) : (bits & ~sqai::kBitAware);
                c.set<std::uint8_t>(command_field::kWreckCountdown, w != 0 ? static_cast<std::uint8_t>(w | 0x1F) : 0);
            }
            c.set<std::int16_t>(command_field::kAccuracyRate, m.s16(kCommandWord12));
            c.set<std::int16_t>(command_field::kAccuracyDelay, m.s16(kCommandWord14));
            c.set<std::uint8_t>(command_field::kBehaviour, m.u8(kBehaviour));

            if ((aux_flags & sqai::kAuxKeepOrders) == 0) {
                bits = rec.u8(squad_group::kFlag2000Off) == 0 ? (bits | sqai::kBitNoAttack) : (bits & ~sqai::kBitNoAttack);
                if (m.u8(kOrderPending) != 0 && c.s16(command_field::kOrderKind) < 0) {
                    c.set<std::int32_t>(command_field::kGoalX, m.s32(kOrderX) * 16);
                    c.set<std::int16_t>(command_field::kOrderKind, m.s8(kOrderCode));
                    c.set<std::int16_t>(command_field::kHeading, m.s16(kOrderHeading));
                    c.set<std::int32_t>(command_field::kGoalZ, m.s32(kOrderZ) * 16);
                    m.put8(kOrderPending, 0);
                }
                if (u == focused_unit) {
                    bits &= ~sqai::kBitAdvancing;
                } else {
                    const std::int8_t stance = m.s8(kStance);
                    if (stance >= 2) {
                        c.set<std::int16_t>(command_field::kTarget, static_cast<std::int16_t>(m.s8(kTargetGroup) * 3 +
                                                                                   m.s8(kTargetMember)));
                        const std::uint32_t mode = stance == 4 ? 1 : stance == 6 ? 4 : 0;
                        bits = (bits & ~sqai::kBitAttackMode) | mode;
                    } else {
                        c.set<std::int16_t>(command_field::kTarget, -1);
                        bits &= ~sqai::kBitAttackMode;
                    }
                    if (m.u8(kAdvancing) == 0) {
                        bits &= ~sqai::kBitAdvancing;
                    } else if (m.u8(kClassFlag) != 0) {
                        bits |= sqai::kBitAdvancing;
                    } else {
                        bits &= ~sqai::kBitAdvancing;
                        m.put8(kAdvancing, 0);
                    }
                }
                if ((option16 != 0 || g >= 3) && m.u8(kReloadRequest) != 0) {
                    bits |= sqai::kBitReload;
                    m.put8(kReloadRequest, 0);
                }
            }
            c.set<std::uint32_t>(command_field::kBits, bits);
            if (g >= 8) {
                for (int i = 0; i < 3; ++i)
                    c.set<std::uint8_t>(command_field::kAwareness + static_cast<std::size_t>(i),
                                        m.u8(kKnownBy + static_cast<std::size_t>(i)));
            }
        }
    }
    update_squad_reports();
}

void SquadSystems::update_squad_reports() {
    const std::uint8_t all_halted = mem.read8(squad_ee::kAllHalted);
    const auto selected = static_cast<std::int16_t>(mem.read16(flow_ee::kDefaultSpeaker));
    for (int s = 0; s < 3; ++s) {
        const std::uint32_t r = squad_ee::kSquadReports + squad_ee::kSquadReportSize * static_cast<std::uint32_t>(s);
        const std::uint32_t raised = r + squad_report::kRaised;
        if ((mem.read8(pilot_ee::kSortiePilots + static_cast<std::uint32_t>(s)) & 0x80) != 0) mem.write8(raised + 13, 1);
        if (all_halted != 0) {
            mem.write32(r + squad_report::kCountdown, 0);
            mem.write8(raised + 5, 0);
        } else {
            const auto countdown = static_cast<std::int32_t>(mem.read32(r + squad_report::kCountdown));
            if (countdown < frame_delta) {
                mem.write32(r + squad_report::kCountdown, 0);
            } else {
                mem.write8(raised + 5, 1);
                mem.write32(r + squad_report::kCountdown, static_cast<std::uint32_t>(countdown - frame_delta));
            }
        }
        const std::uint32_t priorities = s == selected ? squad_ee::kPrioritySelected : squad_ee::kPriorityOthers;
        std::uint8_t shown = squad_report::kNone;
        std::int32_t best = -1;
        for (std::uint32_t i = 0; i < squad_report::kCount; ++i) {
            if (mem.read8(raised + i) == 0) continue;
            const auto priority = static_cast<std::int8_t>(ram->read8(priorities + i));
            if (priority > best) {
                best = priority;
                shown = static_cast<std::uint8_t>(i);
            }
            mem.write8(raised + i, 0);
        }
        mem.write8(r + squad_report::kShown, shown);
    }
}

void SquadSystems::raise_report(int squad, int index) {
    if (squad < 0 || squad > 2 || index < 0 || index >= static_cast<int>(squad_report::kCount)) return;
    const std::uint32_t r = squad_ee::kSquadReports + squad_ee::kSquadReportSize * static_cast<std::uint32_t>(squad);
    mem.write8(r + squad_report::kRaised + static_cast<std::uint32_t>(index), 1);
    if (index == 5) mem.write32(r + squad_report::kCountdown, squad_report::kHeldFrames);
}

}  // namespace mr
