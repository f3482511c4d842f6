// The glare values the display frame reads from the running mission.
#include "game/machine/ee_float.hpp"
#include "game/machine/simulation.hpp"

namespace mr {

namespace {
constexpr std::uint32_t kGlareEnabled = 0x3A8894;   // s32
constexpr std::uint32_t kGlareLevel = 0x3A8898;     // s32
constexpr std::uint32_t kGlareStrength = 0x3A889C;  // f32
constexpr std::uint32_t kGlareColour = 0x3A88A0;    // u8 red, green, blue
constexpr std::uint32_t kGlareScale = 0x3A9438;     // f32, the distance scale
}  // namespace

Simulation::GlareParams Simulation::glare_params() const {
    SimMemory ee = memory();
    GlareParams glare;
    glare.enabled = ee.read32(kGlareEnabled) != 0;
    glare.strength = ee.read_float(kGlareStrength);
    glare.red = ee.read8(kGlareColour);
    glare.green = ee.read8(kGlareColour + 1);
    glare.blue = ee.read8(kGlareColour + 2);
    const float level = static_cast<float>(static_cast<std::int32_t>(ee.read32(kGlareLevel)));
    glare.alpha = static_cast<std::uint8_t>(f2i_sat(ee.read_float(kGlareScale) * level));
    return glare;
}

}  // namespace mr
