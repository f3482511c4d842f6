// Kind 19, a long-lived field of sprite clusters whose texture cycles and whose small pieces rise,
// fade and start again; kind 21, the impact at a world point: a flash, rising sprites, streaks drawn
// as trails of points and balls that bounce on the ground leaving trails of sprites.
#include "game/gfx/vif1_vu1.hpp"
#include "game/machine/ee_float.hpp"
#include "game/mission/effects/effect_systems.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace mr {

namespace {

namespace kind19_ee {
constexpr std::uint32_t kCorner1 = 0x338F10;     // group corners per unit size
constexpr std::uint32_t kCorner2 = 0x338F20;
constexpr std::uint32_t kColour = 0x338F30;      // R, G, B words
constexpr std::uint32_t kCycle = 0x39F1A8;       // 24 s16 textures, -1: a new alpha
constexpr std::uint32_t kGrowth = 0x3A7BE8;      // f32 per tick unit
constexpr std::uint32_t kDrift = 0x3A7BEC;       // f32 along x per tick unit and unit of scale
}  // namespace kind19_ee

namespace kind21_ee {
constexpr std::uint32_t kRiseCorner1 = 0x338F80;
constexpr std::uint32_t kRiseCorner2 = 0x338F90;
constexpr std::uint32_t kFlashEarly = 0x338FA0;  // two corners for ages 0 and 1
constexpr std::uint32_t kFlashLate = 0x338FC0;   // and for ages 2 and 3
constexpr std::uint32_t kBallLit = 0x338FE0;     // ball corners of the lit variants
constexpr std::uint32_t kBallPlain = 0x339000;
constexpr std::uint32_t kStreakPoint = 0x338F70;
constexpr std::uint32_t kColour = 0x39F220;      // R, G, B, A words
constexpr std::uint32_t kFlashTextures = 0x39F1E0;
constexpr std::uint32_t kRiseSpeed = 0x3A7C00;
constexpr std::uint32_t kRiseDrift = 0x3A7C04;
constexpr std::uint32_t kRiseGrowth = 0x3A7C08;
constexpr std::uint32_t kStreakGravity = 0x3A7C0C;
constexpr std::uint32_t kBallGravity = 0x3A7C10;

// Words 0 to 2 of a streak are the velocity, 4 to 7 the position, 8 the state (1 counting up, 2
// counting down, 0 dead), 9 the counter and 10 its rate. Twelve four-word trail points start at
// word 12 and their alphas at word 60.
constexpr std::size_t kStreakWords = 72;
// Words 0 to 3 of a ball are the velocity, 4 the state (1 before the first bounce, 2 after it, 0
// dead), 8 to 11 the position and 12 the rising alpha. Twelve trail points of eight words,
// position then colour, start at word 16, the two corners at 112 and the delay is word 120.
constexpr std::size_t kBallWords = 124;
constexpr std::uint64_t kPointTag = 0x20A0400000008001ULL;  // NLOOP 1, EOP, blended point, NREG 2
constexpr std::uint64_t kPointRegs = 0x41;                  // RGBAQ, XYZF2
}  // namespace kind21_ee

constexpr std::uint64_t kTestBase21 = 0x7000D;

std::uint64_t pair_words(std::uint32_t low, std::uint32_t high) {
    return static_cast<std::uint64_t>(low) | (static_cast<std::uint64_t>(high) << 32);
}

float k21_float(const std::vector<std::uint32_t>& w, std::size_t i) { return eefp::from_bits(w[i]); }
void k21_set_float(std::vector<std::uint32_t>& w, std::size_t i, float f) { w[i] = eefp::bits(f); }

// Kind 21's streak drawing's working storage, kept from call to call: the live streaks, their
// points' places and projections.
struct StreakScratch {
    // These are record numbers; the other arrays hold twelve points for each of them, in the same
    // order.
    std::vector<std::size_t> live;
    std::vector<fx::Vec4> places, offsets;
    std::vector<Projected> out;
    std::vector<std::uint8_t> each;
};

fx::Vec4 scaled_xyz(const fx::Vec4& v, float s) {
    return {eefp::mulss(v[0], s), eefp::mulss(v[1], s), eefp::mulss(v[2], s), v[3]};
}

// A kind-19 sprite at the object's position plus `offset`, drawn with its own state block unless
// culled.
void kind19_sprite(EffectSystems& fx, const fx::EffectObject& object, const fx::Vec4& offset, const fx::Vec4& c1,
                   const fx::Vec4& c2, std::uint32_t blend, std::uint32_t texture, std::uint32_t alpha) {
    const fx::Mat4 m = fx.billboard_matrix(ee_add(object.position[0], offset[0]), ee_add(object.position[1], offset[1]),
                                           ee_add(object.position[2], offset[2]));
    const std::array<fx::Vec4, 2> corners = {c1, c2};
    std::array<Projected, 2> q;
    if (fx.project_points(m, corners, q, 0) != 0) return;
    fx.draw_state(blend, 1, kTestBase21 | (static_cast<std::uint64_t>(fx.texture_alpha_ref(texture)) << 4));
    fx.put_sprite(texture, q[0], q[1],
                  {fx.image_word(kind19_ee::kColour), fx.image_word(kind19_ee::kColour + 4),
                   fx.image_word(kind19_ee::kColour + 8), alpha});
}

}  // namespace

// Kind 19.

void EffectSystems::make_kind19(fx::EffectObject& object) {
    EeFpuScope fpu;
    if (object.parameter_word == 0) object.parameter_word = 1000;
    // The amount is a percentage of 32 groups: 50 gives 16, and 0 still gives one.
    const std::uint32_t count = std::clamp<std::uint32_t>(object.amount * 32 / 100, 1, 32);
    object.big_pieces.assign(count, fx::Kind19Group{});
    const float s = object.scale;
    const std::uint32_t p = object.parameter_byte;
    for (fx::Kind19Group& g : object.big_pieces) {
        g.state = 1;
        const float h = ee_div(eefp::cvtsi2ss(signed_random_below(10)), 1000.0f);
        const float l = ee_div(eefp::cvtsi2ss(signed_random_below(10)), 1000.0f);
        // One over the length of (h, l), so that d is a horizontal step as long as the object's
        // scale, in a random direction.
        const float f = vu_divide(1.0f, eefp::sqrtss(ee_add(ee_add(eefp::mulss(h, h), 0.0f), eefp::mulss(l, l))));
        const fx::Vec4 d = {eefp::mulss(eefp::mulss(h, f), s), 0, eefp::mulss(eefp::mulss(l, f), s), 0};
        const std::uint32_t t = random_below(15 * p + 15);
        // The group ends up t steps out from the object. The steps are added one at a time, and a
        // single multiplication by t could round differently.
        for (std::uint32_t k = 0; k < t; ++k)
            for (std::size_t c = 0; c < 4; ++c) g.position[c] = ee_add(g.position[c], d[c]);
        g.size = eefp::mulss(ee_add(ee_div(eefp::cvtsi2ss(signed_random_below(100)), 10.0f), 10.0f), s);
        // The rate brings the size down to 7 in 500 ticks: a size of 15 gives 8 / 500 = 0.016 per
        // tick. A group that starts at 7 or less is retired on its first shrinking update.
        g.shrink_rate = ee_div(ee_sub(g.size, 7.0f), 500.0f);
        g.corner1 = scaled_xyz(image_vector(kind19_ee::kCorner1), g.size);
        g.corner2 = scaled_xyz(image_vector(kind19_ee::kCorner2), g.size);
        g.alpha = random_below(118) + 32;
        for (std::size_t i = 0; i < g.pieces.size(); ++i) {
            fx::Kind19Piece& piece = g.pieces[i];
            // With more than two ticks to an update the pieces are made dead from the start, and
            // since state -1 is never left, only the groups' own sprites are drawn.
            if (tick_delta > 2) {
                piece.state = -1;
                continue;
            }
            piece.state = 0;
            start_kind19_piece(object, g, piece);
            // The delay is set after start_kind19_piece so that the stagger holds whatever that
            // call writes. Pieces 0, 1 and 2 wait 0, 16 and 32 ticks.
            piece.delay = static_cast<std::int32_t>(16 * i);
        }
    }
}

void EffectSystems::kind19_step(fx::EffectObject& object) {
    EeFpuScope fpu;
    // The object outlives its word by half. With 1000, groups begin to shrink after age 500, are
    // down to size 7 around age 1000, and the object ends at 1500, which leaves the pieces time to
    // fade. A stop request only brings the shrinking forward; it does not end the object here.
    const std::uint32_t end_age = 3u * static_cast<std::uint32_t>(object.parameter_word) / 2u;
    if (object.big_pieces.empty() || static_cast<std::uint32_t>(object.age) >= end_age) {
        end_object(object);
        return;
    }
    const float t = tick_delta_f;
    const float drift = eefp::mulss(eefp::mulss(image_float(kind19_ee::kDrift), object.scale), t);
    const float growth = ee_add(eefp::mulss(image_float(kind19_ee::kGrowth), t), 1.0f);
    for (std::size_t gi = 0; gi < object.big_pieces.size(); ++gi) {
        fx::Kind19Group& g = object.big_pieces[gi];
        for (fx::Kind19Piece& piece : g.pieces) {
            if (piece.delay >= 1) {
                piece.delay -= tick_delta;
                continue;
            }
            // The drift goes into the x velocity before the move, so it already counts in this
            // update; y and z keep the speed they started with.
            piece.velocity[0] = ee_add(piece.velocity[0], drift);
            piece.position[1] = ee_add(piece.position[1], eefp::mulss(piece.velocity[1], t));
            piece.position[2] = ee_add(piece.position[2], eefp::mulss(piece.velocity[2], t));
            piece.position[0] = ee_add(piece.position[0], eefp::mulss(piece.velocity[0], t));
            for (std::size_t c = 0; c < 3; ++c) {
                piece.corner1[c] = eefp::mulss(piece.corner1[c], growth);
                piece.corner2[c] = eefp::mulss(piece.corner2[c], growth);
            }
            // The counter is also the alpha, and moves by one per update rather than per tick.
            // Counting from 0 with a limit of 2, the piece is drawn at 1, 2 and 3, then 2, 1 and
            // 0, and at -1 it starts again.
            if (piece.state == 0) {
                piece.counter = static_cast<std::int16_t>(piece.counter + 1);
                if (piece.counter > piece.limit) piece.state = 1;
            } else if (piece.state == 1) {
                piece.counter = static_cast<std::int16_t>(piece.counter - 1);
                if (piece.counter < 0) {
                    // A piece whose group is retired finishes its fade and then dies instead of
                    // starting again.
                    if (g.state == 0) {
                        piece.state = -1;
                        continue;
                    }
                    start_kind19_piece(object, g, piece);
                    piece.state = 0;
                }
            } else {
                continue;
            }
            kind19_sprite(*this, object, piece.position, piece.corner1, piece.corner2, 1, piece.texture,
                          static_cast<std::uint32_t>(static_cast<std::int32_t>(piece.counter)));
        }
        // The group goes after its pieces, so a group retired here is noticed by them on the next
        // update.
        kind19_group_step(object, g, static_cast<std::int32_t>(gi));
    }
}

void EffectSystems::kind19_group_step(fx::EffectObject& object, fx::Kind19Group& g, std::int32_t i) {
    EeFpuScope fpu;
    const std::uint32_t shrink_from = static_cast<std::uint32_t>(object.parameter_word) - 500u;
    if (shrink_from < static_cast<std::uint32_t>(object.age) || object.stop_request == 1) {
        g.size = ee_sub(g.size, eefp::mulss(tick_delta_f, g.shrink_rate));
        if (g.size <= 7.0f) {
            g.state = 0;
        } else {
            // The corners are rebuilt from the table at each new size rather than scaled in place,
            // so rounding does not build up.
            g.corner1 = scaled_xyz(image_vector(kind19_ee::kCorner1), g.size);
            g.corner2 = scaled_xyz(image_vector(kind19_ee::kCorner2), g.size);
        }
    }
    // Adding the group's number puts neighbours one texture apart: group 3 at age 22 takes 25 %
    // 24, entry 1.
    const auto entry = static_cast<std::uint32_t>((i + object.age) % 24);
    const auto c = static_cast<std::int16_t>(image_half(kind19_ee::kCycle + 2 * entry));
    // A -1 entry changes the brightness while the group is hidden: it gets a new alpha and is not
    // drawn in this update.
    if (c == -1) {
        g.alpha = random_below(118) + 32;
        return;
    }
    if (g.state != 1) return;
    kind19_sprite(*this, object, g.position, g.corner1, g.corner2, 2, static_cast<std::uint16_t>(c), g.alpha);
}

// Kind 21.

void EffectSystems::make_kind21(fx::EffectObject& object) {
    EeFpuScope fpu;
    using namespace kind21_ee;
    struct Variant {
        // In flags, bit 0 draws the rising sprites, bit 1 the flash and the streaks, and bit 2 the
        // balls. The column picks the rising sprites' textures from the spray table, whose row is
        // random.
        std::uint32_t flags, blend, texture, column, ball_corners;
    };
    static constexpr std::array<Variant, 6> kVariants = {{
        {7, 2, 136, 1, kBallLit},
        {7, 2, 180, 1, kBallLit},
        {7, 1, 135, 1, kBallPlain},
        {7, 1, 135, 3, kBallPlain},
        {2, 1, 135, 0, kBallPlain},
        {7, 1, 135, 1, kBallLit},
    }};
    const std::uint8_t p = object.parameter_byte;
    // Any parameter byte of 5 or more takes the last row. Row 4 shows only the flash and streaks,
    // though the other parts are still made.
    const Variant& v = kVariants[std::min<std::size_t>(p, 5)];
    const float s = object.scale;
    object.words_a.assign(9, 0);
    object.words_a[0] = v.flags;
    // Blend and texture share one word, a byte each: blend 2 with texture 136 is stored as 0x288
    // and split again in kind21_step.
    object.words_a[8] = v.blend << 8 | v.texture;

    const std::uint32_t rising = std::clamp<std::uint32_t>(object.amount * 30 / 100, 1, 30);
    object.pieces.assign(rising, fx::SprayParticle{});
    const fx::Vec4 c0 = scaled_xyz(image_vector(kRiseCorner1), s);
    const fx::Vec4 c1 = scaled_xyz(image_vector(kRiseCorner2), s);
    for (std::uint32_t i = 0; i < rising; ++i) {
        fx::SprayParticle& r = object.pieces[i];
        r.state = 1;
        r.corner0 = c0;
        r.corner1 = c1;
        const std::uint32_t row = state->draw_second() % 10;
        r.texture = static_cast<std::uint8_t>(image_half(fx::ee::kSprayTextures + 2 * (row * 11 + v.column)));
        // Life is counted down in ticks and is also the sprite's alpha, so sprites with a short
        // life start out fainter.
        r.life = static_cast<std::int16_t>(random_below(70));
        // Starts are staggered over delays of 4 to 10 ticks, repeating every seven sprites.
        r.delay = static_cast<std::int32_t>(i % 7 + 4);
        r.velocity[0] = ee_div(eefp::cvtsi2ss(signed_random_below(100)), 1000.0f);
        r.velocity[1] = ee_sub(image_float(kRiseSpeed),
                               ee_div(eefp::cvtsi2ss(static_cast<std::int32_t>(random_below(10))), 50.0f));
        r.velocity[2] = ee_div(eefp::cvtsi2ss(signed_random_below(100)), 1000.0f);
        for (float& c : r.velocity) c = eefp::mulss(c, s);
    }

    const std::uint32_t streaks = std::clamp<std::uint32_t>(object.amount * 60 / 100, 1, 60);
    object.words_b.assign(streaks * kStreakWords, 0);
    const bool wide = p < 2;
    for (std::uint32_t k = 0; k < streaks; ++k) {
        std::uint32_t* w = object.words_b.data() + k * kStreakWords;
        w[8] = 1;
        const float vx = ee_div(eefp::cvtsi2ss(signed_random_below(wide ? 30 : 20)), 100.0f);
        // World y grows downwards here, the balls' ground being at y = 0, so a negative velocity
        // sends the streak up.
        const float vy = ee_div(eefp::cvtsi2ss(-static_cast<std::int32_t>(random_below(wide ? 60 : 40))), 100.0f);
        const float vz = ee_div(eefp::cvtsi2ss(signed_random_below(wide ? 30 : 20)), 100.0f);
        w[0] = eefp::bits(eefp::mulss(vx, s));
        w[1] = eefp::bits(eefp::mulss(vy, s));
        w[2] = eefp::bits(eefp::mulss(vz, s));
        // The rate sets how long the streak lives. At 75 and one tick per update the counter goes
        // 75, 150, 225, 255, then 180, 105 and 30, and the streak dies when it would fall below 0.
        // Wide variants are faster, but last for less time.
        w[10] = wide ? 70 + random_below(10) : 30 + random_below(20);
    }

    const std::uint32_t balls = std::clamp<std::uint32_t>(object.amount / 20, 1, 5);
    object.words_c.assign(balls * kBallWords, 0);
    const fx::Vec4 b1 = scaled_xyz(image_vector(v.ball_corners), s);
    const fx::Vec4 b2 = scaled_xyz(image_vector(v.ball_corners + 16), s);
    for (std::uint32_t k = 0; k < balls; ++k) {
        std::uint32_t* w = object.words_c.data() + k * kBallWords;
        w[4] = 1;
        const float vx = ee_div(eefp::cvtsi2ss(signed_random_below(75)), 100.0f);
        const float vy = ee_div(eefp::cvtsi2ss(-static_cast<std::int32_t>(random_below(150))), 100.0f);
        const float vz = ee_div(eefp::cvtsi2ss(signed_random_below(75)), 100.0f);
        w[0] = eefp::bits(eefp::mulss(vx, s));
        w[1] = eefp::bits(eefp::mulss(vy, s));
        w[2] = eefp::bits(eefp::mulss(vz, s));
        for (std::size_t c = 0; c < 4; ++c) {
            w[112 + c] = eefp::bits(b1[c]);
            w[116 + c] = eefp::bits(b2[c]);
        }
        // Trail colours are fixed here; only the alpha, 0 until the ball's delay has run out, is
        // written again by kind21_ball_step.
        for (std::size_t i = 0; i < 12; ++i) {
            w[20 + 8 * i] = 128;
            w[21 + 8 * i] = 128;
            w[22 + 8 * i] = 128;
            w[23 + 8 * i] = 0;
        }
        w[120] = 4 * k;
    }
}

void EffectSystems::kind21_streak_step(fx::EffectObject& object, std::size_t record) {
    EeFpuScope fpu;
    using namespace kind21_ee;
    std::vector<std::uint32_t>& w = object.words_b;
    const std::size_t b = record * kStreakWords;
    const float t = tick_delta_f;
    const bool gravity = object.parameter_byte >= 1 && object.parameter_byte <= 3;
    // Each of the twelve sub-steps adds velocity x t / 12 to the position, then gravity x t to the
    // y velocity. x and z keep their velocity, so their quotient is the same in every sub-step;
    // y's twelve velocities are summed first and all the quotients made in one window of nearest
    // rounding (each the division the sub-step makes).
    std::array<float, 14> numerators, quotients;
    // Slot 0 is for x, slot 1 for z and the rest for y: twelve with gravity, where the speed
    // changes between sub-steps, and otherwise one that serves them all. At most 14 are used, the
    // size of the arrays.
    numerators[0] = eefp::mulss(k21_float(w, b), t);
    numerators[1] = eefp::mulss(k21_float(w, b + 2), t);
    float vy = k21_float(w, b + 1);
    const float fall = gravity ? eefp::mulss(image_float(kStreakGravity), t) : 0.0f;
    const std::size_t ys = gravity ? 12 : 1;
    for (std::size_t s = 0; s < ys; ++s) {
        // The numerator is taken before gravity is added, so each sub-step moves at the speed it
        // began with.
        numerators[2 + s] = eefp::mulss(vy, t);
        if (gravity) vy = ee_add(vy, fall);
    }
    quotients_nearest(numerators.data(), 12.0f, quotients.data(), 2 + ys);
    float x = k21_float(w, b + 4), y = k21_float(w, b + 5), z = k21_float(w, b + 6);
    for (std::size_t s = 0; s < 12; ++s) {
        x = ee_add(x, quotients[0]);
        y = ee_add(y, quotients[2 + (gravity ? s : 0)]);
        z = ee_add(z, quotients[1]);
        if (y > object.position[1]) w[b + 8] = 0;
        // All twelve points are rewritten on each update, so the trail covers just the path
        // travelled in this update. Alphas run from 21 at the oldest point to 252 at the newest.
        std::uint32_t* trail = &w[b + 12 + 4 * s];
        trail[0] = eefp::bits(x);
        trail[1] = eefp::bits(y);
        trail[2] = eefp::bits(z);
        trail[3] = w[b + 7];
        w[b + 60 + s] = static_cast<std::uint32_t>(std::clamp<std::int32_t>(21 * static_cast<std::int32_t>(s + 1), 1, 255));
    }
    k21_set_float(w, b + 4, x);
    k21_set_float(w, b + 5, y);
    k21_set_float(w, b + 6, z);
    if (gravity) k21_set_float(w, b + 1, vy);
    auto& fade = w[b + 9];
    // The counter only times the streak's life; the points are drawn with the alphas from word 60
    // on. A streak already set to state 0 above skips both branches.
    const auto step = static_cast<std::int32_t>(w[b + 10]) * tick_delta;
    if (w[b + 8] == 1) {
        auto value = static_cast<std::int32_t>(fade) + step;
        if (value > 254) {
            value = 255;
            w[b + 8] = 2;
        }
        fade = static_cast<std::uint32_t>(value);
    } else if (w[b + 8] == 2) {
        const auto value = static_cast<std::int32_t>(fade) - step;
        if (value < 0) w[b + 8] = 0;
        fade = static_cast<std::uint32_t>(value);
    }
}

void EffectSystems::kind21_ball_step(fx::EffectObject& object, std::size_t record) {
    EeFpuScope fpu;
    using namespace kind21_ee;
    std::vector<std::uint32_t>& w = object.words_c;
    const std::size_t b = record * kBallWords;
    // The delay keeps falling below zero and then serves as the ball's age. A ball made with a
    // delay of 4 first moves on its fourth update at one tick each.
    auto delay = static_cast<std::int32_t>(w[b + 120]) - tick_delta;
    w[b + 120] = static_cast<std::uint32_t>(delay);
    if (delay > 0) return;
    const float t = tick_delta_f;
    const float oy = object.position[1];
    for (std::size_t i = 0; i < 12; ++i) {
        // With parameter byte 0 the ball feels no gravity, so time ends it instead, once its delay
        // has fallen below -6. For other values a twelfth of the tick's gravity is added in each
        // sub-step.
        if (object.parameter_byte != 0)
            k21_set_float(w, b + 1, ee_add(k21_float(w, b + 1), ee_div(eefp::mulss(image_float(kBallGravity), t), 12.0f)));
        else if (delay < -6)
            w[b + 4] = 0;
        // Position is relative to the object, so adding the object's y gives the world height, and
        // above 0 means below the ground. The first hit turns the ball back at a third of its
        // speed, 0.9 becoming -0.3; the second kills it.
        if (w[b + 4] == 1 && ee_add(k21_float(w, b + 9), oy) > 0.0f) {
            w[b + 4] = 2;
            k21_set_float(w, b + 1, ee_div(ee_neg(k21_float(w, b + 1)), 3.0f));
            // Puts the ball exactly on the ground. Left below it, the slower rise might not clear
            // the ground before the next sub-step, which would then count as the second hit.
            k21_set_float(w, b + 9, ee_neg(oy));
        } else if (w[b + 4] == 2 && ee_add(k21_float(w, b + 9), oy) > 0.0f) {
            w[b + 4] = 0;
            for (std::size_t c = 0; c < 4; ++c) w[b + c] = 0;
        }
        for (std::size_t c = 0; c < 3; ++c)
            k21_set_float(w, b + 8 + c,
                      ee_add(k21_float(w, b + 8 + c), ee_div(eefp::mulss(k21_float(w, b + c), t), 12.0f)));
        for (std::size_t c = 0; c < 4; ++c) w[b + 16 + 8 * i + c] = w[b + 8 + c];
        // The ramp gains tick_delta in every sub-step, so at one tick per update it reaches its
        // limit of 128 in the eleventh update. It is spread along the trail by i / 12: at full
        // strength the oldest point has alpha 0 and the newest 128 * 11 / 12 = 117.
        const std::int32_t alpha =
            std::clamp<std::int32_t>(static_cast<std::int32_t>(w[b + 12]) + tick_delta, 0, 128);
        w[b + 12] = static_cast<std::uint32_t>(alpha);
        w[b + 23 + 8 * i] = static_cast<std::uint32_t>(alpha * static_cast<std::int32_t>(i) / 12);
    }
}

// Draws the flash, the rising sprites, the streaks and the balls in that order, stepping each part
// just before it is drawn. The flags choose what is shown, and only the rising sprites decide when
// the object ends.
void EffectSystems::kind21_step(fx::EffectObject& object) {
    EeFpuScope fpu;
    using namespace kind21_ee;
    const std::uint32_t flags = object.words_a.empty() ? 0 : object.words_a[0];
    const float s = object.scale;
    const float t = tick_delta_f;
    const std::array<std::uint32_t, 4> colour = {image_word(kColour), image_word(kColour + 4), image_word(kColour + 8),
                                                 image_word(kColour + 12)};

    if ((flags & 2) != 0 && object.age < 4) {
        const std::uint32_t at = object.age < 2 ? kFlashEarly : kFlashLate;
        const std::array<fx::Vec4, 2> corners = {scaled_xyz(image_vector(at), s), scaled_xyz(image_vector(at + 16), s)};
        const fx::Mat4 m = billboard_matrix(object.position[0], object.position[1], object.position[2]);
        std::array<Projected, 2> q;
        if (project_points(m, corners, q, 0) == 0) {
            const std::uint32_t h = static_cast<std::uint32_t>(object.age) / 2;
            // Each half-age has 16 bytes in the table, the second 8 of them for nonzero parameter
            // bytes: age 2 with byte 3 reads 24 bytes in.
            const std::uint32_t texture =
                image_word(kFlashTextures + 16 * h + (object.parameter_byte != 0 ? 8 : 0));
            draw_state(1, 0, kTestBase21 | (static_cast<std::uint64_t>(texture_alpha_ref(texture)) << 4));
            put_sprite(texture, q[0], q[1], colour);
        }
    }

    // Starts from the full count and loses one for each sprite already dead or dying in this
    // update.
    std::size_t live = object.pieces.size();
    const float drift = eefp::mulss(eefp::mulss(image_float(kRiseDrift), s), t);
    const float growth = ee_add(eefp::mulss(image_float(kRiseGrowth), t), 1.0f);
    bool state_written = false;
    for (fx::SprayParticle& r : object.pieces) {
        if (r.state == 0) {
            --live;
            continue;
        }
        // A waiting sprite neither moves nor ages. On the update where its delay runs out it is
        // drawn at its starting point, and it moves from the next one on.
        if (r.delay >= 1) {
            r.delay -= tick_delta;
        } else {
            r.offset[1] = ee_add(r.offset[1], eefp::mulss(r.velocity[1], t));
            r.offset[2] = ee_add(r.offset[2], eefp::mulss(r.velocity[2], t));
            r.velocity[0] = ee_add(r.velocity[0], drift);
            r.offset[0] = ee_add(r.offset[0], eefp::mulss(r.velocity[0], t));
            for (std::size_t c = 0; c < 3; ++c) {
                r.corner0[c] = eefp::mulss(r.corner0[c], growth);
                r.corner1[c] = eefp::mulss(r.corner1[c], growth);
            }
            r.life = static_cast<std::int16_t>(r.life - tick_delta);
            if (r.life < 0) {
                r.state = 0;
                --live;
                continue;
            }
        }
        // Hidden sprites must still be aged above, because the object's end depends on them even
        // in the variant that does not show them.
        if ((flags & 1) == 0 || r.delay >= 1) continue;
        const fx::Mat4 m = billboard_matrix(ee_add(object.position[0], r.offset[0]),
                                            ee_add(object.position[1], r.offset[1]),
                                            ee_add(object.position[2], r.offset[2]));
        const std::array<fx::Vec4, 2> corners = {r.corner0, r.corner1};
        std::array<Projected, 2> q;
        if (project_points(m, corners, q, 0) != 0) continue;
        // One state block serves all the rising sprites of this update, with the alpha reference
        // of the first one drawn.
        if (!state_written) {
            draw_state(1, 1, kTestBase21 | (static_cast<std::uint64_t>(texture_alpha_ref(r.texture)) << 4));
            state_written = true;
        }
        put_sprite(r.texture, q[0], q[1],
                   {colour[0], colour[1], colour[2], static_cast<std::uint32_t>(static_cast<std::int32_t>(r.life))});
    }

    const auto placed = [&](const std::uint32_t* p) {
        return placed_point(object, {eefp::from_bits(p[0]), eefp::from_bits(p[1]), eefp::from_bits(p[2]),
                                     eefp::from_bits(p[3])});
    };

    if ((flags & 2) != 0) {
        // Every streak is stepped, then the twelve points of every live streak projected in one
        // run, each through the camera-facing matrix at its place, and the points written in order
        // into room made once. A streak's step touches only its own record and draws nothing.
        StreakScratch& sc = thread_scratch<StreakScratch>();
        const std::size_t streaks = object.words_b.size() / kStreakWords;
        sc.live.clear();
        // Sized for every streak before the loop, so the pointers taken into it stay valid. Live
        // streaks are packed together by their order in sc.live, not by record number.
        sc.places.resize(12 * streaks);
        for (std::size_t k = 0; k < streaks; ++k) {
            kind21_streak_step(object, k);
            const std::uint32_t* w = object.words_b.data() + k * kStreakWords;
            if (w[8] == 0) continue;
            fx::Vec4* at = &sc.places[12 * sc.live.size()];
            for (std::size_t i = 0; i < 12; ++i) at[i] = placed(w + 12 + 4 * i);
            sc.live.push_back(k);
        }
        const std::size_t n = 12 * sc.live.size();
        sc.offsets.assign(n, image_vector(kStreakPoint));
        sc.out.resize(n);
        sc.each.resize(n);
        project_billboarded(std::span(sc.places).first(n), sc.offsets, sc.out, 1, sc.each);
        std::size_t drawn = 0;
        for (std::size_t i = 0; i < n; ++i) drawn += sc.each[i] == 0 ? 1 : 0;
        if (drawn != 0) {
            const std::size_t at = packets->size();
            // Four words for the state block and six for each visible point: tag, colour and
            // position at two words each. The loop below must write exactly this many, which is
            // why the points are counted first.
            packets->resize(at + 4 + 6 * drawn);
            std::uint64_t* out = packets->data() + at;
            bool block_written = false;
            for (std::size_t j = 0; j < sc.live.size(); ++j) {
                std::uint32_t* w = object.words_b.data() + sc.live[j] * kStreakWords;
                for (std::size_t i = 0; i < 12; ++i) {
                    const Projected& q = sc.out[12 * j + i];
                    // One culled point marks the whole streak dead for the next update, but its
                    // other points are still written now, as the count above expects.
                    if (sc.each[12 * j + i] != 0) {
                        w[8] = 0;
                        continue;
                    }
                    if (!block_written) {
                        open_tag = at;
                        state_block_words(out, {0x44, 0x42});
                        out += 4;
                        block_written = true;
                    }
                    out[0] = kPointTag;
                    out[1] = kPointRegs;
                    out[2] = pair_words(139, 131);
                    out[3] = pair_words(102, w[60 + i]);
                    out[4] = pair_words(static_cast<std::uint32_t>(q[0]), static_cast<std::uint32_t>(q[1]));
                    out[5] = pair_words(static_cast<std::uint32_t>(q[2]), static_cast<std::uint32_t>(q[3]));
                    out += 6;
                }
            }
            state->primitive_count += static_cast<std::uint32_t>(drawn);
        } else {
            // With no point visible, every live streak has been culled, so all are marked dead
            // here in place of the loop above.
            for (std::size_t j = 0; j < sc.live.size(); ++j) object.words_b[sc.live[j] * kStreakWords + 8] = 0;
        }
    }

    if ((flags & 4) != 0) {
        const std::uint32_t blend = (object.words_a[8] >> 8) & 0xFF;
        const std::uint32_t texture = object.words_a[8] & 0xFF;
        bool block_written = false;
        for (std::size_t k = 0; k < object.words_c.size() / kBallWords; ++k) {
            // The step may kill the ball, so the state is read only afterwards.
            kind21_ball_step(object, k);
            std::uint32_t* w = object.words_c.data() + k * kBallWords;
            if (w[4] == 0) continue;
            std::array<fx::Vec4, 2> corners;
            for (std::size_t c = 0; c < 4; ++c) {
                corners[0][c] = eefp::from_bits(w[112 + c]);
                corners[1][c] = eefp::from_bits(w[116 + c]);
            }
            // The two corners of every trail point, projected together (all first corners, then
            // all second ones); the first culled point ends the ball's drawing.
            std::array<fx::Vec4, 24> places;
            std::array<fx::Vec4, 24> points;
            for (std::size_t m = 0; m < 12; ++m) {
                places[m] = places[12 + m] = placed(w + 16 + 8 * m);
                points[m] = corners[0];
                points[12 + m] = corners[1];
            }
            std::array<Projected, 24> q;
            std::array<std::uint8_t, 24> each;
            project_billboarded(places, points, q, 0, each);
            for (std::size_t m = 0; m < 12; ++m) {
                const std::uint32_t* point = w + 16 + 8 * m;
                // If either corner is culled, the ball is dead for good. Points already written,
                // the older ones, still show in this update.
                if ((each[m] | each[12 + m]) != 0) {
                    w[4] = 0;
                    break;
                }
                if (!block_written) {
                    // Blend 1 gives 0x44 and blend 2 gives 0x48. All balls share the block, as
                    // they have the same blend and texture.
                    put_state_block({((blend | 0x10) << 2), 0x42, 0, 0x14,
                                     kTestBase21 | (static_cast<std::uint64_t>(texture_alpha_ref(texture)) << 4), 0x47});
                    block_written = true;
                }
                put_sprite(texture, q[m], q[12 + m], {point[4], point[5], point[6], point[7]});
            }
        }
    }

    // Streaks and balls still alive go with the object. Rising sprites live below 70 ticks after
    // delays of at most 10, so the effect is over in about 80 ticks; at least one is always made,
    // or the object would end on its first update.
    if (live == 0) end_object(object);
}

}  // namespace mr
