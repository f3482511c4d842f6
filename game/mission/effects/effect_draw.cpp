// What every effect draws with: the A+D state blocks, the alpha reference of an effect texture, the
// camera-facing matrix, the colour level of the view, two ready-made sprites, the end of an object,
// the object-to-screen matrices, the four primitive writers and the 16-point effect mesh.
#include "game/machine/ee_float.hpp"
#include "game/mission/boot/object_init.hpp"
#include "game/machine/ee_math.hpp"
#include "game/machine/ee_ram.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/effects/effect_systems.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace mr {

namespace {

// GS registers of the state blocks.
constexpr std::uint64_t kRgbaq = 0x01;
constexpr std::uint64_t kTex0 = 0x06;
constexpr std::uint64_t kTex1 = 0x14;
constexpr std::uint64_t kAlpha = 0x42;
constexpr std::uint64_t kTest = 0x47;

// The alpha reference field is left 0 here, so callers OR their reference in at bits 4 to 11. With
// 0 kept, the GREATER test drops just the pixels whose alpha is 0.
constexpr std::uint64_t kTestBase = 0x7000D;        // alpha test GREATER, depth test GREATER
constexpr std::uint64_t kTestFixed = 0x7003D;       // the same with reference 3
constexpr std::uint64_t kAlphaAdditive = 0x48;      // Cs * As + Cd
constexpr std::uint64_t kTex1Linear = 0x60;

// Primitive tags and their register words.
constexpr std::uint64_t kStripTag = 0x802A400000000001ULL;
// Register descriptors are read from the lowest nibble up: 2 is ST, 4 is XYZF2, so this is four ST
// and position pairs, matching the register count of 8 in the tag.
constexpr std::uint64_t kStripRegs = 0x42424242ULL;
// Ten registers, one loop, end of packet set. The textured quad shares this tag because TEX0,
// RGBAQ and four vertex pairs also make ten.
constexpr std::uint64_t kStreakTag = 0xA02A400000008001ULL;
constexpr std::uint64_t kStreakRegs = 0x4242424242ULL;
constexpr std::uint64_t kTexturedQuadRegs = 0x4242424216ULL;
constexpr std::uint64_t kSpriteTag = 0x60AB400000008001ULL;
// From the low nibble up: TEX0, RGBAQ, then UV and XYZF2 for each of the two corners. The tag
// turns on UV coordinates, so a sprite needs no Q.
constexpr std::uint64_t kSpriteRegs = 0x434316ULL;
constexpr std::uint64_t kMeshTag = 0x9000000000008004ULL;   // NLOOP 4, EOP 1, NREG 9
constexpr std::uint64_t kMeshRegs = 0x0000000424242420ULL;  // PRIM, then ST, XYZF2 four times
constexpr std::uint64_t kStripPrim = 0x54;                  // textured, blended triangle strip

// The high word is Q = 1.0f and the colour is the neutral 0x80 in each channel. Alpha has to be at
// most 0xFF, since higher bits would run into Q; the callers in this file mask it or pass a
// constant.
std::uint64_t rgbaq(std::uint32_t alpha) { return 0x3F80000000808080ULL | (static_cast<std::uint64_t>(alpha) << 24); }

std::uint64_t low_high(std::uint32_t low, std::uint32_t high) {
    return static_cast<std::uint64_t>(low) | (static_cast<std::uint64_t>(high) << 32);
}

// The words of one vertex: ST, RGBAQ's Q, XYZ.
void vertex_words(std::uint64_t* out, float s, float t, const Projected& q, float qv) {
    // q[3] has two uses: callers derive qv from it as 1 / w, and it also goes out unchanged as the
    // last word of the position.
    out[0] = low_high(eefp::bits(s), eefp::bits(t));
    out[1] = eefp::bits(qv);
    out[2] = low_high(static_cast<std::uint32_t>(q[0]), static_cast<std::uint32_t>(q[1]));
    out[3] = low_high(static_cast<std::uint32_t>(q[2]), static_cast<std::uint32_t>(q[3]));
}

// Row a x b as mat4_mul sums it, ((a0 b0 + a1 b1) + a2 b2) + a3 b3, the four columns at once: each
// lane is the scalar product and sum of the same operands in the mode in force. Only where two
// NaNs meet could the payload kept differ from mat4_mul's (its operand order is the compiler's),
// so this serves points and matrices that are only projected: a NaN there is culled either way.
inline __m128 row_times(const float* a, const float* b) {
    return eefp::addps(eefp::addps(eefp::addps(eefp::mulps(_mm_set1_ps(a[0]), _mm_loadu_ps(b)),
                                               eefp::mulps(_mm_set1_ps(a[1]), _mm_loadu_ps(b + 4))),
                                   eefp::mulps(_mm_set1_ps(a[2]), _mm_loadu_ps(b + 8))),
                       eefp::mulps(_mm_set1_ps(a[3]), _mm_loadu_ps(b + 12)));
}

// Primitives are written whole: one growth check per primitive, not one per word.
template <std::size_t N>
void append_words(std::vector<std::uint64_t>& v, const std::array<std::uint64_t, N>& words) {
    v.insert(v.end(), words.begin(), words.end());
}

}  // namespace

// The matrix is the first argument, but the product is the row vector v times m, so translation
// sits in elements 12 to 14.
fx::Vec4 vec4_mul_mat4(const fx::Mat4& m, const fx::Vec4& v) {
    fx::Vec4 out;
    _mm_storeu_ps(out.data(), ee_row_times_matrix(v.data(), m.data()));
    return out;
}

fx::Vec4 placed_point(const fx::EffectObject& object, const fx::Vec4& p) {
    // The four sums at once: each lane is ee_add(u[i], position[i]).
    fx::Vec4 u;
    // All four lanes are added, so position[3] goes into w as well, unlike object_screen_matrix,
    // which moves x, y and z only.
    _mm_storeu_ps(u.data(), ee_add4(ee_row_times_matrix(p.data(), object.matrix.data()),
                                    _mm_loadu_ps(object.position.data())));
    return u;
}

// Reserves the two tag words, which close_state_block fills in once the pair count is known.
// open_tag is an index rather than a pointer because the vector may move as it grows. There is one
// open_tag, so blocks cannot be nested.
void EffectSystems::open_state_block() {
    open_tag = packets->size();
    packets->insert(packets->end(), {0, 0});
}

void EffectSystems::close_state_block() {
    // Counts the pairs after the tag. With three pairs the block is 8 words, and 8 / 2 - 1 = 3.
    // The mask is the 15-bit width of NLOOP; the end-of-packet bit above it stays 0, so the packet
    // goes on into the primitive.
    const std::uint64_t nloop = ((packets->size() - open_tag) / 2 - 1) & 0x7FFF;
    (*packets)[open_tag] = nloop | (1ULL << 60);
    (*packets)[open_tag + 1] = fx::kAddressData;
}

void EffectSystems::add_pair(std::uint64_t data, std::uint64_t reg) { packets->insert(packets->end(), {data, reg}); }

// Writes a whole block with one growth of the vector. Each element of pairs is a single word, so
// three registers take six elements and eight words with the tag.
void EffectSystems::put_state_block(std::initializer_list<std::uint64_t> pairs) {
    open_tag = packets->size();
    const std::size_t at = packets->size();
    packets->resize(at + 2 + pairs.size());
    // The pointer is taken after the resize, which may have moved the storage.
    state_block_words(packets->data() + at, pairs);
}

// Works out blend and filter from small codes, while test goes to the register as given, with its
// alpha reference already in place.
void EffectSystems::draw_state(std::uint32_t blend, std::uint32_t filter, std::uint64_t test) {
    open_state_block();
    // Bit 4 is forced on, which after the shift selects the frame colour as the added term. Blend
    // 2 gives 0x12 << 2 = 0x48, the same value as kAlphaAdditive.
    add_pair(static_cast<std::uint64_t>(((blend & 0xEF) | 0x10) << 2), kAlpha);
    // The code is doubled into the next bit so that magnification and minification get the same
    // filter. Filter 1 gives 3 << 5 = 0x60, equal to kTex1Linear; filter 0 writes 0, which is
    // nearest.
    add_pair(static_cast<std::uint64_t>(((filter & 0xFF) | ((2 * filter) & 0xFF)) << 5), kTex1);
    add_pair(test, kTest);
    close_state_block();
}

void EffectSystems::texture_state_fixed(std::uint32_t texture, std::uint32_t alpha) {
    const std::uint64_t tex0 = texture_tex0(texture);
    open_state_block();
    add_pair(kAlphaAdditive, kAlpha);
    add_pair(kTex1Linear, kTex1);
    add_pair(kTestFixed, kTest);
    add_pair(tex0, kTex0);
    add_pair(rgbaq(alpha & 0xFF), kRgbaq);
    close_state_block();
}

void EffectSystems::texture_state(std::uint32_t texture, std::uint32_t alpha, std::uint32_t alpha_ref) {
    const std::uint64_t tex0 = texture_tex0(texture);
    open_state_block();
    add_pair(tex0, kTex0);
    add_pair(kAlphaAdditive, kAlpha);
    // The mask keeps the reference inside its 8-bit field. A reference of 3 gives 0x7003D, the
    // value of kTestFixed.
    add_pair(kTestBase | (static_cast<std::uint64_t>(alpha_ref & 0xFF) << 4), kTest);
    add_pair(rgbaq(alpha & 0xFF), kRgbaq);
    close_state_block();
}

void EffectSystems::additive_state(std::uint32_t alpha_ref, std::uint32_t filter) {
    open_state_block();
    add_pair(kAlphaAdditive, kAlpha);
    // With filter 0 the register is left out of the block, so the filter set by earlier state
    // stays in force. draw_state differs here: its filter 0 writes nearest.
    if (filter != 0) add_pair(kTex1Linear, kTex1);
    add_pair(kTestBase | (static_cast<std::uint64_t>(alpha_ref & 0xFF) << 4), kTest);
    close_state_block();
}

std::uint8_t EffectSystems::texture_alpha_ref(std::uint32_t texture) const {
    // One byte per texture number. The mask keeps the low 25 bits, a 32 MB range, so a single-byte
    // read needs no further bound; the texture number itself is not checked.
    return image->read8((fx::ee::kAlphaRefs + texture) & 0x1FFFFFFu);
}

fx::Mat4 EffectSystems::billboard_matrix(float x, float y, float z) const {
    // Row i of a product depends only on row i of the left matrix, and only the last row of the
    // left matrix (the place) changes from call to call: the first three rows of the product are
    // kept while the view, the screen matrix and the rounding mode stay. The last row is
    // (x, y, z, 1) x screen.
    std::uint32_t csr;
    asm volatile("stmxcsr %0" : "=m"(csr));
    // No scope is opened here, so the arithmetic runs in the caller's mode. Rows rounded in one
    // mode must not be reused in another, hence the mode is part of the cache key.
    const std::uint32_t mode = csr & eefp::kModeMask;
    if (!billboard_valid_ || mode != billboard_mode_ ||
        std::memcmp(view_matrix.data(), billboard_view_.data(), sizeof view_matrix) != 0 ||
        std::memcmp(screen_matrix.data(), billboard_screen_.data(), sizeof screen_matrix) != 0) {
        const fx::Mat4& v = view_matrix;
        // The upper 3x3 of the view is transposed, which for a pure rotation is its inverse. It
        // cancels the camera's turn, so a sprite in the xy plane faces the viewer. The view's
        // translation is left out.
        const fx::Mat4 b = {v[0], v[4], v[8], 0, v[1], v[5], v[9], 0, v[2], v[6], v[10], 0, 0, 0, 0, 1};
        mat4_mul(billboard_rows_.data(), b.data(), screen_matrix.data());
        billboard_view_ = view_matrix;
        billboard_screen_ = screen_matrix;
        billboard_mode_ = mode;
        // The cache is written from a const method, so two threads must not call this on the same
        // object at once.
        billboard_valid_ = true;
    }
    fx::Mat4 out = billboard_rows_;
    // Elements 12 to 15 are the last row; what the cached product holds there is overwritten on
    // every call.
    _mm_storeu_ps(out.data() + 12, billboard_place_row(x, y, z));
    return out;
}

__m128 EffectSystems::billboard_place_row(float x, float y, float z) const {
    const float place[4] = {x, y, z, 1.0f};
    return row_times(place, screen_matrix.data());
}

float EffectSystems::view_colour_sum() {
    EeFpuScope fpu;
    float sum = memory.read_float(fx::ee::kViewColours[0]);
    // The terms are added one by one in table order. Each sum is rounded, so another order could
    // change the last bits.
    for (std::size_t i = 1; i < fx::ee::kViewColours.size(); ++i)
        sum = ee_add(sum, memory.read_float(fx::ee::kViewColours[i]));
    return sum;
}

std::uint16_t EffectSystems::view_colour_level() {
    EeFpuScope fpu;
    const float sum = view_colour_sum();
    // Maps the sum linearly, 16 steps per unit: 1.5 gives 64, 3.0 gives 1.5 * 16 + 64 = 88, and
    // 5.5 gives 128, the upper limit.
    const float level = ee_add(eefp::mulss(ee_sub(sum, 1.5f), 16.0f), 64.0f);
    const auto u = static_cast<std::uint16_t>(f2i_sat(level));
    if (u > 128) return 128;
    if (u < 64) return 64;
    return u;
}

// Reads two opposite corners, four floats each, from address and address + 16. They are offsets in
// the camera-facing plane around the object's position.
void EffectSystems::sprite_between(const fx::EffectObject& object, std::uint32_t address, std::uint32_t texture) {
    std::array<fx::Vec4, 2> corners;
    for (std::uint32_t c = 0; c < 2; ++c)
        for (std::uint32_t i = 0; i < 4; ++i)
            corners[c][i] = eefp::from_bits(image_word(address + 16 * c + 4 * i));
    const fx::Mat4 m = billboard_matrix(object.position[0], object.position[1], object.position[2]);
    std::array<Projected, 2> q;
    // A nonzero result drops the sprite before anything is written, so a rejected sprite leaves
    // neither a state block nor a count behind.
    if (project_points(m, corners, q, 0) != 0) return;
    // Blend 2 and filter 1 come out as additive and linear. The block has to precede the sprite,
    // whose own registers carry no blend or test.
    draw_state(2, 1, kTestBase | (static_cast<std::uint64_t>(texture_alpha_ref(texture)) << 4));
    std::array<std::uint32_t, 4> colour;
    for (std::uint32_t i = 0; i < 4; ++i) colour[i] = image_word(fx::ee::kSpriteColour + 4 * i);
    put_sprite(texture, q[0], q[1], colour);
}

// Draws a square centred on the object with half side h: an h of 8 gives corners (-8, -8) and (8,
// 8).
void EffectSystems::sprite_at_object(const fx::EffectObject& object, float h, std::uint32_t texture,
                                     std::uint32_t alpha) {
    // Negates by flipping the sign bit, so the magnitude is kept bit for bit whatever the rounding
    // mode.
    const float n = eefp::from_bits(eefp::bits(h) ^ 0x80000000u);
    const std::array<fx::Vec4, 2> corners = {fx::Vec4{n, n, 0, 1}, fx::Vec4{h, h, 0, 1}};
    const fx::Mat4 m = billboard_matrix(object.position[0], object.position[1], object.position[2]);
    std::array<Projected, 2> q;
    if (project_points(m, corners, q, 0) != 0) return;
    draw_state(2, 1, kTestBase | (static_cast<std::uint64_t>(texture_alpha_ref(texture)) << 4));
    put_sprite(texture, q[0], q[1], {128, 128, 128, alpha});
}

// The components are released while the object is still marked active. Clearing the flag alone
// would skip that release.
void EffectSystems::end_object(fx::EffectObject& object) {
    object.free_components();
    object.active = 0;
}

fx::Mat4 EffectSystems::object_screen_matrix(const fx::Mat4& m, const fx::Vec4& p) const {
    EeFpuScope fpu;
    fx::Mat4 placed = m;
    // Moves only the translation row; p[3] is ignored and the caller's matrix is untouched because
    // placed is a copy.
    for (std::size_t i = 0; i < 3; ++i) placed[12 + i] = ee_add(placed[12 + i], p[i]);
    fx::Mat4 out;
    mat4_mul(out.data(), placed.data(), screen_matrix.data());
    return out;
}

fx::Mat4 EffectSystems::offset_screen_matrix(const fx::Vec4& o, const fx::Vec4& v, const fx::Mat4& m) const {
    EeFpuScope fpu;
    const fx::Vec4 moved = vec4_mul_mat4(m, v);
    fx::Mat4 placed = m;
    // The new translation is (m's own + o) + v turned by m. With an unrotated m at x = 10, o of 5
    // and v = (2, 0, 0, 0), x becomes 17. v[3] weights m's translation row inside moved, so 0
    // there makes v a pure direction.
    for (std::size_t i = 0; i < 3; ++i) placed[12 + i] = ee_add(ee_add(m[12 + i], o[i]), moved[i]);
    fx::Mat4 out;
    mat4_mul(out.data(), placed.data(), screen_matrix.data());
    return out;
}

std::uint64_t EffectSystems::texture_tex0(std::uint32_t texture) { return memory.read64(texture_entry(texture)); }

// The table base is read from memory on each call, so a moved table is followed. Entries are 16
// bytes: TEX0 first, then the width at byte 8 and the height at byte 10, as put_sprite reads them.
// Texture 5 lies at base + 80.
std::uint32_t EffectSystems::texture_entry(std::uint32_t texture) {
    return memory.read32(object_ee::kRecordTable) + 16 * texture;
}

std::uint32_t EffectSystems::image_word(std::uint32_t address) const {
    // Addresses wrap at 32 MB, so 0x2000000 reads word 0. The check then makes sure all four bytes
    // fit: 0x1FFFFFC is the last address accepted.
    const std::uint32_t a = address & 0x1FFFFFFu;
    if (a > 0x1FFFFFCu) throw std::out_of_range("EE read out of range");
    return image->read32(a);
}

float EffectSystems::image_float(std::uint32_t address) const { return eefp::from_bits(image_word(address)); }

fx::Vec4 EffectSystems::image_vector(std::uint32_t address) const {
    fx::Vec4 v;
    for (std::uint32_t i = 0; i < 4; ++i) v[i] = image_float(address + 4 * i);
    return v;
}

std::uint16_t EffectSystems::image_half(std::uint32_t address) const {
    const std::uint32_t a = address & 0x1FFFFFFu;
    if (a > 0x1FFFFFEu) throw std::out_of_range("EE read out of range");
    return image->read16(a);
}

double EffectSystems::image_double(std::uint32_t address) const {
    // The low word comes first in memory. Each half is masked and range-checked on its own.
    const std::uint64_t u = static_cast<std::uint64_t>(image_word(address)) |
                            (static_cast<std::uint64_t>(image_word(address + 4)) << 32);
    return std::bit_cast<double>(u);
}

// An n of 0 counts as 1, which avoids a division by zero and returns 0. One draw is still
// consumed, so the random sequence advances the same for any n.
std::uint32_t EffectSystems::random_below(std::uint32_t n) { return state->draw() % std::max(n, 1u); }

std::int32_t EffectSystems::signed_random_below(std::uint32_t n) {
    // Takes two draws in a fixed order, magnitude then sign, even when the magnitude is 0. For n =
    // 10 a first draw of 23 gives 3; an odd second draw returns 3, an even one -3. The 16-bit cast
    // keeps magnitudes intact for n up to 32768.
    const auto m = static_cast<std::int16_t>(state->draw() % std::max(n, 1u));
    return (state->draw() & 1u) != 0 ? m : -m;
}

// For row vectors a is applied first: a point times the result is the point times a, then times b,
// apart from rounding.
fx::Mat4 mat4_product(const fx::Mat4& a, const fx::Mat4& b) {
    fx::Mat4 out;
    mat4_mul(out.data(), a.data(), b.data());
    return out;
}

// Built on row_times, so the results are meant for projection, not for storing back into object
// state.
std::array<fx::Vec4, 4> drawn_quad_times(const std::array<fx::Vec4, 4>& quad, const fx::Mat4& m) {
    std::array<fx::Vec4, 4> out;
    for (std::size_t i = 0; i < 4; ++i) _mm_storeu_ps(out[i].data(), row_times(quad[i].data(), m.data()));
    return out;
}

// Row-vector convention: at a quarter turn the x axis goes to +y.
fx::Mat4 rotation_z(float angle) {
    float cs, sn;
    ee_sincos(angle, 1.0f, cs, sn);
    const float n = eefp::from_bits(eefp::bits(sn) ^ 0x80000000u);
    return {cs, sn, 0, 0, n, cs, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// At a quarter turn the z axis goes to +x and the x axis to -z, hence the minus sign in the first
// row.
fx::Mat4 rotation_y(float angle) {
    float cs, sn;
    ee_sincos(angle, 1.0f, cs, sn);
    const float n = eefp::from_bits(eefp::bits(sn) ^ 0x80000000u);
    return {cs, 0, n, 0, 0, 1, 0, 0, sn, 0, cs, 0, 0, 0, 0, 1};
}

// At a quarter turn the y axis goes to +z.
fx::Mat4 rotation_x(float angle) {
    float cs, sn;
    ee_sincos(angle, 1.0f, cs, sn);
    const float n = eefp::from_bits(eefp::bits(sn) ^ 0x80000000u);
    return {1, 0, 0, 0, 0, cs, sn, 0, 0, n, cs, 0, 0, 0, 0, 1};
}

namespace {

// Q = 1 / w of each vertex as ee_div rounds it (to nearest), the rounding switched once for the
// whole primitive. A zero w, which ee_div takes to infinity, leaves the batch for ee_div itself.
template <std::size_t N>
std::array<float, N> vertex_q(const std::array<const Projected*, N>& v) {
    std::array<float, N> w, r;
    bool zero = false;
    for (std::size_t k = 0; k < N; ++k) {
        w[k] = eefp::cvtsi2ss((*v[k])[3]);
        zero = zero || (*v[k])[3] == 0;
    }
    if (zero) {
        // A single zero sends all N vertices through ee_div, not just the one concerned.
        for (std::size_t k = 0; k < N; ++k) r[k] = ee_div(1.0f, w[k]);
    } else {
        reciprocals_nearest(w.data(), r.data(), N);
    }
    return r;
}

}  // namespace

// For a lone vertex; the multi-vertex writers work out Q for the whole primitive. No scope is
// opened, so converting a w beyond 24 bits rounds in the caller's mode.
void EffectSystems::put_vertex(float s, float t, const Projected& q) {
    put_vertex(s, t, q, ee_div(1.0f, eefp::cvtsi2ss(q[3])));
}

void EffectSystems::put_vertex(float s, float t, const Projected& q, float qv) {
    std::array<std::uint64_t, 4> w;
    vertex_words(w.data(), s, t, q, qv);
    append_words(*packets, w);
}

void strip_quad_words(std::uint64_t* w, const Projected& q0, const Projected& q1, const Projected& q2,
                      const Projected& q3, const float* qv) {
    // Fills 18 words: the tag pair and four vertices of four words. The corners zigzag, q0 and q1
    // on the edge s = 0, q2 and q3 on s = 1, as a strip needs. Texture and colour are not in the
    // primitive, so they come from the state set before it.
    w[0] = kStripTag;
    w[1] = kStripRegs;
    vertex_words(&w[2], 0, 0, q0, qv[0]);
    vertex_words(&w[6], 0, 1, q1, qv[1]);
    vertex_words(&w[10], 1, 0, q2, qv[2]);
    vertex_words(&w[14], 1, 1, q3, qv[3]);
}

void streak_words(std::uint64_t* w, const Projected& q0, const Projected& q1, const Projected& q2,
                  const Projected& q3, const Projected& tail, const float* qv) {
    // Fills 22 words. The tail is the last point argument but the first vertex, so qv[0] belongs
    // to it. The strip opens from that point at s = 0 to the edge q0, q1 at s = 0.5 and on to q2,
    // q3 at s = 1.
    w[0] = kStreakTag;
    w[1] = kStreakRegs;
    vertex_words(&w[2], 0, 0.5f, tail, qv[0]);
    vertex_words(&w[6], 0.5f, 0, q0, qv[1]);
    vertex_words(&w[10], 0.5f, 1, q1, qv[2]);
    vertex_words(&w[14], 1, 0, q2, qv[3]);
    vertex_words(&w[18], 1, 1, q3, qv[4]);
}

void EffectSystems::put_strip_quad(const Projected& q0, const Projected& q1, const Projected& q2,
                                   const Projected& q3) {
    EeFpuScope fpu;
    // Same order as the vertices in strip_quad_words, which pairs each Q with its vertex by index.
    const auto qv = vertex_q<4>({&q0, &q1, &q2, &q3});
    std::array<std::uint64_t, kStripQuadPrimitiveWords> w;
    strip_quad_words(w.data(), q0, q1, q2, q3, qv.data());
    append_words(*packets, w);
    state->primitive_count += 2;
}

void EffectSystems::put_streak(const Projected& q0, const Projected& q1, const Projected& q2, const Projected& q3,
                               const Projected& tail) {
    EeFpuScope fpu;
    const auto qv = vertex_q<5>({&tail, &q0, &q1, &q2, &q3});
    std::array<std::uint64_t, kStreakPrimitiveWords> w;
    streak_words(w.data(), q0, q1, q2, q3, tail, qv.data());
    append_words(*packets, w);
    // Five strip vertices make three triangles; the count goes by triangles for strips.
    state->primitive_count += 3;
}

void EffectSystems::put_textured_quad(std::uint32_t texture, const Projected& q0, const Projected& q1,
                                      const Projected& q2, const Projected& q3, std::uint32_t alpha) {
    // Alpha is masked here; the overload taking a colour array writes its words as given.
    put_textured_quad(texture, q0, q1, q2, q3, {0x80, 0x80, 0x80, alpha & 0xFF});
}

void EffectSystems::put_textured_quad(std::uint32_t texture, const Projected& q0, const Projected& q1,
                                      const Projected& q2, const Projected& q3,
                                      const std::array<std::uint32_t, 4>& colour) {
    EeFpuScope fpu;
    // The texture is looked up before the first word is written, so a failing read leaves no
    // half-written primitive.
    const std::uint64_t tex0 = texture_tex0(texture);
    packets->push_back(kStreakTag);
    packets->push_back(kTexturedQuadRegs);
    packets->push_back(tex0);
    packets->push_back(0);
    // Packed colour takes one component per 32-bit half: red and green here, blue and alpha in the
    // next word.
    packets->push_back(low_high(colour[0], colour[1]));
    packets->push_back(low_high(colour[2], colour[3]));
    const auto qv = vertex_q<4>({&q0, &q1, &q2, &q3});
    // The corner order differs from put_strip_quad: here q1 is the corner (1, 0) and q2 is (0, 1).
    // Swapping callers between the two would mirror the texture across its diagonal.
    put_vertex(0, 0, q0, qv[0]);
    put_vertex(1, 0, q1, qv[1]);
    put_vertex(0, 1, q2, qv[2]);
    put_vertex(1, 1, q3, qv[3]);
    state->primitive_count += 2;
}

void EffectSystems::put_sprite(std::uint32_t texture, const Projected& c1, const Projected& c2,
                               const std::array<std::uint32_t, 4>& colour) {
    const std::uint32_t entry = texture_entry(texture);
    const std::uint64_t tex0 = memory.read64(entry);
    const std::uint32_t width = memory.read16(entry + 8);
    const std::uint32_t height = memory.read16(entry + 10);
    // The first corner takes UV (0, 0), the second the full texture size in sixteenths of a texel,
    // so a width of 64 is sent as 1024. Texture and colour travel inside the primitive.
    append_words(*packets, std::array<std::uint64_t, 14>{
                               kSpriteTag, kSpriteRegs, tex0, 0, low_high(colour[0], colour[1]),
                               low_high(colour[2], colour[3]), 0, 0,
                               low_high(static_cast<std::uint32_t>(c1[0]), static_cast<std::uint32_t>(c1[1])),
                               low_high(static_cast<std::uint32_t>(c1[2]), static_cast<std::uint32_t>(c1[3])),
                               low_high(width << 4, height << 4), 0,
                               low_high(static_cast<std::uint32_t>(c2[0]), static_cast<std::uint32_t>(c2[1])),
                               low_high(static_cast<std::uint32_t>(c2[2]), static_cast<std::uint32_t>(c2[3]))});
    // A sprite counts as one primitive, although it covers the area of two triangles.
    state->primitive_count += 1;
}

void EffectSystems::draw_mesh16(std::int16_t texture, std::uint32_t points, const fx::Mat4& m) {
    std::array<fx::Vec4, 16> mesh;
    for (std::uint32_t i = 0; i < 16; ++i)
        for (std::uint32_t j = 0; j < 4; ++j) mesh[i][j] = eefp::from_bits(image_word(points + 16 * i + 4 * j));
    std::array<Projected, 16> projected;
    // One rejection drops the whole mesh, before any state is written.
    if (project_points(m, mesh, projected, 0) != 0) return;
    mesh_state(texture);
    put_mesh_strips(projected, fx::ee::kMeshTexCoords);
}

// Must come before put_mesh_strips, whose registers carry neither texture nor colour. The alpha
// reference is 0, so only fully transparent pixels fail the test.
void EffectSystems::mesh_state(std::int16_t texture) {
    const std::uint64_t tex0 = texture_tex0(static_cast<std::uint32_t>(texture));
    open_state_block();
    add_pair(kAlphaAdditive, kAlpha);
    add_pair(kTex1Linear, kTex1);
    add_pair(kTestBase, kTest);
    add_pair(tex0, kTex0);
    add_pair(rgbaq(0x80), kRgbaq);
    close_state_block();
}

void EffectSystems::put_mesh_strips(std::span<const Projected, 16> points, std::uint32_t table) {
    std::array<std::array<std::uint32_t, 4>, 8> entries;
    // The whole table is read before the tag is pushed, so an address out of range throws without
    // leaving a partial primitive.
    for (std::uint32_t e = 0; e < 8; ++e)
        for (std::uint32_t j = 0; j < 4; ++j) entries[e][j] = image_word(table + 16 * e + 4 * j);
    EeFpuScope fpu;
    // The tag promises 4 loops of 9 registers, 72 words after the tag pair. The loops below must
    // push exactly that: 2 words for PRIM and 16 for the vertices, four times.
    packets->push_back(kMeshTag);
    packets->push_back(kMeshRegs);
    for (std::size_t k = 0; k < 4; ++k) {
        // Writing PRIM starts a new strip. Without it the last vertices of one row of four would
        // be joined to the next by stray triangles.
        packets->push_back(kStripPrim);
        packets->push_back(0);
        for (std::size_t v = 0; v < 4; ++v) {
            const Projected& p = points[4 * k + v];
            // Eight entries serve sixteen points: strips 0 and 2 use entries 0 to 3, strips 1 and
            // 3 use entries 4 to 7. Point 9, for example, takes entry 1.
            const auto& e = entries[(4 * k + v) % 8];
            const float q = ee_div(1.0f, eefp::cvtsi2ss(p[3]));
            packets->push_back(low_high(e[0], e[1]));
            // The third word of the entry is not used; the computed Q takes its place, and the
            // fourth word is passed through.
            packets->push_back(low_high(eefp::bits(q), e[3]));
            packets->push_back(low_high(static_cast<std::uint32_t>(p[0]), static_cast<std::uint32_t>(p[1])));
            packets->push_back(low_high(static_cast<std::uint32_t>(p[2]), static_cast<std::uint32_t>(p[3])));
        }
    }
    // Four strips of four vertices, two triangles each.
    state->primitive_count += 8;
}

}  // namespace mr
