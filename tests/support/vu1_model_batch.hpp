#pragma once
// Model batches for the VU1 model programs: the bone's constant quadwords 0 to 15 (loaded into
// VF01..VF12 and VF19 as the model draw does) and batches of primitive records at TOP.

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "game/gfx/vif1_vu1.hpp"
#include "tests/support/gif_packet_builder.hpp"

namespace mr::test {

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
};

// Quadwords 0..15 of a bone: position matrix (0..3), light matrix (4..7), light colours (8..11),
// bounds (12, 13), fog (14, its w the base) and scales (15: z colour scale, w fog scale).
struct BoneConstants {
    std::array<Vec4, 16> q;
    // A transform that keeps x and y and takes w from z, unit light matrix, bounds of +-1000 in x
    // and y and 0.5..100 in w, a colour scale of 0.5 and fog 10 + 100 / w.
    static BoneConstants plain();
};

// Quadwords 0..15 = the constants, VF01..VF12 = quadwords 0..11, VF19 = quadword 14.
void load_bone(Vif1Vu1& vu, const BoneConstants& bone);

Vif1Vu1::Qword quad(const Vec4& v);
Vif1Vu1::Qword quad_bits(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t w);

// A batch of records laid out from a start quadword (addresses wrap at 1,024).
class ModelBatch {
public:
    // The GIF tag at TOP.
    ModelBatch(std::uint32_t top, const GifTag& tag);
    // A header word at TOP + 1 (quad programs).
    ModelBatch& header(std::uint16_t word);
    // One record of the given quadwords from `first` + record index x record size.
    ModelBatch& record(std::uint32_t first, const std::vector<Vif1Vu1::Qword>& quadwords);
    void write(Vif1Vu1& vu) const;

private:
    std::uint32_t top_;
    std::vector<std::pair<std::uint32_t, Vif1Vu1::Qword>> writes_;
};

// A triangle or quad record for the programs with one normal and one colour per vertex, with
// texture coordinates: positions (w of vertex 1's quadword: the flag word's bits), normal,
// colours, one GIF quadword, texture coordinates.
// The PACKED tag of the textured triangle programs' output: PRIM triangle with texture and fog,
// per triangle a skipped quadword and three (ST, RGBAQ, XYZF2).
GifTag textured_triangle_tag(std::uint32_t count);

std::vector<Vif1Vu1::Qword> lit_textured_record(const std::vector<Vec4>& positions, const Vec4& normal,
                                                const std::vector<Vec4>& colours, std::uint32_t flag);

// A triangle record for the programs with a normal and a colour per vertex (programs 13 and 15):
// positions (w of vertex 1's quadword: the flag word's bits), normals, colours, and when textured
// one GIF quadword and the texture coordinates.
std::vector<Vif1Vu1::Qword> smooth_lit_record(const std::vector<Vec4>& positions,
                                              const std::vector<Vec4>& normals,
                                              const std::vector<Vec4>& colours, std::uint32_t flag,
                                              bool textured);

// A record of the flat-shaded triangle program (program 00): corners A, B (w: the flag word's
// bits) and C, the face normal, the colour.
// With textured, program 03's record: then a copied GIF quadword, the three texture coordinates
// and one quadword that is not read.
std::vector<Vif1Vu1::Qword> flat_lit_record(const std::vector<Vec4>& corners, const Vec4& normal,
                                            const Vec4& colour, std::uint32_t flag, bool textured = false);

// The PACKED tag of the untextured triangle programs: PRIM triangle with fog, `regs` per triangle.
GifTag untextured_triangle_tag(std::uint32_t count, std::vector<std::uint32_t> regs);

}  // namespace mr::test

namespace mr::test {

// A quad record for the lit, untextured quad programs: four positions (w of vertex 1's quadword:
// the flag word's bits), then the normals, then the colours (one each for program 02, four each
// for program 14).
std::vector<Vif1Vu1::Qword> lit_quad_record(const std::vector<Vec4>& positions,
                                            const std::vector<Vec4>& normals,
                                            const std::vector<Vec4>& colours, std::uint32_t flag);

}  // namespace mr::test

namespace mr::test {

// Values for the random sweeps of the model programs: uniform in [lo, hi), and one time in eight a
// hostile one instead (NaN of either sign, infinities, denormals, zeros of either sign, values near
// the float limits, a bound, one half).
class HostileFloats {
public:
    explicit HostileFloats(std::uint32_t seed) : rng_(seed) {}
    float operator()(float lo, float hi);
    std::mt19937& rng() { return rng_; }

private:
    std::mt19937 rng_;
};

}  // namespace mr::test

namespace mr::test {

// Three positions (z = 1, so screen = position under BoneConstants::plain) of about 1e-18 whose
// winding sum ((p0 x p1) + (p1 x p2)) + (p2 x p0), in the model programs' order, is a negative
// denormal that the EE mode flushes to -0: a primitive with a winding of -0.
std::vector<Vec4> minus_zero_winding();

}  // namespace mr::test
