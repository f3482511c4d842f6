#pragma once
// A parsed model file (.mfb): the skeleton of bones and, per bone, the textured triangles that its
// VIF packet list would upload to VU1. The scene renderer uses the bone count to check a file
// against the model the game draws, and the triangles' TEX0 values to choose the model's texture
// bank; no VU1 program runs here.
//
// The geometry reader understands exactly the subset of DMA tags, VIF commands and 32-bit UNPACKs
// that the game's model packets use, over a private 16 KiB image of VU1 data memory, and takes the
// primitives out of that image by fixed rules at each microprogram call. Anything else is refused
// with a std::runtime_error naming it.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace mr {

struct ModelBone {
    std::int32_t parent = -1;    // -1 for a root
    std::uint32_t geometry = 0;  // file offset of the packet list, 0 for none
    std::array<float, 16> matrix{};
    std::array<float, 3> values{};
};

// One textured triangle of a bone's geometry.
struct GeometryPrim {
    struct Vertex {
        std::array<float, 3> position{};
        std::array<float, 3> second{};  // zero when the packet has none
        std::array<float, 2> st{};
    };
    std::array<Vertex, 3> v{};
    std::uint32_t bone = 0;
    std::uint32_t reserved = 0;
    std::uint64_t tex0 = 0;  // TBP0 bits 0..13, CBP bits 37..50
};

class ModelFile {
public:
    static constexpr std::uint32_t kHeaderSize = 0x10;
    static constexpr std::uint32_t kBoneRecordSize = 288;
    static constexpr std::uint32_t kMaxBones = 256;

    // Parses the header, the bones and every bone's geometry. Throws std::runtime_error.
    explicit ModelFile(std::span<const std::uint8_t> file);

    const std::vector<std::uint8_t>& bytes() const noexcept { return bytes_; }
    const std::vector<ModelBone>& bones() const noexcept { return bones_; }
    std::size_t bone_count() const noexcept { return bones_.size(); }
    // Every bone index once, each after its parent.
    const std::vector<std::int32_t>& order() const noexcept { return order_; }
    const std::vector<GeometryPrim>& primitives() const noexcept { return primitives_; }

private:
    void read_bones();
    void make_order();
    void read_geometry(std::uint32_t bone);

    std::vector<std::uint8_t> bytes_;
    std::vector<ModelBone> bones_;
    std::vector<std::int32_t> order_;
    std::vector<GeometryPrim> primitives_;
};

// The CLUT base pointer (CBP) of a TEX0 value.
inline std::uint32_t tex0_cbp(std::uint64_t tex0) {
    return static_cast<std::uint32_t>((tex0 >> 37) & 0x3FFF);
}

}  // namespace mr
