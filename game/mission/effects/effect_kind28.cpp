// Effect kind 28: a table-driven flash that plays until it is asked to stop, then runs a closing
// sequence of its own counter. Its frames (sprites, a beam cross of changing length and width, a
// flat double quad, four rippling rings) come from tables indexed by the age; a burst of sparks
// runs while it plays and a haze trail follows it throughout.
#include "game/machine/ee_float.hpp"
#include "game/mission/effects/effect_systems.hpp"

namespace mr {

namespace {

// Image tables (variant v = bit 0 of the parameter byte).
constexpr std::uint32_t kRunningRows = 0x39F3E0;     // 16 rows of four s16, variant 1 from row 8
constexpr std::uint32_t kRunningCorners = 0x339650;  // 8 pairs of sprite corners, 32 bytes each
constexpr std::uint32_t kRunningLengths = 0x339750;  // 7 f32 beam lengths (and widths)
constexpr std::uint32_t kClosingRows = 0x39F460;     // rows of 4 bytes, 12 per variant
constexpr std::uint32_t kClosingCornersA = 0x339710;
constexpr std::uint32_t kClosingCornersB = 0x339730;  // while bit 1 of the age is set
constexpr std::uint32_t kClosingBeam = 0x3395F0;      // 11 pairs of f32: length, width
constexpr std::uint32_t kRingVertices = 0x3397F0;     // 14 vectors
constexpr std::uint32_t kRingSize = 0x3A7C3C;         // f32
constexpr std::uint32_t kRingGrowth = 0x39F4C0;       // f64 per tick unit
constexpr std::uint32_t kRingFade = 0x39F4C8;         // f64 divisor of the fade
constexpr std::uint32_t kQuadPairVertices = 0x339770;  // 8 vectors
constexpr std::uint32_t kHazeFactor = 0x3A7C40;        // f32
constexpr std::uint32_t kHazeCorners = 0x39F4D0;       // 4 vectors

constexpr std::uint16_t kPartOff = 0xFFFF;
constexpr std::uint32_t kClosingLength = 22;  // the closing ends once its counter passes 21
constexpr std::uint32_t kRingTexture = 208;
constexpr std::uint32_t kRingTextureVariant1 = 221;
constexpr std::uint64_t kRingTag = 0x20AA40000000800EULL;  // NLOOP 14, textured blended strip with UV
constexpr std::uint64_t kRingRegs = 0x43;                  // UV, XYZF2
constexpr std::uint64_t kQuadPairTag = 0x9000000000008002ULL;
constexpr std::uint64_t kQuadPairRegs = 0x424242420ULL;  // PRIM, then ST and XYZF2 four times
constexpr std::uint64_t kQuadPairPrim = 0x54;            // textured, blended strip with ST

std::uint64_t ring_pair(std::uint64_t low, std::uint64_t high) { return (low & 0xFFFFFFFFu) | (high << 32); }

// The beam's width as two half-widths either side of its axis (a beam along z).
void set_beam_width(fx::BeamCross& beam, float width) {
    const float h = ee_div(width, 2.0f);
    const float mh = ee_neg(h);
    beam.vertices[0][1] = beam.vertices[2][1] = mh;
    beam.vertices[8][0] = beam.vertices[10][0] = mh;
    beam.vertices[5][1] = beam.vertices[7][1] = h;
    beam.vertices[13][0] = beam.vertices[15][0] = h;
}

// Double to u32 as the EE's conversion truncates: 0 unless above 0, saturated at the top.
std::uint32_t double_to_u32(double d) {
    if (!(d > 0.0)) return 0;
    if (d >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(d);
}

}  // namespace

void EffectSystems::make_kind28(fx::EffectObject& object) {
    EeFpuScope fpu;
    auto work = std::make_unique<fx::WorkBlock28>();
    work->radii = {0.0f, 3.0f, 6.0f, 9.0f};
    work->alphas = {128, 128, 128, 128};
    work->closing = 0;
    object.work_28 = std::move(work);
    const float s = object.scale;
    object.beam = make_beam(eefp::mulss(16.0f, s), eefp::mulss(16.0f, s), 0.0f, 1, 0, 1);
    fx::BurstParams p;
    p.x_range = 700;
    p.x_signed = 1;
    p.y_range = 700;
    p.y_signed = 1;
    p.z_range = 2500;
    p.z_signed = 0;
    p.delay_modulus = 9;
    p.segment_count = 10;
    p.trail_factor = 2.0f;
    p.texture = (object.parameter_byte & 1) != 0 ? 180 : 209;
    p.alpha_random = 200;
    p.alpha_fixed = 0;
    p.fade_rate = 15;
    p.count = 150;
    p.half_size = 0.125f;
    p.scale = s;
    object.burst = make_burst(p);
}

void EffectSystems::update_kind28(fx::EffectObject& object) {
    haze_step(object, object.work_28->haze, image_float(kHazeFactor), kHazeCorners);
    if (object.active != 0) kind28_step(object);
}

void EffectSystems::kind28_step(fx::EffectObject& object) {
    EeFpuScope fpu;
    fx::WorkBlock28& work = *object.work_28;
    const std::int32_t a = object.age;
    const std::int32_t b = a >> 1;
    const std::uint32_t v = object.parameter_byte & 1;
    const std::int32_t n = tick_delta;

    if (object.stop_request == 1) {
        const std::int16_t k = work.closing;
        if (static_cast<std::uint16_t>(k) >= kClosingLength) {
            end_object(object);
            return;
        }
        const std::uint32_t step = static_cast<std::uint32_t>(k >> 1);
        const std::uint32_t row = kClosingRows + step * 4 + v * 48;
        sprite_between(object, (a & 2) != 0 ? kClosingCornersB : kClosingCornersA, image->read8(row & 0x1FFFFFFu));
        beam_set_far_end(image_float(kClosingBeam + step * 8), *object.beam);
        set_beam_width(*object.beam, image_float(kClosingBeam + 4 + step * 8));
        draw_beam(object, *object.beam, image_half(row + 2), 128);
        work.closing = static_cast<std::int16_t>(k + n);
        return;
    }

    const std::int32_t r = 8 * static_cast<std::int32_t>(v) + (a > 11 ? 6 + (b & 1) : b);
    const std::uint32_t row = kRunningRows + static_cast<std::uint32_t>(r) * 8;
    std::array<std::uint16_t, 4> part;
    for (std::uint32_t i = 0; i < 4; ++i) part[i] = image_half(row + 2 * i);
    if (part[0] != kPartOff) {
        const std::int32_t pair = a < 14 ? b : 6 + (b & 1);
        sprite_between(object, kRunningCorners + 32 * static_cast<std::uint32_t>(pair), part[0] & 0xFFu);
    }
    if (part[1] != kPartOff) {
        const float d = image_float(kRunningLengths + 4 * static_cast<std::uint32_t>(a > 13 ? 6 : b));
        beam_set_far_end(d, *object.beam);
        set_beam_width(*object.beam, d);
        draw_beam(object, *object.beam, part[1], 128);
    }
    if (part[2] != kPartOff) draw_quad_pair(object, part[2] & 0xFFu);
    if (part[3] != kPartOff) {
        const double growth = image_double(kRingGrowth);
        const double fade = ee_ddiv(128.0, ee_dmul(static_cast<double>(n), image_double(kRingFade)));
        for (std::size_t j = 0; j < 4; ++j) {
            work.radii[j] = ee_d2f(ee_dadd(ee_dmul(static_cast<double>(tick_delta_f), growth),
                                           static_cast<double>(work.radii[j])));
            work.alphas[j] = double_to_u32(ee_dadd(static_cast<double>(work.alphas[j]), -fade));
            if (work.radii[j] > 12.0f) {
                work.radii[j] = 0.0f;
                work.alphas[j] = 128;
            }
            draw_ring(object, work.radii[j], work.alphas[j]);
        }
    }
    burst_step(object, *object.burst, {0, 0, 0, 0});
    if (object.parameter_word != 0 && a >= object.parameter_word) object.stop_request = 1;
}

void EffectSystems::draw_ring(const fx::EffectObject& object, float radius, std::uint32_t alpha) {
    EeFpuScope fpu;
    const float f = ee_sub(image_float(kRingSize), ee_div(radius, 18.0f));
    std::array<fx::Vec4, 14> points;
    for (std::uint32_t i = 0; i < 14; ++i) {
        const fx::Vec4 p = image_vector(kRingVertices + 16 * i);
        points[i] = {eefp::mulss(p[0], f), eefp::mulss(p[1], f), ee_sub(eefp::mulss(p[2], f), radius), p[3]};
    }
    std::array<Projected, 14> q;
    if (project_points(object_screen_matrix(object.matrix, object.position), points, q, 0) != 0) return;
    texture_state_fixed((object.parameter_byte & 1) != 0 ? kRingTextureVariant1 : kRingTexture, alpha);
    const std::uint32_t entry = texture_entry(kRingTexture);
    const std::uint64_t w = 16u * memory.read16(entry + 8);
    const std::uint64_t h = 16u * memory.read16(entry + 10);
    const std::uint64_t uv[4] = {ring_pair(0, 0), ring_pair(0, h), ring_pair(w, 0), ring_pair(w, h)};
    std::array<std::uint64_t, 2 + 14 * 4> words;
    words[0] = kRingTag;
    words[1] = kRingRegs;
    for (std::size_t i = 0; i < 14; ++i) {
        words[2 + 4 * i] = uv[i & 3];
        words[3 + 4 * i] = 0;
        words[4 + 4 * i] = ring_pair(static_cast<std::uint32_t>(q[i][0]), static_cast<std::uint32_t>(q[i][1]));
        words[5 + 4 * i] = ring_pair(static_cast<std::uint32_t>(q[i][2]), static_cast<std::uint32_t>(q[i][3]));
    }
    packets->insert(packets->end(), words.begin(), words.end());
    state->primitive_count += 12;
}

void EffectSystems::draw_quad_pair(const fx::EffectObject& object, std::uint32_t texture) {
    EeFpuScope fpu;
    std::array<fx::Vec4, 8> points;
    for (std::uint32_t i = 0; i < 8; ++i) points[i] = image_vector(kQuadPairVertices + 16 * i);
    std::array<Projected, 8> q;
    if (project_points(object_screen_matrix(object.matrix, object.position), points, q, 0) != 0) return;
    texture_state_fixed(texture, 128);
    packets->push_back(kQuadPairTag);
    packets->push_back(kQuadPairRegs);
    constexpr float kSt[4][2] = {{0, 0}, {1.0f, 0}, {0, 1.0f}, {1.0f, 1.0f}};
    for (std::size_t k = 0; k < 2; ++k) {
        packets->push_back(kQuadPairPrim);
        packets->push_back(0);
        for (std::size_t j = 0; j < 4; ++j) put_vertex(kSt[j][0], kSt[j][1], q[4 * k + j]);
    }
    state->primitive_count += 4;
}

}  // namespace mr
