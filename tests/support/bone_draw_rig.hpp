#pragma once
// A mission with one model instance ready for bone draws: a 640 x 448 screen whose offsets
// (2048, 2048 pixels) the view-projection matrix adds, so a bone at world (x, y) lies at pixel
// (x, y) with depth word 16; a draw area layout of 512 bytes per bone; the light block with its
// three lights; the fog block; the GS word sources.

#include "game/machine/simulation.hpp"
#include "game/machine/world_import.hpp"
#include "game/mission/effects/animation.hpp"
#include "tests/support/animation_builder.hpp"
#include "tests/support/mission_image_builder.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

namespace mr::test {

struct BoneRig {
    static constexpr std::uint32_t kStride = 512;
    static constexpr std::uint32_t kLightAt = 32, kScreenAt = 96, kColourAt = 160, kGsAt = 224;
    static constexpr std::int32_t kOffset = 2048 * 16;
    static constexpr std::uint32_t kFill = 0x01000000;  // draw word array contents (ignored)

    MissionImageBuilder image;
    AnimationBuilder anim{image, 0x1E00000};
    std::uint32_t instance = 0;
    std::unique_ptr<EeRam> ram;
    std::unique_ptr<World> world;
    std::unique_ptr<Simulation> sim;

    explicit BoneRig(int bones = 2) {
        instance = add_instance(std::vector<int>(static_cast<std::size_t>(bones), -1));
        image.put32(0x3A7FC8, 640).put32(0x3A7FCC, 448).put32(0x3A7FD8, kOffset).put32(0x3A7FDC, kOffset);
        image.put_float(0x3A7FFC, 0.5f);
        image.put32(0x3A8710, kStride).put32(0x3A8714, kLightAt).put32(0x3A8718, kScreenAt);
        image.put32(0x3A871C, kColourAt).put32(0x3A8720, kGsAt);
        image.put32(0x3A8214, 0);
        const std::array<float, 16> vp = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2048, 2048, 0, 1};
        for (std::uint32_t k = 0; k < 16; ++k) image.put_float(0x310D70 + 4 * k, vp[k]);
        // Light directions straight down, along x and along z; colours and the ambient.
        light(0, {0, -2, 0}, {0.25f, 0.5f, 0.75f});
        light(1, {4, 0, 0}, {0.125f, 0.0f, 0.0f});
        light(2, {0, 0, 4}, {0.0f, 0.0625f, 0.0f});
        for (std::uint32_t i = 0; i < 3; ++i) image.put_float(0x310CB0 + 72 + 4 * i, 0.1f * static_cast<float>(i + 1));
        fog(10.0f, 110.0f, 255.0f, 0.0f);
        for (std::uint32_t k = 0; k < 8; ++k) image.put32(0x23BAB8 + 4 * k, 0xAB000000u + k);
        image.put_float(0x23BAD4, 1000.0f);
        image.put32(0x3A73EC, 0x55555555u);
        image.put_float(0x3A73E8, 14.0f);
        image.put_float(0x3A8004, 1.0f).put_float(0x3A8008, 2.0f);
    }
    // A further instance of these bones (parent indices, -1 a root), every bone drawn.
    std::uint32_t add_instance(const std::vector<int>& parents) {
        const std::uint32_t inst = anim.instance(parents);
        anim.draw_words(inst, kStride, kFill);
        for (std::size_t b = 0; b < parents.size(); ++b) image.put32(anim.bone(inst, static_cast<int>(b)) + 4, 1);
        return inst;
    }
    void light(int k, std::array<float, 3> dir, std::array<float, 3> colour) {
        const std::uint32_t at = 0x310CB0 + 24 * static_cast<std::uint32_t>(k);
        for (std::uint32_t i = 0; i < 3; ++i) image.put_float(at + 4 * i, dir[i]).put_float(at + 12 + 4 * i, colour[i]);
    }
    void fog(float near, float far, float g, float e) {
        image.put_float(0x310C98, near).put_float(0x310C9C, far).put_float(0x310CA0, g).put_float(0x310CA4, e);
    }
    std::uint32_t bone(int b) const { return anim.bone(instance, b); }
    std::uint32_t area(int b) const { return image.get32(instance + 56) + kStride * static_cast<std::uint32_t>(b); }

    void start() {
        ram = std::make_unique<EeRam>(image.ram());
        world = std::make_unique<World>(import_world(*ram));
        sim = std::make_unique<Simulation>(*world, *ram);
    }
    SimMemory mem() { return sim->memory(); }
    std::uint32_t r32(std::uint32_t a) { return mem().read32(a); }
    float rf(std::uint32_t a) { return mem().read_float(a); }
    std::array<float, 16> matrix(std::uint32_t a) {
        std::array<float, 16> m{};
        for (std::uint32_t k = 0; k < 16; ++k) m[k] = rf(a + 4 * k);
        return m;
    }

    // A posed bone with the identity rotation at world (x, y, z).
    static PosedBone posed(int b, float x, float y, float z = 10.0f) {
        PosedBone p;
        p.bone = b;
        p.matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        p.x = x;
        p.y = y;
        p.z = z;
        return p;
    }
};

inline float as_float(std::uint32_t bits) { return std::bit_cast<float>(bits); }

}  // namespace mr::test
