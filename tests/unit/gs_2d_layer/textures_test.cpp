// Image transfers into the 2D layer's GS memory and the lookup of decoded textures.

#include "game/gfx/gs_2d_layer.hpp"
#include "common/le_bytes.hpp"
#include "tests/support/gif_packet_builder.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace mr {
namespace {

using namespace mr::test;

std::vector<std::uint8_t> ct32_pixels(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint32_t v = seed + x + 16 * y;
            for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
        }
    return out;
}

std::uint64_t tex0_of(std::uint32_t tbp, std::uint32_t psm, std::uint32_t tw, std::uint32_t th) {
    return tbp | std::uint64_t{1} << 14 | std::uint64_t{psm} << 20 | std::uint64_t{tw} << 26 |
           std::uint64_t{th} << 30 | std::uint64_t{1} << 34;
}

void textured_triangle(GsPacket& p, std::uint64_t tex0) {
    p.ad({{kGsTex0_1, tex0}});
    p.tag(GifTag{.nloop = 3, .pre = true, .prim = 3 | 0x10 | 0x100, .regs = {kGifXyz2}})
        .push(gif_xyz(1728 * 16, 1824 * 16, 0))
        .push(gif_xyz(1728 * 16 + 64, 1824 * 16, 0))
        .push(gif_xyz(1728 * 16, 1824 * 16 + 64, 0));
}

TEST(Gs2dLayerTransfers, RepeatedTransferWritesNothingAndKeepsTheIndex) {
    struct Row {
        std::uint32_t second_seed;
        std::uint32_t unchanged;
        std::size_t index_entries;
    };
    for (const Row r : {Row{1, 1, 1}, Row{2, 0, 0}}) {
        Gs2dLayer layer{GsMemory{}};
        GsPacket p;
        p.image(8000, 1, kPsmCt32, 0, 0, 8, 8, ct32_pixels(8, 8, 1));
        textured_triangle(p, tex0_of(8000, kPsmCt32, 3, 3));
        p.image(8000, 1, kPsmCt32, 0, 0, 8, 8, ct32_pixels(8, 8, r.second_seed));
        layer.build_from_list(gif_quads(p.qwords()));
        EXPECT_EQ(layer.stats.uploads, 2u);
        EXPECT_EQ(layer.stats.unchanged_uploads, r.unchanged) << r.second_seed;
        EXPECT_EQ(layer.texture_index.size(), r.index_entries) << r.second_seed;
        ASSERT_EQ(layer.prims.size(), 1u);
        EXPECT_EQ(layer.prims[0].texture, 0);
        EXPECT_EQ(layer.gs.read32(8000, 1, 7, 7), r.second_seed + 7 + 16 * 7);
    }
}

// The same rectangle sent again with bytes that differ from the last transfer's in one byte only,
// at its start, its middle or its end, is written; the same bytes again are not, even after a
// transfer of other bytes to the same place.
TEST(Gs2dLayerTransfers, ATransferDifferingInOneByteIsWrittenAndAnEqualOneIsNot) {
    struct Row {
        std::size_t changed_byte;  // of the second transfer; 256 = none
        std::uint32_t unchanged;
    };
    for (const Row r : {Row{0, 0}, Row{130, 0}, Row{255, 0}, Row{256, 1}}) {
        Gs2dLayer layer{GsMemory{}};
        std::vector<std::uint8_t> second = ct32_pixels(8, 8, 1);
        if (r.changed_byte < second.size()) second[r.changed_byte] ^= 0x40;
        GsPacket p;
        p.image(8000, 1, kPsmCt32, 0, 0, 8, 8, ct32_pixels(8, 8, 1));
        p.image(8000, 1, kPsmCt32, 0, 0, 8, 8, second);
        layer.build_from_list(gif_quads(p.qwords()));
        EXPECT_EQ(layer.stats.unchanged_uploads, r.unchanged) << r.changed_byte;
        EXPECT_EQ(layer.gs.read32(8000, 1, (r.changed_byte % 32) / 4, r.changed_byte / 32 % 8),
                  load_le32(second.data() + r.changed_byte % 256 / 4 * 4))
            << r.changed_byte;
    }
    Gs2dLayer layer{GsMemory{}};
    GsPacket p;
    for (const std::uint32_t seed : {1u, 2u, 1u, 1u}) p.image(8000, 1, kPsmCt32, 0, 0, 8, 8, ct32_pixels(8, 8, seed));
    layer.build_from_list(gif_quads(p.qwords()));
    EXPECT_EQ(layer.stats.uploads, 4u);
    EXPECT_EQ(layer.stats.unchanged_uploads, 1u);
    EXPECT_EQ(layer.gs.read32(8000, 1, 7, 7), 1u + 7 + 16 * 7);
}

TEST(Gs2dLayerTransfers, PartialBlockOverEqualDataKeepsItsStamp) {
    struct Row {
        std::uint32_t seed;  // of the 4 x 4 transfer; 1 = what the block already holds
        bool keeps_stamp;
    };
    for (const Row r : {Row{1, true}, Row{3, false}}) {
        Gs2dLayer layer{GsMemory{}};
        GsPacket first;
        first.image(8000, 1, kPsmCt32, 0, 0, 8, 8, ct32_pixels(8, 8, 1));
        layer.build_from_list(gif_quads(first.qwords()));
        const std::uint64_t stamp = layer.block_stamps->stamp[8000];
        ASSERT_NE(stamp, 0u);

        // Pixels (2..5, 2..5) of the 8 x 8 image, as a 4 x 4 rectangle of their own.
        std::vector<std::uint8_t> part;
        for (std::uint32_t y = 2; y < 6; ++y)
            for (std::uint32_t x = 2; x < 6; ++x) {
                const std::uint32_t v = r.seed + x + 16 * y;
                for (int k = 0; k < 4; ++k) part.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
            }
        GsPacket second;
        second.image(8000, 1, kPsmCt32, 2, 2, 4, 4, part);
        layer.build_from_list(gif_quads(second.qwords()));
        EXPECT_EQ(layer.stats.unchanged_uploads, r.keeps_stamp ? 1u : 0u);
        if (r.keeps_stamp) {
            EXPECT_EQ(layer.block_stamps->stamp[8000], stamp);
        } else {
            EXPECT_EQ(layer.block_stamps->stamp[8000] >> 63, 1u);
            EXPECT_EQ(layer.gs.read32(8000, 1, 5, 5), 3u + 5 + 16 * 5);
            EXPECT_EQ(layer.gs.read32(8000, 1, 6, 6), 1u + 6 + 16 * 6);  // outside the rectangle
        }
    }
}

TEST(Gs2dLayerTransfers, UnsupportedDestinationFormatIsRefused) {
    Gs2dLayer layer{GsMemory{}};
    GsPacket p;
    p.image(8000, 1, kPsmCt16S, 0, 0, 4, 4, std::vector<std::uint8_t>(32, 1));
    try {
        layer.build_from_list(gif_quads(p.qwords()));
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "GS upload: unsupported PSM");
    }
}

TEST(Gs2dLayerTextures, FrameBufferTextureIsDroppedUntilATransferWritesIt) {
    EeImageSource ee;
    ee.put_screen(640, 448);
    Gs2dLayer layer{GsMemory{}};
    const std::uint64_t tex0 = tex0_of(0, kPsmCt32, 3, 3);

    GsPacket draw;
    textured_triangle(draw, tex0);
    std::uint32_t next = ee.put_direct(0x200000, kDmaCnt, draw);
    ee.put_qwords(next, {dma_tag(kDmaEnd, 0, 0)});
    ee.put_queue(1, 0x300000, {{0x200000, 1, 2}});
    layer.build_frame(ee);
    EXPECT_TRUE(layer.prims.empty());
    EXPECT_EQ(layer.notes[kNoteFrameBuffer], 1u);
    EXPECT_TRUE(layer.textures.empty());

    GsPacket upload;
    upload.image(0, 1, kPsmCt32, 0, 0, 8, 8, ct32_pixels(8, 8, 9));
    next = ee.put_direct(0x210000, kDmaCnt, upload);
    ee.put_qwords(next, {dma_tag(kDmaEnd, 0, 0)});
    ee.put_queue(1, 0x300000, {{0x210000, 1, 2}, {0x200000, 2, 2}});
    layer.build_frame(ee);
    ASSERT_EQ(layer.prims.size(), 1u);
    EXPECT_EQ(layer.prims[0].texture, 0);
    EXPECT_EQ(layer.textures.size(), 1u);
    EXPECT_EQ(layer.notes.count(kNoteFrameBuffer), 0u);
}

// A transfer marks as uploaded its own blocks and the 32 block numbers past its size from its base
// (a texture the game uploaded in pieces lies there); a texture of the frame-buffer area beyond
// them is still taken for the image drawn so far.
TEST(Gs2dLayerTextures, BlocksJustPastATransferCountAsUploaded) {
    struct Row {
        std::uint32_t tbp;
        bool drawn;
    };
    for (const Row r : {Row{101, true}, Row{120, true}, Row{132, true}, Row{133, false}}) {
        EeImageSource ee;
        ee.put_screen(640, 448);
        Gs2dLayer layer{GsMemory{}};
        GsPacket p;
        p.image(100, 1, kPsmCt32, 0, 0, 8, 8, ct32_pixels(8, 8, 3));  // 256 bytes: block 100
        textured_triangle(p, tex0_of(r.tbp, kPsmCt32, 3, 3));
        const std::uint32_t next = ee.put_direct(0x200000, kDmaCnt, p);
        ee.put_qwords(next, {dma_tag(kDmaEnd, 0, 0)});
        ee.put_queue(1, 0x300000, {{0x200000, 1, 2}});
        layer.build_frame(ee);
        EXPECT_EQ(layer.prims.size(), r.drawn ? 1u : 0u) << "texture at block " << r.tbp;
        EXPECT_EQ(layer.notes.count(kNoteFrameBuffer), r.drawn ? 0u : 1u) << "texture at block " << r.tbp;
    }
}

TEST(Gs2dLayerTextures, FifthVariantReplacesTheOldestInPlace) {
    Gs2dLayer layer{GsMemory{}};
    const std::uint64_t tex0 = tex0_of(8000, kPsmCt32, 3, 3);
    std::vector<std::uint64_t> ids;
    for (std::uint32_t k = 0; k < 5; ++k) {
        layer.gs.write32(8000, 1, 0, 0, 0xFF000000u | (k + 1));
        layer.texture_index.clear();
        const std::int32_t index = layer.texture_for(tex0);
        EXPECT_EQ(index, static_cast<std::int32_t>(k % 4)) << k;
        ids.push_back(layer.textures.at(static_cast<std::size_t>(index)).id);
    }
    ASSERT_EQ(layer.textures.size(), 4u);
    EXPECT_EQ(layer.textures[0].id, ids[4]);
    EXPECT_EQ(layer.textures[0].pixels[0] & 0xFF, 5u);
    EXPECT_EQ(layer.textures[1].id, ids[1]);
    EXPECT_NE(layer.textures[0].content_key, layer.textures[1].content_key);

    // Content 3 is still a variant: found again without decoding.
    layer.gs.write32(8000, 1, 0, 0, 0xFF000003u);
    layer.texture_index.clear();
    EXPECT_EQ(layer.texture_for(tex0), 2);
    EXPECT_EQ(layer.textures[2].id, ids[2]);
}

// An indexed texture whose palette changes under the same TEX0 (palette cycling) is found with its
// new colours: every texel holds one index, whose palette entry turns from red to green. The entry
// lies where the GS's CSM1 arrangement puts it: for a 4-bit texture in the palette part its CSA
// names, for an 8-bit one among all 256 entries; the palettes 32-bit or 16-bit.
TEST(Gs2dLayerTextures, APaletteChangeUnderTheSameTex0GivesTheNewColours) {
    struct Case {
        const char* name;
        std::uint32_t psm, cpsm, csa, index;
        std::uint32_t x, y;  // of the entry in the palette's buffer
    };
    const Case cases[] = {
        {"4-bit, 32-bit palette", kPsmT4, kPsmCt32, 0, 5, 5, 0},
        {"4-bit, 32-bit palette part 1", kPsmT4, kPsmCt32, 1, 9, 1, 3},
        {"4-bit, 16-bit palette part 2", kPsmT4, kPsmCt16, 2, 3, 3, 4},
        {"8-bit, 32-bit palette, entry 255", kPsmT8, kPsmCt32, 0, 255, 15, 15},
        {"8-bit, 16-bit palette, entry 200", kPsmT8, kPsmCt16, 0, 200, 0, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gs2dLayer layer{GsMemory{}};
        const std::uint64_t tex0 = tex0_of(8000, c.psm, 3, 3) | std::uint64_t{9000} << 37 |
                                   std::uint64_t{c.cpsm} << 51 | std::uint64_t{c.csa} << 56;
        for (std::uint32_t y = 0; y < 8; ++y)
            for (std::uint32_t x = 0; x < 8; ++x) {
                if (c.psm == kPsmT4)
                    layer.gs.write4(8000, 1, x, y, c.index);
                else
                    layer.gs.write8(8000, 1, x, y, c.index);
            }
        const bool sixteen = c.cpsm == kPsmCt16;
        // Red, then green, as the palette's format holds them and as they are decoded.
        const std::uint32_t stored[2] = {sixteen ? 0x801Fu : 0x800000FFu, sixteen ? 0x83E0u : 0x8000FF00u};
        const std::uint32_t decoded[2] = {sixteen ? 0xFF0000F8u : 0xFF0000FFu, sixteen ? 0xFF00F800u : 0xFF00FF00u};
        for (std::size_t k = 0; k < 2; ++k) {
            if (sixteen)
                layer.gs.write16(9000, 1, c.x, c.y, stored[k]);
            else
                layer.gs.write32(9000, 1, c.x, c.y, stored[k]);
            layer.texture_index.clear();  // as a transfer that wrote GS memory does
            const std::int32_t index = layer.texture_for(tex0);
            ASSERT_GE(index, 0);
            EXPECT_EQ(layer.textures[static_cast<std::size_t>(index)].pixels.at(0), decoded[k]) << k;
        }
    }
}

TEST(Gs2dLayerTextures, EffectLayerClearsTheClutOffsetOfLoadingPsmt4) {
    Gs2dLayer layer{GsMemory{}};
    layer.draw_points = true;
    const std::uint64_t tex0 = tex0_of(8000, kPsmT4, 3, 3) | std::uint64_t{9000} << 37 |
                               std::uint64_t{3} << 56 | std::uint64_t{1} << 61;
    const std::int32_t index = layer.texture_for(tex0);
    ASSERT_GE(index, 0);
    EXPECT_EQ((layer.textures[static_cast<std::size_t>(index)].tex0 >> 56) & 0x1F, 0u);

    Gs2dLayer frame{GsMemory{}};
    const std::int32_t kept = frame.texture_for(tex0);
    ASSERT_GE(kept, 0);
    EXPECT_EQ((frame.textures[static_cast<std::size_t>(kept)].tex0 >> 56) & 0x1F, 3u);
}

TEST(Gs2dLayerTextures, OversizedTextureIsRefusedAtOnce) {
    for (std::uint32_t tw : {11u, 15u}) {
        Gs2dLayer layer{GsMemory{}};
        // In the frame-buffer area with its blocks marked written, so nothing but the size refuses it.
        layer.uploaded_blocks->flag.fill(1);
        EXPECT_EQ(layer.texture_for(tex0_of(0, kPsmCt32, tw, 15)), -2) << tw;
        EXPECT_TRUE(layer.textures.empty());
        EXPECT_EQ(layer.texture_index.size(), 1u);
    }
}

}  // namespace
}  // namespace mr
