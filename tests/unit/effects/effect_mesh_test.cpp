// The 16-point effect mesh: drawn whole or not at all, its state block, and the strips' texture
// coordinate entries.
#include "game/mission/effects/effect_systems.hpp"
#include "tests/support/effect_rig.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace mr {
namespace {

using test::EffectRig;
using test::MissionImageBuilder;

constexpr std::uint32_t kMeshTextureTable = 0x1C00000;
constexpr std::uint32_t kMesh = 0x1C30000;
constexpr std::uint64_t kMeshTex0 = 0x0000000500000000ULL | (6ULL << 26) | (1ULL << 14) | 0x2000;

// A mesh of 16 points at depth 128 (point `near_point` at 0.5, in front of the near depth), an
// the rig's screen view, and the coordinate table whose entry e holds (e, e + 0.5, 0, 100 + e).
struct MeshRig {
    int near_point;
    EffectRig rig;
    fx::State& state;
    EffectSystems fx;
    explicit MeshRig(int near)
        : near_point(near),
          rig([this](MissionImageBuilder& b) {
              EffectRig::texture(b, kMeshTextureTable, 3, kMeshTex0, 16, 16);
              EffectRig::screen_view(b);
              for (std::uint32_t i = 0; i < 16; ++i) {
                  b.put_float(kMesh + 16 * i, static_cast<float>(i));
                  b.put_float(kMesh + 16 * i + 4, 1.0f);
                  b.put_float(kMesh + 16 * i + 8, static_cast<int>(i) == near_point ? 0.5f : 128.0f);
                  b.put_float(kMesh + 16 * i + 12, 1.0f);
              }
              for (std::uint32_t e = 0; e < 8; ++e) {
                  b.put_float(fx::ee::kMeshTexCoords + 16 * e, static_cast<float>(e));
                  b.put_float(fx::ee::kMeshTexCoords + 16 * e + 4, static_cast<float>(e) + 0.5f);
                  b.put32(fx::ee::kMeshTexCoords + 16 * e + 12, 100 + e);
              }
          }),
          state(rig.sim->effects_state()),
          fx(*rig.sim) {
        fx.objects_step();
        state.packets.clear();
    }
};



TEST(EffectMesh, AMeshWithAPointOutOfRangeWritesNothingAtAll) {
    for (const int near : {0, 7, 15}) {
        MeshRig m(near);
        m.fx.draw_mesh16(3, kMesh, m.fx.screen_matrix);
        EXPECT_TRUE(m.state.packets.empty()) << near;
        EXPECT_EQ(m.state.primitive_count, 0u);
    }
}

TEST(EffectMesh, AVisibleMeshWritesItsBlockAndFourStripsOverTheCoordinateEntries) {
    MeshRig m(-1);
    m.fx.draw_mesh16(3, kMesh, m.fx.screen_matrix);
    const auto& w = m.state.packets;
    ASSERT_EQ(w.size(), 12u + 2u + 4u * 18u);
    const std::vector<std::uint64_t> block = {0x1000000000000005ULL, 0xE, 0x48, 0x42, 0x60, 0x14, 0x7000D, 0x47,
                                              kMeshTex0, 0x06, 0x3F80000080808080ULL, 0x01};
    EXPECT_EQ(std::vector<std::uint64_t>(w.begin(), w.begin() + 12), block);
    EXPECT_EQ(w[12], 0x9000000000008004ULL);
    EXPECT_EQ(w[13], 0x0000000424242420ULL);
    for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t strip = 14 + 18 * k;
        EXPECT_EQ(w[strip], 0x54u);
        EXPECT_EQ(w[strip + 1], 0u);
        for (std::size_t v = 0; v < 4; ++v) {
            const std::size_t at = strip + 2 + 4 * v;
            const std::uint32_t e = (k % 2 == 0 ? 0 : 4) + static_cast<std::uint32_t>(v);
            SCOPED_TRACE(testing::Message() << k << " " << v);
            EXPECT_EQ(static_cast<std::uint32_t>(w[at]), std::bit_cast<std::uint32_t>(static_cast<float>(e)));
            EXPECT_EQ(w[at] >> 32, std::bit_cast<std::uint32_t>(static_cast<float>(e) + 0.5f));
            EXPECT_EQ(static_cast<std::uint32_t>(w[at + 1]), std::bit_cast<std::uint32_t>(1.0f / 2048.0f));
            EXPECT_EQ(w[at + 1] >> 32, 100u + e);
            // (16 x + 2048) / 128 in 12.4 is 2 x + 256; y = 1 gives 258.
            const std::uint64_t px = 2 * (4 * k + v) + 256;
            EXPECT_EQ(w[at + 2], px | (std::uint64_t{258} << 32));
            EXPECT_EQ(w[at + 3] >> 32, 2048u);
        }
    }
    EXPECT_EQ(m.state.primitive_count, 8u);
}

}  // namespace
}  // namespace mr
