// The input stage's training step: the training script runs once per tick over a view of the unit
// code, under the EE floating-point mode.
#include "game/machine/ee_float.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/squads/input/input_systems.hpp"
#include "game/mission/squads/training/training_script.hpp"

namespace mr {

void InputSystems::training_step() {
    UnitSystems units(*sim);
    EeFpuScope fpu;
    run_training_ops(units);
}

}  // namespace mr
