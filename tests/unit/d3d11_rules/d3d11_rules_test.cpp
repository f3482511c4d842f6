// The Direct3D 11 renderer's portable rules: the GS ALPHA equation as a blend description, the
// letterbox of the frame and of movie pictures, the render-scale clamp and the shader flags word.
#include "game/gfx/d3d11_frame_layout.hpp"
#include "game/gfx/d3d11_vertex.hpp"
#include "game/gfx/gs_blend.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace mr {
namespace {

using F = GsBlendFactor;
using Op = GsBlendOp;

struct BlendRow {
    std::uint8_t alpha;
    const char* what;
    GsBlend expected;
};

const BlendRow kBlendRows[] = {
    {0x44, "Cs Cd As Cd: source alpha / inverse", {F::SourceAlpha, F::InverseSourceAlpha, Op::Add}},
    {0x48, "Cs 0 As Cd: source alpha / one", {F::SourceAlpha, F::One, Op::Add}},
    {0x42, "0 Cs As Cd: reverse subtract", {F::SourceAlpha, F::One, Op::ReverseSubtract}},
    {0x64, "Cs Cd FIX Cd: the blend factor", {F::BlendFactor, F::InverseBlendFactor, Op::Add}},
    {0x88, "Cs 0 As 0: source alpha / zero", {F::SourceAlpha, F::Zero, Op::Add}},
    {0x54, "Cs Cd Ad Cd: destination alpha", {F::DestAlpha, F::InverseDestAlpha, Op::Add}},
    {0x01, "Cd Cs As Cs", {F::InverseSourceAlpha, F::SourceAlpha, Op::Add}},
    {0x09, "Cd 0 As Cs", {F::One, F::SourceAlpha, Op::Add}},
    {0x40, "Cs Cs As Cd: the destination unchanged", {F::Zero, F::One, Op::Add}},
    {0x00, "Cs Cs As Cs: the source unchanged", {F::One, F::Zero, Op::Add}},
    {0x45, "Cd Cd As Cd: the destination unchanged", {F::Zero, F::One, Op::Add}},
    {0x80, "Cs Cs As 0: the GS writes 0", {F::Zero, F::Zero, Op::Add}},
    {0x85, "Cd Cd As 0: the GS writes 0", {F::Zero, F::Zero, Op::Add}},
    {0x8A, "0 0 As 0: the GS writes 0", {F::Zero, F::Zero, Op::Add}},
    {0x41, "Cd Cs As Cd: outside the table, first row", {F::SourceAlpha, F::InverseSourceAlpha, Op::Add}},
    {0x06, "0 Cd As Cs: outside the table, first row", {F::SourceAlpha, F::InverseSourceAlpha, Op::Add}},
    {0xC0, "Cs Cs As with the reserved D: first row", {F::SourceAlpha, F::InverseSourceAlpha, Op::Add}},
    {0x74, "reserved C counts as FIX", {F::BlendFactor, F::InverseBlendFactor, Op::Add}},
};

TEST(GsBlendForAlpha, TableOfEquations) {
    for (const BlendRow& row : kBlendRows) {
        const GsBlend got = gs_blend_for_alpha(row.alpha);
        EXPECT_EQ(got.source, row.expected.source) << row.what;
        EXPECT_EQ(got.destination, row.expected.destination) << row.what;
        EXPECT_EQ(got.op, row.expected.op) << row.what;
    }
}

// Every ALPHA byte whose A equals B is its D alone: Cs (one / zero), Cd (zero / one) or 0.
TEST(GsBlendForAlpha, EqualAAndBLeaveOnlyD) {
    for (unsigned a = 0; a < 4; ++a)
        for (unsigned c = 0; c < 4; ++c)
            for (unsigned d = 0; d < 3; ++d) {
                const auto alpha = static_cast<std::uint8_t>(a | a << 2 | c << 4 | d << 6);
                const GsBlend got = gs_blend_for_alpha(alpha);
                const GsBlend want = d == 0   ? GsBlend{F::One, F::Zero, Op::Add}
                                     : d == 1 ? GsBlend{F::Zero, F::One, Op::Add}
                                              : GsBlend{F::Zero, F::Zero, Op::Add};
                EXPECT_EQ(got, want) << "ALPHA 0x" << std::hex << unsigned(alpha);
            }
}

struct LetterboxRow {
    std::uint32_t client_width, client_height, base_width, game_width;
    ViewportRect expected;
};

TEST(LetterboxViewport, FitsTheFrameAspectCentredAtWholePixels) {
    const LetterboxRow rows[] = {
        {1280, 1024, 640, 640, {0, 32, 1280, 960}},       // 4:3 in a 5:4 client: bars above and below
        {1920, 1080, 854, 640, {0, 0, 1920, 1079.157f}},  // 16:9 frame (two 107-pixel sides)
        {1920, 1080, 640, 640, {240, 0, 1440, 1080}},     // 4:3 in 16:9: bars at the sides
        {960, 672, 640, 640, {32, 0, 896, 672}},          // the start-up client
        {1001, 600, 640, 640, {100, 0, 800, 600}},        // an odd margin rounds down
        {640, 600, 854, 640, {0, 120, 640, 359.7189f}},   // 16:9 in a near-square client
    };
    for (const LetterboxRow& r : rows) {
        const ViewportRect v =
            letterbox_viewport(r.client_width, r.client_height, r.base_width, r.game_width);
        const std::string at = std::to_string(r.client_width) + "x" + std::to_string(r.client_height) +
                               " base " + std::to_string(r.base_width);
        EXPECT_EQ(v.x, r.expected.x) << at;
        EXPECT_EQ(v.y, r.expected.y) << at;
        EXPECT_NEAR(v.width, r.expected.width, 1e-3) << at;
        EXPECT_NEAR(v.height, r.expected.height, 1e-3) << at;
    }
}

TEST(LetterboxViewport, AspectIsFourThirdsStretchedBySideColumns) {
    EXPECT_EQ(frame_aspect(640, 640), 1.3333334f);
    EXPECT_NEAR(frame_aspect(854, 640), 1.7791668f, 1e-6);
    // 16:9 at render scale 2 is a 1708 x 896 target, but the aspect only follows base / game width.
    EXPECT_EQ(frame_aspect(854, 640), frame_aspect(2 * 854, 2 * 640));
}

TEST(PictureViewport, AlwaysFourThirds) {
    const ViewportRect wide = picture_viewport(1920, 1080);
    EXPECT_EQ(wide.x, 240);
    EXPECT_EQ(wide.y, 0);
    EXPECT_EQ(wide.width, 1440);
    EXPECT_EQ(wide.height, 1080);
    const ViewportRect tall = picture_viewport(1280, 1024);
    EXPECT_EQ(tall.x, 0);
    EXPECT_EQ(tall.y, 32);
    EXPECT_EQ(tall.width, 1280);
    EXPECT_EQ(tall.height, 960);
    const ViewportRect odd = picture_viewport(1001, 600);
    EXPECT_EQ(odd.x, 100);  // 100.5 truncated
    EXPECT_EQ(odd.width, 800);
}

TEST(RenderScale, ClampedToOneToFour) {
    const int requested[] = {-3, 0, 1, 2, 3, 4, 5, 9};
    const std::uint32_t in_force[] = {1, 1, 1, 2, 3, 4, 4, 4};
    for (std::size_t i = 0; i < std::size(requested); ++i)
        EXPECT_EQ(clamp_render_scale(requested[i]), in_force[i]) << "scale " << requested[i];
}

TEST(ShaderFlags, CarriesTestFieldsOnlyWithAte) {
    // TEST 0x5000D: ATE, ATST GREATER, AREF 0, DATE and ZTE above bit 13.
    EXPECT_EQ(shader_flags(false, false, false, false, 0, 0x5000D), 0xDu << 6);
    // ATE, ATST GEQUAL, AREF 0x80, AFAIL FB_ONLY.
    const std::uint64_t test = 1 | 5 << 1 | 0x80 << 4 | 1 << 12;
    EXPECT_EQ(shader_flags(true, true, true, true, 3, test), kShaderTme | kShaderFge | kShaderAbe |
                                                                 kShaderTcc | 3u << 4 | kShaderAte | 5u << 7 |
                                                                 0x80u << 10 | 1u << 18);
    // The same fields without ATE are not carried.
    EXPECT_EQ(shader_flags(false, false, false, false, 1, test & ~1ull), 1u << 4);
}

}  // namespace
}  // namespace mr
