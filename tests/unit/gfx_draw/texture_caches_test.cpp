#include "game/gfx/texture_caches.hpp"

#include <gtest/gtest.h>

namespace mr {
namespace {

// A stand-in for the renderer's texture: which upload it was made by.
struct Made {
    int serial = 0;
};

TEST(LayerTextureCacheRules, SameSizeTexturesAlternatingKeepTheirEntries) {
    LayerTextureCache<Made> cache;
    cache.add(1, 16, 16, 1, Made{1});
    for (std::uint32_t frame = 2; frame < 12; ++frame) {
        const std::uint64_t key = frame % 2 == 0 ? 2 : 1;
        if (cache.find(key, frame) == nullptr) {
            ASSERT_EQ(cache.recycle(key, 16, 16, frame), nullptr) << frame;
            cache.add(key, 16, 16, frame, Made{2});
        }
    }
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.find(1, 12)->payload.serial, 1);
    EXPECT_EQ(cache.find(2, 12)->payload.serial, 2);
}

TEST(LayerTextureCacheRules, ATextureIdleForThreeFramesGivesItsEntryAway) {
    LayerTextureCache<Made> cache;
    cache.add(1, 16, 16, 10, Made{1});
    EXPECT_EQ(cache.recycle(2, 16, 16, 12), nullptr);  // idle two frames: kept
    EXPECT_EQ(cache.recycle(2, 32, 16, 13), nullptr);  // another size never takes it
    auto* e = cache.recycle(2, 16, 16, 13);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->payload.serial, 1);  // the same texture, filled with the new pixels
    EXPECT_EQ(e->key, 2u);
    EXPECT_EQ(cache.find(1, 13), nullptr);
    EXPECT_EQ(cache.find(2, 14), e);
    EXPECT_EQ(cache.size(), 1u);
}

TEST(LayerTextureCacheRules, LongIdleEntriesAreReleased) {
    using Cache = LayerTextureCache<Made>;
    Cache cache;
    cache.add(1, 8, 8, 100, Made{1});
    cache.add(2, 8, 8, 100, Made{2});
    cache.add(3, 4, 4, 100, Made{3});
    ASSERT_NE(cache.find(2, 100 + Cache::kReleaseIdleFrames), nullptr);
    EXPECT_EQ(cache.release_idle(100 + Cache::kReleaseIdleFrames), 0u);
    EXPECT_EQ(cache.release_idle(101 + Cache::kReleaseIdleFrames), 2u);
    ASSERT_EQ(cache.size(), 1u);
    // The survivor is still found under its key after the others went.
    const auto* e = cache.find(2, 102 + Cache::kReleaseIdleFrames);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->payload.serial, 2);
    EXPECT_EQ(cache.find(1, 102 + Cache::kReleaseIdleFrames), nullptr);
}

TEST(LayerTextureKey, OwnKeyOrPixelHash) {
    DecodedTexture t;
    t.width = 2;
    t.height = 1;
    t.pixels = {0x11223344u, 0x55667788u};
    t.content_key = 77;
    EXPECT_EQ(layer_texture_key(t), 77u);
    t.content_key = 0;
    // FNV-1a 64 over the eight pixel bytes from the basis XOR (2 << 32 | 1).
    std::uint64_t h = 0xCBF29CE484222325ull ^ ((2ull << 32) | 1);
    for (const std::uint8_t b : {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55}) h = (h ^ b) * 0x100000001B3ull;
    EXPECT_EQ(layer_texture_key(t), h);
    DecodedTexture tall = t;
    tall.width = 1;
    tall.height = 2;
    EXPECT_NE(layer_texture_key(tall), h);
}

TEST(SceneTextureCacheRules, OneUploadPerPixelBuffer) {
    SceneTextureCache<Made> cache;
    DecodedTexture t;
    t.id = 5;
    t.pixels = {1, 2, 3, 4};
    EXPECT_EQ(cache.find(t), nullptr);
    cache.store(t, Made{1});
    ASSERT_NE(cache.find(t), nullptr);
    EXPECT_EQ(cache.find(t)->serial, 1);

    // Decoded again into a new buffer (the old one still alive, so the address must differ).
    std::vector<std::uint32_t> old = std::move(t.pixels);
    t.pixels = {1, 2, 3, 4};
    EXPECT_EQ(cache.find(t), nullptr);
    cache.store(t, Made{2});
    EXPECT_EQ(cache.find(t)->serial, 2);
    EXPECT_EQ(cache.size(), 1u);

    DecodedTexture other = t;  // another id, even with equal pixels, is another entry
    other.id = 6;
    EXPECT_EQ(cache.find(other), nullptr);

    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.find(t), nullptr);
}

}  // namespace
}  // namespace mr
