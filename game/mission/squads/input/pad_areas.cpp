// The mission's pad driver step: once per frame both pads' reports go into both sets of pad work
// areas (the step the front end runs too) and the pad status words are written.
#include "game/machine/pad_work_area.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/input/input_systems.hpp"
#include "game/mission/squads/squad_stages.hpp"

#include <bit>

namespace mr {

// The view keeps pointers into the Simulation and must not outlive it. The frame step is truncated
// to an integer and copied here, so a later change of the World's value does not reach an existing
// view.
InputSystems::InputSystems(Simulation& s)
    : sim(&s),
      world(&s.world()),
      ram(&s.ram()),
      mem(s.memory()),
      frame_step(static_cast<std::int32_t>(s.world().frame_delta)) {}

void InputSystems::process_pad_report(std::uint32_t area, const PadReport& report) {
    const double to_degrees = std::bit_cast<double>(ram->ee().read64(kEeRadiansToDegrees));
    write_pad_work_area(mem, area, report, frame_step, to_degrees);
}

void InputSystems::write_pad_work_areas() {
    using namespace input_ee;
    if (mem.read8(kAlternateReport) != 0)
        sim->report_not_ported("FUN_00106f98 alternate report buffer (gp-0x5f57)", -1);
    for (std::uint32_t pad = 0; pad < 2; ++pad) {
        const PadReport& report = sim->pads[pad];
        const bool connected = sim->pad_connected[pad] != 0;
        // The high half of byte 1 is the pad's type: 0x73 counts as analog, 0x41 does not.
        const bool analog = (report.bytes[1] >> 4) == 7;
        const std::uint32_t first = kPadWorkAreaFirst + pad * kPadWorkAreaSize;
        const std::uint32_t second = kPadWorkAreaSecond + pad * kPadWorkAreaSize;
        // A connected digital pad is treated like an absent one here, so its buttons never reach
        // the work areas; only the status word tells the two apart.
        if (connected && analog) {
            process_pad_report(first, report);
            process_pad_report(second, report);
        } else {
            make_pad_work_area_neutral(mem, first);
            make_pad_work_area_neutral(mem, second);
        }
        const std::uint32_t status = flow_ee::kPad0Status + pad * kPadStatusStride;
        // The analog part counts only for a connected pad. For pad 0, anything but 3 makes
        // update_game_input ask for a pause in play mode.
        mem.write32(status, connected ? 2u + (analog ? 1u : 0u) : 0u);
        mem.write32(status + kPadStatusSecond, 0);
    }
}

void update_pad_work_areas(Simulation& sim) { InputSystems(sim).write_pad_work_areas(); }

}  // namespace mr
