/*
 * Builds the VU1 data memory that the model programs read in tests. Record builders turn vertices
 * into plain quadword lists in the layout of one program family, and a batch queues those lists
 * under addresses relative to TOP. The VU itself changes only when a batch is written or a bone is
 * loaded, and both go to the same data memory, so where their addresses meet the later call wins.
 */
#include "tests/support/vu1_model_batch.hpp"

#include <cstring>
#include <iterator>
#include <limits>

#include "tests/support/gif_packet_builder.hpp"

namespace mr::test {

// The third row feeds z into both z and W, so the division by W gives perspective: (20, 40, 2) has
// W = 2, lands on (10, 20) and gets fog 10 + 100 / 2 = 60.
BoneConstants BoneConstants::plain() {
    BoneConstants b;
    b.q[0] = {1, 0, 0, 0};
    b.q[1] = {0, 1, 0, 0};
    b.q[2] = {0, 0, 1, 1};
    b.q[3] = {0, 0, 0, 0};
    b.q[4] = {1, 0, 0, 0};
    b.q[5] = {0, 1, 0, 0};
    b.q[6] = {0, 0, 1, 0};
    // The constant w of the light vector scales the fourth colour row, adding 0.25 x 0.125 =
    // 0.03125 to each channel whatever the normal.
    b.q[7] = {0, 0, 0, 0.25f};
    b.q[8] = {0.5f, 0.25f, 0.125f, 1};
    b.q[9] = {0.25f, 0.5f, 0.25f, 1};
    b.q[10] = {0.125f, 0.25f, 0.5f, 1};
    b.q[11] = {0.125f, 0.125f, 0.125f, 0};
    b.q[12] = {-1000, -1000, 0, 0.5f};
    b.q[13] = {1000, 1000, 0, 100};
    b.q[14] = {0, 0, 0, 10};
    b.q[15] = {0, 0, 0.5f, 100};
    return b;
}

Vif1Vu1::Qword quad(const Vec4& v) {
    Vif1Vu1::Qword q;
    q.set(0, v.x);
    q.set(1, v.y);
    q.set(2, v.z);
    q.set(3, v.w);
    return q;
}

// Stores the words as raw bits, so integers such as flags and headers are not converted to float.
Vif1Vu1::Qword quad_bits(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t w) {
    Vif1Vu1::Qword q;
    q.w = {x, y, z, w};
    return q;
}

void load_bone(Vif1Vu1& vu, const BoneConstants& bone) {
    for (std::size_t k = 0; k < 16; ++k) vu.data[k] = quad(bone.q[k]);
    // Shifted by one because VF00 is the hardware constant (0, 0, 0, 1).
    for (std::size_t k = 1; k <= 12; ++k) vu.vf[k] = vu.data[k - 1];
    vu.vf[19] = vu.data[14];
}

GifTag textured_triangle_tag(std::uint32_t count) {
    // Each loop covers ten quadwords, matching program 11's output step; descriptor 0xF makes the
    // GIF skip the copied one.
    return GifTag{.nloop = count,
                  .eop = true,
                  .pre = true,
                  .prim = 0x3 | 0x10 | 0x20,
                  .regs = {0xF, kGifSt, kGifRgbaq, kGifXyzf2, kGifSt, kGifRgbaq, kGifXyzf2, kGifSt, kGifRgbaq,
                           kGifXyzf2}};
}

ModelBatch::ModelBatch(std::uint32_t top, const GifTag& tag) : top_(top) {
    Vif1Vu1::Qword q;
    q.w = tag.qword();
    writes_.emplace_back(top, q);
}

ModelBatch& ModelBatch::header(std::uint16_t word) {
    writes_.emplace_back(top_ + 1, quad_bits(word, 0, 0, 0));
    return *this;
}

ModelBatch& ModelBatch::record(std::uint32_t first, const std::vector<Vif1Vu1::Qword>& quadwords) {
    for (std::size_t k = 0; k < quadwords.size(); ++k)
        writes_.emplace_back(top_ + first + static_cast<std::uint32_t>(k), quadwords[k]);
    return *this;
}

void ModelBatch::write(Vif1Vu1& vu) const {
    // The mask needs a power-of-two size: TOP 1020 with offset 6 wraps to quadword 2, which is
    // among the bone constants. Writes run in queue order, so a later one replaces an earlier one
    // at the same address.
    for (const auto& [address, q] : writes_) vu.data[address & (Vif1Vu1::kDataQwords - 1)] = q;
}

// Three positions and three colours give 11 quadwords, four of each give 14, the steps of programs
// 11 and 12. A different number of colours would shift everything after them.
std::vector<Vif1Vu1::Qword> lit_textured_record(const std::vector<Vec4>& positions, const Vec4& normal,
                                                const std::vector<Vec4>& colours, std::uint32_t flag) {
    std::vector<Vif1Vu1::Qword> r;
    for (const Vec4& p : positions) r.push_back(quad(p));
    // Needs at least two positions. The transform takes its w from VF00, so this slot is free for
    // the flag.
    r[1].w[3] = flag;
    r.push_back(quad(normal));
    for (const Vec4& c : colours) r.push_back(quad(c));
    r.push_back(quad_bits(0x11, 0x22, 0x33, 0x44));  // copied GIF data
    for (std::size_t k = 0; k < positions.size(); ++k)
        r.push_back(quad({0.25f * static_cast<float>(k), 0.5f, 1.0f, 0}));
    return r;
}

// Three vertices give 9 quadwords untextured and 13 textured, the input steps of programs 13 and
// 15.
std::vector<Vif1Vu1::Qword> smooth_lit_record(const std::vector<Vec4>& positions,
                                              const std::vector<Vec4>& normals,
                                              const std::vector<Vec4>& colours, std::uint32_t flag,
                                              bool textured) {
    std::vector<Vif1Vu1::Qword> r;
    for (const Vec4& p : positions) r.push_back(quad(p));
    r[1].w[3] = flag;
    for (const Vec4& v : normals) r.push_back(quad(v));
    for (const Vec4& c : colours) r.push_back(quad(c));
    if (textured) {
        r.push_back(quad_bits(0x11, 0x22, 0x33, 0x44));  // copied GIF data
        for (std::size_t k = 0; k < positions.size(); ++k)
            r.push_back(quad({0.25f * static_cast<float>(k), 0.5f, 1.0f, 0}));
    }
    return r;
}

std::vector<Vif1Vu1::Qword> flat_lit_record(const std::vector<Vec4>& corners, const Vec4& normal,
                                            const Vec4& colour, std::uint32_t flag, bool textured) {
    std::vector<Vif1Vu1::Qword> r;
    for (const Vec4& p : corners) r.push_back(quad(p));
    r[1].w[3] = flag;
    r.push_back(quad(normal));
    r.push_back(quad(colour));
    if (textured) {
        r.push_back(quad_bits(0x11, 0x22, 0x33, 0x44));  // copied GIF data
        for (std::size_t k = 0; k < corners.size(); ++k)
            r.push_back(quad({0.25f * static_cast<float>(k), 0.5f, 1.0f, 0}));
        // Fills the tenth quadword, as program 03 advances by 10 per record.
        r.push_back(quad_bits(0xDEAD, 0xBEEF, 0, 0));  // not read
    }
    return r;
}

GifTag untextured_triangle_tag(std::uint32_t count, std::vector<std::uint32_t> regs) {
    // The length of `regs` must equal the quadwords a program emits per triangle, for example 4
    // for program 00 and 6 for program 13.
    return GifTag{.nloop = count, .eop = true, .pre = true, .prim = 0x3 | 0x20, .regs = std::move(regs)};
}

}  // namespace mr::test

namespace mr::test {

std::vector<Vif1Vu1::Qword> lit_quad_record(const std::vector<Vec4>& positions,
                                            const std::vector<Vec4>& normals,
                                            const std::vector<Vec4>& colours, std::uint32_t flag) {
    std::vector<Vif1Vu1::Qword> r;
    for (const Vec4& p : positions) r.push_back(quad(p));
    r[1].w[3] = flag;
    for (const Vec4& n : normals) r.push_back(quad(n));
    for (const Vec4& c : colours) r.push_back(quad(c));
    return r;
}

}  // namespace mr::test

namespace mr::test {

float HostileFloats::operator()(float lo, float hi) {
    static constexpr float kSpecials[] = {std::numeric_limits<float>::quiet_NaN(),
                                          -std::numeric_limits<float>::quiet_NaN(),
                                          std::numeric_limits<float>::infinity(),
                                          -std::numeric_limits<float>::infinity(),
                                          1e-40f,
                                          -1e-40f,
                                          0.0f,
                                          -0.0f,
                                          3e38f,
                                          -3e38f,
                                          1000.0f,
                                          0.5f};
    // Special values ignore lo and hi. Every call advances the shared generator, so a repeatable
    // sweep needs the same seed and the same order of draws.
    if (rng_() % 8 == 0) return kSpecials[rng_() % std::size(kSpecials)];
    return std::uniform_real_distribution<float>(lo, hi)(rng_);
}

}  // namespace mr::test

namespace mr::test {

std::vector<Vec4> minus_zero_winding() {
    // In units of 1e-38 the cross products are -81, 115 and -35, so the partial sum 34 is still
    // normal and only the final -1 falls below the smallest normal float, about 1.18e-38.
    constexpr float kTiny = 1e-19f;
    return {{11 * kTiny, 13 * kTiny, 1, 0}, {13 * kTiny, 8 * kTiny, 1, 0}, {10 * kTiny, 15 * kTiny, 1, 0}};
}

}  // namespace mr::test
