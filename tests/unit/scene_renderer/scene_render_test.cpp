// The render pass: VU1 runs of the draw records, textures of list draws and unit parts, grouping,
// drawing order, the Q-depth estimate, the EE bank scan, and what a reset or an uploaded bank drops.
#include "tests/unit/scene_renderer/scene_fixture.hpp"

#include "game/gfx/software_rasterizer.hpp"
#include "game/gfx/texture_bank.hpp"
#include "game/machine/ee_ram.hpp"
#include "tests/support/error_text.hpp"
#include "tests/support/gif_packet_builder.hpp"
#include "tests/support/scene_draw_builder.hpp"
#include "tests/support/texture_bank_builder.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace mr {
namespace {

using test::error_text;

constexpr std::uint32_t kProgramAddress = 0x300000;
constexpr std::uint32_t kChainSpace = 0x200000;
constexpr std::uint32_t kBadChain = 0x210000;  // a REF past the end of EE memory
constexpr std::uint32_t kEeBank = 0x400010;    // 16-byte aligned, not 256

// An 8 x 8 PSMCT32 texture at block tbp whose TEX0 names the CLUT block cbp.
std::uint64_t texture_at(std::uint32_t tbp, std::uint32_t cbp) {
    // The fields by their lowest bit: 1 at 14 is a buffer 64 pixels wide, 3 at 26 and 3 at 30 are
    // the width and height as powers of two (2^3 = 8), and the CLUT block starts at 37. The format
    // field at bit 20 stays 0, which is PSMCT32, so the CLUT block is named but not needed for
    // decoding.
    return tbp | std::uint64_t{1} << 14 | std::uint64_t{3} << 26 | std::uint64_t{3} << 30 |
           std::uint64_t{cbp} << 37;
}

// One record: a 16 x 16 CLUT at block `clut`, an 8 x 8 image at block `image` (DBW 1).
std::vector<std::uint8_t> bank_bytes(std::uint16_t clut, std::uint16_t image, std::uint8_t first = 1,
                                     std::uint16_t image_width = 8) {
    // `first` sets the data apart from bank to bank and the image gets `first` + 3, so tests can
    // place several banks at the same blocks and still tell by the pixels which one was used. The
    // data size follows `image_width`: 8 x 8 x 4 = 256 bytes by default.
    test::TibRecord r;
    r.clut = test::tib_transfer(0, clut, 16, 16, 16 * 16 * 4, first);
    r.image = test::tib_transfer(1, image, image_width, 8, std::size_t{image_width} * 8 * 4, first + 3);
    return test::build_texture_bank({r});
}

// A triangle at image pixels (x, y) .. (x + 40, y + 40) of the 640 x 448 frame.
test::KickTriangle triangle(float x, float y, std::uint64_t tex0 = 0) {
    test::KickTriangle t;
    // 1728 is 2048 - 320 and 1824 is 2048 - 224, which centres the 640 x 448 frame on 2048, 2048
    // of the GS coordinate space. Pixel x = 10 thus becomes 1738.
    t.xy = {{{1728 + x, 1824 + y}, {1768 + x, 1824 + y}, {1728 + x, 1864 + y}}};
    t.tex0 = tex0;
    return t;
}

// A draw of one bone per triangle, by EE chain, with environment and value per bone.
ModelDraw chain_draw(const std::vector<test::KickTriangle>& triangles, std::uint8_t environment = 6,
                     std::int32_t value = 0) {
    // The four lists run in step, one entry per bone. The bones share one chain, so what differs
    // between triangles comes from the bone's own data; `model` is not set here.
    ModelDraw d;
    for (std::size_t k = 0; k < triangles.size(); ++k) {
        d.bones.push_back(test::kick_bone(static_cast<std::int32_t>(k), triangles[k]));
        d.chains.push_back(kChainSpace);
        d.environment.push_back(environment);
        d.values.push_back(value);
    }
    return d;
}

// Two banks go to the same blocks, 0x20 and 0x30: the archive's, made with 40, textures the unit
// parts, and the one in EE memory, made with 1, textures the list draws. Comparing pixels
// therefore shows which source a draw used. The constructor sets no world, so a test has to call
// bind() before list draws can read their chains.
struct RenderPass : ::testing::Test {
    std::vector<std::uint8_t> model_bytes = test::kick_model_file(4);
    test::SceneArchive archive{test::CdaArchiveBuilder()
                                   .add("usr/ovo/dat/kick.mfb", model_bytes)
                                   .add("usr/ovo/dat/kick.tib", bank_bytes(0x30, 0x20, 40))};
    test::EeImageSource ee;
    std::optional<EeRam> ram;
    GsMemory gs;
    test::CapturedOutput notes;
    SceneRenderer scene{archive.archive};
    SceneRenderer::Frame frame;

    RenderPass() {
        scene.diagnostics = notes.file();
        // The tag asks for 2 quadwords from 0x1FFFFF0, the last 16 bytes of the 32 MiB EE memory,
        // so the second one begins past the end.
        ee.put_qwords(kBadChain, {test::dma_tag(test::kDmaRef, 2, 0x1FFFFF0)});
        test::load_kick_program(frame.vu, 0, {kProgramAddress});
        test::put_kick_chain(ee, kChainSpace, kProgramAddress);
        const std::vector<std::uint8_t> bank = bank_bytes(0x30, 0x20);
        ee.put_bytes(kEeBank, bank);
        scene.software_path = false;
    }
    void bind() {
        // A copy of the image as it is now: later changes to `ee` do not reach the renderer until
        // another EeRam is made and set.
        ram.emplace(copy_ee_image({ee.view().data(), kEeRamSize}));
        scene.set_world(&*ram, &gs);
    }
    // A unit part of the kick model whose bone 0 draws `t`, textured from bases (image, clut).
    void add_unit_part(const test::KickTriangle& t, std::uint32_t image_base, std::uint32_t clut_base) {
        // `chains` stays empty and `model` is set instead, so the bone is drawn from the model
        // file rather than from EE memory. Unit parts have to be added behind the list draws:
        // `identified` holds entries for them alone, so draw list_draw_count + i belongs to
        // identified[i].
        ModelCacheEntry& entry = scene.load_model("usr/ovo/dat/kick.mfb");
        ModelDraw d;
        d.model = entry.model.get();
        // The CLUT block field begins at bit 37 of TEX0, which is bit 5 of its upper word, hence
        // the shift: base 0x200 becomes 0x4000.
        d.bones.push_back(test::kick_bone(0, t, {image_base, clut_base << 5, 0, 0}));
        d.environment = {2};
        d.values = {5};
        frame.draws.push_back(d);
        frame.identified.push_back({0, {}, &entry, "usr/ovo/dat/kick.mfb"});
    }
};

TEST_F(RenderPass, ListDrawsAreTexturedFromBanksFoundInEeMemory) {
    bind();
    const std::uint64_t tex0 = texture_at(0x20, 0x30);
    ModelDraw near = chain_draw({triangle(10, 10, tex0), triangle(60, 10, tex0)}, 2, 100);
    ModelDraw far = chain_draw({triangle(100, 10)}, 1, 7);
    far.far = 1;
    // Having no bones at all, this draw adds one to far_draws_empty, and it is why only 2 of the 3
    // list draws count as having triangles.
    ModelDraw far_empty;
    far_empty.far = 1;
    frame.draws = {near, far, far_empty};
    frame.list_draw_count = 3;
    const SceneStats stats = scene.render(frame, nullptr, 1.0f, nullptr);

    ASSERT_EQ(scene.frame_triangles().size(), 3u);
    EXPECT_EQ(stats.list_draws_with_triangles, 2u);
    EXPECT_EQ(stats.list_triangles, 3u);
    EXPECT_EQ(stats.far_draws_empty, 1u);
    EXPECT_EQ(stats.far_triangles, 1u);
    EXPECT_EQ(stats.ee_banks, 1u);
    EXPECT_EQ(stats.vu_stats[5], 3u);  // triangles kicked
    EXPECT_EQ(stats.vu_stats[0], 3u);  // MSCALs

    // The bank went into the renderer's copy of GS memory, not into the bound one.
    GsMemory want;
    TextureBank(bank_bytes(0x30, 0x20)).upload(want, 0, 0);
    ASSERT_NE(scene.ee_gs_memory(), nullptr);
    EXPECT_TRUE(std::equal(want.bytes().begin(), want.bytes().end(), scene.ee_gs_memory()->bytes().begin()));
    EXPECT_EQ(std::count(gs.bytes().begin(), gs.bytes().end(), 0), static_cast<long>(GsMemory::kSize));

    const auto& textures = scene.triangle_textures();
    ASSERT_EQ(textures.size(), 3u);
    ASSERT_NE(textures[0], nullptr);
    // The same pointer, not just equal pixels: triangles with one TEX0 share a single decoded
    // texture.
    EXPECT_EQ(textures[0], textures[1]);
    EXPECT_EQ(textures[0]->pixels, decode_tex0(want, tex0).pixels);
    ASSERT_NE(textures[2], nullptr);  // TEX0 0 names a 1 x 1 texture at block 0
    EXPECT_EQ(textures[2]->width, 1);
}

// A second mission after a first: the banks the first kept in EE memory went into a GS copy and
// were decoded by TEX0; the second's banks put other pixels at the same blocks, and its list draws
// of the same TEX0 show those, not the first mission's.
TEST_F(RenderPass, ASecondMissionTexturesItsListDrawsFromItsOwnBanks) {
    const std::uint64_t tex0 = texture_at(0x20, 0x30);
    const auto render_list_draw = [&] {
        frame.draws = {chain_draw({triangle(10, 10, tex0)})};
        frame.list_draw_count = 1;
        EXPECT_EQ(scene.render(frame, nullptr, 1.0f, nullptr).ee_banks, 1u);
        EXPECT_EQ(scene.triangle_textures().size(), 1u);
    };
    // The memory check alone would not catch a stale texture, because the copy could be right
    // while the decoded pixels still came from the first mission's cache; the pixel check covers
    // that.
    const auto expect_bank = [&](const std::vector<std::uint8_t>& bank) {
        GsMemory want;
        TextureBank(bank).upload(want, 0, 0);
        ASSERT_NE(scene.ee_gs_memory(), nullptr);
        EXPECT_TRUE(std::equal(want.bytes().begin(), want.bytes().end(), scene.ee_gs_memory()->bytes().begin()));
        ASSERT_NE(scene.triangle_textures()[0], nullptr);
        EXPECT_EQ(scene.triangle_textures()[0]->pixels, decode_tex0(want, tex0).pixels);
    };
    bind();
    render_list_draw();
    expect_bank(bank_bytes(0x30, 0x20));

    const std::vector<std::uint8_t> second_bank = bank_bytes(0x30, 0x20, 90);
    // The new bank has the same layout and address and so replaces the old one completely; only
    // its data differs. The image has to be copied again, since `ram` still holds the first
    // mission.
    ee.put_bytes(kEeBank, second_bank);
    const EeRam second(copy_ee_image({ee.view().data(), kEeRamSize}));
    scene.set_world(&second, &gs);
    render_list_draw();
    expect_bank(second_bank);
}

TEST_F(RenderPass, UnitPartsAreTexturedFromTheirBankAtTheDrawsBases) {
    bind();
    const std::uint64_t tex0 = texture_at(0x120, 0x230);
    // The bases are added to the bank's own blocks: image 0x20 + 0x100 = 0x120 and CLUT 0x30 +
    // 0x200 = 0x230, the blocks that `tex0` names.
    add_unit_part(triangle(10, 10, tex0), 0x100, 0x200);
    frame.list_draw_count = 0;
    const SceneStats stats = scene.render(frame, nullptr, 1.0f, nullptr);
    ASSERT_EQ(scene.frame_triangles().size(), 1u);
    EXPECT_EQ(scene.frame_triangles()[0].environment, 2);
    EXPECT_EQ(stats.models_without_bank, 0u);
    GsMemory want;
    // The 40 is that of the archive's bank, so a texture taken from the EE bank would fail the
    // pixel comparison.
    TextureBank(bank_bytes(0x30, 0x20, 40)).upload(want, 0x100, 0x200);
    ASSERT_NE(scene.triangle_textures()[0], nullptr);
    EXPECT_EQ(scene.triangle_textures()[0]->pixels, decode_tex0(want, tex0).pixels);
    const ModelCacheEntry& entry = scene.model_cache().at("usr/ovo/dat/kick.mfb");
    ASSERT_EQ(entry.texture_sets.size(), 1u);
    EXPECT_EQ(entry.texture_sets.begin()->first, (std::pair<std::uint32_t, std::uint32_t>{0x100, 0x200}));

    // The sets hold a GS image per pair of bases, which change with the mission: a reset drops them.
    scene.reset();
    EXPECT_TRUE(scene.model_cache().at("usr/ovo/dat/kick.mfb").texture_sets.empty());
    EXPECT_TRUE(scene.frame_triangles().empty());
    EXPECT_TRUE(scene.triangle_textures().empty());
}

TEST_F(RenderPass, WithoutBoundMemoryOnlyUnitPartsAreDrawn) {
    frame.draws = {chain_draw({triangle(10, 10, texture_at(0x20, 0x30))})};
    frame.list_draw_count = 1;
    const std::uint64_t tex0 = texture_at(0x20, 0x30);
    add_unit_part(triangle(10, 10, tex0), 0, 0);
    // Without bound EE memory the list draw's chain cannot be read: its error ends the render.
    EXPECT_EQ(error_text([&] { scene.render(frame, nullptr, 1.0f, nullptr); }),
              "VIF stream runs past the end of the file");
    // The draw itself stays in the list, so list_draw_count = 1 still points at the unit part
    // behind it. Without bones it has no chain to read, and the part gets its bank from the
    // archive.
    frame.draws[0].bones.clear();
    frame.draws[0].chains.clear();
    const SceneStats stats = scene.render(frame, nullptr, 1.0f, nullptr);
    ASSERT_EQ(scene.frame_triangles().size(), 1u);
    EXPECT_NE(scene.triangle_textures()[0], nullptr);
    EXPECT_EQ(stats.ee_banks, 0u);
    EXPECT_EQ(scene.ee_gs_memory(), nullptr);
    EXPECT_TRUE(scene.ee_textures().empty());
}

TEST_F(RenderPass, SoftwarePathDrawsTheFrameAndCountsIt) {
    bind();
    scene.software_path = true;
    frame.draws = {chain_draw({triangle(10, 10), triangle(100, 100)})};
    frame.list_draw_count = 1;
    add_unit_part(triangle(200, 10), 0, 0);
    constexpr std::uint32_t kBackground = 0xFF00FF00u;
    RgbaImage image;
    make_rgba_image(image, 640, 448, kBackground);
    const SceneStats stats = scene.render(frame, nullptr, 1.0f, &image);
    EXPECT_EQ(stats.raster[kRasterTriangles], 3u);
    EXPECT_EQ(stats.raster[kRasterUntextured], 3u);
    // Each triangle is half of a 40 x 40 square, 800 pixels, and the pixels along its edge bring
    // the sum above 2400.
    EXPECT_GT(stats.raster[kRasterPixels], 3u * 800);
    EXPECT_NE(image.pixels[20 * 640 + 20], kBackground);   // list draw
    EXPECT_NE(image.pixels[20 * 640 + 210], kBackground);  // unit part
    EXPECT_EQ(image.pixels[300 * 640 + 300], kBackground);

    // Off the software path, nothing is drawn.
    scene.software_path = false;
    make_rgba_image(image, 640, 448, kBackground);
    EXPECT_EQ(scene.render(frame, nullptr, 1.0f, &image).raster, RasterStats{});
    EXPECT_EQ(image.pixels[20 * 640 + 20], kBackground);
}

TEST_F(RenderPass, TheEarlierDrawsErrorIsRaisedAfterEveryDrawHasRun) {
    bind();
    const ModelFile model(model_bytes);
    ModelDraw bad_bone;
    bad_bone.model = &model;
    bad_bone.bones = {test::kick_bone(9, triangle(0, 0))};
    ModelDraw bad_chain = chain_draw({triangle(0, 0)});
    bad_chain.chains = {kBadChain};
    // The failures sit at indexes 1 and 3 with good draws before, between and behind them. A run
    // that stopped at its first error, or raised whichever came first in time, could not be relied
    // on to pass the checks below.
    std::vector<ModelDraw> draws = {chain_draw({triangle(0, 0)}), bad_bone, chain_draw({triangle(5, 5)}),
                                    bad_chain, chain_draw({triangle(9, 9)})};
    for (const std::uint32_t threads : {1u, 0u, 3u}) {
        scene.render_threads = threads;
        // A new copy for each thread count, because run_draws leaves triangles, counters and
        // errors in the draws it is given.
        std::vector<ModelDraw> run = draws;
        EXPECT_EQ(error_text([&] { scene.run_draws(run, frame); }), "draw_model_vu1: bone out of range")
            << threads;
        EXPECT_EQ(run[3].error, "DMA: transfer outside EE memory");
        for (const std::size_t k : {0u, 2u, 4u}) {
            EXPECT_EQ(run[k].triangles.size(), 1u) << k;
            EXPECT_EQ(run[k].vu_stats[0], 1u) << k;
        }
    }
    // Swapped, the other message comes first.
    std::swap(draws[1], draws[3]);
    EXPECT_EQ(error_text([&] { scene.run_draws(draws, frame); }), "DMA: transfer outside EE memory");
}

TEST_F(RenderPass, ParallelRunsEqualASerialRunBitForBit) {
    bind();
    frame.list_draw_count = 0;
    // Draw k has 1 + k % 4 triangles, so 120 draws make 30 x (1 + 2 + 3 + 4) = 300. The draws
    // stand 20 to a row, 30 pixels apart, with rows 60 apart, and the fractional offsets make the
    // arithmetic round.
    for (std::uint32_t k = 0; k < 120; ++k) {
        std::vector<test::KickTriangle> triangles;
        for (std::uint32_t b = 0; b < 1 + k % 4; ++b) {
            test::KickTriangle t = triangle(float(k % 20) * 30.0f + 0.3f * b, float(k / 20) * 60.0f);
            t.dx = 0.37f * float(k);
            t.dy = -0.11f * float(b);
            t.z = 1000.0f + float(k);
            triangles.push_back(t);
        }
        frame.draws.push_back(
            chain_draw(triangles, static_cast<std::uint8_t>(k % 7), static_cast<std::int32_t>(k)));
    }
    frame.list_draw_count = frame.draws.size();
    const auto render_with = [&](std::uint32_t threads) {
        scene.render_threads = threads;
        SceneStats stats = scene.render(frame, nullptr, 1.0f, nullptr);
        // The timings vary from run to run and would spoil the comparison; the other statistics
        // must match.
        stats.vu_ms = stats.texture_ms = stats.raster_ms = stats.total_ms = 0;
        const std::vector<GsTriangle>& t = scene.frame_triangles();
        std::vector<std::uint8_t> bytes(t.size() * sizeof(GsTriangle));
        std::memcpy(bytes.data(), t.data(), bytes.size());
        return std::tuple(stats, bytes, scene.draw_groups(), scene.draw_order());
    };
    const auto serial = render_with(1);
    // Without this, an empty result on every run would pass as equal.
    EXPECT_EQ(std::get<1>(serial).size(), 300 * sizeof(GsTriangle));
    for (const std::uint32_t threads : {0u, 2u, 7u}) EXPECT_TRUE(render_with(threads) == serial) << threads;
}

TEST_F(RenderPass, BelowFactorOneTheFrameIsBlendedTowardsThePreviousTick) {
    bind();
    const auto frame_moved_by = [&](float dx) {
        SceneRenderer::Frame f;
        test::load_kick_program(f.vu, 0, {kProgramAddress});
        test::KickTriangle t = triangle(10, 10);
        t.dx = dx;
        ModelDraw d = chain_draw({t});
        d.key = 77;
        d.draw_class = 10;
        f.draws = {d};
        f.list_draw_count = 1;
        return f;
    };
    const SceneRenderer::Frame previous = frame_moved_by(0), current = frame_moved_by(8);
    struct Case {
        float factor;
        bool with_previous;
        std::uint16_t x;  // of the first vertex, 12.4 fixed point
        std::uint32_t blended;
    };
    // The vertex starts at 1728 + 10 = 1738 and moves 8, so factor 0.25 gives 1738 + 2 = 1740,
    // stored as 27840 with 4 fraction bits. From 1 up, and for NaN, the current tick is used as it
    // stands and no bone counts as blended; a previous frame that is missing has the same effect.
    const Case cases[] = {
        {0.5f, true, (1738 + 4) * 16, 1},
        {0.25f, true, (1738 + 2) * 16, 1},
        {-3.0f, true, 1738 * 16, 1},  // raised to 0: the previous tick
        {1.0f, true, (1738 + 8) * 16, 0},
        {2.0f, true, (1738 + 8) * 16, 0},
        {std::numeric_limits<float>::quiet_NaN(), true, (1738 + 8) * 16, 0},
        {0.5f, false, (1738 + 8) * 16, 0},
    };
    for (const Case& c : cases) {
        const SceneStats stats = scene.render(current, c.with_previous ? &previous : nullptr, c.factor, nullptr);
        ASSERT_EQ(scene.frame_triangles().size(), 1u);
        EXPECT_EQ(scene.frame_triangles()[0].v[0].x, c.x) << c.factor;
        EXPECT_EQ(stats.bones_interpolated, c.blended) << c.factor;
    }
    // The Frames themselves are not changed.
    EXPECT_EQ(current.draws[0].bones[0].data, frame_moved_by(8).draws[0].bones[0].data);
}

// Groups of one triangle each (bone k), in list order: environment and value per group.
struct OrderCase {
    const char* name;
    std::vector<std::uint8_t> environments;
    std::vector<std::int32_t> values;
    std::vector<std::uint32_t> order;
};

TEST_F(RenderPass, DrawOrderFollowsEnvironmentAndValue) {
    // For environment 4, values 20 and 5 fall into different buckets, while 5 and 3 share one. In
    // the clamp case 9000 and 8191 share the top bucket and -5 and -9 the bottom one, but inside a
    // bucket the original values count, so 8191 goes before 9000 and -9 before -5. In the mixed
    // case the environments come out as 255, 6, 3, 2, 0, 5, 1, 4.
    const OrderCase cases[] = {
        {"environment 2 descending", {2, 2, 2}, {100, 300, 200}, {1, 2, 0}},
        {"environment 0 descending", {0, 0}, {5, 10}, {1, 0}},
        {"environment 1 ascending", {1, 1, 1}, {300, 100, 200}, {1, 2, 0}},
        {"environment 4, other buckets: high first", {4, 4}, {20, 5}, {0, 1}},
        {"environment 4, one bucket: ascending", {4, 4}, {5, 3}, {1, 0}},
        {"environment 5, one bucket: ascending", {5, 5}, {5, 3}, {1, 0}},
        {"equal values: descending puts the later first", {2, 2}, {7, 7}, {1, 0}},
        {"equal values: ascending keeps the earlier first", {1, 1}, {7, 7}, {0, 1}},
        {"clamped into the end buckets, unclamped inside", {4, 4, 4, 4}, {9000, -5, 8191, -9}, {2, 0, 3, 1}},
        {"defaults first, then 3, then the passes",
         {4, 1, 5, 0, 2, 3, 255, 6},
         {0, 0, 0, 0, 0, 0, 0, 0},
         {6, 7, 5, 4, 3, 2, 1, 0}},
        {"environments 7 to 254 are left out", {7, 2, 254}, {0, 0, 0}, {1}},
    };
    for (const OrderCase& c : cases) {
        SceneRenderer s{archive.archive};
        ModelDraw d;
        d.environment = c.environments;
        d.values = c.values;
        for (std::size_t k = 0; k < c.environments.size(); ++k) {
            GsTriangle t;
            t.bone = static_cast<std::int32_t>(k);
            d.triangles.push_back(t);
        }
        s.group_triangles(d);
        // Takes no draw: it orders the groups left by group_triangles, which must run first.
        s.build_draw_order();
        EXPECT_EQ(s.draw_order(), c.order) << c.name;
    }
}

TEST_F(RenderPass, GroupsAreRunsOfOneBoneAndUnknownBonesTakeTheDefault) {
    ModelDraw d;
    d.environment = {1, 2, 3, 4};
    d.values = {10, 20, 30, 40};
    for (const std::int32_t bone : {1, 1, 9, 1, -1, 3}) {
        GsTriangle t;
        t.bone = bone;
        d.triangles.push_back(t);
    }
    scene.group_triangles(d);
    // Environment, value, first triangle and one past the last. Bone 1 appears twice, because the
    // 9 between its triangles ends the run; 9 and -1 lie outside the four entries and get
    // environment 6 and value 0.
    const std::vector<DrawGroup> want = {
        {2, 20, 0, 2}, {6, 0, 2, 3}, {2, 20, 3, 4}, {6, 0, 4, 5}, {4, 40, 5, 6}};
    EXPECT_EQ(scene.draw_groups(), want);
    std::vector<std::uint8_t> environments;
    for (const GsTriangle& t : d.triangles) environments.push_back(t.environment);
    EXPECT_EQ(environments, (std::vector<std::uint8_t>{2, 2, 6, 2, 6, 4}));

    // A render's groups index the whole frame: the second draw's start behind the first's.
    bind();
    frame.draws = {chain_draw({triangle(0, 0), triangle(0, 0)}, 2, 1), chain_draw({triangle(0, 0)}, 5, 2)};
    frame.list_draw_count = 2;
    scene.render(frame, nullptr, 1.0f, nullptr);
    // The first draw's two bones have equal environment and value but stay separate groups, so
    // equal settings do not merge.
    const std::vector<DrawGroup> frame_groups = {{2, 1, 0, 1}, {2, 1, 1, 2}, {5, 2, 2, 3}};
    EXPECT_EQ(scene.draw_groups(), frame_groups);
}

TEST(QDepth, TheMedianOfEveryFifthTrianglesZOverQ) {
    // n triangles, each vertex with Z and Q; only every fifth triangle is sampled.
    const auto triangles = [](std::size_t n, std::uint32_t z, float q) {
        std::vector<GsTriangle> t(n);
        for (std::size_t k = 0; k < n; ++k)
            for (GsVertex& v : t[k].v) {
                // Sampled triangles get rising Z values so that the median can be told from its
                // neighbours; the others get 1, which would pull it down if they were sampled.
                v.z = k % 5 == 0 ? z + static_cast<std::uint32_t>(k) : 1;
                v.q = q;
            }
        return t;
    };
    struct Case {
        const char* name;
        std::vector<GsTriangle> triangles;
        std::int32_t draw_distance;
        std::uint8_t q_depth;
        float q_scale;
        std::int32_t z_threshold;
    };
    // 26 triangles is the smallest number that samples a sixth one, at index 25; 25 triangles give
    // only 5 x 3 = 15 samples, too few for an estimate. In the last case 3015 / 1e-30 is far
    // beyond INT32_MAX, so the threshold must be held at that limit.
    const Case cases[] = {
        // Six sampled triangles give 18 samples: 3000, 3005, ..., 3025 over Q 2; rank 9 is 3015 / 2.
        {"enough samples", triangles(26, 3000, 2.0f), 2, 1, 1507.5f, 3},
        {"draw distance 1", triangles(26, 3000, 2.0f), 1, 0, 0, 0},
        {"fifteen samples", triangles(25, 3000, 2.0f), 4, 0, 0, 0},
        {"Z below 2048", triangles(26, 2000, 2.0f), 2, 0, 0, 0},
        {"Z above 60000", triangles(26, 60001, 2.0f), 2, 0, 0, 0},
        {"Q not above 0", triangles(26, 3000, 0.0f), 2, 0, 0, 0},
        {"a tiny Q saturates the threshold", triangles(26, 3000, 1e-30f), 8, 1, 3015.0f / 1e-30f, INT32_MAX},
    };
    for (const Case& c : cases) {
        GsContext context;
        // Starts as neither 0 nor 1, so a rejected estimate has to write 0 and cannot just leave
        // the field alone.
        context.q_depth = 7;
        estimate_q_depth(c.triangles, c.draw_distance, context);
        EXPECT_EQ(context.q_depth, c.q_depth) << c.name;
        EXPECT_EQ(context.q_scale, c.q_scale) << c.name;
        EXPECT_EQ(context.z_threshold, c.z_threshold) << c.name;
    }
}

TEST(EeTextureBanks, FoundByTheirClutBlockAndPlausibleTransfers) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bank;
        std::set<std::uint32_t> clut_blocks;
        std::int32_t found;
    };
    // The widths 1024 and 1025 straddle the limit. bank_bytes sizes the data to match, 1025 x 8 x
    // 4 = 32800 bytes, so the width alone is what rules the bank out.
    const Case cases[] = {
        {"its CLUT block is wanted", bank_bytes(0x30, 0x20), {0x10, 0x30}, 1},
        {"its CLUT block is not wanted", bank_bytes(0x30, 0x20), {0x31}, 0},
        {"an image wider than 1024", bank_bytes(0x30, 0x20, 1, 1025), {0x30}, 0},
        {"an image 1024 wide", bank_bytes(0x30, 0x20, 1, 1024), {0x30}, 1},
    };
    for (const Case& c : cases) {
        test::EeImageSource ee;
        // This address is 16 bytes past a multiple of 256, so a search in steps of 256 would miss
        // the bank.
        ee.put_bytes(kEeBank, c.bank);
        const EeRam ram(copy_ee_image({ee.view().data(), kEeRamSize}));
        GsMemory target;
        EXPECT_EQ(EeRam::upload_texture_banks(ram, c.clut_blocks, target), c.found) << c.name;
        GsMemory want;
        if (c.found) TextureBank(c.bank).upload(want, 0, 0);
        EXPECT_TRUE(std::equal(want.bytes().begin(), want.bytes().end(), target.bytes().begin())) << c.name;
    }
}

TEST_F(RenderPass, AnUploadedBankReachesTheCopyAndDropsTheTexturesItTouches) {
    bind();
    const std::uint64_t touched = texture_at(0x20, 0x30);
    // Clearing the 14 bits from 37 up turns the CLUT block into 0, so this texture names neither
    // of the blocks the first one does.
    const std::uint64_t untouched = texture_at(0x200, 0x30) & ~(std::uint64_t{0x3FFF} << 37);
    frame.draws = {chain_draw({triangle(0, 0, touched), triangle(0, 0, untouched)})};
    frame.list_draw_count = 1;
    scene.render(frame, nullptr, 1.0f, nullptr);
    ASSERT_EQ(scene.ee_textures().size(), 2u);
    const std::uint64_t kept_id = scene.ee_textures().at(untouched).id;

    // An epilogue bank over the image blocks of the first texture only.
    test::TibRecord r;
    r.image = test::tib_transfer(1, 0x20, 8, 8, 256, 99);
    const TextureBank epilogue(test::build_texture_bank({r}));
    scene.apply_texture_bank(epilogue);
    EXPECT_EQ(scene.ee_textures().count(touched), 0u);
    ASSERT_EQ(scene.ee_textures().count(untouched), 1u);
    EXPECT_EQ(scene.ee_textures().at(untouched).id, kept_id);
    EXPECT_TRUE(scene.triangle_textures().empty());  // they pointed into the cache

    // The next render decodes the new pixels from the renderer's copy.
    scene.render(frame, nullptr, 1.0f, nullptr);
    GsMemory want;
    TextureBank(bank_bytes(0x30, 0x20)).upload(want, 0, 0);
    // The order matters: both write block 0x20, and the epilogue's pixels must be the ones that
    // remain.
    epilogue.upload(want, 0, 0);
    ASSERT_FALSE(scene.triangle_textures().empty());
    ASSERT_NE(scene.triangle_textures()[0], nullptr);
    EXPECT_EQ(scene.triangle_textures()[0]->pixels, decode_tex0(want, touched).pixels);
    EXPECT_EQ(scene.ee_bank_count(), 1u);  // not searched again

    // A CLUT written under a palette texture's CLUT drops it too.
    const std::uint64_t indexed = texture_at(0x40, 0x30) | std::uint64_t{19} << 20;
    GsBlockSet clut_only;
    GsMemory::mark_blocks(clut_only, 0x30, 1, 0, 0, 0, 16, 16);
    EXPECT_TRUE(tex0_reads_blocks(indexed, clut_only));
    // The CLUT block is the same, but in PSMCT32 the pixels are the colours themselves, so a write
    // to the CLUT does not affect the texture.
    EXPECT_FALSE(tex0_reads_blocks(texture_at(0x40, 0x30), clut_only));
}

}  // namespace
}  // namespace mr
