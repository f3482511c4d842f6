// Primitive assembly, sprites from EE records, fades and raster effects of the 2D layer.

#include "game/gfx/gs_2d_layer.hpp"
#include "tests/support/gif_packet_builder.hpp"

#include <gtest/gtest.h>

#include <bit>

namespace mr {
namespace {

using namespace mr::test;

// Position alone, in GS units of a sixteenth of a pixel, so that one EXPECT_EQ checks both
// coordinates and leaves the other vertex fields out.
struct XY {
    std::uint16_t x, y;
    bool operator==(const XY&) const = default;
};
XY xy(const GsVertex& v) { return {v.x, v.y}; }

// The 10-pixel line from (0, 0) to (160, 0) comes out at x 8..168 and y 0..16. That is the line
// moved half a pixel (8 units) right and down, then widened by 8 units to each side.
TEST(Gs2dLayerPrims, LineBecomesAHalfPixelWideQuad) {
    Gs2dLayer layer{GsMemory{}};
    GsPacket p;
    p.tag(GifTag{.nloop = 2, .pre = true, .prim = 1, .regs = {kGifXyz2}})
        .push(gif_xyz(0, 0, 0))
        .push(gif_xyz(160, 0, 0));
    layer.build_from_list(gif_quads(p.qwords()));
    ASSERT_EQ(layer.prims.size(), 2u);
    // Triangles (E0+, E1+, E1-) and (E0+, E1-, E0-).
    EXPECT_EQ(xy(layer.prims[0].v[0]), (XY{8, 16}));
    EXPECT_EQ(xy(layer.prims[0].v[1]), (XY{168, 16}));
    EXPECT_EQ(xy(layer.prims[0].v[2]), (XY{168, 0}));
    EXPECT_EQ(xy(layer.prims[1].v[2]), (XY{8, 0}));
}

TEST(Gs2dLayerPrims, StripsAndFansCountTrianglesAndAdcSkipsOne) {
    // A vertex with ADC set still enters the vertex queue but draws nothing, so it costs just the
    // triangle it would have completed.
    struct Row {
        std::uint32_t prim;
        int vertices;
        int adc_vertex;  // -1 none
        // Expected size of layer.prims, which holds triangles whatever the primitive type was.
        std::size_t triangles;
    };
    // Strips and fans give n - 2 triangles and lists n / 3. In the strip of six, ADC on vertex 3
    // drops (1, 2, 3) and leaves (0, 1, 2), (2, 3, 4) and (3, 4, 5).
    const Row rows[] = {
        {4, 3, -1, 1}, {4, 6, -1, 4}, {4, 6, 3, 3},  {5, 5, -1, 3}, {5, 5, 4, 2},
        {3, 6, -1, 2}, {3, 6, 2, 1},  {2, 4, -1, 6},  // line strip: three segments of two triangles
    };
    for (const Row& r : rows) {
        Gs2dLayer layer{GsMemory{}};
        GsPacket p;
        p.tag(GifTag{.nloop = static_cast<std::uint32_t>(r.vertices),
                     .pre = true,
                     .prim = r.prim,
                     .regs = {kGifXyz2}});
        for (int k = 0; k < r.vertices; ++k)
            p.push(gif_xyz(static_cast<std::uint32_t>(16 * k), static_cast<std::uint32_t>(16 * (k % 2)), 0,
                           k == r.adc_vertex));
        layer.build_from_list(gif_quads(p.qwords()));
        EXPECT_EQ(layer.prims.size(), r.triangles)
            << "prim " << r.prim << " n " << r.vertices << " adc " << r.adc_vertex;
    }
}

// The third vertex does not draw (0, 16, 32), yet it must still push out the oldest one, so the
// fourth draws (16, 32, 48). All y are 0, which also shows that a triangle without area is kept.
TEST(Gs2dLayerPrims, StripAdvancesPastTheSkippedTriangle) {
    Gs2dLayer layer{GsMemory{}};
    GsPacket p;
    p.tag(GifTag{.nloop = 4, .pre = true, .prim = 4, .regs = {kGifXyz2}})
        .push(gif_xyz(0, 0, 0))
        .push(gif_xyz(16, 0, 0))
        .push(gif_xyz(32, 0, 0, true))
        .push(gif_xyz(48, 0, 0));
    layer.build_from_list(gif_quads(p.qwords()));
    ASSERT_EQ(layer.prims.size(), 1u);
    EXPECT_EQ(layer.prims[0].v[0].x, 16);
    EXPECT_EQ(layer.prims[0].v[1].x, 32);
    EXPECT_EQ(layer.prims[0].v[2].x, 48);
}

// A write to PRIM empties the vertex queue, even when it sets the same type again as here. The
// vertex at (1000, 1000) is therefore dropped and the next two form the sprite.
TEST(Gs2dLayerPrims, PrimBetweenSpriteVerticesLosesTheFirst) {
    Gs2dLayer layer{GsMemory{}};
    GsPacket p;
    p.tag(GifTag{.nloop = 1, .pre = true, .prim = 6, .regs = {kGifXyz2, kGifAd, kGifXyz2, kGifXyz2}})
        .push(gif_xyz(1000, 1000, 0))
        .push(gif_ad(6, kGsPrim))
        .push(gif_xyz(16, 32, 0))
        .push(gif_xyz(64, 96, 0));
    layer.build_from_list(gif_quads(p.qwords()));
    ASSERT_EQ(layer.prims.size(), 2u);
    // The count alone would not tell: pairing (1000, 1000) with (16, 32) would also give two
    // triangles. The positions decide it.
    EXPECT_EQ(xy(layer.prims[0].v[0]), (XY{16, 32}));
    EXPECT_EQ(xy(layer.prims[1].v[1]), (XY{64, 96}));
}

// Each corner of a sprite rectangle takes x, s and Z from one vertex and y, t from the other; q
// and the colour are fixed: q of the first vertex except at the second vertex's own corner, the
// colour of the second everywhere. Every coordinate differs between the two vertices, so a corner
// that takes one from the wrong vertex shows.
TEST(Gs2dLayerPrims, SpriteCornersTakeTheirCoordinatesFromBothVertices) {
    struct Corner {
        const char* name;
        std::uint16_t x, y;
        float s, t, q;
        std::uint32_t z;
    };
    // The second vertex lies right of and below the first, so the corner names below fit. The
    // floats are exact binary fractions, which lets the checks compare them with EXPECT_EQ.
    constexpr std::uint16_t x0 = 160, y0 = 320, x1 = 800, y1 = 640;
    constexpr float s0 = 1.5f, t0 = 2.25f, q0 = 0.5f, s1 = 7.75f, t1 = 9.5f, q1 = 2.0f;
    constexpr std::uint32_t z0 = 100, z1 = 300;
    Gs2dLayer layer{GsMemory{}};
    GsPacket p;
    // Lays out a PACKED ST quadword: the bit patterns of S, T and Q in the first three words.
    auto st = [](float s, float t, float q) {
        return GifQword{std::bit_cast<std::uint32_t>(s), std::bit_cast<std::uint32_t>(t),
                        std::bit_cast<std::uint32_t>(q), 0};
    };
    // The order matters: a PACKED RGBAQ has no Q of its own and takes the one left by the ST
    // before it, and XYZ2 then sends the vertex with the values set so far.
    p.tag(GifTag{.nloop = 1,
                 .pre = true,
                 .prim = 6,
                 .regs = {kGifSt, kGifRgbaq, kGifXyz2, kGifSt, kGifRgbaq, kGifXyz2}})
        .push(st(s0, t0, q0))
        .push(gif_rgbaq(1, 2, 3, 4))
        .push(gif_xyz(x0, y0, z0))
        .push(st(s1, t1, q1))
        .push(gif_rgbaq(50, 60, 70, 80))
        .push(gif_xyz(x1, y1, z1));
    layer.build_from_list(gif_quads(p.qwords()));
    ASSERT_EQ(layer.prims.size(), 2u);
    const Corner upper_left{"upper left (first vertex)", x0, y0, s0, t0, q0, z0};
    const Corner upper_right{"upper right", x1, y0, s1, t0, q0, z1};
    // Z comes from the second vertex here too, although x and s are the first's; z0 shows up at
    // the first vertex's own corner alone.
    const Corner lower_left{"lower left", x0, y1, s0, t1, q0, z1};
    const Corner lower_right{"lower right (second vertex)", x1, y1, s1, t1, q1, z1};
    // Triangles (upper left, upper right, lower left) and (upper right, lower right, lower left).
    const Corner* expected[2][3] = {{&upper_left, &upper_right, &lower_left},
                                    {&upper_right, &lower_right, &lower_left}};
    // Upper right and lower left are in both triangles: they are the ends of the shared diagonal.
    for (std::size_t t = 0; t < 2; ++t)
        for (std::size_t k = 0; k < 3; ++k) {
            const Corner& c = *expected[t][k];
            const GsVertex& v = layer.prims[t].v[k];
            SCOPED_TRACE(testing::Message() << "triangle " << t << ", " << c.name);
            EXPECT_EQ(xy(v), (XY{c.x, c.y}));
            // S and T arrive as sent, not divided by Q.
            EXPECT_EQ(v.s, c.s);
            EXPECT_EQ(v.t, c.t);
            EXPECT_EQ(v.q, c.q);
            EXPECT_EQ(v.z, c.z);
            EXPECT_EQ((std::array<int, 4>{v.r, v.g, v.b, v.a}), (std::array<int, 4>{50, 60, 70, 80}));
        }
}

// The same packet goes through both paths. build_from_list turns the point into a square of one
// pixel, right and down from (160, 320); build_frame draws nothing and counts a note instead.
TEST(Gs2dLayerPrims, PointsAreSquaresOnlyOnTheEffectLayer) {
    Gs2dLayer layer{GsMemory{}};
    GsPacket p;
    p.tag(GifTag{.nloop = 1, .pre = true, .prim = 0, .regs = {kGifXyz2}}).push(gif_xyz(160, 320, 0));
    layer.build_from_list(gif_quads(p.qwords()));
    ASSERT_EQ(layer.prims.size(), 2u);
    EXPECT_EQ(xy(layer.prims[0].v[1]), (XY{176, 320}));
    EXPECT_EQ(xy(layer.prims[1].v[1]), (XY{176, 336}));

    EeImageSource ee;
    ee.put_screen(640, 448);
    // A CNT tag is followed by its data and then by the next tag, so the END tag has to go exactly
    // where put_direct says the data stops.
    const std::uint32_t next = ee.put_direct(0x200000, kDmaCnt, p);
    ee.put_qwords(next, {dma_tag(kDmaEnd, 0, 0)});
    // The last number is the kind of entry: 2 for a DMA chain as here, 1 for a sprite record as in
    // the sprite tests below.
    ee.put_queue(1, 0x300000, {{0x200000, 1, 2}});
    Gs2dLayer frame{GsMemory{}};
    frame.build_frame(ee);
    EXPECT_TRUE(frame.prims.empty());
    EXPECT_EQ(frame.notes[kNotePoints], 1u);
}

TEST(Gs2dLayerPrims, EffectTextureFromTheDrawnImageIsNotDecoded) {
    Gs2dLayer layer{GsMemory{}};
    GsPacket p;
    // TEX0 fields: base block 2240, buffer width 10 (640 pixels), and 6 for both size exponents, a
    // 64 x 64 texture. The height exponent straddles bit 32, hence the 64-bit operands.
    const std::uint64_t tex0 =
        2240 | std::uint64_t{10} << 14 | std::uint64_t{6} << 26 | std::uint64_t{6} << 30;
    p.ad({{kGsTex0_1, tex0}});
    p.tag(GifTag{.nloop = 3, .pre = true, .prim = 3 | 0x10, .regs = {kGifXyz2}})
        .push(gif_xyz(0, 0, 0))
        .push(gif_xyz(16, 0, 0))
        .push(gif_xyz(0, 16, 0));
    layer.build_from_list(gif_quads(p.qwords()));
    ASSERT_EQ(layer.prims.size(), 1u);
    // A negative value takes the place of an index into layer.textures, so code that looks a
    // texture up must test the sign first.
    EXPECT_EQ(layer.prims[0].texture, -3);
    EXPECT_TRUE(layer.textures.empty());
}

// A 640 x 448 display with an empty queue 1: what a build draws comes from what the test adds.
struct Screen {
    EeImageSource ee;
    Gs2dLayer layer{GsMemory{}};
    Screen() {
        ee.put_screen(640, 448);
        ee.put_queue(1, 0x300000, {});
    }
};

TEST(Gs2dLayerFades, AlphaIsTruncatedToItsLowByte) {
    struct Row {
        float alpha;
        std::size_t prims;
        std::uint8_t a;
    };
    // The level is tested as a float before it is truncated: 0.5 still draws, with alpha 0, while
    // 0.0 draws nothing. 300 becomes 300 - 256 = 44.
    for (const Row r : {Row{300.0f, 2, 44}, Row{0.5f, 2, 0}, Row{0.0f, 0, 0}, Row{128.9f, 2, 128}}) {
        Screen s;
        // The level is the second float at its address, and each colour channel the second byte at
        // its own.
        s.ee.view().write_float(0x3A81F8 + 4, r.alpha);
        s.ee.view().write8(0x3A81E0 + 1, 0x10);
        s.ee.view().write8(0x3A81E8 + 1, 0x20);
        s.ee.view().write8(0x3A81F0 + 1, 0x30);
        s.layer.build_frame(s.ee);
        ASSERT_EQ(s.layer.prims.size(), r.prims) << r.alpha;
        EXPECT_EQ(s.layer.stats.fades, r.prims / 2);
        if (r.prims == 0) continue;
        const LayerPrim& p = s.layer.prims[0];
        // Sprite type 6 with the alpha blending bit 0x40.
        EXPECT_EQ(p.prim, 0x46u);
        EXPECT_EQ(p.v[0].a, r.a) << r.alpha;
        EXPECT_EQ(p.v[0].q, 1.0f) << r.alpha << ": the level's high bits stay out of Q";
        EXPECT_EQ(p.v[0].r, 0x10);
        EXPECT_EQ(p.v[0].b, 0x30);
        // Vertex 1 of the second triangle is the lower right corner, so this pins the fade to the
        // full screen.
        EXPECT_EQ(s.layer.prims[1].v[1].x, 1728 * 16 + 640 * 16);
        EXPECT_EQ(s.layer.prims[1].v[1].y, 1824 * 16 + 448 * 16);
    }
}

// A table word holds two signed halves: the low one shifts the line sideways, the high one is
// added to the line number to get the source line.
TEST(Gs2dLayerRaster, LineShiftEntryMovesContentRightFromTheNextLine) {
    Screen s;
    s.layer.raster_modes = {0x0101, 0};
    s.ee.view().write32(0x2F0280 + 4 * 10, 0x0001FFFC);
    s.ee.view().write32(0x2F0280 + 4 * 11, 0x00000008);
    s.ee.view().write32(0x2F0280 + 4 * 447, 0x00010000);  // from below the last line: invalid
    s.layer.build_frame(s.ee);

    ASSERT_EQ(s.layer.raster_records.size(), 1u);
    const LineShiftRecord& r = s.layer.raster_records[0];
    EXPECT_EQ(r.width, 640);
    EXPECT_EQ(r.height, 448);
    EXPECT_EQ(r.source_x[10], 0);
    EXPECT_EQ(r.destination_x[10], 4);
    EXPECT_EQ(r.line_width[10], 640 - 4);
    EXPECT_EQ(r.source_line[10], 11);
    EXPECT_EQ(r.source_x[11], 8);
    EXPECT_EQ(r.destination_x[11], 0);
    EXPECT_EQ(r.source_line[11], 11);
    EXPECT_EQ(r.source_line[447], -1);
    EXPECT_EQ(r.line_width[447], 0);
    ASSERT_EQ(s.layer.prims.size(), 1u);
    // The prim is a marker whose raster field is an index into raster_records.
    EXPECT_EQ(s.layer.prims[0].raster, 0);
    // The usual blend by source alpha: (source - destination) x alpha + destination.
    EXPECT_EQ(s.layer.prims[0].alpha, 0x44u);
    EXPECT_EQ(s.layer.raster_modes[0], 0);  // cleared by the build
}

TEST(Gs2dLayerRaster, WrapFlagBringsOutsideLinesBack) {
    Screen s;
    s.layer.raster_modes = {1, 0};
    s.ee.view().write8(0x3A8274, 1);
    s.ee.view().write32(0x2F0280 + 4 * 447, 0x00010000);
    s.layer.build_frame(s.ee);
    EXPECT_EQ(s.layer.raster_records.at(0).source_line[447], 0);
}

TEST(Gs2dLayerRaster, NativeTableReplacesTheEeTable) {
    Screen s;
    const std::vector<std::uint32_t> table{0, 0xFFFF0003};
    s.layer.raster_table = &table;
    s.layer.raster_modes = {1, 0};
    s.layer.build_frame(s.ee);
    const LineShiftRecord& r = s.layer.raster_records.at(0);
    EXPECT_EQ(r.source_x[1], 3);
    EXPECT_EQ(r.source_line[1], 0);
    EXPECT_EQ(r.source_line[2], 2);  // past the table's end: 0
    // The build uses the pointer up and clears it, so a native table has to be set again for each
    // frame and must live until the build is done.
    EXPECT_EQ(s.layer.raster_table, nullptr);
}

TEST(Gs2dLayerRaster, DamagedDisplayWordsSizeTheLinesByTheTakenSize) {
    struct Row {
        std::uint32_t width_word, height_word;
        std::int32_t width, height;
    };
    // The second row shows the low halves in use: 0x0200 is 512 and 0x0100 is 256. In the first,
    // the height's low half is just 16, and 448 is taken instead.
    for (const Row r : {Row{0xFFFF0280, 0xFFFF0010, 640, 448}, Row{0x00000200, 0x7FFF0100, 512, 256}}) {
        Screen s;
        s.ee.put_screen(r.width_word, r.height_word);
        s.layer.raster_modes = {1, 0};
        s.layer.build_frame(s.ee);
        const LineShiftRecord& rec = s.layer.raster_records.at(0);
        EXPECT_EQ(rec.width, r.width);
        EXPECT_EQ(rec.height, r.height);
        // The line arrays must follow the size taken; sized by the raw word they would run to
        // billions of entries.
        EXPECT_EQ(rec.source_line.size(), static_cast<std::size_t>(r.height));
        EXPECT_EQ(rec.line_width[0], r.width);
    }
}

TEST(Gs2dLayerRaster, ModeWithZeroLowByteDrawsOpaqueBlack) {
    Screen s;
    // The mode is not zero, but its low byte is: that gives a plain rectangle and no line shift
    // record. The zero in the other slot draws nothing.
    s.layer.raster_modes = {0, 0x100};
    s.layer.build_frame(s.ee);
    ASSERT_EQ(s.layer.prims.size(), 2u);
    // Without the blending bit 0x40 the rectangle covers what is below it; alpha 0x80 is 1.0 on
    // the GS.
    EXPECT_EQ(s.layer.prims[0].prim, 6u);
    EXPECT_EQ(s.layer.prims[0].v[0].a, 0x80);
    EXPECT_EQ(s.layer.prims[0].v[0].r, 0);
    EXPECT_TRUE(s.layer.raster_records.empty());
}

TEST(Gs2dLayerSprites, RecordIsDrawnWithItsTextureRectangleAndColour) {
    Screen s;
    SpriteRecord r{.tbp0 = 8000,
                   .width = 32,
                   .height = 16,
                   .psm = 0,
                   .tw = 5,
                   .th = 4,
                   .attributes = 0x20,
                   .x = 160,
                   .y = 320,
                   .depth = 7,
                   .u0 = 0,
                   .v0 = 0,
                   .u1 = 32 * 16,
                   .v1 = 16 * 16,
                   .rgba = 0x11223344};
    s.ee.put_sprite(0x250000, r);
    SpriteRecord hidden = r;
    hidden.visible = false;
    s.ee.put_sprite(0x250100, hidden);
    // Both entries are of kind 1, sprite records; the hidden one adds neither prims nor to
    // stats.sprites.
    s.ee.put_queue(1, 0x300000, {{0x250000, 1, 1}, {0x250100, 2, 1}});
    s.layer.build_frame(s.ee);

    ASSERT_EQ(s.layer.prims.size(), 2u);
    EXPECT_EQ(s.layer.stats.sprites, 1u);
    const LayerPrim& a = s.layer.prims[0];
    EXPECT_EQ(a.prim, 0x106u);  // attribute byte 0x20: FST
    EXPECT_EQ(a.v[0].x, 1728 * 16 + 160);
    EXPECT_EQ(a.v[0].y, 1824 * 16 + 320);
    // Red is the lowest byte of rgba, 0x44 of 0x11223344.
    EXPECT_EQ(a.v[0].r, 0x44);
    EXPECT_EQ(a.v[0].z, 7u);
    EXPECT_EQ(s.layer.prims[1].v[1].x, 1728 * 16 + 160 + 32 * 16);
    // The far edge is pulled in by one sixteenth of a texel: (512 - 1) / 16 = 31.9375, still
    // inside the 32-texel texture.
    EXPECT_EQ(s.layer.prims[1].v[1].s, (32 * 16 - 1) / 16.0f);
    EXPECT_EQ(a.tex0 & 0x3FFF, 8000u);
    EXPECT_EQ((a.tex0 >> 26) & 0xF, 5u);
    EXPECT_EQ((a.tex0 >> 30) & 0xF, 4u);
    EXPECT_EQ(a.placed, 0);
    EXPECT_EQ(s.layer.texture_extent[0], 0u);
}

TEST(Gs2dLayerSprites, CornersBeyondAnyScreenSaturateInsteadOfWrappingAtRandom) {
    // A damaged record's scale puts the right corners past the 64-bit range (or makes them NaN):
    // they saturate, the left corners stay where the record puts them.
    const std::uint16_t left = 1728 * 16 + 160;
    // Casting a float beyond the integer's range is undefined in C++, so the corner has to be
    // limited before the conversion. Zero times NaN is NaN as well, which is why that row loses
    // its left corner too.
    const struct {
        float scale_x;
        std::uint16_t right_x, left_x;
    } rows[] = {
        {1.0e20f, 0xFFFF, left},
        {-1.0e20f, 0, left},
        {std::bit_cast<float>(0x7FC00000u), 0, 0},  // NaN: every corner
        {2.0f, static_cast<std::uint16_t>(left + 2 * 32 * 16), left},
    };
    for (const auto& row : rows) {
        Screen s;
        SpriteRecord r{.width = 32, .height = 16, .tw = 5, .th = 4, .x = 160, .y = 320, .u1 = 512, .v1 = 256,
                       .scale_x = row.scale_x};
        s.ee.put_sprite(0x250000, r);
        s.ee.put_queue(1, 0x300000, {{0x250000, 1, 1}});
        s.layer.build_frame(s.ee);
        ASSERT_EQ(s.layer.prims.size(), 2u) << row.scale_x;
        EXPECT_EQ(s.layer.prims[0].v[0].x, row.left_x) << row.scale_x;
        EXPECT_EQ(s.layer.prims[1].v[1].x, row.right_x) << row.scale_x;
        // Only the horizontal scale is damaged, so y must come out as usual.
        EXPECT_EQ(s.layer.prims[0].v[0].y, 1824 * 16 + 320) << row.scale_x;
    }
}

// The hint is drawn from a record whose visible flag is off, which as a queue entry would be
// skipped.
TEST(Gs2dLayerSprites, HiddenRecordIsDrawnAsAWideHintAtHalfSize) {
    Screen s;
    SpriteRecord r{.width = 32, .height = 16, .tw = 5, .th = 4, .visible = false, .u1 = 512, .v1 = 256};
    s.ee.put_sprite(0x250000, r);
    s.ee.put_qwords(0x200000, {dma_tag(kDmaEnd, 0, 0)});
    s.ee.put_qwords(0x201000, {dma_tag(kDmaEnd, 0, 0)});
    // Both chains hold nothing but an END tag, so the two prims counted below are the hint's.
    // Their addresses are the ones set_wide_hints is given.
    s.ee.put_queue(1, 0x300000, {{0x200000, 1, 2}, {0x201000, 2, 2}});
    s.layer.set_wide_hints({}, {WideHintItem{0x250000, 1600, 800, 0x80FF0000}}, 0x200000, 0x201000);
    s.layer.build_frame(s.ee);
    ASSERT_EQ(s.layer.prims.size(), 2u);
    const LayerPrim& p = s.layer.prims[0];
    EXPECT_EQ(p.placed, 1);
    // The mark is still set because no field-of-view scale is in use; a build that applies one
    // clears it.
    EXPECT_EQ(p.hint, 1);
    EXPECT_EQ(p.v[0].b, 0xFF);
    // Centred on (100, 50) pixels at half of 32 x 16.
    EXPECT_EQ(p.v[0].x, 1728 * 16 + 1600 - 128);
    // Half of 16 pixels is 8, so the top lies 4 pixels, or 64 units, above the centre.
    EXPECT_EQ(p.v[0].y, 1824 * 16 + 800 - 64);
    EXPECT_EQ(s.layer.prims[1].v[1].x, 1728 * 16 + 1600 + 128);
    // The build uses the items up; they have to be set again for the next frame.
    EXPECT_TRUE(s.layer.hint_items.empty());
}

}  // namespace
}  // namespace mr
