#include "game/gfx/gs_blend.hpp"

namespace mr {

namespace {

// ALPHA field values of A, B and D.
constexpr unsigned kCs = 0, kCd = 1, kZero = 2;

}  // namespace

GsBlend gs_blend_for_alpha(std::uint8_t alpha) {
    const unsigned a = alpha & 3u, b = (alpha >> 2) & 3u, c = (alpha >> 4) & 3u, d = (alpha >> 6) & 3u;
    using F = GsBlendFactor;
    // F from C: As, Ad, FIX (and the reserved 3 as FIX).
    const F f = c == 0 ? F::SourceAlpha : c == 1 ? F::DestAlpha : F::BlendFactor;
    const F inv_f = c == 0 ? F::InverseSourceAlpha : c == 1 ? F::InverseDestAlpha : F::InverseBlendFactor;
    const GsBlend fallback{f, inv_f, GsBlendOp::Add};

    if (a == b) {
        // (A - A) x C vanishes: only D is left.
        if (d == kCs) return {F::One, F::Zero, GsBlendOp::Add};
        if (d == kCd) return {F::Zero, F::One, GsBlendOp::Add};
        if (d == kZero) return {F::Zero, F::Zero, GsBlendOp::Add};
        return fallback;
    }
    if (a == kCs && b == kCd && d == kCd) return {f, inv_f, GsBlendOp::Add};
    if (a == kCs && b == kZero && d == kCd) return {f, F::One, GsBlendOp::Add};
    if (a == kCs && b == kZero && d == kZero) return {f, F::Zero, GsBlendOp::Add};
    if (a == kCd && b == kCs && d == kCs) return {inv_f, f, GsBlendOp::Add};
    if (a == kCd && b == kZero && d == kCs) return {F::One, f, GsBlendOp::Add};
    if (a == kZero && b == kCs && d == kCd) return {f, F::One, GsBlendOp::ReverseSubtract};
    return fallback;
}

}  // namespace mr
