// The spark emitter: particles flying out from the object, each drawn as a streak from the origin
// plus a glow quad, both turned on screen to point away from the origin; kind 0 (two emitters and
// a flash of two meshes) and kind 4 (one emitter with a timed sequence of sprites, quads and a beam).
#include "game/gfx/vif1_vu1.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/mission/effects/effect_systems.hpp"

#include <algorithm>
#include <cstring>

namespace mr {

namespace {

constexpr std::uint32_t kSparkTextures = 0x39FFB0;  // image halfwords, 4 bytes per texture slot
constexpr std::uint16_t kSparkMaxCount = 500;
// Tuning floats of kinds 0 and 4 (head and glow sizes).
constexpr std::uint32_t kKind0GlowA = 0x3A7B9C;
constexpr std::uint32_t kKind0HeadA = 0x3A7BA0;
constexpr std::uint32_t kKind0GlowB = 0x3A7BA4;
constexpr std::uint32_t kKind0HeadB = 0x3A7BA8;
constexpr std::uint32_t kKind4Glow = 0x3A7BB4;
constexpr std::uint32_t kKind4Head = 0x3A7BB8;
// Kind 0's flash: two texture halfwords per row, and the mesh vertex tables.
constexpr std::uint32_t kKind0FlashRows = 0x39DB60;
constexpr std::uint32_t kKind0MeshA = 0x3384F0;
constexpr std::uint32_t kKind0MeshB = 0x3385F0;
constexpr std::uint32_t kKind0MeshC = 0x3386F0;
constexpr std::uint32_t kKind0MeshD = 0x3387F0;
// Kind 4's table: 16 rows of 16 bytes (alpha u8 +0, size f32 +4, beam length f32 +8, beam alpha u8 +12),
// and its sprite's two corners.
constexpr std::uint32_t kKind4Rows = 0x338930;
constexpr std::uint32_t kKind4Corner1 = 0x338A30;
constexpr std::uint32_t kKind4Corner2 = 0x338A40;

constexpr std::uint64_t kSparkTest = 0x5000F;  // alpha NOTEQUAL 0, depth GEQUAL

float spark_velocity(EffectSystems& fx, std::uint16_t spread, std::uint8_t is_signed, bool non_positive) {
    std::int32_t v;
    if (is_signed != 0)
        v = fx.signed_random_below(spread);
    else if (non_positive)
        v = -static_cast<std::int32_t>(fx.random_below(spread));
    else
        v = static_cast<std::int32_t>(fx.random_below(spread));
    return ee_div(eefp::cvtsi2ss(v), 1000.0f);
}

bool any_spark_alive(const fx::SparkEmitter* e) {
    if (e == nullptr) return false;
    return std::any_of(e->particles.begin(), e->particles.end(), [](const fx::SparkParticle& p) { return p.alive != 0; });
}

// A spark's state block: its tag and five (data, register) pairs.
constexpr std::size_t kSparkBlockWords = 12;

// The passes' working storage, kept from call to call so that a step allocates nothing once it
// has seen its largest emitter.
struct SparkScratch {
    struct Flying {
        fx::SparkParticle* spark;
        fx::Vec4 moved;    // the position after this tick's move
        fx::Vec4 place;    // the moved position in the world, where its camera-facing matrix stands
        std::size_t tail;  // its tail's place among `tails`
        bool drawn, glow;
    };
    std::vector<Flying> flying;
    std::vector<fx::Vec4> tails, ends_at, quads_at;
    std::vector<fx::Vec4> ends_in, quads;
    std::vector<Projected> ends, quads_out;
    std::vector<std::uint8_t> ends_flags, quads_flags;
    std::vector<float> w, q;
};

}  // namespace

std::unique_ptr<fx::SparkEmitter> EffectSystems::make_sparks(const fx::SparkParams& p) {
    EeFpuScope fpu;
    const std::uint16_t count = p.count == 0 ? 1 : std::min(p.count, kSparkMaxCount);
    auto e = std::make_unique<fx::SparkEmitter>();
    e->texture = image_half(kSparkTextures + 4u * p.texture_slot);
    e->alpha_step = p.alpha_step == 0 ? 1 : p.alpha_step;
    e->particles.resize(count);
    const float h = p.head_size, g = p.glow_size;
    const float mh = eefp::from_bits(eefp::bits(h) ^ 0x80000000u);
    const float mg = eefp::from_bits(eefp::bits(g) ^ 0x80000000u);
    const std::int32_t period = p.delay_period == 0 ? 1 : p.delay_period;
    for (std::uint32_t i = 0; i < count; ++i) {
        fx::SparkParticle& s = e->particles[i];
        s.head = {fx::Vec4{0, mh, 0, 1}, fx::Vec4{0, h, 0, 1}, fx::Vec4{h, mh, 0, 1}, fx::Vec4{h, h, 0, 1}};
        s.glow = {fx::Vec4{mg, mg, 0, 1}, fx::Vec4{mg, g, 0, 1}, fx::Vec4{g, mg, 0, 1}, fx::Vec4{g, g, 0, 1}};
        s.alive = 1;
        s.alpha = static_cast<std::uint16_t>((random_below(p.alpha_spread) + p.alpha_base) & 0xFF);
        s.delay = static_cast<std::int32_t>(i) % period;
        s.velocity[0] = spark_velocity(*this, p.spread_x, p.signed_x, false);
        s.velocity[1] = spark_velocity(*this, p.spread_y, p.signed_y, false);
        s.velocity[2] = spark_velocity(*this, p.spread_z, p.signed_z, true);
        if (p.normalise == 1) {
            const auto& v = s.velocity;
            const float l = eefp::sqrtss(
                ee_add(ee_add(eefp::mulss(v[0], v[0]), eefp::mulss(v[1], v[1])), eefp::mulss(v[2], v[2])));
            const float k = vu_divide(1.0f, l);
            for (std::size_t c = 0; c < 3; ++c) s.velocity[c] = eefp::mulss(k, s.velocity[c]);
        }
        for (std::size_t c = 0; c < 3; ++c) s.velocity[c] = eefp::mulss(s.velocity[c], p.speed);
        s.velocity[3] = 0;
    }
    e->alpha_limit = p.alpha_limit;
    return e;
}

// The step goes in passes over the emitter's flying sparks, each pass over all of them: the moves
// and camera-facing matrices, the projection of the tails and centres, the turned quads, their
// projection, the Q of every vertex drawn (one window of nearest rounding for the whole emitter),
// then the words of every drawn spark written into room made once. Every value is the one the
// spark-by-spark order gives: the projections and reciprocals are pure, and the packets and the
// particles are written in vector order.
void EffectSystems::sparks_step(const fx::EffectObject& object, fx::SparkEmitter& e) {
    EeFpuScope fpu;
    SparkScratch& w = thread_scratch<SparkScratch>();
    const float dt = tick_delta_f;
    const std::uint64_t tex0 = memory.read64(texture_entry(e.texture));
    const fx::Vec4 origin = {0, 0, 0, 1};

    // Pass 1: the delays, the moved positions, the tails' and the new places in the world. Sparks
    // in a row with the same tail (all of them: it is never moved) share the tail's place.
    w.flying.clear();
    w.tails.clear();
    fx::Vec4 last_tail{};
    for (fx::SparkParticle& s : e.particles) {
        if (s.delay >= 1) {
            s.delay -= 1;
            continue;
        }
        if (s.alive == 0) continue;
        SparkScratch::Flying& f = w.flying.emplace_back();
        f.spark = &s;
        f.moved = s.position;
        for (std::size_t k = 0; k < 3; ++k) f.moved[k] = ee_add(s.position[k], eefp::mulss(dt, s.velocity[k]));
        if (w.tails.empty() || std::memcmp(s.tail.data(), last_tail.data(), sizeof last_tail) != 0) {
            last_tail = s.tail;
            w.tails.push_back(placed_point(object, s.tail));
        }
        f.tail = w.tails.size() - 1;
        f.place = placed_point(object, {f.moved[0], f.moved[1], f.moved[2], 0});
    }
    const std::size_t n = w.flying.size();
    if (n == 0) return;

    // Pass 2: (0, 0, 0, 1) through the billboard at each tail and at each spark.
    const std::size_t nt = w.tails.size();
    w.ends_at.resize(nt + n);
    w.ends_in.assign(nt + n, origin);
    w.ends.resize(nt + n);
    w.ends_flags.resize(nt + n);
    std::copy(w.tails.begin(), w.tails.end(), w.ends_at.begin());
    for (std::size_t i = 0; i < n; ++i) w.ends_at[nt + i] = w.flying[i].place;
    project_billboarded(w.ends_at, w.ends_in, w.ends, 1, w.ends_flags);

    // Pass 3: the head and glow quads turned to point away from the tail, all projected together.
    w.quads.resize(8 * n);
    w.quads_at.resize(8 * n);
    w.quads_out.resize(8 * n);
    w.quads_flags.resize(8 * n);
    for (std::size_t i = 0; i < n; ++i) {
        const SparkScratch::Flying& f = w.flying[i];
        const Projected& t = w.ends[f.tail];
        const Projected& c = w.ends[nt + i];
        const float angle = heading_between(eefp::cvtsi2ss(t[0]), eefp::cvtsi2ss(t[1]), 0.0f, eefp::cvtsi2ss(c[0]),
                                            eefp::cvtsi2ss(c[1]));
        const fx::Mat4 r = rotation_z(angle);
        const std::array<fx::Vec4, 4> head = drawn_quad_times(f.spark->head, r);
        const std::array<fx::Vec4, 4> glow = drawn_quad_times(f.spark->glow, r);
        std::copy(head.begin(), head.end(), w.quads.begin() + static_cast<std::ptrdiff_t>(8 * i));
        std::copy(glow.begin(), glow.end(), w.quads.begin() + static_cast<std::ptrdiff_t>(8 * i + 4));
        for (std::size_t k = 0; k < 8; ++k) w.quads_at[8 * i + k] = f.place;
    }
    project_billboarded(w.quads_at, w.quads, w.quads_out, 1, w.quads_flags);

    // Pass 4: which sparks are drawn (a cull of the tail, the centre or the head kills the spark;
    // a culled glow only goes undrawn), and the 1 / w of every vertex drawn, in one batch. A drawn
    // vertex has passed the screen test, so its w is above 0 and no divisor is zero.
    std::size_t words = 0;
    w.w.clear();
    for (std::size_t i = 0; i < n; ++i) {
        SparkScratch::Flying& f = w.flying[i];
        const std::uint8_t* each = &w.quads_flags[8 * i];
        f.drawn = (w.ends_flags[f.tail] | w.ends_flags[nt + i] | each[0] | each[1] | each[2] | each[3]) == 0;
        f.glow = f.drawn && (each[4] | each[5] | each[6] | each[7]) == 0;
        if (!f.drawn) continue;
        w.w.push_back(eefp::cvtsi2ss(w.ends[f.tail][3]));
        for (std::size_t k = 0; k < 4; ++k) w.w.push_back(eefp::cvtsi2ss(w.quads_out[8 * i + k][3]));
        words += kSparkBlockWords + kStreakPrimitiveWords;
        if (f.glow) {
            for (std::size_t k = 4; k < 8; ++k) w.w.push_back(eefp::cvtsi2ss(w.quads_out[8 * i + k][3]));
            words += kSparkBlockWords + kStripQuadPrimitiveWords;
        }
    }
    w.q.resize(w.w.size());
    reciprocals_nearest(w.w.data(), w.q.data(), w.w.size());

    // Pass 5: the words of the drawn sparks, and every spark's new state.
    const std::size_t at = packets->size();
    packets->resize(at + words);
    std::uint64_t* out = packets->data() + at;
    const float* qv = w.q.data();
    std::uint32_t primitives = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const SparkScratch::Flying& f = w.flying[i];
        fx::SparkParticle& s = *f.spark;
        if (!f.drawn) {
            s.alive = 0;
            continue;
        }
        const Projected* q8 = &w.quads_out[8 * i];
        const std::uint64_t colour = 0x3F80000000808080ULL | (static_cast<std::uint64_t>(s.alpha) << 24);
        open_tag = static_cast<std::size_t>(out - packets->data());
        state_block_words(out, {0x48, 0x42, kSparkTest, 0x47, 0x60, 0x14, tex0, 0x06, colour, 0x01});
        out += kSparkBlockWords;
        streak_words(out, q8[0], q8[1], q8[2], q8[3], w.ends[f.tail], qv);
        out += kStreakPrimitiveWords;
        qv += 5;
        primitives += 3;
        if (f.glow) {
            open_tag = static_cast<std::size_t>(out - packets->data());
            state_block_words(out, {0x48, 0x42, kSparkTest, 0x47, 0, 0x14, tex0, 0x06, colour, 0x01});
            out += kSparkBlockWords;
            strip_quad_words(out, q8[4], q8[5], q8[6], q8[7], qv);
            out += kStripQuadPrimitiveWords;
            qv += 4;
            primitives += 2;
        }
        for (std::size_t k = 0; k < 3; ++k) s.position[k] = f.moved[k];
        s.alpha = static_cast<std::uint16_t>(s.alpha + e.alpha_step * tick_delta);
        if (s.alpha >= e.alpha_limit) s.alive = 0;
    }
    state->primitive_count += primitives;
}

void EffectSystems::create_kind0(fx::EffectObject& object) {
    fx::SparkParams p;
    p.spread_x = 600;
    p.signed_x = 1;
    p.spread_y = 600;
    p.signed_y = 1;
    p.spread_z = 2000;
    p.texture_slot = 1;
    p.alpha_spread = 200;
    p.alpha_base = 55;
    p.alpha_step = 10;
    p.alpha_limit = 128;
    p.count = 25;
    p.head_size = image_float(kKind0HeadA);
    p.glow_size = image_float(kKind0GlowA);
    p.speed = 1.0f;
    object.emitter_a = make_sparks(p);
    p.spread_z = 600;
    p.alpha_step = 5;
    p.head_size = image_float(kKind0HeadB);
    p.glow_size = image_float(kKind0GlowB);
    object.emitter_b = make_sparks(p);
}

void EffectSystems::update_kind0(fx::EffectObject& object) {
    if (!any_spark_alive(object.emitter_a.get())) {
        end_object(object);
        return;
    }
    sparks_step(object, *object.emitter_a);
    if (object.emitter_b) sparks_step(object, *object.emitter_b);
    kind0_flash(object);
}

void EffectSystems::kind0_flash(const fx::EffectObject& object) {
    const std::int32_t row = object.age / 2;
    if (row < 0 || row >= 5) return;
    const auto first = static_cast<std::int16_t>(image_half(kKind0FlashRows + 4u * static_cast<std::uint32_t>(row)));
    const auto second = static_cast<std::int16_t>(image_half(kKind0FlashRows + 4u * static_cast<std::uint32_t>(row) + 2));
    if (first == -1 && second == -1) return;
    const fx::Mat4 m = object_screen_matrix(object.matrix, object.position);
    if (first != -1) draw_mesh16(first, first == 0 || first == 2 ? kKind0MeshA : kKind0MeshB, m);
    if (second != -1) draw_mesh16(second, second == 4 ? kKind0MeshD : kKind0MeshC, m);
}

void EffectSystems::create_kind4(fx::EffectObject& object) {
    fx::SparkParams p;
    p.spread_x = 120;
    p.signed_x = 1;
    p.spread_y = 120;
    p.signed_y = 1;
    p.spread_z = 2000;
    p.delay_period = 5;
    p.texture_slot = (object.parameter_byte & 0x80) != 0 ? 1 : 3;
    p.alpha_spread = 80;
    p.alpha_step = 5;
    p.alpha_limit = 50;
    p.count = 30;
    p.head_size = image_float(kKind4Head);
    p.glow_size = image_float(kKind4Glow);
    p.speed = 1.0f;
    object.emitter_a = make_sparks(p);
    object.beam = make_beam(3.0f, 0.0f, 0.0f, 1, 0, 0);
}

void EffectSystems::update_kind4(fx::EffectObject& object) {
    EeFpuScope fpu;
    const bool f7 = (object.parameter_byte & 0x80) != 0;
    const bool f0 = (object.parameter_byte & 0x01) != 0;
    const std::int32_t a = object.age;
    const std::int32_t c = a / 2;
    if (!any_spark_alive(object.emitter_a.get()) && (a & ~1) > 32) {
        end_object(object);
        return;
    }
    const std::uint32_t row = kKind4Rows + 16u * static_cast<std::uint32_t>(c);
    const auto row_alpha = [&] { return image_word(row) & 0xFF; };
    const auto row_size = [&] { return image_float(row + 4); };
    if (c >= 4 && c <= 9) {
        const float h = eefp::mulss(eefp::cvtsi2ss(c - 1), 0.5f);
        put_axis_quad(object, h, h, 0.0f, f7 ? 231 : 232, static_cast<std::uint32_t>(150 - (150 * (c - 1)) / 9), 0);
    }
    if (c <= 3) {
        const float size = row_size();
        std::array<fx::Vec4, 2> corners = {image_vector(kKind4Corner1), image_vector(kKind4Corner2)};
        for (fx::Vec4& v : corners)
            for (std::size_t k = 0; k < 3; ++k) v[k] = eefp::mulss(v[k], size);
        const fx::Mat4 m = billboard_matrix(object.position[0], object.position[1], object.position[2]);
        std::array<Projected, 2> q;
        if (project_points(m, corners, q, 1) == 0) {
            const std::uint32_t t = f7 ? 180 : 234;
            draw_state(2, 1, 0x7000D | (static_cast<std::uint64_t>(texture_alpha_ref(t)) << 4));
            put_sprite(t, q[0], q[1], {128, 128, 128, row_alpha()});
        }
    }
    if (c >= 4 && c <= 9) {
        const float size = row_size();
        put_axis_quad(object, size, size, 0.0f, 251u + (f7 ? 1u : 0u), row_alpha(), 0);
    }
    if (c == 4) put_axis_quad(object, 6.0f, 6.0f, 0.0f, 261, 128, 0);
    if (c >= 4 && object.emitter_a) sparks_step(object, *object.emitter_a);
    if (c <= 15 && f0 && object.beam) {
        beam_set_far_end(image_float(row + 8), *object.beam);
        draw_beam(object, *object.beam, f7 ? 247 : 229, image_word(row + 12) & 0xFF);
    }
}

}  // namespace mr
