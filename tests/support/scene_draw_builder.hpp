#pragma once
// Draw records whose VU1 runs are small and checkable, for the render pass's tests and benchmark.
//
// The kick program transforms the three vertex positions of a GIF packet that lies in the bone's
// own input (VU1 data quadwords 4..7: tag, then x, y, z positions as floats) by the bone's matrix
// (VF1..VF4, which loading a bone fills from quadwords 0..3), converts them to 12.4 fixed point
// into quadwords 9..11 behind a copy of the tag at 8, and kicks that packet: one triangle per bone,
// whose screen position follows the matrix.

#include "game/gfx/model_file.hpp"
#include "game/gfx/scene_renderer.hpp"
#include "game/gfx/vif1_vu1.hpp"
#include "tests/support/gif_packet_builder.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace mr::test {

// The kick program's code as it lies in EE memory; it transforms and kicks the triangle `repeats`
// times (1..32767), so each bone yields that many equal triangles.
std::vector<std::uint8_t> kick_program_code(std::uint32_t repeats = 1);

// Registers the kick program as program `index` (of index + 1 programs, the others empty) at the
// EE addresses `addresses` (one per program; missing ones are 0).
void load_kick_program(Vif1Vu1& vu, std::uint32_t index, std::vector<std::uint32_t> addresses = {},
                       std::uint32_t repeats = 1);

// One triangle's bone: an identity matrix moved by (dx, dy), and vertices at GS window pixels
// (x, y) (the 2048-pixel offset included) with depth z (Z = 16 z, as the program converts all
// four components to 12.4 fixed point), textured with tex0 when it is not 0.
struct KickTriangle {
    std::array<std::array<float, 2>, 3> xy{};
    float z = 1000;
    std::uint64_t tex0 = 0;
    float dx = 0, dy = 0;
};
BoneDraw kick_bone(std::int32_t bone, const KickTriangle& t, std::array<std::uint32_t, 4> extra = {});

// A model file of `bones` bones, each with the packet list that selects program `program` and runs
// it (MSCAL 0): a CALL tag naming the program and an END tag carrying the MSCAL. Bones listed in
// `without_list` get no packet list.
std::vector<std::uint8_t> kick_model_file(std::uint32_t bones, std::uint16_t program = 0,
                                          const std::vector<std::uint32_t>& without_list = {});

// The same in EE memory: a CALL tag to the program's EE address, then an END tag with the MSCAL.
void put_kick_chain(EeImageSource& ee, std::uint32_t address, std::uint32_t program_address);
// Record k of a busy scene: each bone runs the chain at `chain`; the bones' GS environments and
// sort values vary with k and the bone.
ModelDraw chain_draw(std::uint32_t k, std::vector<BoneDraw> bones, std::uint32_t chain);
// A bone's chain that first unpacks `batch` (at most 256 quadwords, 32-bit words) at TOPS, then
// calls the program and ends with its MSCAL 0.
void put_batch_chain(EeImageSource& ee, std::uint32_t address, std::uint32_t program_address,
                     const std::vector<GifQword>& batch);

}  // namespace mr::test
