// The data that the Direct3D 11 renderer hands its GS-emulating programs: the 64-byte vertex
// `VSIn` with the shader flags word that carries each primitive's GS state to the pixel program
// and the texel box that keeps its sampling inside its own texels, and the two constant buffers
// `Frame` (register b0) and `Glare` (register b1).
//
// What a reader must not miss: colours, alpha and fog travel as 0..255 floats in GS units
// (128 = 1.0), and the flags word and the texel box are the same in all three vertices of a
// triangle.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

namespace mr {

// The bound of a texel box that clamps nothing.
inline constexpr float kOpenTexelBound = std::numeric_limits<float>::max();

struct VSIn {
    std::array<float, 2> pos{};  // x, y in base pixels of the colour target
    float depth = 0;             // 0..1, smaller is nearer; 0 for the game frame's 2D layer
    std::array<float, 3> stq{};  // texture S, T, Q; sampled at (S/Q, T/Q)
    std::array<float, 4> col{};  // R, G, B, A as 0..255
    float fog = 0;               // GS fog value 0..255 (255 = no fog)
    std::uint32_t flags = 0;     // shader flags word
    // The texel box: the smallest S/Q and T/Q, then the largest, that the primitive may sample at;
    // the program clamps its sampling point into it (set_texel_box). Open unless set.
    std::array<float, 4> box{-kOpenTexelBound, -kOpenTexelBound, kOpenTexelBound, kOpenTexelBound};
};
static_assert(sizeof(VSIn) == 64);
static_assert(offsetof(VSIn, depth) == 8 && offsetof(VSIn, stq) == 12 && offsetof(VSIn, col) == 24 &&
              offsetof(VSIn, fog) == 40 && offsetof(VSIn, flags) == 44 && offsetof(VSIn, box) == 48);

// Gives a triangle's three vertices the texel box of their own sampling points (S/Q, T/Q). Every
// point inside the triangle samples a weighted mean of those, so the GS never samples outside the
// box; Direct3D's interpolation can put a pixel on the triangle's edge a rounding error outside it,
// which on a texel's edge picks the texel beside it: a sprite whose first row or column starts on a
// texel's edge (a glyph of an atlas, a text image at the texture's top) would show a line of the
// neighbouring texels. The box stays open when a Q is not positive or a point is not finite.
inline void set_texel_box(std::span<VSIn, 3> triangle) {
    std::array<float, 4> box{kOpenTexelBound, kOpenTexelBound, -kOpenTexelBound, -kOpenTexelBound};
    for (const VSIn& v : triangle) {
        const float s = v.stq[0] / v.stq[2], t = v.stq[1] / v.stq[2];
        if (!(v.stq[2] > 0.0f) || !(std::abs(s) <= kOpenTexelBound) || !(std::abs(t) <= kOpenTexelBound)) {
            box = VSIn{}.box;
            break;
        }
        box = {std::min(box[0], s), std::min(box[1], t), std::max(box[2], s), std::max(box[3], t)};
    }
    for (VSIn& v : triangle) v.box = box;
}

// The shader flags word. Bits 6 to 19 are the GS TEST register's bits 0 to 13 (ATE, ATST, AREF,
// AFAIL) moved up by six; bits 20-31 are 0.
inline constexpr std::uint32_t kShaderTme = 1u << 0;  // sample the texture
inline constexpr std::uint32_t kShaderFge = 1u << 1;  // apply fog
inline constexpr std::uint32_t kShaderAbe = 1u << 2;  // blending on (carried, not read by the program)
inline constexpr std::uint32_t kShaderTcc = 1u << 3;  // the texture alpha takes part
inline constexpr unsigned kShaderTfxShift = 4;        // 0 MODULATE, 1 DECAL, 2 HIGHLIGHT, 3 HIGHLIGHT2
inline constexpr std::uint32_t kShaderAte = 1u << 6;  // alpha test on
inline constexpr unsigned kShaderTestShift = 6;       // TEST bits 0-13 land in bits 6-19

// The flags word of one primitive: `tfx` is the TEX0.TFX value (0..3); `test` is the GS TEST
// register, whose alpha-test fields are carried only when its ATE bit is set.
constexpr std::uint32_t shader_flags(bool textured, bool fge, bool abe, bool tcc, std::uint32_t tfx,
                                     std::uint64_t test) {
    std::uint32_t flags = (textured ? kShaderTme : 0u) | (fge ? kShaderFge : 0u) | (abe ? kShaderAbe : 0u) |
                          (tcc ? kShaderTcc : 0u) | ((tfx & 3u) << kShaderTfxShift);
    if (test & 1u) flags |= static_cast<std::uint32_t>(test & 0x3FFFu) << kShaderTestShift;
    return flags;
}

// Constant buffer `Frame` (b0).
struct FrameConstants {
    std::array<float, 4> fogcol{};  // GS FOGCOL red, green, blue as 0..255, then 0
    // 2 / base width, 2 / base height, stencil-pass switch, depth-marking pass (0 or 1)
    std::array<float, 4> screen{};
};
static_assert(sizeof(FrameConstants) == 32);

// Constant buffer `Glare` (b1).
struct GlareConstants {
    std::array<float, 4> gcol{};  // red, green, blue, alpha bytes each divided by 128
    std::array<float, 4> gxf{};   // zoom, 0, 0, 0
};
static_assert(sizeof(GlareConstants) == 32);

// `Frame` for a frame of the given base size: fog colour bytes, the stencil-pass switch (1 during
// the destination-alpha marking pass, else 0) and the depth-off switch (1 where the draw stands for
// one without a depth test: the pixel program then puts the pixels it keeps at depth 0).
inline FrameConstants frame_constants(const std::array<std::uint8_t, 3>& fog_color, std::uint32_t base_width,
                                      std::uint32_t base_height, float stencil_pass = 0.0f,
                                      float depth_off = 0.0f) {
    return {{float(fog_color[0]), float(fog_color[1]), float(fog_color[2]), 0.0f},
            {2.0f / float(base_width), 2.0f / float(base_height), stencil_pass, depth_off}};
}

inline GlareConstants glare_constants(float zoom, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                      std::uint8_t a) {
    return {{r / 128.0f, g / 128.0f, b / 128.0f, a / 128.0f}, {zoom, 0.0f, 0.0f, 0.0f}};
}

}  // namespace mr
