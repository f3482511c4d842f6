#pragma once
// Bits of the GS registers that the renderers decode from the game's packets.

#include <cstdint>

namespace mr {

// PRIM.
inline constexpr std::uint32_t kPrimIip = 1u << 3;  // Gouraud shading
inline constexpr std::uint32_t kPrimTme = 1u << 4;  // texture mapping
inline constexpr std::uint32_t kPrimFge = 1u << 5;  // fogging
inline constexpr std::uint32_t kPrimAbe = 1u << 6;  // alpha blending
inline constexpr std::uint32_t kPrimFst = 1u << 8;  // UV (not STQ) coordinates

// TEST: destination alpha test on, and its mode.
inline constexpr std::uint64_t kTestDate = 1ull << 14;
inline constexpr std::uint64_t kTestDatm = 1ull << 15;

// TEX1: magnification filter (bilinear when set).
inline constexpr std::uint64_t kTex1Mmag = 1ull << 5;

}  // namespace mr
