#pragma once
// Writes what the scene collection reads of a mission's EE image into a MissionImageBuilder: the
// table of the 16 VU1 programs (each a DMA tag whose VIF code is an MPG, followed by its code), the
// six GS environment packets, model instances with their InstanceBone arrays, and the draw areas
// that bone draw records point at.

#include "game/gfx/scene_renderer.hpp"
#include "tests/support/mission_image_builder.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace mr::test {

// The EE table entries of the six environment packets, in the order the collection reads them.
inline constexpr std::array<std::uint32_t, 6> kEnvironmentEntries = {0x23BBD0, 0x23BC10, 0x23BC50,
                                                                     0x23BC90, 0x23BCD0, 0x23BD10};

// The VIF MPG code word: NUM pairs (0 for 256) to micro address `load`.
std::uint32_t mpg_code(std::uint32_t num, std::uint32_t load = 0);

// Program table entry i (at SceneRenderer::kProgramTable + 4i) points at `address`, where the DMA
// tag's VIF code word (+12) is `code` and `words` follow from +16. Over any builder of EE data with
// put32 (a MissionImageBuilder, the boot executable's FrontEndData).
template <typename Builder>
void put_program(Builder& b, int i, std::uint32_t address, std::uint32_t code,
                 const std::vector<std::uint32_t>& words) {
    b.put32(SceneRenderer::kProgramTable + 4 * static_cast<std::uint32_t>(i), address);
    b.put32(address, 0x30000000u | static_cast<std::uint32_t>((words.size() + 1) / 2));
    b.put32(address + 12, code);
    for (std::size_t k = 0; k < words.size(); ++k)
        b.put32(address + 16 + 4 * static_cast<std::uint32_t>(k), words[k]);
}

// One A+D write of an environment packet.
struct AdWrite {
    std::uint8_t reg = 0;
    std::uint64_t data = 0;
};

// The shape of an environment packet, with the fields that a wrong packet gets wrong.
struct EnvironmentPacket {
    std::vector<AdWrite> writes;
    std::uint32_t unpack_code = 0x6C000000;  // V4-32 UNPACK
    std::int32_t nloop = -1;                 // -1: the number of writes
    std::uint32_t nreg = 1;
    std::uint32_t reg0 = 0xE;  // A+D
};

// The entry's packet word (+4) points at `packet`, which holds the packet.
void put_environment(MissionImageBuilder& b, std::uint32_t entry, std::uint32_t packet,
                     const EnvironmentPacket& p);

// A ModelInstance: bone count (+24), InstanceBone array (+32); bone i's packet word (+4 of its
// 288-byte InstanceBone) is packets[i].
void put_instance(MissionImageBuilder& b, std::uint32_t instance, std::uint32_t bones_address,
                  const std::vector<std::uint32_t>& packets);

// A bone's draw area: 64 words of VU1 input from +24 (word i = first + i) and 4 from +284.
void put_draw_area(MissionImageBuilder& b, std::uint32_t address, std::uint32_t first);

}  // namespace mr::test
