#pragma once
// Bone draw records: one EE model instance prepared for drawing the way the console game prepares
// it for VU1. Each posed bone that is to be drawn gets a screen matrix, a light matrix, a colour
// matrix and a GS word block with fog coefficients written into its draw area in EE memory, and
// one BoneDrawRecord. Everything is written through SimMemory, so a call inside the draw bracket
// leaves no trace in the mission.
//
// Screen positions are 12.4 fixed point with the screen offsets included; a draw area is
// `stride * bone + draw word` (the instance's +56 or +60 array, by the frame parity bit).

#include "game/machine/simulation.hpp"
#include "game/mission/boot/map_build.hpp"
#include "game/mission/effects/animation.hpp"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace mr {

namespace bone_draw_ee {
inline constexpr std::uint32_t kLightBlock = 0x310CB0;   // the game's own light record
inline constexpr std::uint32_t kFogBlock = 0x310C98;     // near, far, G, E
inline constexpr std::uint32_t kFocusFogBlock = 0x334998;
// Light block fields: directions at +0, +24, +48, colours at +12, +36, +60, ambient at +72.
inline constexpr std::array<std::uint32_t, 3> kLightDirection = {0, 24, 48};
inline constexpr std::array<std::uint32_t, 3> kLightColour = {12, 36, 60};
inline constexpr std::uint32_t kAmbient = 72;
// Point lights (image floats): start distances of light slots 1 and 2, distance scale, range,
// colour threshold and the three colour components used above it.
inline constexpr std::uint32_t kPointStartA = 0x3A8708;
inline constexpr std::uint32_t kPointStartB = 0x3A870C;
inline constexpr std::uint32_t kPointThreshold = 0x3A728C;
inline constexpr std::uint32_t kPointScale = 0x3A7290;
inline constexpr std::uint32_t kPointRange = 0x3A7294;
inline constexpr std::uint32_t kPointBright = 0x3A7298;
// Fog: the mode 1 divisor (image float), the mode 2 far word (image word), the fog results.
inline constexpr std::uint32_t kFogDivisor = 0x3A73E8;
inline constexpr std::uint32_t kFogModeTwoWord = 0x3A73EC;
inline constexpr std::uint32_t kFogResultU = 0x3A863C;
inline constexpr std::uint32_t kFogResultS = 0x3A8640;
// The GS word sources, in the order of the block offsets +0, +4, +12, +16, +20, +28.
inline constexpr std::uint32_t kGsWordSources = map_ee::kClipVolume;
// Bone record words written or read here.
inline constexpr std::uint32_t kBoneVisible = 4;     // 0: the bone is not drawn
inline constexpr std::uint32_t kBoneDrawArea = 12;   // written
inline constexpr std::uint32_t kBoneScreen = 32;     // s32 x, y, z, w (12.4)
inline constexpr std::uint32_t kBoneExtent = 48;     // three f32 half extents
inline constexpr std::uint32_t kBoneRadius = 60;     // f32, 0: the origin only
inline constexpr std::uint32_t kBoneFlagWord = 284;
// Bone flag bits.
inline constexpr std::uint32_t kFlagFlatColour = 0x20;
inline constexpr std::uint32_t kFlagNoPointLights = 0x40;
inline constexpr std::uint32_t kFlagFogOne = 0x100;
inline constexpr std::uint32_t kFlagFogTwo = 0x200;
inline constexpr std::uint32_t kFlagSpecial = 0x40000000;
}  // namespace bone_draw_ee

// The hooks of posing for drawing: a random draw is not expected there (reported, answers 0, the
// generator untouched); reports go under unit -1; counts are the Simulation's named hits.
class DrawHooks final : public simdetail::AnimHooks {
public:
    explicit DrawHooks(Simulation& sim) : sim_(&sim) {}
    std::uint32_t random(std::uint16_t n) override;
    void report(std::string_view text) override;
    void count(const char* text) override;

private:
    Simulation* sim_;
};

// 16 floats read as words from an EE address, row after row.
std::array<float, 16> read_ee_matrix(SimMemory& mem, std::uint32_t address);

// The point (x, y, z, w) times the matrix, divided by its w, in 12.4 fixed point; w itself as
// 12.4. A w of +0 or -0 divides by the largest finite float of that sign.
std::array<std::int32_t, 4> project_point(const float m[16], float x, float y, float z, float w);

// Writes the bone's projected origin (+32..+44) and tells whether the bone is wholly off the
// screen widened by k pixels on each side. Under the EE floating-point mode.
bool bone_off_screen(SimMemory& mem, std::uint32_t bone, const float sm[16], std::int32_t k);

// The fog inputs of one bone: the fog block's near, far, G and E, the fog mode (0..2), the mode 1
// divisor and the draw-distance factor.
struct FogContext {
    float near = 0, far = 0, g = 0, e = 0;
    int mode = 0;
    float divisor = 1;
    float factor = 1;
};
struct FogPair {
    float u = 0;
    float s = 0;
};
// U and S of the fog value U + S / z (G at the near distance, E at the far one); with the scale
// flag near and far are multiplied by the factor. Mode 2 uses its constants. Under the EE mode.
FogPair fog_coefficients(const FogContext& fog, bool scale);

// The records of already-posed bones (the seam below posing): what draw_bones does after
// Animator::pose_bones.
std::vector<BoneDrawRecord> bone_draw_records(Simulation& sim, std::uint32_t instance,
                                              const std::vector<PosedBone>& posed);

// Poses the instance's bones (the kind word is the Euler order handed on) and returns their
// records; the Simulation's draw_bones.
std::vector<BoneDrawRecord> draw_bones(Simulation& sim, std::uint32_t instance, std::uint32_t kind);

}  // namespace mr
