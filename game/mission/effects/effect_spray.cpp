// The spray emitter: a cloud of camera-facing sprites thrown from the object, each starting after
// its own delay and fading with its life; kinds 1, 15 and 18 are one spray each.
#include "game/gfx/vif1_vu1.hpp"
#include "game/machine/ee_float.hpp"
#include "game/mission/effects/effect_systems.hpp"

#include <algorithm>

namespace mr {

namespace {

using fx::ee::kSprayTextures;  // the low byte of a row's halfword is the texture
constexpr std::uint32_t kSprayAcceleration = 0x3A7CB4;  // image f32, along x
constexpr std::uint16_t kSprayMaxCount = 800;

float spray_thousandths(std::int32_t v) { return ee_div(eefp::cvtsi2ss(v), 1000.0f); }

}  // namespace

// The random draws run particle by particle in the order life, texture row, x, y, z, so moving one
// gives different sprays from the same seeds. A count of 0 still makes one particle, and a count
// above the cap is cut to it.
std::unique_ptr<fx::SprayEmitter> EffectSystems::make_spray(const fx::SprayParams& p) {
    EeFpuScope fpu;
    auto e = std::make_unique<fx::SprayEmitter>();
    const std::uint16_t count = p.count == 0 ? 1 : std::min(p.count, kSprayMaxCount);
    e->particles.resize(count);
    e->blend = p.blend;
    const float size = p.half_size;
    // Flipping the sign bit negates without arithmetic, so a size of 0 becomes minus zero.
    const float minus = eefp::from_bits(eefp::bits(size) ^ 0x80000000u);
    for (std::uint32_t i = 0; i < count; ++i) {
        fx::SprayParticle& s = e->particles[i];
        s.state = 1;
        s.corner0 = {minus, minus, 0, 1};
        s.corner1 = {size, size, 0, 1};
        // The sum is held to 255 because spray_step passes the life straight on as the sprite's
        // alpha.
        s.life = static_cast<std::int16_t>(std::min<std::uint32_t>(random_below(p.life_random) + p.life_fixed, 255));
        // Particles start one after another until the largest delay, and the rest start together.
        // With 40 particles and a largest delay of 10, particles 0 to 9 wait 0 to 9 and the other
        // 30 all wait 10.
        s.delay = std::min(p.largest_delay, static_cast<std::int32_t>(i));
        const std::uint32_t row = state->draw_second() % 10;
        // The table has ten rows of 11 halfwords, so row 3, column 1 is halfword 34, at byte 68.
        s.texture = static_cast<std::uint8_t>(image_half(kSprayTextures + (row * 11 + p.column) * 2));
        const std::int32_t x = p.x_signed != 0 ? signed_random_below(p.x_range)
                                               : static_cast<std::int32_t>(random_below(p.x_range));
        s.velocity[0] = spray_thousandths(x);
        if (p.y_signed != 0) {
            s.velocity[1] = spray_thousandths(signed_random_below(p.y_range));
        } else {
            // Unlike x and z, an unsigned y range is negated, so this velocity is zero or below.
            const float r = eefp::cvtsi2ss(static_cast<std::int32_t>(random_below(p.y_range)));
            s.velocity[1] = ee_div(eefp::from_bits(eefp::bits(r) ^ 0x80000000u), 1000.0f);
        }
        const std::int32_t z = p.z_signed != 0 ? signed_random_below(p.z_range)
                                               : static_cast<std::int32_t>(random_below(p.z_range));
        s.velocity[2] = spray_thousandths(z);
        // Normalising keeps only the direction of the draws; the speed then comes from
        // velocity_scale alone.
        if (p.normalise == 1) {
            const auto& v = s.velocity;
            const float sum =
                ee_add(ee_add(eefp::mulss(v[0], v[0]), eefp::mulss(v[1], v[1])), eefp::mulss(v[2], v[2]));
            const float f = vu_divide(1.0f, eefp::sqrtss(sum));
            for (float& c : s.velocity) c = eefp::mulss(c, f);
        }
        for (float& c : s.velocity) c = eefp::mulss(c, p.velocity_scale);
    }
    // The level is taken once here, so the spray keeps the brightness of its creation for its
    // whole life.
    e->level = view_colour_level();
    return e;
}

// Each started particle is accelerated, moved and aged before it is drawn, so this tick's push
// already counts in this tick's position.
void EffectSystems::spray_step(const fx::EffectObject& object, fx::SprayEmitter& e) {
    EeFpuScope fpu;
    const std::int32_t n = tick_delta;
    const float t = tick_delta_f;
    const float push = eefp::mulss(eefp::mulss(image_float(kSprayAcceleration), object.scale), t);
    bool written = false;
    for (fx::SprayParticle& s : e.particles) {
        // The delay may pass below zero and the excess is not carried into the motion: a delay of
        // 1 with a tick of 4 becomes -3, and the particle first moves on the next step.
        if (s.delay >= 1) {
            s.delay -= n;
            continue;
        }
        s.velocity[0] = ee_add(s.velocity[0], push);
        s.offset[2] = ee_add(s.offset[2], eefp::mulss(s.velocity[2], t));
        s.offset[1] = ee_add(s.offset[1], eefp::mulss(s.velocity[1], t));
        s.offset[0] = ee_add(s.offset[0], eefp::mulss(s.velocity[0], t));
        s.life = static_cast<std::int16_t>(s.life - n);
        // A life of exactly 0 is still drawn, with alpha 0; only going below it ends the particle.
        // A dead particle comes through here again on later ticks, and putting its life back to 0
        // keeps the halfword from running down.
        if (s.life < 0) {
            s.life = 0;
            s.state = 0;
            continue;
        }
        if (s.state != 1) continue;
        const fx::Mat4 m = billboard_matrix(ee_add(object.position[0], s.offset[0]),
                                            ee_add(object.position[1], s.offset[1]),
                                            ee_add(object.position[2], s.offset[2]));
        const std::array<fx::Vec4, 2> corners = {s.corner0, s.corner1};
        std::array<Projected, 2> q;
        // A culled sprite is only left out of this tick's drawing; it has already moved and aged.
        if (project_points(m, corners, q, 0) != 0) continue;
        // The drawing state goes out once, before the first sprite that passes projection, so that
        // sprite's texture sets the alpha reference for all the others. A spray with nothing
        // visible writes no state.
        if (!written) {
            draw_state(e.blend != 0 ? 2 : 1, 1, 0x7000D | (static_cast<std::uint64_t>(texture_alpha_ref(s.texture)) << 4));
            written = true;
        }
        const std::uint32_t level = e.level;
        put_sprite(s.texture, q[0], q[1], {level, level, level, static_cast<std::uint32_t>(s.life)});
    }
}

// The creation of kinds 1, 15 and 18 (s the scale, c the amount, v the parameter byte).
void EffectSystems::create_spray_kind(fx::EffectObject& object) {
    EeFpuScope fpu;
    const float s = object.scale;
    const std::uint32_t c = object.amount;
    const bool fine_step = tick_delta < 4;
    fx::SprayParams p;
    p.x_signed = p.z_signed = 1;
    p.life_random = 30;
    p.life_fixed = 20;
    if (object.kind == 1) {
        p.x_range = p.z_range = 100;
        p.y_range = 200;
        p.largest_delay = 10;
        p.column = 1;
        p.count = 40;
        p.half_size = 2.0f;
        p.velocity_scale = 1.0f;
    } else if (object.kind == 15) {
        p.x_range = p.z_range = static_cast<std::uint16_t>(f2i_sat(eefp::mulss(500.0f, s)));
        p.column = 10;
        p.life_random = 0;
        p.life_fixed = 50;
        // spawn_object holds the amount to 100, so a fine step asks for at most 8 * 100 = 800
        // particles, exactly the cap.
        p.count = static_cast<std::uint16_t>(fine_step ? 8 * c : c);
        p.half_size = eefp::mulss(3.0f, s);
        p.normalise = 1;
        p.velocity_scale = s;
        p.blend = 1;
    } else {
        p.x_range = p.z_range = 2000;
        p.largest_delay = 6;
        p.column = object.parameter_byte & 0xF;
        p.count = static_cast<std::uint16_t>(fine_step ? 2 * c : c >> 1);
        p.half_size = eefp::mulss(5.0f, s);
        p.normalise = 1;
        p.velocity_scale = s;
    }
    object.spray = make_spray(p);
    // Kind 18 replaces the y velocity after make_spray has normalised and scaled it, so its
    // vertical speed does not depend on the object's scale. These draws come after all of
    // make_spray's own.
    if (object.kind == 18) {
        auto& particles = object.spray->particles;
        const std::size_t n = std::min<std::size_t>(p.count, particles.size());
        for (std::size_t i = 0; i < n; ++i) {
            const float r = eefp::cvtsi2ss(static_cast<std::int32_t>(random_below(30)));
            particles[i].velocity[1] = ee_div(eefp::from_bits(eefp::bits(r) ^ 0x80000000u), 100.0f);
        }
    }
}

}  // namespace mr
