// The GS alpha-blending equation as a Direct3D-style blend description, without Direct3D: the rule
// is portable and tested natively; the renderer turns a description into a blend state.
//
// The GS computes each colour channel as ((A - B) x C >> 7) + D, A, B and D chosen from Cs, Cd and
// 0 by the ALPHA byte's bits 0-1, 2-3 and 6-7, C from As, Ad and FIX by bits 4-5. The factor F of
// a description is the chosen C (FIX as the blend-factor constant, which the drawing code sets to
// FIX/128).
#pragma once

#include <cstdint>

namespace mr {

enum class GsBlendFactor : std::uint8_t {
    Zero,
    One,
    SourceAlpha,
    InverseSourceAlpha,
    DestAlpha,
    InverseDestAlpha,
    BlendFactor,
    InverseBlendFactor,
};

enum class GsBlendOp : std::uint8_t { Add, ReverseSubtract };

struct GsBlend {
    GsBlendFactor source = GsBlendFactor::SourceAlpha;
    GsBlendFactor destination = GsBlendFactor::InverseSourceAlpha;
    GsBlendOp op = GsBlendOp::Add;
    bool operator==(const GsBlend&) const = default;
};

// The description of the low byte of a GS ALPHA register. Equations without a Direct3D form are
// drawn as Cs F + Cd (1 - F); A equal to B leaves D alone, so with D = 0 that gives zero / zero.
GsBlend gs_blend_for_alpha(std::uint8_t alpha);

// The blend-factor constant of a GS ALPHA register value: FIX (bits 32-39) / 128, in all four channels.
inline constexpr float alpha_blend_factor(std::uint64_t alpha) {
    return static_cast<float>((alpha >> 32) & 0xFF) / 128.0f;
}

}  // namespace mr
