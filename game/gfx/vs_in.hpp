#pragma once
// The vertex of the Direct3D 11 renderer's GS programs and the shader flags word that carries each
// primitive's GS state to the pixel program. Portable, so that the vertex conversions of the layer
// and the scene are built and tested on every target.
//
// What a reader must not miss: the flags word's bits 6..19 are the GS TEST register's bits 0..13
// moved up by six, and are set only when TEST.ATE is on.

#include <cstdint>

namespace mr {

// 48 bytes, stride 48: position in base pixels of the colour target, depth 0..1 (smaller is
// nearer), S/T/Q, colour 0..255 (128 = 1.0), GS fog 0..255, flags.
struct VSIn {
    float x = 0, y = 0;
    float depth = 0;
    float s = 0, t = 0, q = 0;
    float r = 0, g = 0, b = 0, a = 0;
    float fog = 0;
    std::uint32_t flags = 0;
};
static_assert(sizeof(VSIn) == 48);

// Shader flags word.
inline constexpr std::uint32_t kShaderTme = 1u << 0;
inline constexpr std::uint32_t kShaderFge = 1u << 1;
inline constexpr std::uint32_t kShaderAbe = 1u << 2;
inline constexpr std::uint32_t kShaderTcc = 1u << 3;
inline constexpr std::uint32_t kShaderTfxShift = 4;
inline constexpr std::uint32_t kShaderAte = 1u << 6;

// The alpha-test bits of the flags word for a GS TEST value: ATE in bit 6 and TEST bits 1..13
// (ATST, AREF, AFAIL) in bits 7..19; 0 when ATE is off.
inline constexpr std::uint32_t shader_test_flags(std::uint64_t test) {
    if ((test & 1) == 0) return 0;
    return kShaderAte | static_cast<std::uint32_t>((test >> 1) & 0x1FFFu) << 7;
}

// The TCC and TFX bits of the flags word for a TEX0 value.
inline constexpr std::uint32_t shader_texture_function(std::uint64_t tex0, bool with_tcc) {
    std::uint32_t f = static_cast<std::uint32_t>((tex0 >> 35) & 3) << kShaderTfxShift;
    if (with_tcc && ((tex0 >> 34) & 1) != 0) f |= kShaderTcc;
    return f;
}

// The blend-factor constant of a GS ALPHA value: FIX / 128 (all four channels).
inline constexpr float alpha_blend_factor(std::uint64_t alpha) {
    return static_cast<float>((alpha >> 32) & 0xFF) / 128.0f;
}

}  // namespace mr
