#pragma once
// A running mission for the input and camera tests: the unit rig's mission with the game's stick
// constants (divisors 1000, the radians-to-degrees factor) in its starting image, mission mode 5,
// no story scene holding the focus, and short hands for EE words through a fresh SimMemory.

#include "game/machine/pad_report.hpp"
#include "game/machine/pad_work_area.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world.hpp"
#include "tests/support/unit_rig.hpp"

#include <bit>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>

namespace mr::test {

struct InputRig {
    explicit InputRig(const std::function<void(MissionImageBuilder&)>& image = {})
        : rig(6, [&](MissionImageBuilder& b, StageMap&) {
              b.put_float(kEeStickDivisorX, 1000.0f);
              b.put_float(kEeStickDivisorY, 1000.0f);
              const auto degrees = std::bit_cast<std::uint64_t>(180.0 / std::numbers::pi);
              b.put32(kEeRadiansToDegrees, static_cast<std::uint32_t>(degrees));
              b.put32(kEeRadiansToDegrees + 4, static_cast<std::uint32_t>(degrees >> 32));
              if (image) image(b);
          }),
          sim(*rig.sim) {
        sim.mission_mode = 5;
        sim.world().frame_delta = 1;
        mem().write16(world_ee::kFocusB, 0xFFFF);
    }

    UnitRig rig;
    Simulation& sim;

    SimMemory mem() const { return sim.memory(); }
    std::uint16_t u16(std::uint32_t a) const { return mem().read16(a); }
    std::int16_t s16(std::uint32_t a) const { return static_cast<std::int16_t>(mem().read16(a)); }
    std::uint32_t u32(std::uint32_t a) const { return mem().read32(a); }
    float f32(std::uint32_t a) const { return mem().read_float(a); }
    void put16(std::uint32_t a, std::uint16_t v) const { mem().write16(a, v); }
    void put32(std::uint32_t a, std::uint32_t v) const { mem().write32(a, v); }
    void put_float(std::uint32_t a, float v) const { mem().write_float(a, v); }
    std::uint64_t hits(const std::string& text) const { return rig.hits(text); }
    std::uint64_t reported(const std::string& text) const {
        const auto it = sim.not_ported_by_text().find(text);
        return it == sim.not_ported_by_text().end() ? 0 : it->second;
    }
};

}  // namespace mr::test
