// The training unit reset asks the unit's native effect objects to end through its effect handles.
#include "game/machine/simulation.hpp"
#include "game/mission/effects/fx_state.hpp"
#include "game/mission/squads/training/training_reset.hpp"
#include "tests/unit/squad_ai/squad_rig.hpp"

#include <gtest/gtest.h>

namespace mr {
namespace {

// Links unit 4's eight handles through slots 10..17 to objects 20..27, resets the unit, then
// checks both ends: the handles clear whatever the object's kind, but the stop request depends on
// it.
TEST(EffectTrainingReset, EveryHandleOfTheUnitIsDroppedAndItsStoppableObjectAskedToEnd) {
    test::SquadRig r(test::squad_image(4));
    fx::State& s = r.sim.effects_state();
    for (std::int16_t n = 0; n < 8; ++n) {
        s.slots[static_cast<std::size_t>(10 + n)].owner = 4;
        s.slots[static_cast<std::size_t>(10 + n)].object = 20 + n;
        s.objects[static_cast<std::size_t>(20 + n)].active = 1;
        // Only object 22 (n = 2) gets kind 8; object 21 keeps kind 1 as the contrast checked
        // below.
        s.objects[static_cast<std::size_t>(20 + n)].kind = n == 2 ? 8 : 1;
        r.sim.set_effect_handle(4, n, 10 + n);
    }
    UnitSystems us(r.sim);
    reset_training_unit(us, 4);
    // Ends the test before row 4 could be indexed out of range.
    ASSERT_GE(s.handle_rows.size(), 5u);
    for (std::size_t n = 0; n < 8; ++n) EXPECT_EQ(s.handle_rows[4][n], -1) << n;
    EXPECT_EQ(s.objects[22].stop_request, 1);
    // The stop is only a request: the object is still active when the reset returns.
    EXPECT_EQ(s.objects[22].active, 1);
    EXPECT_EQ(s.objects[21].stop_request, 0);
}

}  // namespace
}  // namespace mr
