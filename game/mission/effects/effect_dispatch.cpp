// Effect kind dispatch, the effect stage and the projection of points to the screen.
#include "game/machine/ee_float.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/effects/effect_stages.hpp"
#include "game/mission/effects/effect_systems.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace mr {

namespace {

// Kinds the game's effect routine has but this system never draws.
bool kind_not_translated(std::uint8_t kind) {
    switch (kind) {
        case 6:
        case 7:
        case 13:
        case 20:
        case 22:
        case 23:
        case 24:
        case 25:
        case 27:
        case 32:
        case 37:
            return true;
        default:
            return false;
    }
}

using KindTexts = std::array<std::string, fx::kKindCount>;

KindTexts kind_texts(const char* format) {
    KindTexts texts;
    for (int k = 0; k < fx::kKindCount; ++k) {
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, format, k);
        texts[static_cast<std::size_t>(k)] = buffer;
    }
    return texts;
}

}  // namespace

bool spray_spent(const fx::SprayEmitter* spray) {
    if (spray == nullptr || spray->particles.empty()) return true;
    std::int32_t sum = 0;
    for (const fx::SprayParticle& p : spray->particles) sum += p.state;
    return sum == 0;
}

const char* kind_not_translated_text(std::uint8_t kind) {
    static const KindTexts texts = kind_texts("FUN_001b7720 effect kind 0x%02X (not translated, not drawn)");
    return kind < fx::kKindCount ? texts[kind].c_str() : kKindOutOfRangeText;
}

bool EffectSystems::create_by_kind(fx::EffectObject& object) {
    const std::uint8_t kind = object.kind;
    if (kind >= fx::kKindCount) {
        simulation->count_hit(kKindOutOfRangeText);
        return false;
    }
    if (kind_not_translated(kind)) {
        simulation->count_hit(kind_not_translated_text(kind));
        return false;
    }
    switch (kind) {
        case 0:
            create_kind0(object);
            return true;
        case 2:
            create_kind2(object);
            return true;
        case 8:
            return create_kind8(object);
        case 9:
            return create_kind9(object);
        case 1:
        case 15:
        case 18:
            create_spray_kind(object);
            return true;
        case 3:
            return create_kind3(object);
        case 4:
            create_kind4(object);
            return true;
        case 5:
            create_kind5(object);
            return true;
        case 14: {
            EeFpuScope fpu;
            const float s = object.scale;
            object.beam = make_beam(s, eefp::mulss(13.0f, s), eefp::mulss(-6.5f, s), 0, 1, 0);
            if (object.parameter_word == 0) object.parameter_word = 300;
            return true;
        }
        case 26:
            object.haze = std::make_unique<fx::HazeTrail>();
            return true;
        case 28:
            make_kind28(object);
            return true;
        case 10:
            create_kind10(object);
            return true;
        case 11:
            return create_kind11(object);
        case 12:
            if (object.parameter_word == 0) object.parameter_word = 300;
            return true;
        case 16:
        case 17:
            return true;
        case 19:
            make_kind19(object);
            return true;
        case 21:
            make_kind21(object);
            return true;
        case 29:
            return make_kind29(object);
        case 30:
            return create_kind30(object);
        case 31:
            return create_kind31(object);
        case 33: {
            EeFpuScope fpu;
            fx::ShardParams p;
            p.x_range = p.z_range = static_cast<std::uint16_t>(f2i_sat(eefp::mulss(2000.0f, object.scale)));
            p.selector = object.parameter_byte;
            p.width_range = 6000;
            p.base_half_width = 1.5f;
            p.height_range = 6000;
            p.base_height = 1.5f;
            p.count = static_cast<std::uint16_t>(2 * object.amount);
            p.size_factor = 1.0f;
            p.spin = 1;
            object.shards = make_shards(p);
            return true;
        }
        case 34:
        case 36:
            return true;
        case 35:
            object.words_a.assign(1, 0);
            return true;
        default:
            // Every kind below the count is translated or named above; the compiler cannot know.
            simulation->count_hit(kind_not_translated_text(kind));
            return false;
    }
}

void EffectSystems::update_by_kind(fx::EffectObject& object) {
    const std::uint8_t kind = object.kind;
    if (kind >= fx::kKindCount || kind_not_translated(kind)) {
        object.active = 0;
        return;
    }
    switch (kind) {
        case 0:
            update_kind0(object);
            return;
        case 2:
            update_kind2(object);
            return;
        case 8:
            update_kind8(object);
            return;
        case 9:
            update_kind9(object);
            return;
        case 1:
        case 15:
        case 18:
            if (spray_spent(object.spray.get())) {
                end_object(object);
                return;
            }
            spray_step(object, *object.spray);
            return;
        case 3:
            update_kind3(object);
            return;
        case 4:
            update_kind4(object);
            return;
        case 5:
            update_kind5(object);
            return;
        case 14:
            update_kind14(object);
            return;
        case 26:
            update_kind26(object);
            return;
        case 28:
            update_kind28(object);
            return;
        case 10:
            update_kind10(object);
            return;
        case 11:
            update_kind11(object);
            return;
        case 12:
            update_kind12(object);
            return;
        case 16:
            table_sprites_step(object, kKind16Sprites);
            return;
        case 17:
            table_sprites_step(object, kKind17Sprites);
            return;
        case 19:
            kind19_step(object);
            return;
        case 21:
            kind21_step(object);
            return;
        case 29:
            kind29_step(object);
            return;
        case 30:
            update_kind30(object);
            return;
        case 31:
            update_kind31(object);
            return;
        case 33:
            update_kind33(object);
            return;
        case 34:
            update_kind34(object);
            return;
        case 35:
            update_kind35(object);
            return;
        case 36:
            update_kind36(object);
            return;
        default:
            simulation->count_hit(kind_not_translated_text(kind));
    }
}

void EffectSystems::objects_step(const ObjectUpdate& update) {
    EeFpuScope fpu;
    packets->clear();
    view_matrix = read_matrix(fx::ee::kViewMatrix);
    screen_matrix = read_matrix(fx::ee::kScreenMatrix);
    near_depth = memory.read_float(fx::ee::kNearDepth);
    far_depth = memory.read_float(fx::ee::kFarDepth);
    if (simulation->draw_distance_factor > 1.0f)
        far_depth = eefp::mulss(far_depth, simulation->draw_distance_factor);
    const float shift_x =
        ee_sub(memory.read_float(fx::ee::kCameraEarlierX), memory.read_float(fx::ee::kCameraPreviousX));
    const float shift_z =
        ee_sub(memory.read_float(fx::ee::kCameraEarlierZ), memory.read_float(fx::ee::kCameraPreviousZ));

    open_state_block();
    add_pair(fx::kZbufData, fx::kZbufRegister);
    close_state_block();

    std::uint32_t live = 0;
    for (fx::EffectObject& o : state->objects) {
        if (o.active == 0) continue;
        o.shift_x = shift_x;
        o.shift_z = shift_z;
        if (o.follow == 1) {
            const auto i = static_cast<std::uint32_t>(o.source_index);
            if (o.source_kind == 1 && i < static_cast<std::uint32_t>(fx::kSlotCount)) {
                o.position = state->slots[i].position;
                o.matrix = state->slots[i].matrix;
            } else if (o.source_kind == 2) {
                o.position = read_vector(o.source_position);
                o.matrix = read_matrix(o.source_matrix);
            } else if (o.source_kind == 3 && i < static_cast<std::uint32_t>(fx::kModelEffectCount)) {
                o.position = state->model_effects[i].position;
                o.matrix = state->model_effects[i].matrix;
            }
        } else if (o.age != 0) {
            o.position[0] = ee_add(o.position[0], shift_x);
            o.position[2] = ee_add(o.position[2], shift_z);
        }
        const auto run = [&] {
            if (update)
                update(*this, o);
            else
                update_by_kind(o);
        };
        if (o.view_record == fx::ee::kMainView) {
            run();
        } else {
            const fx::Mat4 saved_view = view_matrix, saved_screen = screen_matrix;
            view_matrix = read_matrix(o.view_record + fx::ee::kViewRecordView);
            screen_matrix = read_matrix(o.view_record + fx::ee::kViewRecordScreen);
            run();
            view_matrix = saved_view;
            screen_matrix = saved_screen;
        }
        o.age += tick_delta;
        if (o.active != 0) ++live;
    }
    state->live_objects = live;
}

float EffectSystems::far_depth_third() const {
    // Kept while the far depth stays: most projections of a tick divide the same depth.
    if (!third_valid_ || eefp::bits(far_depth) != third_key_) {
        third_key_ = eefp::bits(far_depth);
        third_of_far_ = ee_div(far_depth, 3.0f);
        third_valid_ = true;
    }
    return third_of_far_;
}

namespace {

// The window of nearest rounding around a batch of divisions: the rounding bits cleared, and at
// the end the saved rounding bits back with the flags the divisions raised kept. The denormal
// bits stay. Every division in the window is an asm statement of its own, so none can be moved
// out of it.
inline void nearest_window_open(std::uint32_t& saved) {
    std::uint32_t tmp, t;
    asm volatile(
        "stmxcsr %[saved]\n\t"
        "movl %[saved], %[t]\n\t"
        "andl $-24577, %[t]\n\t" /* clear RC (0x6000): round to nearest */
        "movl %[t], %[tmp]\n\t"
        "ldmxcsr %[tmp]"
        : [saved] "=m"(saved), [tmp] "=m"(tmp), [t] "=&r"(t)
        :
        : "memory");
}

inline void nearest_window_close(const std::uint32_t& saved) {
    std::uint32_t tmp, t, u;
    asm volatile(
        "stmxcsr %[tmp]\n\t" /* keep the flags the divisions raised */
        "movl %[tmp], %[t]\n\t"
        "andl $-24577, %[t]\n\t"
        "movl %[saved], %[u]\n\t"
        "andl $24576, %[u]\n\t"
        "orl %[u], %[t]\n\t"
        "movl %[t], %[tmp]\n\t"
        "ldmxcsr %[tmp]"
        : [tmp] "=m"(tmp), [t] "=&r"(t), [u] "=&r"(u)
        : [saved] "m"(saved)
        : "memory");
}

// Four lanes of w from w[k] on (1 in the lanes past n), and their store back.
inline __m128i load_lanes(const float* w, std::size_t lanes) {
    if (lanes == 4) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(w));
    float in[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::memcpy(in, w, lanes * sizeof(float));
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
}

inline void store_lanes(float* r, __m128i v, std::size_t lanes) {
    if (lanes == 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(r), v);
        return;
    }
    float res[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(res), v);
    std::memcpy(r, res, lanes * sizeof(float));
}

}  // namespace

// The rounding switched once for the whole batch instead of once per point. The divisions go four
// at a time. A zero divisor (either sign) gives the largest finite float of its sign without a
// division: its lane, like the lanes past the end, divides 1 by 1, which is exact and raises nothing.
void reciprocals_nearest(const float* w, float* r, std::size_t n) {
    std::uint32_t saved;
    nearest_window_open(saved);
    const __m128i plus_zero = _mm_setzero_si128();
    const __m128i minus_zero = _mm_set1_epi32(static_cast<int>(0x80000000u));
    const __m128i one = _mm_castps_si128(_mm_set1_ps(1.0f));
    const __m128i largest = _mm_set1_epi32(0x7F7FFFFF);
    for (std::size_t k = 0; k < n; k += 4) {
        const std::size_t lanes = std::min<std::size_t>(4, n - k);
        const __m128i bits = load_lanes(w + k, lanes);
        const __m128i is_plus = _mm_cmpeq_epi32(bits, plus_zero);
        const __m128i is_zero = _mm_or_si128(is_plus, _mm_cmpeq_epi32(bits, minus_zero));
        __m128 q = _mm_castsi128_ps(one);
        const __m128 divisor =
            _mm_castsi128_ps(_mm_or_si128(_mm_and_si128(is_zero, one), _mm_andnot_si128(is_zero, bits)));
        asm volatile("divps %1, %0" : "+x"(q) : "x"(divisor));
        // +0 -> 0x7F7FFFFF, -0 -> 0xFF7FFFFF: the largest float with the zero's sign bit.
        const __m128i zero_result = _mm_or_si128(largest, bits);
        store_lanes(r + k,
                    _mm_or_si128(_mm_and_si128(is_zero, zero_result), _mm_andnot_si128(is_zero, _mm_castps_si128(q))),
                    lanes);
    }
    nearest_window_close(saved);
}

namespace {

// The window around a[k] / (the divisor lanes from k on), four at a time. The lanes past the end
// divide 1 by 1, which is exact and raises nothing.
template <class Divisors>
void quotients_in_window(const float* a, float* r, std::size_t n, Divisors divisors) {
    std::uint32_t saved;
    nearest_window_open(saved);
    for (std::size_t k = 0; k < n; k += 4) {
        const std::size_t lanes = std::min<std::size_t>(4, n - k);
        __m128 q = _mm_castsi128_ps(load_lanes(a + k, lanes));
        const __m128 by = divisors(k, lanes);
        asm volatile("divps %1, %0" : "+x"(q) : "x"(by));
        store_lanes(r + k, _mm_castps_si128(q), lanes);
    }
    nearest_window_close(saved);
}

}  // namespace

void quotients_nearest(const float* a, float b, float* r, std::size_t n) {
    quotients_in_window(a, r, n, [b](std::size_t, std::size_t lanes) {
        if (lanes == 4) return _mm_set1_ps(b);
        float d[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        for (std::size_t j = 0; j < lanes; ++j) d[j] = b;
        return _mm_loadu_ps(d);
    });
}

void quotients_nearest(const float* a, const float* b, float* r, std::size_t n) {
    quotients_in_window(a, r, n, [b](std::size_t k, std::size_t lanes) {
        return _mm_castsi128_ps(load_lanes(b + k, lanes));
    });
}

namespace {

// The projection of a run of n points whose homogeneous coordinates (the point times its matrix)
// `homogeneous(k)` gives; the flags of each point go to `each` when given, and all of them joined
// are returned.
template <class Homogeneous>
std::uint8_t project_run(const Homogeneous& homogeneous, std::size_t count, std::span<Projected> out,
                         float near_depth, float far_limit, std::uint8_t* each) {
    std::uint8_t flags = 0;
    // Points go in batches: the homogeneous coordinates of the batch in the EE mode, then all its
    // reciprocals in one window of nearest rounding, then the divided coordinates.
    constexpr std::size_t kBatch = 64;
    float c[kBatch][4];
    float w[kBatch];
    float r[kBatch];
    for (std::size_t base = 0; base < count; base += kBatch) {
        const std::size_t n = std::min(kBatch, count - base);
        for (std::size_t k = 0; k < n; ++k) {
            _mm_storeu_ps(c[k], homogeneous(base + k));
            w[k] = c[k][3];
        }
        reciprocals_nearest(w, r, n);
        for (std::size_t k = 0; k < n; ++k) {
            Projected& q = out[base + k];
            // x, y and z times 1/w and w times 1, then all four to 12.4. The product of w with 1 is
            // w (a flushed denormal, a quietened NaN, as the conversion's own product makes them),
            // so w's word and the flags are those of converting w alone.
            const __m128 divided = eefp::mulps(_mm_loadu_ps(c[k]), _mm_set_ps(1.0f, r[k], r[k], r[k]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(q.data()), f2i_fixed4x4(divided));
            // The outputs divided by 16 against 0 and 4096: the same tests on the 12.4 words. A
            // division by 16 is exact, so the scaled w is a product.
            const float wq = eefp::mulss(eefp::cvtsi2ss(q[3]), 0.0625f);
            std::uint8_t f = 0;
            if (q[0] <= 0 || q[1] <= 0 || q[3] <= 0 || q[0] >= 65536 || q[1] >= 65536) f |= kProjectScreenOut;
            if (wq < near_depth || wq > far_limit) f |= kProjectDepthOut;
            if (each != nullptr) each[base + k] = f;
            flags |= f;
        }
    }
    return flags;
}

}  // namespace

std::uint8_t EffectSystems::project_points(const fx::Mat4& m, std::span<const fx::Vec4> points,
                                           std::span<Projected> out, std::uint8_t far_third) const {
    EeFpuScope fpu;
    const float far_limit = far_third != 0 ? far_depth_third() : far_depth;
    return project_run([&](std::size_t k) { return ee_row_times_matrix(points[k].data(), m.data()); },
                       points.size(), out, near_depth, far_limit, nullptr);
}

std::uint8_t EffectSystems::project_points_each(std::span<const fx::Mat4* const> matrices,
                                                std::span<const fx::Vec4> points, std::span<Projected> out,
                                                std::uint8_t far_third, std::span<std::uint8_t> each) const {
    EeFpuScope fpu;
    const float far_limit = far_third != 0 ? far_depth_third() : far_depth;
    return project_run([&](std::size_t k) { return ee_row_times_matrix(points[k].data(), matrices[k]->data()); },
                       points.size(), out, near_depth, far_limit, each.data());
}

std::uint8_t EffectSystems::project_billboarded(std::span<const fx::Vec4> places, std::span<const fx::Vec4> points,
                                                std::span<Projected> out, std::uint8_t far_third,
                                                std::span<std::uint8_t> each) const {
    EeFpuScope fpu;
    const float far_limit = far_third != 0 ? far_depth_third() : far_depth;
    // A point times a billboard matrix is ee_add(p3 x row 3, ee_add(ee_add(p0 x row 0, p1 x row 1),
    // p2 x row 2)) per column: the inner sums depend only on the point and on the three rows every
    // billboard shares, so they are kept while the point stays the same, and row 3 only on the
    // place, kept while the place stays.
    const fx::Mat4& rows = billboard_matrix(0, 0, 0);
    const float* b = rows.data();
    fx::Vec4 last{}, last_place{};
    __m128 inner = _mm_setzero_ps(), place_row = _mm_setzero_ps();
    bool known = false, place_known = false;
    return project_run(
        [&](std::size_t k) {
            const fx::Vec4& p = points[k];
            if (!known || std::memcmp(p.data(), last.data(), sizeof last) != 0) {
                inner = ee_add4(ee_add4(eefp::mulps(_mm_set1_ps(p[0]), _mm_loadu_ps(b)),
                                        eefp::mulps(_mm_set1_ps(p[1]), _mm_loadu_ps(b + 4))),
                                eefp::mulps(_mm_set1_ps(p[2]), _mm_loadu_ps(b + 8)));
                last = p;
                known = true;
            }
            // Points drawn at one place (a quad's corners) share its row.
            const fx::Vec4& at = places[k];
            if (!place_known || std::memcmp(at.data(), last_place.data(), 3 * sizeof(float)) != 0) {
                place_row = billboard_place_row(at[0], at[1], at[2]);
                last_place = at;
                place_known = true;
            }
            return ee_add4(eefp::mulps(_mm_set1_ps(p[3]), place_row), inner);
        },
        points.size(), out, near_depth, far_limit, each.data());
}

void effects_stage(Simulation& sim) {
    sim.effects_state();
    EffectSystems(sim).objects_step();
}

}  // namespace mr
