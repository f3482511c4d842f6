// The burst emitter (up to 500 particles, each drawn as a trail of growing sprites along its last
// move), the quad in one of the object's own planes, and the start values of a kind-19 piece.
#include "game/machine/ee_float.hpp"
#include "game/mission/effects/effect_systems.hpp"

#include <algorithm>
#include <vector>

namespace mr {

namespace {

// Makes burst particles with random velocities and steps them, drawing each live one as a run of
// billboarded sprites that grow and brighten along its path. make_burst takes the random draws and
// clamps the parameters, and burst_step relies on those clamps when it divides by the segment
// count. The other two routines stand apart: one draws a single quad turned with its object, the
// other fills a kind-19 piece from its group.
constexpr std::uint16_t kBurstMaxCount = 500;
constexpr std::uint32_t kPieceRise = 0x3A7BF0;  // image f32: base rising speed of a kind-19 piece

// A step's working storage, kept from call to call: the segments' places along the move (t and
// 1 - t) and corners, and one particle's segment places in the world and projections.
struct BurstScratch {
    // While the segments are being made, rest first holds the dividends for along, and only
    // afterwards 1 - t.
    std::vector<float> along, rest;
    std::vector<fx::Vec4> corners, places;
    std::vector<Projected> out;
    std::vector<std::uint8_t> flags;
};


}  // namespace

std::unique_ptr<fx::BurstEmitter> EffectSystems::make_burst(const fx::BurstParams& p) {
    EeFpuScope fpu;
    auto e = std::make_unique<fx::BurstEmitter>();
    // A rate of zero would leave the alpha unchanged for ever, so the slowest fade is 1 per tick.
    e->fade_rate = p.fade_rate == 0 ? 1 : p.fade_rate;
    e->texture = p.texture;
    e->segment_count = p.segment_count < 2 ? 2 : std::min<std::uint16_t>(p.segment_count, 255);
    e->trail_length = eefp::mulss(p.trail_factor, p.scale);
    const float r = eefp::mulss(p.half_size, p.scale);
    e->corner0 = {ee_neg(r), ee_neg(r), 0, 1};
    e->corner1 = {r, r, 0, 1};
    const std::uint16_t count = p.count == 0 ? 1 : std::min(p.count, kBurstMaxCount);
    e->particles.resize(count);
    // Ranges are in thousandths: a draw of 1500 gives -1.5 when the axis is unsigned, since that
    // case negates the draw.
    const auto axis = [&](std::uint16_t range, std::uint8_t is_signed) {
        const std::int32_t v =
            is_signed != 0 ? signed_random_below(range) : -static_cast<std::int32_t>(random_below(range));
        return ee_div(eefp::cvtsi2ss(v), 1000.0f);
    };
    for (std::uint32_t i = 0; i < count; ++i) {
        fx::BurstParticle& b = e->particles[i];
        b.alive = 1;
        // The draws go x, y, z, then alpha for each particle in turn; reordering them would change
        // every burst made from the same random sequence.
        b.velocity[0] = axis(p.x_range, p.x_signed);
        b.velocity[1] = axis(p.y_range, p.y_signed);
        b.velocity[2] = axis(p.z_range, p.z_signed);
        // The sum wraps at 256 rather than saturating: 200 + 100 gives 44.
        b.alpha = static_cast<std::int16_t>((random_below(p.alpha_random) + p.alpha_fixed) & 0xFF);
        // Staggers the starts: a modulus of 3 gives delays 0, 1, 2, 0, 1 and so on. Zero means no
        // delay and must not reach the remainder.
        b.delay = p.delay_modulus != 0 ? static_cast<std::int16_t>(static_cast<std::int32_t>(i) % p.delay_modulus) : 0;
        for (std::size_t k = 0; k < 3; ++k) b.velocity[k] = eefp::mulss(b.velocity[k], p.scale);
    }
    return e;
}

// What depends only on the segment (its place along the move and its size) is made once per call
// for all particles, its divisions in one window of nearest rounding; each particle's segments are
// then projected in one run and written in order.
void EffectSystems::burst_step(const fx::EffectObject& object, fx::BurstEmitter& e, const fx::Vec4& offset) {
    EeFpuScope fpu;
    // The buffers may still hold another emitter's segments, so nothing in them counts until
    // make_segments has run in this call.
    BurstScratch& w = thread_scratch<BurstScratch>();
    const float dt = tick_delta_f;
    const std::int32_t d = tick_delta;
    const std::uint32_t segments = e.segment_count;
    bool segments_made = false;
    // Run at the first live particle, so a burst that is waiting or dead costs no divisions.
    const auto make_segments = [&] {
        w.along.resize(segments);
        w.rest.resize(segments);
        w.corners.resize(2 * segments);
        w.places.resize(2 * segments);
        w.out.resize(2 * segments);
        w.flags.resize(2 * segments);
        // The places are step * i / dt. Since the move is velocity * dt, dt cancels out and the
        // trail's length does not depend on the tick length. With trail_length 1, four segments
        // and dt 1 the places are 0, 0.25, 0.5 and 0.75.
        const float step = ee_div(e.trail_length, eefp::cvtsi2ss(segments));
        for (std::uint32_t i = 0; i < segments; ++i)
            w.rest[i] = eefp::mulss(step, eefp::cvtsi2ss(static_cast<std::int32_t>(i)));
        quotients_nearest(w.rest.data(), dt, w.along.data(), segments);
        // Segment i has size (i + 1) / (segments + 1): four segments give 0.2, 0.4, 0.6 and 0.8 of
        // the full corners, so the first is never empty.
        const float unit = ee_div(1.0f, eefp::cvtsi2ss(segments + 1));
        for (std::uint32_t i = 0; i < segments; ++i) {
            w.rest[i] = ee_sub(1.0f, w.along[i]);
            const float s = eefp::mulss(unit, eefp::cvtsi2ss(static_cast<std::int32_t>(i + 1)));
            // Only x, y and z are scaled; the fourth component must stay 1, as it multiplies the
            // sprite's place in project_billboarded.
            w.corners[2 * i] = {eefp::mulss(s, e.corner0[0]), eefp::mulss(s, e.corner0[1]),
                                eefp::mulss(s, e.corner0[2]), e.corner0[3]};
            w.corners[2 * i + 1] = {eefp::mulss(s, e.corner1[0]), eefp::mulss(s, e.corner1[1]),
                                    eefp::mulss(s, e.corner1[2]), e.corner1[3]};
        }
        segments_made = true;
    };
    for (fx::BurstParticle& b : e.particles) {
        // The call that uses up the delay still skips the particle; it first moves and draws on
        // the next one.
        if (b.delay >= 1) {
            b.delay = static_cast<std::int16_t>(b.delay - d);
            continue;
        }
        if (b.alpha != 0 || b.alive == 0) {
            // Fades by ticks elapsed: alpha 10 at rate 4 over 3 ticks would be -2, so it is set to
            // 0 and the particle dies undrawn. Nothing in this step sets alive again.
            b.alpha = static_cast<std::int16_t>(b.alpha - e.fade_rate * d);
            if (b.alpha < 1) {
                b.alpha = 0;
                b.alive = 0;
            }
        }
        if (b.alive == 0) continue;
        if (!segments_made) make_segments();
        additive_state(texture_alpha_ref(e.texture), 1);
        // Both ends of the move are kept, as the segments are blended between them: p0 is the
        // small, faint end of the trail.
        const fx::Vec4 p0 = b.position;
        for (std::size_t k = 0; k < 3; ++k) b.position[k] = ee_add(b.position[k], eefp::mulss(b.velocity[k], dt));
        const fx::Vec4 p1 = b.position;
        for (std::uint32_t i = 0; i < segments; ++i) {
            fx::Vec4 p;
            for (std::size_t k = 0; k < 4; ++k)
                p[k] = ee_add(ee_add(eefp::mulss(w.rest[i], p0[k]), eefp::mulss(w.along[i], p1[k])), offset[k]);
            // A sprite's two corners sit side by side with one place, which lets
            // project_billboarded reuse the place's row for the second.
            w.places[2 * i] = w.places[2 * i + 1] = placed_point(object, p);
        }
        // The 1 limits the depth to a third of the far depth, so bursts vanish sooner than the
        // beam or the axis quad.
        project_billboarded(w.places, w.corners, w.out, 1, w.flags);
        for (std::uint32_t i = 0; i < segments; ++i) {
            // A culled segment kills the particle; the later ones are still written.
            if ((w.flags[2 * i] | w.flags[2 * i + 1]) != 0) {
                b.alive = 0;
                continue;
            }
            // Divided first, in integers: alpha 130 over four segments gives 32, 64, 96 and 128.
            // An alpha below the segment count gives 0 throughout.
            const std::int32_t alpha = static_cast<std::int32_t>(i + 1) * (b.alpha / static_cast<std::int32_t>(segments));
            put_sprite(e.texture, w.out[2 * i], w.out[2 * i + 1], {128, 128, 128, static_cast<std::uint32_t>(alpha)});
        }
    }
}

// Here a and b are half sizes and c shifts the quad along the object's own y axis. Plane 0 is the
// object's xy plane, any other value its xz plane.
void EffectSystems::put_axis_quad(const fx::EffectObject& object, float a, float b, float c, std::uint32_t texture,
                                  std::uint32_t alpha, std::uint32_t plane) {
    EeFpuScope fpu;
    const float ma = ee_neg(a), mb = ee_neg(b);
    const std::array<fx::Vec4, 4> corners =
        plane == 0 ? std::array<fx::Vec4, 4>{fx::Vec4{ma, mb, 0, 1}, fx::Vec4{a, mb, 0, 1}, fx::Vec4{ma, b, 0, 1},
                                             fx::Vec4{a, b, 0, 1}}
                   : std::array<fx::Vec4, 4>{fx::Vec4{ma, 0, mb, 1}, fx::Vec4{a, 0, mb, 1}, fx::Vec4{ma, 0, b, 1},
                                             fx::Vec4{a, 0, b, 1}};
    const fx::Mat4& m = object.matrix;
    const fx::Vec4 v = vec4_mul_mat4(m, {0, c, 0, 1});
    fx::Mat4 placed = m;
    for (std::size_t k = 0; k < 3; ++k) placed[12 + k] = ee_add(ee_add(m[12 + k], object.position[k]), v[k]);
    const fx::Mat4 screen = mat4_product(placed, screen_matrix);
    std::array<Projected, 4> q;
    // One rejected corner drops the quad, and testing before additive_state keeps a dropped quad
    // from writing any state.
    if (project_points(screen, corners, q, 0) != 0) return;
    additive_state(texture_alpha_ref(texture), 0);
    put_textured_quad(texture, q[0], q[1], q[2], q[3], alpha);
}

// Gives a piece its start values but leaves its state and delay as they were, so those remain the
// caller's to set.
void EffectSystems::start_kind19_piece(const fx::EffectObject& object, const fx::Kind19Group& group,
                                       fx::Kind19Piece& piece) {
    EeFpuScope fpu;
    piece.counter = 0;
    piece.position = group.position;
    // Replaces the group's own y: a size of 3 puts the piece at -1.5, and its corners, a third of
    // the size, at -1 and 1.
    piece.position[1] = eefp::mulss(ee_neg(group.size), 0.5f);
    // The draws in their order, then the four divisions in one nearest-rounding window.
    piece.texture = static_cast<std::uint8_t>(state->draw_second() % 10 + 125);
    piece.limit = static_cast<std::int16_t>(state->draw() % 80);
    const float across = eefp::cvtsi2ss(signed_random_below(100));
    const float rise = eefp::cvtsi2ss(static_cast<std::int32_t>(state->draw() % 10));
    const float along = eefp::cvtsi2ss(signed_random_below(100));
    const float dividends[4] = {group.size, across, rise, along};
    static constexpr float kDivisors[4] = {3.0f, 2000.0f, 100.0f, 2000.0f};
    float q[4];
    quotients_nearest(dividends, kDivisors, q, 4);
    const float a = q[0];
    piece.corner1 = {ee_neg(a), ee_neg(a), 0, 1};
    piece.corner2 = {a, a, 0, 1};
    piece.velocity[0] = q[1];
    // The rise draw is 0 to 9 hundredths, taken off the base speed: a draw of 5 subtracts 0.05.
    piece.velocity[1] = ee_sub(image_float(kPieceRise), q[2]);
    piece.velocity[2] = q[3];
    piece.velocity[3] = 0;
    // Scales the speed alone; the corners and the position follow the group's size.
    for (std::size_t k = 0; k < 3; ++k) piece.velocity[k] = eefp::mulss(piece.velocity[k], object.scale);
}

}  // namespace mr
