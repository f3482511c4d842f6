// The GS-emulating pixel program and the ALPHA blend states under Wine: raw vertices drawn through
// `vs_main` / `ps_main` into the colour target and read back.
#include "game/gfx/win/d3d11_impl.hpp"
#include "game/gfx/win/d3d11_renderer.hpp"
#include "tests/support/win/d3d11_readback.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace mr {
namespace {

using test::pixel_at;
using test::rgba;

struct Color {
    float r, g, b, a;  // GS units, 0..255
};

// Two triangles covering [x0, x1) x [y0, y1) in base pixels; S, T run over [s0, s1] x [t0, t1].
std::vector<VSIn> quad(float x0, float y0, float x1, float y1, Color c, std::uint32_t flags, float fog = 255,
                       float s0 = 0, float t0 = 0, float s1 = 1, float t1 = 1) {
    auto v = [&](float x, float y, float s, float t) {
        VSIn out;
        out.pos = {x, y};
        out.stq = {s, t, 1.0f};
        out.col = {c.r, c.g, c.b, c.a};
        out.fog = fog;
        out.flags = flags;
        return out;
    };
    return {v(x0, y0, s0, t0), v(x1, y0, s1, t0), v(x0, y1, s0, t1),
            v(x1, y0, s1, t0), v(x1, y1, s1, t1), v(x0, y1, s0, t1)};
}

struct GsProgram : ::testing::Test {
    D3d11Renderer renderer;
    win::ComPtr<ID3D11BlendState> write_all;     // no blending, all four channels written
    ID3D11PixelShader* pixel_program = nullptr;  // drawn instead of ps_main when set

    void SetUp() override {
        ASSERT_TRUE(renderer.init(nullptr, 640, 448)) << renderer.error();
        D3D11_BLEND_DESC d{};
        d.RenderTarget[0].BlendEnable = FALSE;
        d.RenderTarget[0].SrcBlend = d.RenderTarget[0].SrcBlendAlpha = D3D11_BLEND_ONE;
        d.RenderTarget[0].DestBlend = d.RenderTarget[0].DestBlendAlpha = D3D11_BLEND_ZERO;
        d.RenderTarget[0].BlendOp = d.RenderTarget[0].BlendOpAlpha = D3D11_BLEND_OP_ADD;
        d.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
        ASSERT_TRUE(SUCCEEDED(renderer.impl().device->CreateBlendState(&d, write_all.put())));
    }

    // A width x height texture of the given texels (red lowest) and its view.
    win::ComPtr<ID3D11ShaderResourceView> texture(std::uint32_t width, std::uint32_t height,
                                                  const std::vector<std::uint32_t>& texels) {
        const D3D11_TEXTURE2D_DESC d = texture_desc(width, height, DXGI_FORMAT_R8G8B8A8_UNORM,
                                                    D3D11_BIND_SHADER_RESOURCE, D3D11_USAGE_IMMUTABLE);
        const D3D11_SUBRESOURCE_DATA data{texels.data(), width * 4, 0};
        win::ComPtr<ID3D11Texture2D> tex;
        win::ComPtr<ID3D11ShaderResourceView> view;
        EXPECT_TRUE(SUCCEEDED(renderer.impl().device->CreateTexture2D(&d, &data, tex.put())));
        EXPECT_TRUE(
            SUCCEEDED(renderer.impl().device->CreateShaderResourceView(tex.get(), nullptr, view.put())));
        return view;
    }

    // Draws the vertices through vs_main / ps_main with `blend` (blend factor `factor` in all four
    // channels), `view` at t0 (white when null), and by default the depth test without writes and
    // no stencil, as the renderer draws the 2D layer's primitives.
    void draw(const std::vector<VSIn>& vertices, ID3D11BlendState* blend,
              ID3D11ShaderResourceView* view = nullptr,
              const std::array<std::uint8_t, 3>& fog_color = {0, 0, 0}, float stencil_pass = 0.0f,
              float factor = 1.0f, ID3D11DepthStencilState* depth_stencil = nullptr, UINT stencil_ref = 0,
              float depth_off = 0.0f) {
        D3d11Renderer::Impl& m = renderer.impl();
        ASSERT_TRUE(m.upload_vertices(vertices));
        m.write_frame(frame_constants(fog_color, m.base_width, m.base_height, stencil_pass, depth_off));
        ID3D11DeviceContext* c = m.context.get();
        m.set_target_viewport();
        c->RSSetState(m.no_scissor.get());
        c->IASetInputLayout(m.input_layout.get());
        c->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        ID3D11Buffer* vb = m.vertex_buffer.get();
        const UINT stride = sizeof(VSIn), offset = 0;
        c->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
        ID3D11Buffer* frame = m.frame_buffer.get();
        c->VSSetShader(m.vs_main.get(), nullptr, 0);
        c->VSSetConstantBuffers(0, 1, &frame);
        c->PSSetShader(pixel_program ? pixel_program : m.ps_main.get(), nullptr, 0);
        c->PSSetConstantBuffers(0, 1, &frame);
        ID3D11ShaderResourceView* srv = view ? view : m.white_view.get();
        c->PSSetShaderResources(0, 1, &srv);
        ID3D11SamplerState* sampler = m.point_wrap.get();
        c->PSSetSamplers(0, 1, &sampler);
        m.bind_color_target(true);
        c->OMSetDepthStencilState(depth_stencil ? depth_stencil : m.depth_test.get(), stencil_ref);
        const float f[4] = {factor, factor, factor, factor};
        c->OMSetBlendState(blend, f, 0xFFFFFFFFu);
        c->Draw(static_cast<UINT>(vertices.size()), 0);
    }

    RgbaImage target() {
        D3d11Renderer::Impl& m = renderer.impl();
        return test::read_texture(m.device.get(), m.context.get(), m.color_target.get());
    }
};

constexpr std::uint32_t kTfxShift = kShaderTfxShift;
constexpr std::uint32_t kModulate = 0u << kTfxShift, kDecal = 1u << kTfxShift, kHighlight = 2u << kTfxShift,
                        kHighlight2 = 3u << kTfxShift;

// The alpha-test part of the flags word: ATE, ATST, AREF, AFAIL.
constexpr std::uint32_t alpha_test(std::uint32_t atst, std::uint32_t aref, std::uint32_t afail) {
    return shader_flags(false, false, false, false, 0, 1 | atst << 1 | aref << 4 | afail << 12);
}

TEST_F(GsProgram, TextureFunctionFogAndAlphaTest) {
    struct Row {
        const char* what;
        Color col;
        std::uint32_t flags;
        std::uint32_t texel;  // the whole texture (red lowest); ignored without TME
        float fog;
        std::array<std::uint8_t, 3> fog_color;
        std::uint32_t expected;  // colour with the output alpha saturate(a / 128)
    };
    const std::uint32_t tex = kShaderTme, tcc = kShaderTme | kShaderTcc;
    const Row rows[] = {
        {"untextured", {200, 100, 50, 32}, 0, 0, 255, {}, rgba(200, 100, 50, 64)},
        {"colour fractions floor", {200.7f, 100.2f, 49.99995f, 128}, 0, 0, 255, {}, rgba(200, 100, 50, 255)},
        {"MODULATE 128 is the texel; texel alpha 255 is 128",
         {128, 128, 128, 128},
         tcc | kModulate,
         rgba(10, 200, 255, 255),
         255,
         {},
         rgba(10, 200, 255, 255)},
        {"texel alpha 254 is 127",
         {128, 128, 128, 128},
         tcc | kModulate,
         rgba(10, 200, 255, 254),
         255,
         {},
         rgba(10, 200, 255, 253)},
        {"MODULATE 255 gives floor(t x 255 / 128), clamped",
         {255, 255, 255, 255},
         tex | kModulate,
         rgba(100, 200, 1, 0),
         255,
         {},
         rgba(199, 255, 1, 255)},
        {"DECAL with TCC takes the texel alpha",
         {7, 7, 7, 128},
         tcc | kDecal,
         rgba(1, 2, 3, 64),
         255,
         {},
         rgba(1, 2, 3, 64)},
        {"DECAL without TCC keeps the vertex alpha",
         {7, 7, 7, 32},
         tex | kDecal,
         rgba(1, 2, 3, 255),
         255,
         {},
         rgba(1, 2, 3, 64)},
        {"HIGHLIGHT adds the alpha",
         {64, 64, 64, 10},
         tcc | kHighlight,
         rgba(100, 100, 100, 100),
         255,
         {},
         rgba(60, 60, 60, 120)},
        {"HIGHLIGHT2 takes the texel alpha",
         {64, 64, 64, 10},
         tcc | kHighlight2,
         rgba(100, 100, 100, 100),
         255,
         {},
         rgba(60, 60, 60, 100)},
        {"fog 255 floors c x 255 / 256",
         {255, 128, 0, 128},
         kShaderFge,
         0,
         255,
         {0, 0, 0},
         rgba(254, 127, 0, 255)},
        {"fog 0 is the fog colour",
         {255, 128, 0, 128},
         kShaderFge,
         0,
         0,
         {255, 128, 9},
         rgba(254, 127, 8, 255)},
        {"fog 128 mixes",
         {200, 200, 200, 128},
         kShaderFge,
         0,
         128,
         {100, 100, 100},
         rgba(149, 149, 149, 255)},
        {"ATST ALWAYS draws", {30, 30, 30, 128}, alpha_test(1, 200, 0), 0, 255, {}, rgba(30, 30, 30, 255)},
        {"ATST NEVER with FB_ONLY draws",
         {30, 30, 30, 128},
         alpha_test(0, 0, 1),
         0,
         255,
         {},
         rgba(30, 30, 30, 255)},
        {"ATST NEVER with RGB_ONLY draws",
         {30, 30, 30, 128},
         alpha_test(0, 0, 3),
         0,
         255,
         {},
         rgba(30, 30, 30, 255)},
        {"GEQUAL 64 passes 64", {30, 30, 30, 64}, alpha_test(5, 64, 0), 0, 255, {}, rgba(30, 30, 30, 128)},
        {"LESS 64 passes 63", {30, 30, 30, 63}, alpha_test(2, 64, 0), 0, 255, {}, rgba(30, 30, 30, 126)},
    };
    for (const Row& row : rows) {
        renderer.clear(0, 0, 0);
        win::ComPtr<ID3D11ShaderResourceView> view;
        if (row.flags & kShaderTme) view = texture(4, 4, std::vector<std::uint32_t>(16, row.texel));
        draw(quad(8, 8, 12, 12, row.col, row.flags, row.fog), write_all.get(), view.get(), row.fog_color);
        const RgbaImage image = target();
        EXPECT_EQ(pixel_at(image, 9, 9), row.expected)
            << row.what << ": got 0x" << std::hex << pixel_at(image, 9, 9) << " want 0x" << row.expected;
        EXPECT_EQ(pixel_at(image, 12, 12), rgba(0, 0, 0)) << row.what << ": outside the quad";
    }
}

// The texture coordinates are S / Q and T / Q at each pixel: a quad whose S, T and Q are all scaled
// by one factor samples the same texels, whatever the factor (the scene's perspective textures).
TEST_F(GsProgram, TextureCoordinatesAreDividedByQ) {
    std::vector<std::uint32_t> texels;
    for (std::uint32_t i = 0; i < 16; ++i)
        texels.push_back(rgba(static_cast<std::uint8_t>(i * 15), static_cast<std::uint8_t>(255 - i * 11),
                              static_cast<std::uint8_t>(i * i), 255));
    const win::ComPtr<ID3D11ShaderResourceView> view = texture(4, 4, texels);
    for (const float q : {1.0f, 2.0f, 0.5f, 3.0f}) {
        renderer.clear(0, 0, 0);
        // Texel centres: GS pixel x samples the texture at x itself, an edge between texels at x / 4.
        const float s0 = 0.125f * q, s1 = 1.125f * q;
        std::vector<VSIn> vertices =
            quad(8, 8, 12, 12, {128, 128, 128, 128}, kShaderTme | kDecal, 255, s0, s0, s1, s1);
        for (VSIn& v : vertices) v.stq[2] = q;
        draw(vertices, write_all.get(), view.get());
        const RgbaImage image = target();
        for (std::uint32_t y = 0; y < 4; ++y)
            for (std::uint32_t x = 0; x < 4; ++x)
                EXPECT_EQ(pixel_at(image, 8 + x, 8 + y) & 0xFFFFFF, texels[y * 4 + x] & 0xFFFFFF)
                    << "Q " << q << " at " << x << "," << y;
    }
}

// Quad vertices at one depth.
std::vector<VSIn> at_depth(std::vector<VSIn> vertices, float depth) {
    for (VSIn& v : vertices) v.depth = depth;
    return vertices;
}

// The alpha test's pass/fail table: which pixels the program writes, for every ATST against AREF 64
// at alpha 63, 64 and 65, for every AFAIL of a failing test, and for the destination-alpha marking
// pass. A pixel left out leaves the black target as it was, whatever depth the buffer holds (the
// layer's primitives lie at depth 0, nearer than anything stored).
TEST_F(GsProgram, AlphaTestTableDecidesWhichPixelsAreWritten) {
    struct Row {
        const char* what;
        float alpha;
        std::uint32_t flags;
        float marking;  // the stencil-pass switch
        bool written;
    };
    std::vector<Row> rows;
    const char* const names[] = {"NEVER", "ALWAYS", "LESS",    "LEQUAL",
                                 "EQUAL", "GEQUAL", "GREATER", "NOTEQUAL"};
    // Written at alpha 63, 64, 65 with AREF 64 and AFAIL KEEP.
    const std::array<bool, 3> written[] = {{false, false, false}, {true, true, true},   {true, false, false},
                                           {true, true, false},   {false, true, false}, {false, true, true},
                                           {false, false, true},  {true, false, true}};
    for (std::uint32_t atst = 0; atst < 8; ++atst)
        for (std::uint32_t k = 0; k < 3; ++k)
            rows.push_back({names[atst], 63.0f + static_cast<float>(k), alpha_test(atst, 64, 0), 0.0f,
                            written[atst][k]});
    rows.push_back({"NEVER with ZB_ONLY", 128, alpha_test(0, 0, 2), 0.0f, false});
    rows.push_back({"NEVER with FB_ONLY", 128, alpha_test(0, 0, 1), 0.0f, true});
    rows.push_back({"NEVER with RGB_ONLY", 128, alpha_test(0, 0, 3), 0.0f, true});
    rows.push_back({"the marking pass keeps alpha 128", 128, 0, 1.0f, true});
    rows.push_back({"the marking pass drops alpha 127", 127, 0, 1.0f, false});
    rows.push_back({"the marking pass drops a failing test", 200, alpha_test(0, 0, 0), 1.0f, false});
    D3d11Renderer::Impl& m = renderer.impl();
    for (const float stored : {0.0f, 0.25f, kFarDepth}) {
        for (const Row& row : rows) {
            renderer.clear(0, 0, 0);
            m.context->ClearDepthStencilView(m.depth_dsv.get(), D3D11_CLEAR_DEPTH, stored, 0);
            draw(quad(8, 8, 12, 12, {90, 90, 90, row.alpha}, row.flags), write_all.get(), nullptr, {0, 0, 0},
                 row.marking);
            const std::uint32_t got = pixel_at(target(), 9, 9) & 0xFFFFFFu;
            EXPECT_EQ(got, row.written ? 0x5A5A5Au : 0u)
                << row.what << " at alpha " << row.alpha << ", stored depth " << stored;
        }
    }
}

// Scene and effect pixels keep their own depth test: a kept pixel is drawn where it is not behind
// the stored depth, a dropped one nowhere, and a depth-writing draw stores only its kept pixels.
TEST_F(GsProgram, AlphaTestedPixelsKeepTheirDepthTest) {
    D3d11Renderer::Impl& m = renderer.impl();
    const std::uint32_t never = alpha_test(0, 0, 0), pass = alpha_test(5, 64, 0);
    renderer.clear(0, 0, 0);
    // Depth 0.4 over [0, 8), its left half dropped by a failing test while writing depth.
    draw(at_depth(quad(0, 0, 4, 8, {10, 0, 0, 128}, never), 0.4f), write_all.get(), nullptr, {}, 0.0f, 1.0f,
         m.depth_write.get());
    draw(at_depth(quad(4, 0, 8, 8, {20, 0, 0, 128}, pass), 0.4f), write_all.get(), nullptr, {}, 0.0f, 1.0f,
         m.depth_write.get());
    // Farther (0.6) everywhere: only where the dropped pixels left the cleared depth.
    draw(at_depth(quad(0, 0, 8, 8, {0, 30, 0, 128}, pass), 0.6f), write_all.get(), nullptr, {}, 0.0f, 1.0f,
         m.depth_test.get());
    // Nearer (0.2) but failing: nowhere.
    draw(at_depth(quad(0, 0, 8, 8, {0, 0, 40, 128}, never), 0.2f), write_all.get(), nullptr, {}, 0.0f, 1.0f,
         m.depth_test.get());
    const RgbaImage image = target();
    EXPECT_EQ(pixel_at(image, 2, 4) & 0xFFFFFFu, rgba(0, 30, 0) & 0xFFFFFFu) << "no depth was written there";
    EXPECT_EQ(pixel_at(image, 6, 4) & 0xFFFFFFu, rgba(20, 0, 0) & 0xFFFFFFu)
        << "the kept pixels' depth hides";
}

// The destination-alpha marks ignore the depth drawn so far (the depth-off switch puts kept pixels
// at depth 0): at every stored depth, and for a primitive far behind it, exactly the pixels with
// bit 7 that pass the alpha test are marked.
TEST_F(GsProgram, MarkingMarksBit7AtEveryStoredDepth) {
    D3d11Renderer::Impl& m = renderer.impl();
    const std::uint32_t never = alpha_test(0, 0, 0);
    for (const float stored : {0.0f, 0.25f, kFarDepth}) {
        renderer.clear(0, 0, 0);
        m.context->ClearDepthStencilView(m.depth_dsv.get(), D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, stored,
                                         0);
        const auto mark = [&](float x0, float alpha, std::uint32_t flags) {
            draw(at_depth(quad(x0, 0, x0 + 8, 8, {0, 0, 0, alpha}, flags), 0.9f), m.alpha_only_blend.get(),
                 nullptr, {0, 0, 0}, 1.0f, 1.0f, m.stencil_mark.get(), 1, 1.0f);
        };
        mark(0, 200, 0);
        mark(8, 127, 0);
        mark(16, 200, never);
        draw(quad(0, 0, 24, 8, {0, 200, 0, 128}, 0), write_all.get(), nullptr, {0, 0, 0}, 0.0f, 1.0f,
             m.stencil_depth_test.get(), 1);
        const RgbaImage image = target();
        EXPECT_EQ(pixel_at(image, 4, 4) & 0xFFFFFFu, rgba(0, 200, 0) & 0xFFFFFFu)
            << "bit 7, depth " << stored;
        EXPECT_EQ(pixel_at(image, 12, 4) & 0xFFFFFFu, 0u) << "alpha 127, depth " << stored;
        EXPECT_EQ(pixel_at(image, 20, 4) & 0xFFFFFFu, 0u) << "failing alpha test, depth " << stored;
    }
}

TEST_F(GsProgram, ModulateAtVertexColour128DrawsATexturesExactTexels) {
    std::vector<std::uint32_t> texels(16);
    for (std::uint32_t i = 0; i < 16; ++i)
        texels[i] = rgba(std::uint8_t(i * 16 + 3), std::uint8_t(255 - i * 13), std::uint8_t(i * 7), 255);
    const auto view = texture(4, 4, texels);
    renderer.clear(0, 0, 0);
    // Texel centres at the pixel centres: S from 0.5/4 at x 20 to 4.5/4 at x 24.
    draw(quad(20, 30, 24, 34, {128, 128, 128, 128}, kShaderTme | kShaderTcc | kModulate, 255, 0.125f, 0.125f,
              1.125f, 1.125f),
         write_all.get(), view.get());
    const RgbaImage image = target();
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(pixel_at(image, 20 + x, 30 + y), texels[y * 4 + x]) << "texel " << x << "," << y;
    EXPECT_EQ(pixel_at(image, 19, 30), rgba(0, 0, 0));
    EXPECT_EQ(pixel_at(image, 24, 33), rgba(0, 0, 0));
}

TEST_F(GsProgram, BlendStatesFollowTheGsEquation) {
    struct Row {
        std::uint8_t alpha;
        float fix;  // blend factor FIX/128
        Color source;
        std::array<std::uint8_t, 3> destination;
        std::array<int, 3> expected;
    };
    const Row rows[] = {
        {0x44, 1, {200, 100, 50, 64}, {0, 0, 0}, {100, 50, 25}},             // Cs F + Cd (1 - F)
        {0x48, 1, {100, 100, 100, 128}, {50, 50, 50}, {150, 150, 150}},      // Cs F + Cd
        {0x42, 1, {100, 100, 100, 64}, {200, 200, 200}, {150, 150, 150}},    // Cd - Cs F
        {0x64, 0.5f, {200, 200, 200, 0}, {100, 100, 100}, {150, 150, 150}},  // FIX 64
        {0x88, 1, {200, 100, 50, 64}, {255, 255, 255}, {100, 50, 25}},       // Cs F
        {0x54, 1, {90, 80, 70, 0}, {255, 255, 255}, {90, 80, 70}},           // Ad = 1 after a clear
        {0x40, 1, {200, 100, 50, 64}, {10, 20, 30}, {10, 20, 30}},           // Cd
        {0x00, 1, {1, 2, 3, 64}, {255, 255, 255}, {1, 2, 3}},                // Cs
        {0x80, 1, {200, 100, 50, 64}, {255, 255, 255}, {0, 0, 0}},           // the GS writes 0
        {0x41, 1, {200, 100, 50, 64}, {0, 0, 0}, {100, 50, 25}},             // outside the table: first row
    };
    for (const Row& row : rows) {
        renderer.clear(row.destination[0], row.destination[1], row.destination[2]);
        ID3D11BlendState* state = renderer.impl().blend_state_for_alpha(row.alpha);
        ASSERT_NE(state, nullptr);
        draw(quad(8, 8, 12, 12, row.source, kShaderAbe), state, nullptr, {0, 0, 0}, 0.0f, row.fix);
        const std::uint32_t got = pixel_at(target(), 9, 9);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(int(got >> (8 * ch) & 0xFF), row.expected[ch], 1)
                << "ALPHA 0x" << std::hex << int(row.alpha) << " channel " << ch;
        EXPECT_EQ(got >> 24, 255u) << "destination alpha kept, ALPHA 0x" << std::hex << int(row.alpha);
    }
}

TEST_F(GsProgram, StencilMarkThenStencilTestDrawsOnlyWhereMarked) {
    D3d11Renderer::Impl& m = renderer.impl();
    renderer.clear(0, 0, 0);  // stencil 0
    // Mark [8, 12) with 1, writing alpha only.
    draw(quad(8, 8, 12, 12, {200, 200, 200, 128}, 0), m.alpha_only_blend.get(), nullptr, {}, 0.0f, 1.0f,
         m.stencil_mark.get(), 1);
    RgbaImage image = target();
    EXPECT_EQ(pixel_at(image, 9, 9), rgba(0, 0, 0, 255)) << "alpha-only writes no colour";
    // Over [4, 16): DATM 1 draws only inside the mark, DATM 0 only outside.
    draw(quad(4, 4, 16, 16, {50, 0, 0, 128}, 0), m.opaque_blend.get(), nullptr, {}, 0.0f, 1.0f,
         m.stencil_depth_test.get(), 1);
    draw(quad(4, 4, 16, 16, {0, 60, 0, 128}, 0), m.opaque_blend.get(), nullptr, {}, 0.0f, 1.0f,
         m.stencil_depth_test.get(), 0);
    image = target();
    EXPECT_EQ(pixel_at(image, 9, 9), rgba(50, 0, 0));
    EXPECT_EQ(pixel_at(image, 5, 5), rgba(0, 60, 0));
    EXPECT_EQ(pixel_at(image, 14, 10), rgba(0, 60, 0));
}

TEST_F(GsProgram, DepthStatesTestLessOrEqualAndWriteOnlyWhenAsked) {
    D3d11Renderer::Impl& m = renderer.impl();
    struct Step {
        float depth;
        ID3D11DepthStencilState* state;
        Color col;
        std::uint32_t expected;  // at the quad after the step
    };
    const Step steps[] = {
        {0.5f, m.depth_write.get(), {10, 0, 0, 128}, rgba(10, 0, 0)},  // cleared to the far end: passes
        {0.6f, m.depth_test.get(), {20, 0, 0, 128}, rgba(10, 0, 0)},   // farther: hidden
        {0.5f, m.depth_test.get(), {30, 0, 0, 128}, rgba(30, 0, 0)},   // equal passes
        {0.3f, m.depth_test.get(), {40, 0, 0, 128}, rgba(40, 0, 0)},   // nearer passes, writes nothing
        {0.4f, m.depth_write.get(), {50, 0, 0, 128}, rgba(50, 0, 0)},  // still 0.5 stored: passes
        {0.45f, m.stencil_depth_test.get(), {60, 0, 0, 128}, rgba(50, 0, 0)},  // farther than 0.4: hidden
        {0.9f, m.depth_off.get(), {70, 0, 0, 128}, rgba(70, 0, 0)},            // no test
    };
    renderer.clear(0, 0, 0);
    for (const Step& step : steps) {
        draw(at_depth(quad(8, 8, 12, 12, step.col, 0), step.depth), m.opaque_blend.get(), nullptr, {}, 0.0f,
             1.0f, step.state, 0);
        EXPECT_EQ(pixel_at(target(), 9, 9), step.expected) << "depth " << step.depth;
    }
}

TEST_F(GsProgram, BlendStatesAreCachedByEquation) {
    D3d11Renderer::Impl& m = renderer.impl();
    ID3D11BlendState* zero = m.blend_state_for_alpha(0x80);
    EXPECT_EQ(m.blend_state_for_alpha(0x85), zero);  // the same equation, the same state
    EXPECT_EQ(m.blend_state_for_alpha(0x8A), zero);
    EXPECT_NE(m.blend_state_for_alpha(0x44), m.blend_state_for_alpha(0x54));
    EXPECT_EQ(m.blend_state_for_alpha(0x44), m.blend_state_for_alpha(0x41));  // fallback is the first row
    EXPECT_EQ(m.blend_states.size(), 3u);
    EXPECT_EQ(m.blend_states.count(blend_state_key(gs_blend_for_alpha(0x44))), 1u);
    EXPECT_EQ(blend_state_key(gs_blend_for_alpha(0x44)), std::uint32_t(D3D11_BLEND_SRC_ALPHA) |
                                                             std::uint32_t(D3D11_BLEND_INV_SRC_ALPHA) << 8 |
                                                             std::uint32_t(D3D11_BLEND_OP_ADD) << 16);
}

}  // namespace
}  // namespace mr
