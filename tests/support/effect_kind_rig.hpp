#pragma once
// A mission for the effect kinds and their components: the rig's screen view (x' = (16 x + 2048) / z,
// depth z in 1..1000), 300 effect textures whose TEX0 is their number, the effect state made and
// readied (a spawn keeps the generators' seeds) and the tick's matrices loaded, and objects spawned with the identity matrix.

#include "game/mission/effects/effect_systems.hpp"
#include "tests/support/effect_rig.hpp"

#include <cstdint>
#include <functional>
#include <vector>

namespace mr::test {

struct EffectKindRig {
    static constexpr std::uint32_t kTextureTable = 0x1C00000;
    static constexpr fx::Mat4 kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    EffectRig rig;
    fx::State& state;
    EffectSystems fx;

    explicit EffectKindRig(const std::function<void(MissionImageBuilder&)>& extra = {})
        : rig([&](MissionImageBuilder& b) {
              EffectRig::screen_view(b);
              EffectRig::texture_table(b, kTextureTable, 300);
              if (extra) extra(b);
          }),
          state(rig.sim->effects_state()),
          fx(*rig.sim) {
        fx.objects_step();
        state.packets.clear();
        state.ready = 1;  // the generators keep the seeds a test gives them
    }

    // The tick step the effect code sees (the World's frame step and the context's copies).
    void set_delta(std::int32_t n) {
        rig.sim->world().frame_delta = n;
        fx.tick_delta = n;
        fx.tick_delta_f = static_cast<float>(n);
    }

    // A new object of `kind` through the kind dispatch; its index, or -1 when refused.
    std::int32_t spawn(std::uint8_t kind, const fx::Vec4& position, std::uint32_t amount = 1,
                       std::int32_t word = 0, std::uint8_t byte = 0, float scale = 1.0f) {
        return fx.spawn_object(scale, 0, -1, 0, 0, position, kIdentity, kind, 0, amount, word, byte);
    }
    fx::EffectObject& object(std::int32_t n) { return state.objects[static_cast<std::size_t>(n)]; }

    // An object outside the pool, for calling a component's routines directly.
    static fx::EffectObject loose(const fx::Vec4& position, std::int32_t age = 0) {
        fx::EffectObject o;
        o.active = 1;
        o.position = position;
        o.matrix = kIdentity;
        o.scale = 1.0f;
        o.age = age;
        return o;
    }

    // One effect stage: the packets start again with the depth-buffer block, every object is updated.
    void tick() { fx.objects_step(); }
    // The tick's packets after the depth-buffer block.
    std::vector<std::uint64_t> drawn() const {
        return std::vector<std::uint64_t>(state.packets.begin() + 4, state.packets.end());
    }
};

}  // namespace mr::test
