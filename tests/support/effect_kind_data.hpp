#pragma once
// Image data for the effect kinds' tests and benchmarks: the EE tables and floats each kind reads,
// small and regular so that what is drawn can be worked out by hand.

#include "game/gfx/ee_draw_state.hpp"
#include "game/mission/boot/object_init.hpp"
#include "game/mission/effects/fx_state.hpp"
#include "game/mission/hud/lock_display.hpp"
#include "tests/support/effect_rig.hpp"

namespace mr::test {

// The frame buffer's TEX0 in kind 29's data: TBP0 0, TBW 10, as the 2D layer recognises it.
inline constexpr std::uint64_t kEffectFrameTex0 = 10ULL << 14;

// A flat screen: X = 16 (x + 1800), Y = 16 (y + 1850), w = 1, depth z. Ribbon record r of each set
// runs from (-1, 0) to (1, 4), moved 3 along x in variant 1; the sweep start scale is 0.5.
inline void kind29_data(MissionImageBuilder& b) {
    EffectRig::matrix(b, fx::ee::kScreenMatrix, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1800, 1850, 0, 1});
    const auto record = [&](std::uint32_t at, float x) {
        EffectRig::vector(b, at, {-1 + x, 0, 0, 1});
        EffectRig::vector(b, at + 16, {1 + x, 0, 0, 1});
        EffectRig::vector(b, at + 32, {-1 + x, 4, 0, 1});
        EffectRig::vector(b, at + 48, {1 + x, 4, 0, 1});
    };
    for (std::uint32_t r = 0; r < 8; ++r) {
        record(0x3398E0 + 64 * r, r < 4 ? 0.0f : 3.0f);
        record(0x339AE0 + 64 * r, r < 4 ? 0.0f : 3.0f);
    }
    for (std::uint32_t r = 0; r < 4; ++r) record(0x339CE0 + 64 * r, r < 2 ? 0.0f : 3.0f);
    b.put_float(0x3A7C48, 1.0f).put_float(0x3A7C4C, 1.0f).put_float(0x3A7C50, 0.5f).put_float(0x3A7C54, 0.5f);
    b.put32(0x3A7FC8, 640).put32(0x3A7FCC, 448);
    b.put32(object_ee::kFrameTex0, static_cast<std::uint32_t>(kEffectFrameTex0)).put32(object_ee::kFrameTex0 + 4, 0);
}

// Kind 19: unit group corners, a texture cycle of texture 100 everywhere but where a test says.
inline void kind19_data(MissionImageBuilder& b) {
    EffectRig::vector(b, 0x338F10, {-1, -1, 0, 1});
    EffectRig::vector(b, 0x338F20, {1, 1, 0, 1});
    b.put32(0x338F30, 90).put32(0x338F34, 91).put32(0x338F38, 92);
    for (std::uint32_t i = 0; i < 24; ++i) b.put16(0x39F1A8 + 2 * i, 100);
    b.put_float(0x3A7BE8, 0.0f).put_float(0x3A7BEC, 0.0f).put_float(0x3A7BF0, -0.5f);
}

// Kind 21: unit corners everywhere, a flash texture per age half and variant, the rising speed 0.
inline void kind21_data(MissionImageBuilder& b) {
    for (const std::uint32_t at : {0x338F80u, 0x338FA0u, 0x338FC0u, 0x338FE0u, 0x339000u}) {
        EffectRig::vector(b, at, {-1, -1, 0, 1});
        EffectRig::vector(b, at + 16, {1, 1, 0, 1});
    }
    EffectRig::vector(b, 0x338FC0, {-2, -2, 0, 1});  // ages 2 and 3 draw a larger flash
    EffectRig::vector(b, 0x338FD0, {2, 2, 0, 1});
    EffectRig::vector(b, 0x338F70, {0, 0, 0, 1});
    b.put32(0x39F220, 70).put32(0x39F224, 71).put32(0x39F228, 72).put32(0x39F22C, 73);
    b.put32(0x39F1E0, 200).put32(0x39F1E8, 201).put32(0x39F1F0, 202).put32(0x39F1F8, 203);
    for (std::uint32_t i = 0; i < 110; ++i) b.put16(fx::ee::kSprayTextures + 2 * i, 150);
    b.put_float(0x3A7C00, 0.0f).put_float(0x3A7C04, 0.0f).put_float(0x3A7C08, 0.0f);
    b.put_float(0x3A7C0C, 0.0f).put_float(0x3A7C10, 0.0f);
}

// Unit sprite corners for kinds 10 and 11, spray texture 150 everywhere, no drift or growth.
inline void trail_data(MissionImageBuilder& b) {
    EffectRig::vector(b, 0x338B40, {-1, -1, 0, 1});
    EffectRig::vector(b, 0x338B50, {1, 1, 0, 1});
    EffectRig::vector(b, 0x338B70, {-1, -1, 0, 1});
    EffectRig::vector(b, 0x338B80, {1, 1, 0, 1});
    for (std::uint32_t i = 0; i < 110; ++i) b.put16(fx::ee::kSprayTextures + 2 * i, 150);
    b.put_float(0x3A7BD4, 0.0f).put_float(0x3A7BD8, 0.0f).put_float(0x3A7BDC, 1.0f);
    for (std::uint32_t a = 0; a < 40; ++a) b.put16(0x39DD30 + 2 * a, static_cast<std::uint16_t>(100 + a));
}

// The haze trail of kinds 26 and 28: a 640 x 448 frame of pixel format 1, the frame buffer as a
// texture (TBP0 0, TBW 10, 1024 x 512), unit-square piece corners and the tick factor 1.
inline constexpr std::uint32_t kHazeCorners = 0x39F330;
inline constexpr std::uint64_t kHazeFrameTex0 = (10ULL << 14) | (10ULL << 26) | (9ULL << 30);
inline void haze_data(MissionImageBuilder& b) {
    b.put32(kScreenWidth, 640);
    b.put32(kScreenLines, 448);
    b.put32(object_ee::kFramePsm, 0x41);  // low six bits 1
    b.put32(lock_display_ee::kFrameCounter, 0x12);
    b.put64(object_ee::kFrameTex0, kHazeFrameTex0);
    EffectRig::vector(b, kHazeCorners, {-1, -1, 0, 1});
    EffectRig::vector(b, kHazeCorners + 16, {1, -1, 0, 1});
    EffectRig::vector(b, kHazeCorners + 32, {-1, 1, 0, 1});
    EffectRig::vector(b, kHazeCorners + 48, {1, 1, 0, 1});
    b.put_float(0x3A7C38, 1.0f);
}

// Kind 28's tables: running rows all `running`, closing row r with beam texture 100 + r, small
// rings and quads in front of the object, a unit haze corner table.
struct Kind28Tables {
    std::uint16_t running = 0;  // every halfword of every running row
    double growth = 0.0;        // ring growth per tick unit
    double fade = 8.0;          // ring fade divisor
};
inline void kind28_data(MissionImageBuilder& b, const Kind28Tables& t = {}) {
    for (std::uint32_t i = 0; i < 64; ++i) b.put16(0x39F3E0 + 2 * i, t.running);
    for (std::uint32_t r = 0; r < 24; ++r) {
        b.put8(0x39F460 + 4 * r, 20);
        b.put16(0x39F460 + 4 * r + 2, static_cast<std::uint16_t>(100 + r % 12));
    }
    for (std::uint32_t i = 0; i < 14; ++i)
        EffectRig::vector(b, 0x3397F0 + 16 * i, {static_cast<float>(i % 3) - 1, static_cast<float>(i % 2), 0, 1});
    for (std::uint32_t i = 0; i < 8; ++i)
        EffectRig::vector(b, 0x339770 + 16 * i, {static_cast<float>(i % 2), static_cast<float>(i / 4), 0, 1});
    for (std::uint32_t i = 0; i < 7; ++i) b.put_float(0x339750 + 4 * i, 2.0f);
    b.put_float(0x3A7C3C, 1.0f);
    b.put_double(0x39F4C0, t.growth);
    b.put_double(0x39F4C8, t.fade);
    for (std::uint32_t k = 0; k < 4; ++k)
        EffectRig::vector(b, 0x39F4D0 + 16 * k, {k % 2 == 0 ? -1.0f : 1.0f, k < 2 ? -1.0f : 1.0f, 0, 1});
    b.put_float(0x3A7C40, 1.0f);
}

}  // namespace mr::test
