#pragma once
// A mission over an image with animated instances, and hooks that record what animation asks.

#include "game/machine/ee_ram.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world_import.hpp"
#include "game/mission/effects/animation.hpp"
#include "tests/support/animation_builder.hpp"
#include "tests/support/mission_image_builder.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mr::test {

// Random answers a fixed value (and counts the draws); reports and counts are kept.
struct RecordingHooks final : simdetail::AnimHooks {
    std::uint32_t answer = 0;
    int draws = 0;
    std::vector<std::uint16_t> ranges;  // the n of each draw
    std::vector<std::string> reports;
    std::map<std::string, int> counts;
    std::uint32_t random(std::uint16_t n) override {
        ++draws;
        ranges.push_back(n);
        return answer;
    }
    void report(std::string_view text) override { reports.emplace_back(text); }
    void count(const char* text) override { ++counts[text]; }
};

struct AnimationRig {
    MissionImageBuilder image;
    AnimationBuilder anim{image, 0x1E00000};
    std::unique_ptr<EeRam> ram;
    std::unique_ptr<World> world;
    std::unique_ptr<Simulation> sim;
    std::unique_ptr<SimMemory> mem;
    RecordingHooks hooks;

    void start() {
        ram = std::make_unique<EeRam>(image.ram());
        world = std::make_unique<World>(import_world(*ram));
        sim = std::make_unique<Simulation>(*world, *ram);
        mem = std::make_unique<SimMemory>(sim->memory());
    }
    // An Animator over the mission's memory with the recording hooks and tick delta 1.
    Animator animator() { return Animator(*mem, hooks, 1, 1.0f); }
    std::uint32_t r32(std::uint32_t a) const { return mem->read32(a); }
    float rf(std::uint32_t a) const { return mem->read_float(a); }
    std::uint32_t bone(std::uint32_t inst, int b) { return mem->read32(inst + 32) + 288 * static_cast<std::uint32_t>(b); }
};

}  // namespace mr::test
