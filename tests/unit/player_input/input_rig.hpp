#pragma once
// A running mission for the input and camera tests: the unit rig's mission with the game's stick
// constants (divisors 1000, the radians-to-degrees factor) in its starting image, mission mode 5,
// no story scene holding the focus, and short hands for EE words through a fresh SimMemory.

#include "game/audio/ee_sound.hpp"
#include "game/machine/pad_report.hpp"
#include "game/machine/pad_work_area.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world.hpp"
#include "tests/support/unit_rig.hpp"

#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace mr::test {

struct InputRig {
    explicit InputRig(const std::function<void(MissionImageBuilder&)>& image = {}, std::int16_t units = 6)
        : rig(units, [&](MissionImageBuilder& b, StageMap&) {
              b.put_float(kEeStickDivisorX, 1000.0f);
              b.put_float(kEeStickDivisorY, 1000.0f);
              b.put_double(kEeRadiansToDegrees, 180.0 / std::numbers::pi);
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
    // A plain (no modifier) action binding on the given buttons, and the game input button words.
    void bind(std::uint32_t binding, std::uint16_t buttons) const {
        put16(binding, 0);
        put16(binding + 152, buttons);
    }
    void held(std::uint16_t buttons) const { put16(0x3A8820, buttons); }
    void pressed(std::uint16_t buttons) const { put16(0x3A8822, buttons); }
    void repeat(std::uint16_t buttons) const { put16(0x3A8824, buttons); }
    void double_pressed(std::uint16_t buttons) const { put16(0x3A8826, buttons); }
    // Sound effects on (256 of them), and the numbers of the effects played since.
    void enable_sounds() const {
        put32(ee_sound::kEffectsEnable, 1);
        put32(ee_sound::kEffectTable, 256);
    }
    // Unit sounds too: a tick table of four free entries, and a model for unit n (a unit without
    // one is silent).
    void enable_unit_sounds() const {
        enable_sounds();
        put32(ee_sound::kUnitSoundTableAddress, 0x1F00000);
        put32(ee_sound::kUnitSoundTableCount, 4);
        sim.unit_sounds_reset();
    }
    void give_sound_model(int n) { rig.world.units.at(static_cast<std::size_t>(n)).set<std::uint32_t>(24, 0x1F10000); }
    std::vector<std::uint32_t> sounds_played() const {
        std::vector<std::uint32_t> ids;
        for (const SoundRequest& q : sim.sound_requests)
            if (q.kind == 0) ids.push_back(q.id);
        return ids;
    }
    std::uint64_t reported(const std::string& text) const {
        const auto it = sim.not_ported_by_text().find(text);
        return it == sim.not_ported_by_text().end() ? 0 : it->second;
    }
};

}  // namespace mr::test
