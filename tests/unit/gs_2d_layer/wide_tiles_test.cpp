// Continuing full-screen tile grids of the game frame's 2D list into the side columns of the wide
// view: which runs are grids, which grids repeat, and where the copies go.
#include "game/gfx/wide_tiles.hpp"
#include "tests/support/layer_prim_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace mr {
namespace {

using test::add_layer_sprite;
using test::layer_tile_grid;
using test::layer_triangle;

constexpr std::uint32_t kGrey = 0x80404040;
constexpr std::uint32_t kBlue = 0x80FF2010;

const WideViewSizes kWide{640, 448, 107};

std::uint32_t one_colour(int, int) { return kGrey; }

// A primitive's bounding box in pixels: left, top, right, bottom.
struct PixelBox {
    float left, top, right, bottom;
    bool operator==(const PixelBox&) const = default;
};

PixelBox box_of(const LayerPrim& p, const GsContext& c) {
    PixelBox b{1e9f, 1e9f, -1e9f, -1e9f};
    for (const GsVertex& v : p.v) {
        const float x = static_cast<float>(v.x) / 16.0f - c.offset_x;
        const float y = static_cast<float>(v.y) / 16.0f - c.offset_y;
        b = {std::min(b.left, x), std::min(b.top, y), std::max(b.right, x), std::max(b.bottom, y)};
    }
    return b;
}

std::string describe(const PixelBox& b) {
    return "(" + std::to_string(b.left) + ", " + std::to_string(b.top) + ") - (" + std::to_string(b.right) +
           ", " + std::to_string(b.bottom) + ")";
}

// The boxes of prims [first, end), two primitives (one sprite) a box.
std::vector<PixelBox> sprite_boxes(const std::vector<LayerPrim>& prims, std::size_t first, std::size_t end,
                                   const GsContext& c) {
    std::vector<PixelBox> boxes;
    for (std::size_t i = first; i < end; i += 2) {
        EXPECT_EQ(box_of(prims[i], c), box_of(prims[i + 1], c)) << "primitive " << i;
        boxes.push_back(box_of(prims[i], c));
    }
    return boxes;
}

TEST(WideTiles, AFullScreenGridGetsTwoRepeatedColumnsASideInEveryRow) {
    const GsContext c;
    const std::vector<LayerPrim> grid = layer_tile_grid(c, 8, 7, 80, 64, one_colour);
    ASSERT_EQ(grid.size(), 112u);
    const std::vector<LayerPrim> out = extend_wide_tiles(kWide, grid, c);
    ASSERT_EQ(out.size(), 112u + 7 * 4 * 2);
    // The grid itself comes first, unchanged but for the mark.
    for (std::size_t i = 0; i < grid.size(); ++i) {
        EXPECT_EQ(out[i].placed, 1) << i;
        EXPECT_EQ(out[i].v[0].x, grid[i].v[0].x) << i;
    }
    // Then per row the first column at -80 and -160, the last at +80 and +160.
    const std::vector<PixelBox> copies = sprite_boxes(out, 112, out.size(), c);
    for (int r = 0; r < 7; ++r) {
        const float top = 64.0f * static_cast<float>(r), bottom = top + 64;
        const PixelBox expected[] = {{-80, top, 0, bottom},
                                     {-160, top, -80, bottom},
                                     {640, top, 720, bottom},
                                     {720, top, 800, bottom}};
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(copies[static_cast<std::size_t>(4 * r + k)], expected[k])
                << "row " << r << " copy " << k << ": "
                << describe(copies[static_cast<std::size_t>(4 * r + k)]);
    }
    for (std::size_t i = 112; i < out.size(); ++i) {
        EXPECT_EQ(out[i].placed, 1) << i;
        EXPECT_EQ(out[i].prim, grid[0].prim) << i;
        EXPECT_EQ(out[i].v[2].r, 0x40) << i;
    }
}

TEST(WideTiles, ACopyMovesEveryVertexByWholeSixteenthsOfAPixel) {
    const GsContext c;
    const std::vector<LayerPrim> grid = layer_tile_grid(c, 8, 7, 80, 64, one_colour);
    const std::vector<LayerPrim> out = extend_wide_tiles(kWide, grid, c);
    ASSERT_EQ(out.size(), 168u);
    // Row 0's first copy is its first cell (primitives 0 and 1) moved by -80 pixels.
    for (std::size_t i = 0; i < 2; ++i) {
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(out[112 + i].v[k].x, grid[i].v[k].x - 80 * 16) << i << "," << k;
            EXPECT_EQ(out[112 + i].v[k].y, grid[i].v[k].y) << i << "," << k;
        }
    }
}

// A single row of full-height tiles, one triangle each: the smallest grid that qualifies, so the
// run length alone decides.
std::vector<LayerPrim> full_height_column_tiles(const GsContext& c, int n) {
    std::vector<LayerPrim> out;
    for (int i = 0; i < n; ++i) {
        const float x = 80.0f * static_cast<float>(i);
        out.push_back(layer_triangle(c, x, 0, x + 80, 0, x, 448, kGrey));
    }
    return out;
}

TEST(WideTiles, RunsOfFewerThanEightPrimitivesAreNeverExtended) {
    const GsContext c;
    EXPECT_TRUE(extend_wide_tiles(kWide, full_height_column_tiles(c, 7), c).empty());
    const std::vector<LayerPrim> eight = full_height_column_tiles(c, 8);
    EXPECT_EQ(extend_wide_tiles(kWide, eight, c).size(), 8u + 4u);
}

TEST(WideTiles, TheSideWidthDecidesHowManyRepeatsReachIntoTheColumns) {
    struct Case {
        std::uint32_t side;
        std::size_t repeats_a_side;
    };
    const Case cases[] = {{1, 1}, {80, 1}, {81, 2}, {107, 2}, {160, 2}, {161, 3}};
    const GsContext c;
    const std::vector<LayerPrim> tiles = full_height_column_tiles(c, 8);
    for (const Case& k : cases) {
        const std::vector<LayerPrim> out = extend_wide_tiles({640, 448, k.side}, tiles, c);
        EXPECT_EQ(out.size(), 8 + 2 * k.repeats_a_side) << "side " << k.side;
    }
}

TEST(WideTiles, AnAlternatingPatternRepeatsWithTwoColumns) {
    const GsContext c;
    const std::vector<LayerPrim> grid =
        layer_tile_grid(c, 8, 7, 80, 64, [](int, int col) { return col % 2 ? kBlue : kGrey; });
    const std::vector<LayerPrim> out = extend_wide_tiles(kWide, grid, c);
    // Period 160: the first two columns go left once each, the last two right once each.
    ASSERT_EQ(out.size(), 112u + 7 * 4 * 2);
    const std::vector<PixelBox> copies = sprite_boxes(out, 112, 120, c);
    const PixelBox expected[] = {{-160, 0, -80, 64}, {-80, 0, 0, 64}, {640, 0, 720, 64}, {720, 0, 800, 64}};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(copies[static_cast<std::size_t>(k)], expected[k]) << k;
    // The colours continue the pattern: grey at -160 and 640, blue at -80 and 720.
    EXPECT_EQ(out[112].v[0].b, 0x40);
    EXPECT_EQ(out[114].v[0].b, 0xFF);
    EXPECT_EQ(out[116].v[0].b, 0x40);
    EXPECT_EQ(out[118].v[0].b, 0xFF);
}

TEST(WideTiles, OverlappingTilesOfTwoWidthsAreOrderedByTheirLeftEdges) {
    // Left edges every 80 pixels, widths 80 and 84 in turn: the right edges have no common step,
    // and the widths repeat every two columns.
    const GsContext c;
    std::vector<LayerPrim> row;
    for (int i = 0; i < 8; ++i) {
        const float x = 80.0f * static_cast<float>(i);
        row.push_back(layer_triangle(c, x, 0, x + (i % 2 ? 84.0f : 80.0f), 0, x, 448, kGrey));
    }
    const std::vector<LayerPrim> out = extend_wide_tiles(kWide, row, c);
    ASSERT_EQ(out.size(), 12u);
    const PixelBox expected[] = {
        {-160, 0, -80, 448}, {-80, 0, 4, 448}, {640, 0, 720, 448}, {720, 0, 804, 448}};
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(box_of(out[8 + k], c), expected[k]) << k;
}

// Grids that are not extended: the list comes back empty.
struct RefusedCase {
    const char* name;
    std::vector<LayerPrim> prims;
};

std::vector<LayerPrim> grid_with(const std::function<void(std::vector<LayerPrim>&)>& change) {
    std::vector<LayerPrim> grid = layer_tile_grid(GsContext{}, 8, 7, 80, 64, one_colour);
    change(grid);
    return grid;
}

// Rows of eight 80-pixel tiles, each row at its own top and of its own height.
struct RowPlace {
    float top, height;
};
std::vector<LayerPrim> rows_at(const std::vector<RowPlace>& rows) {
    std::vector<LayerPrim> out;
    for (const RowPlace& r : rows)
        for (int col = 0; col < 8; ++col)
            add_layer_sprite(out, GsContext{}, 80.0f * static_cast<float>(col), r.top,
                             80.0f * static_cast<float>(col + 1), r.top + r.height, kGrey);
    return out;
}

TEST(WideTiles, GridsThatDoNotTileTheScreenOrRepeatAreLeftAsTheyAre) {
    const GsContext c;
    const RefusedCase cases[] = {
        {"a gap above larger than a row", layer_tile_grid(c, 8, 6, 80, 64, one_colour, 0, 65)},
        {"rows stopping two rows short of the bottom", layer_tile_grid(c, 8, 5, 80, 64, one_colour)},
        {"row heights differing by more than 0.5",
         rows_at({{0, 64}, {64, 64}, {128, 64}, {192, 64}, {256, 64}, {320, 64}, {384, 65}})},
        {"a row off the rows' lattice",
         rows_at({{0, 64}, {64, 64}, {130, 64}, {194, 64}, {258, 64}, {322, 64}, {386, 64}})},
        {"rows lower than 4 pixels", layer_tile_grid(c, 8, 150, 80, 3, one_colour)},
        {"a row with a single cell", grid_with([](std::vector<LayerPrim>& g) {
             std::vector<LayerPrim> wide;
             add_layer_sprite(wide, GsContext{}, 0, 384, 640, 448, kGrey);
             g.resize(6 * 16);
             g.insert(g.end(), wide.begin(), wide.end());
         })},
        {"a step below 4 pixels", layer_tile_grid(c, 214, 7, 3, 64, one_colour)},
        {"a step above half the frame", layer_tile_grid(c, 2, 7, 330, 64, one_colour)},
        {"columns off the step", grid_with([](std::vector<LayerPrim>& g) {
             // Column 5 of row 3 is 10 pixels wider, so its right edge leaves the lattice of the
             // others and its left edge stays on it, with the next tile's left edge now off it.
             std::vector<LayerPrim> row;
             for (float x : {0, 80, 160, 240, 320, 400, 490, 570})
                 add_layer_sprite(row, GsContext{}, x, 192, x + (x == 400 ? 90.0f : 80.0f), 256, kGrey);
             std::copy(row.begin(), row.end(), g.begin() + 3 * 16);
         })},
        {"no period up to four columns",
         layer_tile_grid(c, 8, 7, 80, 64,
                         [](int, int col) { return 0x80000000u + static_cast<std::uint32_t>(col % 5); })},
        {"a grid stopping short of the left edge", layer_tile_grid(c, 6, 7, 80, 64, one_colour, 160)},
        {"a grid stopping short of the right edge", layer_tile_grid(c, 5, 7, 80, 64, one_colour)},
        {"a box thinner than a pixel", grid_with([](std::vector<LayerPrim>& g) {
             // Half a pixel wide, with its right edge on a column's: the grid's edges stay regular.
             g.push_back(layer_triangle(GsContext{}, 159.5f, 0, 160, 0, 159.5f, 64, kGrey));
         })},
    };
    for (const RefusedCase& k : cases) EXPECT_TRUE(extend_wide_tiles(kWide, k.prims, c).empty()) << k.name;
}

// A one-row grid of eight triangles with a change to its fifth primitive (or to every one): an
// unlike primitive splits the run into runs too short to analyse.
struct RunCase {
    const char* name;
    std::function<void(LayerPrim&)> change;
    bool every_tile;
    bool extended;
};

// TME set and the texture index t.
std::function<void(LayerPrim&)> textured(std::int32_t t) {
    return [t](LayerPrim& p) {
        p.prim |= 0x10;
        p.texture = t;
    };
}

TEST(WideTiles, TexturedPlacedAndUnlikePrimitivesEndARun) {
    const RunCase cases[] = {
        {"textured, texture 0", textured(0), false, false},
        {"textured from the image drawn so far", textured(-3), false, false},
        {"placed", [](LayerPrim& p) { p.placed = 1; }, false, false},
        {"a raster marker", [](LayerPrim& p) { p.raster = 0; }, false, false},
        {"another ALPHA", [](LayerPrim& p) { p.alpha = 0x48; }, false, false},
        {"another PRIM", [](LayerPrim& p) { p.prim = 0x06; }, false, false},
        {"a texture index without TME", [](LayerPrim& p) { p.texture = 4; }, false, true},
        {"every tile: TME without a texture", textured(-1), true, true},
        {"every tile: TME with texture -2", textured(-2), true, true},
        {"every tile: TME with texture 0", textured(0), true, false},
        {"every tile: TME with texture -3", textured(-3), true, false},
    };
    const GsContext c;
    for (const RunCase& k : cases) {
        std::vector<LayerPrim> tiles = full_height_column_tiles(c, 8);
        if (k.every_tile) {
            for (LayerPrim& p : tiles) k.change(p);
        } else {
            k.change(tiles[4]);
        }
        const std::vector<LayerPrim> out = extend_wide_tiles(kWide, tiles, c);
        EXPECT_EQ(out.size(), k.extended ? 12u : 0u) << k.name;
    }
}

TEST(WideTiles, CopiesFollowTheirRunAndTheRestOfTheListKeepsItsOrder) {
    const GsContext c;
    std::vector<LayerPrim> list;
    LayerPrim textured = layer_triangle(c, 0, 0, 10, 0, 0, 10, kBlue, 0x56);
    textured.texture = 2;
    list.push_back(textured);
    const std::vector<LayerPrim> grid = full_height_column_tiles(c, 8);
    list.insert(list.end(), grid.begin(), grid.end());
    LayerPrim after = layer_triangle(c, 5, 5, 50, 5, 5, 50, kBlue, 0x06);
    list.push_back(after);
    // A second grid behind a textured primitive: another run, extended on its own.
    list.push_back(textured);
    list.insert(list.end(), grid.begin(), grid.end());
    list.push_back(after);

    const std::vector<LayerPrim> out = extend_wide_tiles(kWide, list, c);
    ASSERT_EQ(out.size(), list.size() + 2 * 4);
    // textured, grid, 4 copies, after, textured, grid, 4 copies, after
    const auto is_copy_of_grid = [&](std::size_t i) {
        return out[i].placed == 1 && out[i].prim == grid[0].prim;
    };
    EXPECT_EQ(out[0].texture, 2);
    EXPECT_EQ(out[0].placed, 0);
    for (std::size_t i = 1; i < 13; ++i) EXPECT_TRUE(is_copy_of_grid(i)) << i;
    EXPECT_EQ(box_of(out[9], c), (PixelBox{-80, 0, 0, 448}));
    EXPECT_EQ(out[13].prim, 0x06u);
    EXPECT_EQ(out[13].placed, 0);
    EXPECT_EQ(out[14].texture, 2);
    for (std::size_t i = 15; i < 27; ++i) EXPECT_TRUE(is_copy_of_grid(i)) << i;
    EXPECT_EQ(out[27].prim, 0x06u);
    EXPECT_EQ(out[27].placed, 0);
}

TEST(WideTiles, ARunThatIsNoGridDoesNotStopALaterOneFromBeingExtended) {
    const GsContext c;
    std::vector<LayerPrim> list = layer_tile_grid(c, 8, 5, 80, 64, one_colour);  // too short
    LayerPrim textured = layer_triangle(c, 0, 0, 10, 0, 0, 10, kBlue, 0x56);
    textured.texture = 0;
    list.push_back(textured);
    const std::vector<LayerPrim> grid = full_height_column_tiles(c, 8);
    list.insert(list.end(), grid.begin(), grid.end());
    const std::vector<LayerPrim> out = extend_wide_tiles(kWide, list, c);
    ASSERT_EQ(out.size(), list.size() + 4);
    // The first run is copied through unmarked.
    for (std::size_t i = 0; i < 80; ++i) EXPECT_EQ(out[i].placed, 0) << i;
    for (std::size_t i = 81; i < out.size(); ++i) EXPECT_EQ(out[i].placed, 1) << i;
}

TEST(WideTiles, TheContextsDrawingOffsetPlacesTheGrid) {
    // The same GS coordinates under another drawing offset lie 100 pixels lower: the rows leave a
    // gap at the top, and the grid is not extended.
    GsContext c;
    const std::vector<LayerPrim> grid = layer_tile_grid(c, 8, 7, 80, 64, one_colour);
    ASSERT_FALSE(extend_wide_tiles(kWide, grid, c).empty());
    c.offset_y -= 100;
    EXPECT_TRUE(extend_wide_tiles(kWide, grid, c).empty());
}

}  // namespace
}  // namespace mr
