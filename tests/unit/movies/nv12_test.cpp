// NV12 pictures to RGBA8: the BT.601 video-range colours, where chroma is read, the cut to
// 640 x 480, and buffers too short for their planes.
#include "game/audio/pss_movie.hpp"
#include "tests/support/movie_fakes.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace mr::audio {
namespace {

using Rgba = std::array<int, 4>;

Rgba pixel(const MoviePicture& p, int x, int y) {
    const std::size_t at =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x)) * 4;
    return {p.rgba.at(at), p.rgba.at(at + 1), p.rgba.at(at + 2), p.rgba.at(at + 3)};
}

TEST(Nv12ToRgba, VideoRangeColours) {
    struct Case {
        std::uint8_t y, u, v;
        Rgba rgba;
    };
    // Worked by hand from C = Y - 16, D = U - 128, E = V - 128:
    // R = (298C + 409E + 128) >> 8, G = (298C - 100D - 208E + 128) >> 8, B = (298C + 516D + 128) >> 8.
    const Case cases[] = {
        {16, 128, 128, {0, 0, 0, 255}},         // black
        {235, 128, 128, {255, 255, 255, 255}},  // white
        {0, 128, 128, {0, 0, 0, 255}},          // below black clamps
        {255, 128, 128, {255, 255, 255, 255}},  // above white clamps
        {100, 150, 100, {53, 112, 142, 255}},   // 13708, 28784, 36512 before the shift
        {16, 128, 0, {0, 104, 0, 255}},         // R negative, G 26752
        {81, 90, 240, {255, 0, 0, 255}},        // R above 255, B negative
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Y " << int(c.y) << " U " << int(c.u) << " V " << int(c.v));
        const auto nv12 = test::nv12_picture(2, 2, 2, c.y, c.u, c.v);
        MoviePicture out;
        out.index = 7;
        nv12_to_rgba(2, 2, nv12.data(), nv12.size(), 2, out);
        ASSERT_EQ(out.width, 2);
        ASSERT_EQ(out.height, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) EXPECT_EQ(pixel(out, x, y), c.rgba);
        EXPECT_EQ(out.index, 7) << "the index is the caller's";
    }
}

TEST(Nv12ToRgba, EachTwoByTwoBlockTakesItsOwnChromaPair) {
    // 4 x 4 at pitch 6: the chroma rows start at 6 x 4; block (bx, by) has U = 100 + 10bx + by,
    // V = 128. Only B depends on U alone: B = (298 x 84 + 516 (U - 128) + 128) >> 8 for Y 100.
    std::vector<std::uint8_t> nv12 = test::nv12_picture(4, 4, 6, 100);
    for (int by = 0; by < 2; ++by)
        for (int bx = 0; bx < 2; ++bx)
            nv12[24 + 6 * by + 2 * bx] = static_cast<std::uint8_t>(100 + 10 * bx + by);
    MoviePicture out;
    nv12_to_rgba(4, 4, nv12.data(), nv12.size(), 6, out);
    const int blue[2][2] = {{41, 43}, {62, 64}};  // [bx][by]: U 100, 101, 110, 111
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(pixel(out, x, y)[2], blue[x / 2][y / 2]) << x << "," << y;
}

TEST(Nv12ToRgba, A720By576PictureIsCutTo640By480WithChromaAfterAll576Rows) {
    const int pitch = 768;
    // Rows 0..479 grey (Y 126), rows 480..575 Y 16 with U = V = 200 in their first bytes: a
    // converter that put the chroma plane after 480 rows would tint the picture.
    std::vector<std::uint8_t> nv12 = test::nv12_picture(720, 576, pitch, 126, 128, 128);
    for (std::size_t i = 480 * pitch; i < 576 * pitch; ++i) nv12[i] = 200;
    MoviePicture out;
    nv12_to_rgba(720, 576, nv12.data(), nv12.size(), pitch, out);
    ASSERT_EQ(out.width, 640);
    ASSERT_EQ(out.height, 480);
    ASSERT_EQ(out.rgba.size(), 640u * 480u * 4u);
    EXPECT_EQ(pixel(out, 0, 0), (Rgba{128, 128, 128, 255}));
    EXPECT_EQ(pixel(out, 639, 479), (Rgba{128, 128, 128, 255}));
}

TEST(Nv12ToRgba, BuffersTooShortForTheirPlanesGiveAnEmptyPicture) {
    struct Case {
        const char* name;
        int width, height, pitch;
        std::size_t size;  // bytes offered
        bool converted;
    };
    const Case cases[] = {
        {"exact", 8, 4, 8, 8 * 4 * 3 / 2, true},
        {"one byte short", 8, 4, 8, 8 * 4 * 3 / 2 - 1, false},
        {"odd height: chroma rows rounded up", 8, 3, 8, 8 * 3 + 8 * 2, true},
        {"odd height one byte short", 8, 3, 8, 8 * 3 + 8 * 2 - 1, false},
        {"pitch below the width", 8, 4, 6, 8 * 4 * 3, false},
        {"odd width: the last pair needs one more byte", 7, 2, 7, 64, false},
        {"odd width with room for the last pair", 7, 2, 8, 8 * 2 + 8, true},
        {"negative pitch", 8, 4, -8, 8 * 4 * 3, false},
        {"zero height", 8, 0, 8, 64, false},
        {"wider pitch", 8, 4, 16, 16 * 6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes(c.size + 1, 126);  // one spare byte past what is offered
        MoviePicture out;
        out.width = 5;
        out.height = 5;
        out.rgba.assign(100, 1);
        nv12_to_rgba(c.width, c.height, bytes.data(), c.size, c.pitch, out);
        if (c.converted) {
            EXPECT_EQ(out.width, c.width);
            EXPECT_EQ(out.height, c.height);
            EXPECT_EQ(out.rgba.size(), static_cast<std::size_t>(c.width * c.height * 4));
        } else {
            EXPECT_EQ(out.width, 0);
            EXPECT_EQ(out.height, 0);
            EXPECT_TRUE(out.rgba.empty());
        }
    }
}

}  // namespace
}  // namespace mr::audio
