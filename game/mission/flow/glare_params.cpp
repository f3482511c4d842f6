// The glare values the display frame reads from the running mission.
#include "game/machine/ee_float.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/flow/story_scene_ee.hpp"

namespace mr {

using namespace story_ee;

// Each call copies the glare state out of EE memory into a struct of its own, the colour from
// three successive bytes.
Simulation::GlareParams Simulation::glare_params() const {
    SimMemory ee = memory();
    GlareParams glare;
    glare.enabled = ee.read32(kGlareEnabled) != 0;
    glare.strength = ee.read_float(kGlareStrength);
    glare.red = ee.read8(kGlareColour);
    glare.green = ee.read8(kGlareColour + 1);
    glare.blue = ee.read8(kGlareColour + 2);
    const float level = static_cast<float>(static_cast<std::int32_t>(ee.read32(kGlareLevel)));
    // Only the low 8 bits are kept, so scale times level must lie within 0 to 255; 0.5 times 128
    // gives 64.
    glare.alpha = static_cast<std::uint8_t>(f2i_sat(ee.read_float(kGlareScale) * level));
    return glare;
}

}  // namespace mr
