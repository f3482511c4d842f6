// Kinds 3, 5, 34, 35 and 36: shared components with short timed sequences read from EE tables.
// Kind 3: a spray, a beam whose texture changes with age and, on request, a burst; kind 5: a spray,
// two growing quads and a short beam; kind 35: a flickering sprite with two closing frames; kinds
// 34 and 36: a quad that turns on alternate ticks for 14 ticks of age.
#include "game/machine/ee_float.hpp"
#include "game/mission/effects/effect_systems.hpp"

namespace mr {

namespace {

// Creation builds the sprays, beams and burst once; the update functions then draw them and decide
// when the object is over. Timed sequences are indexed by object.age, mostly halved so that one
// table row or texture lasts two ticks of age. Quads and sprites follow one path: points are read
// from the image, scaled or turned, projected, and drawn only if project_points returns 0. Kind 35
// also keeps a counter in the object between updates.
constexpr std::uint32_t kKind3BeamRows = 0x39DC10;  // 9 rows of 10 bytes: u16 texture (0xFFFF none), u8 alpha
constexpr std::uint32_t kKind5Quad = 0x338A80;      // 4 points
constexpr std::uint32_t kKind5Rows = 0x338A50;      // 6 rows of 8 bytes: u8 alpha, f32 size at +4
constexpr std::uint32_t kKind35Corner1 = 0x339F60;
constexpr std::uint32_t kKind35Corner2 = 0x339F70;
constexpr std::uint32_t kKind35Colour = 0x39F610;   // words R, G, B
constexpr std::uint32_t kTurningQuad = 0x339F20;    // kinds 34 and 36: 4 points
constexpr std::uint32_t kTurningAngle = 0x3A7CA4;

// The sprays of kinds 3 and 5: 80 blended sprites of half-size 2 thrown at random on every axis.
fx::SprayParams small_spray(std::uint16_t range, std::int32_t largest_delay) {
    fx::SprayParams spray;
    spray.x_range = spray.y_range = spray.z_range = range;
    spray.x_signed = spray.y_signed = spray.z_signed = 1;
    spray.largest_delay = largest_delay;
    spray.column = 1;
    spray.life_random = 30;
    spray.life_fixed = 20;
    spray.count = 80;
    spray.half_size = 2.0f;
    spray.velocity_scale = 1.0f;
    return spray;
}

}  // namespace

// The burst is built whether or not it was requested; update_kind3 ignores it while parameter_byte
// is 0. Its scale is copied here, so object.scale must be set before this call.
bool EffectSystems::create_kind3(fx::EffectObject& object) {
    object.spray = make_spray(small_spray(200, 15));
    fx::BurstParams burst;
    burst.x_range = burst.y_range = 400;
    burst.x_signed = burst.y_signed = 1;
    burst.z_range = 2500;
    burst.delay_modulus = 9;
    burst.segment_count = 10;
    burst.trail_factor = 2.0f;
    burst.texture = 180;
    burst.alpha_random = 200;
    burst.fade_rate = 15;
    burst.count = 60;
    burst.half_size = 0.125f;
    burst.scale = object.scale;
    object.burst = make_burst(burst);
    object.beam = make_beam(6.0f, 10.0f, -1.0f, 0, 0, 0);
    return true;
}

void EffectSystems::update_kind3(fx::EffectObject& object) {
    // s stays 0 when there is no spray, so the later test s != 0 also guards the dereference of
    // object.spray. In the same way b != 0 implies that the burst exists.
    std::int32_t s = 0;
    if (object.spray)
        for (const fx::SprayParticle& p : object.spray->particles) s += p.state;
    std::int32_t b = 0;
    if (object.parameter_byte != 0 && object.burst)
        for (const fx::BurstParticle& p : object.burst->particles) b += p.alive == 1 ? 1 : 0;
    // The beam has no say in the lifetime: the object ends once spray and burst are finished, even
    // if beam rows remain.
    if (s == 0 && b == 0) {
        end_object(object);
        return;
    }
    if (s != 0) spray_step(object, *object.spray);
    // Ages 0 and 1 use row 0, ages 16 and 17 use row 8, and from age 18 no beam is drawn. Row 3
    // starts 30 bytes into the table, at 0x39DC2E.
    const std::int32_t row = object.age / 2;
    if (row < 9 && object.beam) {
        const std::uint32_t entry = kKind3BeamRows + 10u * static_cast<std::uint32_t>(row);
        const std::uint16_t texture = image_half(entry);
        if (texture != 0xFFFF) draw_beam(object, *object.beam, texture, image->read8((entry + 2) & 0x1FFFFFFu));
    }
    if (object.parameter_byte != 0 && b != 0) burst_step(object, *object.burst, {0, 0, 0, 0});
}

void EffectSystems::create_kind5(fx::EffectObject& object) {
    object.spray = make_spray(small_spray(100, 10));
    object.beam = make_beam(1.0f, 2.0f, 0.0f, 0, 0, 0);
}

void EffectSystems::update_kind5(fx::EffectObject& object) {
    EeFpuScope fpu;
    // The spray alone decides how long kind 5 lives; the quads and the beam are limited by c and
    // can be cut off with it.
    if (spray_spent(object.spray.get())) {
        end_object(object);
        return;
    }
    spray_step(object, *object.spray);
    const std::int32_t c = object.age / 2;
    const fx::Mat4 m = object_screen_matrix(object.matrix, object.position);
    std::array<fx::Vec4, 4> quad;
    for (std::uint32_t k = 0; k < 4; ++k) quad[k] = image_vector(kKind5Quad + 16 * k);
    // Works on a copy because both quads start from the same four points. Only x, y and z are
    // scaled; w is kept so that the matrix translation still applies in full.
    const auto scaled = [&](float f) {
        std::array<fx::Vec4, 4> out = quad;
        for (fx::Vec4& p : out)
            for (std::size_t j = 0; j < 3; ++j) p[j] = eefp::mulss(p[j], f);
        return out;
    };
    std::array<Projected, 4> q;
    // This quad grows while it fades: c = 1 gives size 0 and alpha 150, c = 4 gives size 1 and
    // alpha 75, c = 6 gives size 5/3 and alpha 25.
    if (c >= 1 && c <= 6) {
        const auto points = scaled(ee_div(eefp::cvtsi2ss(c - 1), 3.0f));
        if (project_points(m, points, q, 1) == 0) {
            additive_state(0, 0);
            put_textured_quad(262, q[0], q[1], q[2], q[3], static_cast<std::uint32_t>(175 - 25 * c) & 0xFF);
        }
    }
    if (c < 6) {
        const std::uint32_t row = kKind5Rows + 8u * static_cast<std::uint32_t>(c);
        const auto points = scaled(image_float(row + 4));
        if (project_points(m, points, q, 1) == 0) {
            additive_state(25, 0);
            put_textured_quad(266, q[0], q[1], q[2], q[3], image_word(row) & 0xFF);
        }
    }
    if (object.parameter_byte != 0 && c < 3 && object.beam)
        draw_beam(object, *object.beam, 263 + static_cast<std::uint32_t>(c), 128);
}

void EffectSystems::update_kind35(fx::EffectObject& object) {
    EeFpuScope fpu;
    if (object.words_a.empty()) object.words_a.assign(1, 0);
    std::uint32_t& k = object.words_a[0];
    const std::int32_t a = object.age;
    // Drawing only on ages 2, 3, 6, 7 and so on makes the flicker. The closing counter k advances
    // only in here, so the ages between do not use up a closing frame.
    if ((a & 2) != 0) {
        std::uint32_t t;
        if (object.stop_request == 1) {
            t = 282 + k;
            k += 1;
        } else {
            t = static_cast<std::uint32_t>((a / 4) % 5 + 276);
        }
        std::array<fx::Vec4, 2> corners = {image_vector(kKind35Corner1), image_vector(kKind35Corner2)};
        for (fx::Vec4& p : corners)
            for (std::size_t j = 0; j < 3; ++j) p[j] = eefp::mulss(p[j], object.scale);
        const fx::Mat4 m = billboard_matrix(object.position[0], object.position[1], object.position[2]);
        std::array<Projected, 2> q;
        if (project_points(m, corners, q, 0) == 0) {
            draw_state(2, 0, 0x7000D | (static_cast<std::uint64_t>(texture_alpha_ref(t)) << 4));
            put_sprite(t, q[0], q[1],
                       {image_word(kKind35Colour), image_word(kKind35Colour + 4), image_word(kKind35Colour + 8), 128});
        }
    }
    // A parameter_word of 0 sets no limit. The test follows the drawing, so closing frames start
    // on a later update: with a limit of 120 the next drawn ages, from 122, show textures 282 and
    // 283, after which k is 2 and the object ends.
    if (object.parameter_word != 0 && a >= object.parameter_word) object.stop_request = 1;
    if (object.stop_request == 1 && k > 1) end_object(object);
}

// The quad of kinds 34 and 36, turned on ticks whose age has bit 1 set; true when the object's
// time is up.
bool EffectSystems::turning_quad(const fx::EffectObject& object) {
    EeFpuScope fpu;
    std::array<fx::Vec4, 4> quad;
    for (std::uint32_t k = 0; k < 4; ++k) quad[k] = image_vector(kTurningQuad + 16 * k);
    // The points are reloaded on each call, so this is the same fixed turn each time and does not
    // add up. Each point is a row of m, which is why the rotation stands on the right.
    if ((object.age & 2) != 0) {
        fx::Mat4 m;
        for (std::size_t k = 0; k < 4; ++k)
            for (std::size_t j = 0; j < 4; ++j) m[4 * k + j] = quad[k][j];
        const fx::Mat4 turned = mat4_product(m, rotation_y(image_float(kTurningAngle)));
        for (std::size_t k = 0; k < 4; ++k)
            for (std::size_t j = 0; j < 4; ++j) quad[k][j] = turned[4 * k + j];
    }
    const fx::Mat4 screen = object_screen_matrix(object.matrix, object.position);
    std::array<Projected, 4> q;
    if (project_points(screen, quad, q, 1) == 0) {
        additive_state(10, 1);
        put_textured_quad(284 + static_cast<std::uint32_t>((object.age / 2) & 7), q[0], q[1], q[2], q[3], 128);
    }
    // The quad has already been submitted, so the call that returns true can still show it.
    // Clearing bit 0 puts the limit on an even age: 13 becomes 12 and goes on, 14 stays 14 and
    // ends.
    return object.stop_request == 1 || (object.age & ~1) > 12;
}

void EffectSystems::update_kind34(fx::EffectObject& object) {
    if (turning_quad(object)) end_object(object);
}

// Unlike kind 34, this only clears the active flag and does not call end_object.
void EffectSystems::update_kind36(fx::EffectObject& object) {
    if (turning_quad(object)) object.active = 0;
}

}  // namespace mr
