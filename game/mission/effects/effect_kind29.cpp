// Effect kind 29: ten textured ribbons fixed to the object, smeared between its previous and current
// pose while they sweep, and in the sweeping mode a sheet of displaced screen dragged through the
// object's last 31 poses (drawn from the frame buffer itself). The parameter byte is the mode, which
// the owner changes while the effect lives: 0 steady, 1 sweeping, 2 fading in with sparks, 3 fading
// out.
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/boot/object_init.hpp"
#include "game/mission/effects/effect_systems.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace mr {

namespace {

// The ribbon records (four vectors each) of the three sets, and the kind's floats (image).
constexpr std::uint32_t kRibbonsA = 0x3398E0;
// Each record is 64 bytes, so sets A and B hold eight records (0x200 bytes) before the next set
// begins.
constexpr std::uint32_t kRibbonsB = 0x339AE0;
constexpr std::uint32_t kRibbonsC = 0x339CE0;
constexpr std::uint32_t kBurstHalfSize = 0x3A7C48;
constexpr std::uint32_t kSheetDepth = 0x3A7C4C;
constexpr std::uint32_t kSweepStartScale = 0x3A7C50;
constexpr std::uint32_t kSparkThreshold = 0x3A7C54;

constexpr std::uint64_t kRibbonTag = 0x202A400000008032ULL;  // NLOOP 50, EOP, textured strip with ST
constexpr std::uint64_t kRibbonRegs = 0x42;                  // ST, XYZF2
constexpr std::uint64_t kSheetTag = 0x30AE400000008032ULL;   // NLOOP 50, EOP, Gouraud textured strip with UV
constexpr std::uint64_t kSheetRegs = 0x431;                  // RGBAQ, UV, XYZF2
constexpr std::uint64_t kK29RegAlpha = 0x42;
constexpr std::uint64_t kK29RegTest = 0x47;
constexpr std::uint64_t kK29RegTex0 = 0x06;

std::uint64_t k29_pair(std::uint32_t low, std::uint32_t high) {
    return static_cast<std::uint64_t>(low) | (static_cast<std::uint64_t>(high) << 32);
}

// A block created here is not loaded with ribbons; only make_kind29 does that.
fx::Kind29Work& k29_work(fx::EffectObject& object) {
    if (!object.work_29) object.work_29 = std::make_unique<fx::Kind29Work>();
    return *object.work_29;
}

}  // namespace

// Weight k is 0.85 to the power 24 - k, with the ends set to exactly 0 and 1: weight 23 is 0.85,
// weight 22 is 0.7225. The steps are small near index 0 and widen toward 24. The products are
// repeated under the EE rounding scope, so a library power function could give other last bits.
// The same table places the ribbon points, gives their texture coordinate and shapes the sheet.
const std::array<float, 25>& kind29_weights() {
    static const std::array<float, 25> w = [] {
        EeFpuScope fpu;
        std::array<float, 25> out{};
        out[24] = 1.0f;
        for (std::size_t k = 1; k < 24; ++k) {
            float v = 1.0f;
            for (std::size_t n = 0; n < 24 - k; ++n) v = eefp::mulss(v, 0.85f);
            out[k] = v;
        }
        return out;
    }();
    return w;
}

// Scales about the object's origin and leaves w alone, as the projection that follows still needs
// it.
void scale_points(float factor, std::span<fx::Vec4, 50> points) {
    EeFpuScope fpu;
    for (fx::Vec4& p : points)
        for (std::size_t c = 0; c < 3; ++c) p[c] = eefp::mulss(p[c], factor);
}

namespace {

// p moved toward q by t: int(q t + p u) per component (u = 1 - t), the four components at once,
// each lane the scalar conversion, products and EE sum of its component.
void smear_toward(Projected& p, const Projected& q, float t, float u) {
    // The names run opposite to the parameters: from is loaded from q and weighted by t, to is
    // loaded from p and weighted by u. So t 1 yields q and t 0 keeps p, apart from low bits lost
    // in the trip through float for values beyond 24 bits.
    const __m128 from = eefp::cvtdq2ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q.data())));
    const __m128 to = eefp::cvtdq2ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p.data())));
    float sum[4];
    _mm_storeu_ps(sum, ee_add4(eefp::mulps(from, _mm_set1_ps(t)), eefp::mulps(to, _mm_set1_ps(u))));
    for (std::size_t c = 0; c < 4; ++c) p[c] = f2i_sat(sum[c]);
}

}  // namespace

// Point 0 goes 0.98 of the way to the other pose, point 24 half way and point 49 stays. As points
// are stored in pairs along the ribbon, one end lags behind while the other keeps the current
// pose.
void smear_points(std::span<Projected, 50> points, std::span<const Projected, 50> other) {
    EeFpuScope fpu;
    // The fifty weights t = (49 - i) / 50, their divisions in one window of nearest rounding.
    std::array<float, 50> n, ts;
    for (std::size_t i = 0; i < 50; ++i) n[i] = eefp::cvtsi2ss(static_cast<std::int32_t>(49 - i));
    quotients_nearest(n.data(), 50.0f, ts.data(), 50);
    for (std::size_t i = 0; i < 50; ++i) smear_toward(points[i], other[i], ts[i], ee_sub(1.0f, ts[i]));
}

// Entry 0 is the newest of 31 poses. With take false the front is held and the older entries close
// up behind it: after 30 such steps all entries are the same pose and the trail has no length
// left.
void kind29_history_step(fx::EffectObject& object, bool take) {
    EeFpuScope fpu;
    fx::Kind29Work& w = k29_work(object);
    // On the first step after a reset every entry gets the current pose, so a new sweep starts
    // from a trail of no length and not from an older sweep's poses.
    if (w.history_filled == 0) {
        w.history_positions.fill(object.position);
        w.history_matrices.fill(object.matrix);
        w.history_filled = 1;
    }
    // Runs from the oldest down, since going upward would copy entry 0 into all the others. Each
    // moved entry also takes this tick's x and z shift, which keeps old poses in the same
    // coordinates as the object.
    for (std::size_t n = 30; n >= 1; --n) {
        w.history_positions[n] = w.history_positions[n - 1];
        w.history_matrices[n] = w.history_matrices[n - 1];
        w.history_positions[n][0] = ee_add(w.history_positions[n][0], object.shift_x);
        w.history_positions[n][2] = ee_add(w.history_positions[n][2], object.shift_z);
    }
    if (take) {
        w.history_positions[0] = object.position;
        w.history_matrices[0] = object.matrix;
    } else {
        // Copies entry 1 after its shift, so the held front moves with the coordinates too.
        w.history_positions[0] = w.history_positions[1];
        w.history_matrices[0] = w.history_matrices[1];
    }
}

// Returns false when no burst could be made, though the work block is filled by then. The history
// flag is left at 0, so the first history step fills the poses anew.
bool EffectSystems::make_kind29(fx::EffectObject& object) {
    EeFpuScope fpu;
    object.work_29 = std::make_unique<fx::Kind29Work>();
    fx::Kind29Work& w = *object.work_29;
    const auto& weight = kind29_weights();
    // Spreads a record of four vectors into 25 pairs of points: vectors 0 and 1 are the two sides
    // at one end, 2 and 3 at the other. Pair 0 has weight 0 and lies on the first end, pair 24 has
    // weight 1 and lies on the second; w comes from the second end throughout.
    const auto fill = [&](std::array<fx::Vec4, 50>& ribbon, std::uint32_t record) {
        std::array<fx::Vec4, 4> v;
        for (std::uint32_t n = 0; n < 4; ++n) v[n] = image_vector(record + 16 * n);
        for (std::size_t k = 0; k < 25; ++k) {
            const float b = weight[k], a = ee_sub(1.0f, b);
            for (std::size_t side = 0; side < 2; ++side) {
                const fx::Vec4& from = v[side];
                const fx::Vec4& to = v[side + 2];
                fx::Vec4& p = ribbon[2 * k + side];
                for (std::size_t c = 0; c < 3; ++c)
                    p[c] = ee_add(eefp::mulss(a, from[c]), eefp::mulss(b, to[c]));
                p[3] = to[3];
            }
        }
    };
    // The two values of v are alternative shapes of the same ten ribbons; kind29_ribbons picks one
    // by its last argument.
    for (std::uint32_t v = 0; v < 2; ++v) {
        for (std::uint32_t j = 0; j < 4; ++j) {
            const std::uint32_t r = 4 * v + j;
            fill(w.set_a[r], kRibbonsA + 64 * r);
            fill(w.set_b[r], kRibbonsB + 64 * r);
        }
        for (std::uint32_t j = 0; j < 2; ++j) {
            const std::uint32_t r = 2 * v + j;
            fill(w.set_c[r], kRibbonsC + 64 * r);
        }
    }
    w.last_position = object.position;
    w.last_matrix = object.matrix;
    w.history_positions.fill(object.position);
    w.history_matrices.fill(object.matrix);
    w.counter = 0;
    w.history_filled = 0;
    // Recording the mode now keeps the first step from treating it as a change, which would also
    // set follow.
    w.mode_seen = object.parameter_byte;

    fx::BurstParams p;
    p.x_range = 1000;
    p.x_signed = 1;
    p.y_range = 1000;
    p.y_signed = 1;
    p.z_range = 2000;
    p.z_signed = 0;
    p.delay_modulus = 1;
    p.segment_count = 10;
    p.trail_factor = 2.0f;
    p.texture = 251;
    p.alpha_random = 200;
    p.alpha_fixed = 0;
    p.fade_rate = 30;
    p.count = 40;
    p.half_size = image_float(kBurstHalfSize);
    p.scale = object.scale;
    object.burst = make_burst(p);
    return object.burst != nullptr;
}

// Runs one tick: notice a mode change, draw by mode, advance the counter, then handle a stop. The
// order matters, because the modes may rewrite the parameter byte or raise the stop request that
// the last part reads.
void EffectSystems::kind29_step(fx::EffectObject& object) {
    EeFpuScope fpu;
    fx::Kind29Work& w = k29_work(object);
    const std::uint32_t k0 = w.counter >> 1;
    const std::uint8_t m = object.parameter_byte;
    // Catches a mode set by the owner. Where the code below returns to mode 0 by itself it writes
    // mode_seen as well, so this reset is skipped and the counter runs on.
    if (m != w.mode_seen) {
        w.history_filled = 0;
        w.counter = 0;
        w.mode_seen = m;
        object.follow = 1;
    }
    const std::uint16_t c = w.counter;
    // A zero duration counts as 1, which keeps the divisions below defined.
    const auto duration = [&] { return object.parameter_word == 0 ? 1 : object.parameter_word; };
    switch (m) {
        case 1:
            // The history must step before the sheet reads it. Poses are recorded while c is below
            // 14; after that the sheet shrinks toward the held pose. With one count per tick it
            // has closed up at c 43, well before the sweep ends at 70.
            kind29_history_step(object, c < 14);
            kind29_sheet(object);
            if (c <= 15) {
                kind29_ribbons(object, image_float(kSweepStartScale), 1, 1);
            } else if (c >= 70) {
                object.parameter_byte = 0;
                w.mode_seen = 0;
                kind29_ribbons(object, 1.0f, 0, 0);
            } else if (object.stop_request == 0) {
                kind29_ribbons(object, 1.0f, 1, 0);
            }
            break;
        case 0:
            kind29_ribbons(object, 1.0f, 0, 0);
            break;
        case 2: {
            const std::int32_t d = duration();
            if (static_cast<std::int32_t>(c) >= d) {
                object.parameter_byte = 0;
                w.mode_seen = 0;
            }
            // The ribbons grow from nothing: with a duration of 20, c 5 draws them at a quarter of
            // their size. The tick that switches to mode 0 still draws from here.
            kind29_ribbons(object, ee_div(eefp::cvtsi2ss(c), eefp::cvtsi2ss(d)), 0, 0);
            if (object.burst) burst_step(object, *object.burst, {0, 0, 0, 0});
            // Runs while k0 is 0 to 7: the size goes from 0 to 3.5 and the faded value from 150 to
            // 34. The bound also keeps this unsigned subtraction from wrapping.
            if (k0 < 8) {
                const float h = eefp::mulss(0.5f, eefp::cvtsi2ss(static_cast<std::int32_t>(k0)));
                put_axis_quad(object, h, h, 0, 232, 150 - (50 * k0) / 3, 0);
            }
            break;
        }
        case 3: {
            const std::int32_t d = duration();
            // The test is strict, so c equal to d still draws, at scale 0. The next tick past it
            // raises the stop request, which ends the object below in the same call.
            if (static_cast<std::int32_t>(c) > d) {
                object.stop_request = 1;
            } else {
                const float x = ee_div(eefp::cvtsi2ss(c), eefp::cvtsi2ss(d));
                if (x > image_float(kSparkThreshold) && object.burst)
                    burst_step(object, *object.burst, {0, 0, 0, 0});
                kind29_ribbons(object, ee_sub(1.0f, x), 0, 0);
            }
            break;
        }
        default:
            break;
    }
    w.counter = static_cast<std::uint16_t>(w.counter + tick_delta);
    if (object.stop_request == 1) {
        // A stop during a sweep is put off: the object ceases to follow and lives until the
        // counter reaches 70, so the sheet can close. In other modes it ends at once.
        if (object.parameter_byte == 1) {
            object.follow = 0;
            if (w.counter < 70) return;
        }
        end_object(object);
    }
}

// Copies one shape of the ribbons, scales and projects it for the current and the last pose,
// blends the two if smear is set, and writes ten strips. The copies are needed because scaling
// works in place and the sets are reused every tick.
void EffectSystems::kind29_ribbons(fx::EffectObject& object, float factor, std::uint8_t smear, std::uint32_t v) {
    EeFpuScope fpu;
    fx::Kind29Work& w = k29_work(object);
    // Brings the last pose into this tick's coordinates, so that a shift of the world is not
    // smeared as if it were motion.
    w.last_position[0] = ee_add(w.last_position[0], object.shift_x);
    w.last_position[2] = ee_add(w.last_position[2], object.shift_z);
    // Ribbons 0..3 from set A, 4..7 from set B, 8 and 9 from set C.
    std::array<std::array<fx::Vec4, 50>, 10> ribbons;
    for (std::size_t j = 0; j < 4; ++j) {
        ribbons[j] = w.set_a[4 * v + j];
        ribbons[4 + j] = w.set_b[4 * v + j];
    }
    for (std::size_t j = 0; j < 2; ++j) ribbons[8 + j] = w.set_c[2 * v + j];
    for (auto& r : ribbons) scale_points(factor, r);
    const fx::Mat4 m1 = object_screen_matrix(object.matrix, object.position);
    const fx::Mat4 m2 = object_screen_matrix(w.last_matrix, w.last_position);
    std::array<std::array<Projected, 50>, 10> now, before;
    const std::span<const fx::Vec4> all(ribbons[0].data(), 500);
    std::uint8_t flags = project_points(m1, all, std::span<Projected>(now[0].data(), 500), 0);
    // A pose that has not changed projects the ribbons where they are now (the projection is pure).
    if (std::memcmp(m1.data(), m2.data(), sizeof m1) == 0)
        before = now;
    else
        flags |= project_points(m2, all, std::span<Projected>(before[0].data(), 500), 0);
    if (smear != 0)
        for (std::size_t r = 0; r < 10; ++r) smear_points(now[r], before[r]);
    // Stored before the early return, so that a tick with nothing drawn still moves the last pose
    // on and the next smear spans one call only.
    w.last_position = object.position;
    w.last_matrix = object.matrix;
    // One flagged point in either pose drops all ten ribbons, and no random numbers are drawn for
    // that tick.
    if (flags != 0) return;

    const auto& weight = kind29_weights();
    // One ribbon written whole: its Q values (1 / w, rounded as the EE divider rounds) in one batch.
    const auto put_ribbon = [&](const std::array<Projected, 50>& points) {
        // This w is the points' fourth component and hides the work block of the same name.
        std::array<float, 50> w, q;
        bool zero = false;
        for (std::size_t i = 0; i < 50; ++i) {
            w[i] = eefp::cvtsi2ss(points[i][3]);
            zero = zero || points[i][3] == 0;
        }
        // One zero sends the whole ribbon through the scalar division instead of the batch.
        if (zero) {
            for (std::size_t i = 0; i < 50; ++i) q[i] = ee_div(1.0f, w[i]);
        } else {
            reciprocals_nearest(w.data(), q.data(), 50);
        }
        const std::size_t at = packets->size();
        // Grown before the pointer is taken, since resizing may move the storage. The 202 words
        // are the tag pair and four words for each of 50 points.
        packets->resize(at + 2 + 4 * 50);
        std::uint64_t* out = packets->data() + at;
        out[0] = kRibbonTag;
        out[1] = kRibbonRegs;
        out += 2;
        for (std::size_t i = 0; i < 50; ++i, out += 4) {
            const Projected& p = points[i];
            // The coordinate along the ribbon is the weight that placed the pair, so the texture
            // lies evenly over its length despite the uneven spacing.
            out[0] = k29_pair(eefp::bits((i & 1) != 0 ? 1.0f : 0.0f), eefp::bits(weight[i >> 1]));
            out[1] = eefp::bits(q[i]);
            out[2] = k29_pair(static_cast<std::uint32_t>(p[0]), static_cast<std::uint32_t>(p[1]));
            out[3] = k29_pair(static_cast<std::uint32_t>(p[2]), static_cast<std::uint32_t>(p[3]));
        }
        state->primitive_count += 1;
    };
    const auto pair_set = [&](std::size_t first, std::uint32_t lit, std::uint32_t dim) {
        // Two separate statements fix the order of the draws; as function arguments their order
        // would be left to the compiler. The second yields 65 to 94.
        const std::uint32_t d1 = state->draw();
        const std::uint32_t d2 = state->draw();
        texture_state((d1 & 1) != 0 ? lit : dim, d2 % 30 + 65, 4);
        for (std::size_t j = 0; j < 4; ++j) put_ribbon(now[first + j]);
    };
    pair_set(0, 224, 223);
    pair_set(4, 227, 226);
    const std::uint32_t d3 = state->draw();
    texture_state(229, d3 % 30 + 112, 1);
    put_ribbon(now[8]);
    put_ribbon(now[9]);
}

// Treats the history as a grid of 31 rows, one per pose, each with 25 points along the object's z
// axis, and draws strips between neighbouring rows. kind29_history_step must have run in this
// tick.
void EffectSystems::kind29_sheet(fx::EffectObject& object) {
    EeFpuScope fpu;
    fx::Kind29Work& w = k29_work(object);
    const auto& weight = kind29_weights();
    const float a = image_float(kSheetDepth);
    std::array<fx::Vec4, 25> profile;
    // Point 24 is the object's origin and point 0 lies 12 times the depth value behind it on z.
    for (std::size_t i = 0; i < 25; ++i)
        profile[i] = {0, 0, eefp::mulss(eefp::mulss(-12.0f, a), ee_sub(1.0f, weight[i])), 1};
    // The projected profile of every pose, newest first, all in one projection; a pose whose screen
    // matrix is the one before's (an object that stood still) takes that pose's projection.
    std::array<fx::Mat4, 31> matrices;
    // Holds indices into the packed list of distinct projections, not pose numbers: if poses 0 and
    // 1 match and 2 differs, the entries are 0, 0, 1.
    std::array<std::size_t, 31> first_of;  // the pose whose projection pose n takes
    std::array<const fx::Mat4*, 31 * 25> matrix_of;
    std::array<fx::Vec4, 31 * 25> points;
    std::size_t distinct = 0;
    for (std::size_t n = 0; n < 31; ++n) {
        matrices[n] = object_screen_matrix(w.history_matrices[n], w.history_positions[n]);
        if (n > 0 && std::memcmp(matrices[n].data(), matrices[n - 1].data(), sizeof matrices[n]) == 0) {
            first_of[n] = first_of[n - 1];
            continue;
        }
        first_of[n] = distinct;
        for (std::size_t i = 0; i < 25; ++i) {
            // Points into the local matrices array, which must therefore stay in place until the
            // projection is done.
            matrix_of[25 * distinct + i] = &matrices[n];
            points[25 * distinct + i] = profile[i];
        }
        ++distinct;
    }
    std::array<std::array<Projected, 25>, 31> rows;
    std::array<std::array<Projected, 25>, 31> projected;
    std::array<std::uint8_t, 31 * 25> each;
    const std::uint8_t flags =
        project_points_each(std::span(matrix_of).first(25 * distinct), std::span(points).first(25 * distinct),
                            std::span<Projected>(projected[0].data(), 25 * distinct), 0,
                            std::span(each).first(25 * distinct));
    // Rows are copies, so the smear below can change row 0 without touching row 1 when both came
    // from one projection.
    for (std::size_t n = 0; n < 31; ++n) rows[n] = projected[first_of[n]];
    // The newest row moved toward the one before by t = j / 25, the divisions in one window.
    std::array<float, 25> n, ts;
    // Point 24 has t 0 and stays, while point 0 goes 0.96 of the way to the previous row.
    for (std::int32_t j = 0; j <= 24; ++j) n[static_cast<std::size_t>(j)] = eefp::cvtsi2ss(j);
    quotients_nearest(n.data(), 25.0f, ts.data(), 25);
    for (std::size_t j = 0; j <= 24; ++j)
        smear_toward(rows[0][24 - j], rows[1][24 - j], ts[j], ee_sub(1.0f, ts[j]));
    if (flags != 0) return;

    const std::int32_t width = 16 * static_cast<std::int32_t>(memory.read32(kScreenWidth));
    const std::int32_t height = 16 * static_cast<std::int32_t>(memory.read32(kScreenLines));
    const std::int32_t o = simulation->screen_offset_x;
    // The frame is the texture. Blend value 0x48 adds source times its alpha to what is there, so
    // the sheet only brightens.
    put_state_block({memory.read64(object_ee::kFrameTex0), kK29RegTex0, 0x48, kK29RegAlpha, 0x7000D, kK29RegTest});
    // The alpha of point q: 10 + trunc(128 w(q)) x (28 - k) / 28 in strip k.
    std::array<std::int32_t, 25> base;
    for (std::size_t q = 0; q < 25; ++q) base[q] = f2i_sat(eefp::mulss(128.0f, weight[q]));
    // Held at 0 or more because std::clamp needs its upper bound not to be below the lower.
    const std::int32_t u_limit = std::max(0, width + 32 * o);
    const std::int32_t v_limit = std::max(0, height);
    const std::size_t at = packets->size();
    packets->resize(at + 29 * (2 + 50 * 6));
    std::uint64_t* out = packets->data() + at;
    for (std::int32_t k = 0; k <= 28; ++k) {
        *out++ = kSheetTag;
        *out++ = kSheetRegs;
        for (std::int32_t l = 0; l < 50; ++l, out += 6) {
            // Even vertices lie on row k, odd ones on row k + 1.
            const auto r = static_cast<std::size_t>(k + (l & 1));
            const auto q = static_cast<std::size_t>(l >> 1);
            // At point 24 strip 0 gets 138, strip 14 gets 74 and strip 28 gets 10; point 0 has 10
            // in every strip.
            const std::int32_t alpha = 10 + base[q] * (28 - k) / 28;
            // Each vertex samples where the same point lay one pose earlier, so still poses show
            // no displacement. The last strip reads row 30, which is why 31 poses are kept for 29
            // strips.
            const Projected& uv = rows[r + 1][q];
            const std::int32_t u = std::clamp(uv[0] - 0x6C00 + 16 * o, 0, u_limit);
            const std::int32_t v = std::clamp(uv[1] - 0x7200, 0, v_limit);
            const Projected& p = rows[r][q];
            out[0] = k29_pair(245, 65);
            out[1] = k29_pair(222, static_cast<std::uint32_t>(alpha));
            out[2] = k29_pair(static_cast<std::uint32_t>(u), static_cast<std::uint32_t>(v));
            out[3] = 0;
            out[4] = k29_pair(static_cast<std::uint32_t>(p[0]), static_cast<std::uint32_t>(p[1]));
            out[5] = k29_pair(static_cast<std::uint32_t>(p[2]), static_cast<std::uint32_t>(p[3]));
        }
        state->primitive_count += 48;
    }
}

}  // namespace mr
