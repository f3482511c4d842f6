// What a person sees of the campaign fixture's first mission: the HUD's map window shows the
// stage's map picture (a checker of two greens with a compass rose, north at the top) in the
// deployment and in the mission; the opening looks down on the same picture lying on the terrain;
// the mission's 3D frame, rendered by the scene renderer on the software path, shows the player's
// units as blue boxes and the enemy's as red ones, each face carrying its side's letter and wedge;
// the whole frame (the 2D layer around the scene) has the sky behind and the HUD's sprites in
// their shapes; the results screen spells its texts in letters.
//
// Set MR_TEST_PICTURES to a folder to keep the rendered frames there as PNG files (else they stay
// in the run's own folder): mission_opening.png, mission_play.png, mission_enemy.png,
// mission_first_play_frame.png and mission_results.png.
#include "game/host/display_frame.hpp"
#include "game/frontend/deployment_ee.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/mission/effects/bone_draws.hpp"
#include "game/mission/effects/model_instances.hpp"
#include "game/mission/squads/camera/camera_record.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "game/machine/simulation.hpp"
#include "game/frontend/route_view.hpp"
#include "game/gfx/scene_renderer.hpp"
#include "game/gfx/software_rasterizer.hpp"
#include "game/machine/cda_archive.hpp"
#include "game/machine/host_paths.hpp"
#include "tests/support/campaign_run.hpp"
#include "tests/support/campaign_stage.hpp"
#include "tests/support/campaign_stage_pictures.hpp"
#include "tests/support/hud_fixture.hpp"
#include "tests/support/layer_paint.hpp"
#include "tests/support/png_writer.hpp"
#include "tests/support/stage_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>

namespace mr {
namespace {

using test::CampaignRun;

// The stage map's size in cells (the fixture's small stage: 4 x 3 tiles of 10 cells).
constexpr int kMapCellsX = 40;
constexpr int kMapCellsZ = 30;
constexpr std::uint8_t kLooksPlayMode = 5;

// A CampaignRun taken through NEW GAME and the briefing into the first mission's deployment.
struct LooksRun : CampaignRun {
    std::unique_ptr<CdaArchive> archive;
    std::unique_ptr<SceneRenderer> scene;

    LooksRun() {
        if (!to_deployment_menu()) throw std::runtime_error("no deployment menu");
    }
    // Answers the deployment menu with SORTIE and ticks into the mission; binds a scene renderer
    // to it as the program does.
    void sortie_now() {
        if (!sortie_by_service()) throw std::runtime_error("no mission");
        const std::filesystem::path disc = own_dir->path() / "disc";
        archive = std::make_unique<CdaArchive>(boot_executable_path(disc), archive_path(disc));
        scene = std::make_unique<SceneRenderer>(*archive);
        scene->diagnostics = nullptr;
        scene->render_threads = 1;
        scene->software_path = true;
        scene->set_world(&game->mission()->ram(), &game->gs_memory());
    }
    // Ticks until the frame draws the picture; false after `ticks`.
    bool shows_within(const test::IndexPicture& p, int ticks) {
        for (int t = 0; t < ticks; ++t) {
            if (test::frame_draws(layer, p)) return true;
            tick();
        }
        return test::frame_draws(layer, p);
    }
    // The whole frame as a person sees it with Direct3D 11: the 2D layer's background slice, the
    // mission's 3D frame, the rest of the layer.
    RgbaImage whole_frame() {
        RgbaImage image = scene_frame(true);
        test::paint_layer(layer, image, test::LayerPart::kOverScene);
        return image;
    }
    // The mission's 3D frame as the software path draws it: the fog colour behind (or the layer's
    // background slice), the scene collected and rendered at the camera's origin.
    RgbaImage scene_frame(bool layer_behind = false) {
        Simulation& sim = *game->mission();
        RgbaImage image;
        const std::uint32_t background = sim.read32(route_view_ee::kFogColour) & 0xFFFFFFu;
        make_rgba_image(image, kFrameWidth, kFrameHeight, background | 0xFF000000u);
        if (layer_behind) {
            test::paint_layer(layer, image, test::LayerPart::kUnderScene);
            std::fill(image.depth.begin(), image.depth.end(), 0.0f);
        }
        scene->origin_x = sim.read_float(SceneRenderer::kCameraOriginX);
        scene->origin_z = sim.read_float(SceneRenderer::kCameraOriginZ);
        scene->tick(sim, sim.world(), {});
        SceneStats stats;
        scene->render_interpolated(stats, 1.0f, &image);
        return image;
    }
};

std::uint32_t rgb(std::uint8_t index) { return test::standard_palette()[index] & 0xFFFFFFu; }

int count_colour(const RgbaImage& image, std::uint32_t colour, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min<int>(y1, static_cast<int>(image.height)); ++y)
        for (int x = std::max(x0, 0); x < std::min<int>(x1, static_cast<int>(image.width)); ++x)
            n += (image.pixels[static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)] & 0xFFFFFFu) ==
                 colour;
    return n;
}
int count_colour(const RgbaImage& image, std::uint32_t colour) {
    return count_colour(image, colour, 0, 0, static_cast<int>(image.width), static_cast<int>(image.height));
}

// A unit drawn in the frame: its number and where its model's origin (its feet) falls on the screen,
// in pixels, as the game projected it.
struct DrawnUnit {
    std::uint32_t unit = 0;
    int x = 0, y = 0;
};
std::vector<DrawnUnit> drawn_units(const SceneRenderer& scene, Simulation& sim) {
    std::vector<DrawnUnit> out;
    const std::int32_t ox = static_cast<std::int32_t>(sim.read32(kPrimOffsetX));
    const std::int32_t oy = static_cast<std::int32_t>(sim.read32(kPrimOffsetY));
    for (const IdentifiedModel& m : scene.current()->identified) {
        const std::uint32_t bone = sim.read32(m.item.instance + kInstanceBones);
        const auto sx = static_cast<std::int32_t>(sim.read32(bone + bone_draw_ee::kBoneScreen));
        const auto sy = static_cast<std::int32_t>(sim.read32(bone + bone_draw_ee::kBoneScreen + 4));
        out.push_back({m.unit, (sx - ox) / 16, (sy - oy) / 16});
    }
    return out;
}

// Keeps the frame as a PNG in MR_TEST_PICTURES, when set, else in the run's own folder.
void keep_frame(const LooksRun& run, const RgbaImage& image, const std::string& name) {
    test::write_png(test::kept_pictures_folder(run) / name, image.width, image.height, image.pixels);
}

// Where the mission's view and projection matrix (the one the draws read this tick) puts a world
// point on the frame, in pixels; none behind the camera.
struct ScreenPoint {
    int x = 0, y = 0;
};
std::optional<ScreenPoint> project(Simulation& sim, float x, float y, float z) {
    const float p[4] = {x - sim.read_float(SceneRenderer::kCameraOriginX), y,
                        z - sim.read_float(SceneRenderer::kCameraOriginZ), 1.0f};
    float c[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k)
        for (int r = 0; r < 4; ++r) c[k] += p[r] * sim.read_float(kEeViewProjection + 4 * static_cast<std::uint32_t>(4 * r + k));
    if (!(c[3] > 0.0f)) return std::nullopt;
    const auto ox = static_cast<float>(static_cast<std::int32_t>(sim.read32(kPrimOffsetX))) / 16.0f;
    const auto oy = static_cast<float>(static_cast<std::int32_t>(sim.read32(kPrimOffsetY))) / 16.0f;
    return ScreenPoint{static_cast<int>(std::lround(c[0] / c[3] - ox)), static_cast<int>(std::lround(c[1] / c[3] - oy))};
}

bool matrix_finite(Simulation& sim) {
    for (std::uint32_t k = 0; k < 16; ++k)
        if (!std::isfinite(sim.read_float(kEeViewProjection + 4 * k))) return false;
    return true;
}

// The ground's cells as the frame shows them: each map cell whose centre (on its tile's ground)
// falls well inside the frame, and whether the frame's pixel there has the map picture's colour.
struct GroundCells {
    int seen = 0, matched = 0;
    std::map<std::uint8_t, int> matched_by_ink;
};
GroundCells ground_cells(Simulation& sim, const RgbaImage& frame) {
    const test::StageMap map = test::small_stage_fixture().map();
    const test::IndexPicture picture = test::campaign_map_picture(kMapCellsX, kMapCellsZ);
    constexpr int kMargin = 8;
    GroundCells out;
    for (int cz = 0; cz < kMapCellsZ; ++cz)
        for (int cx = 0; cx < kMapCellsX; ++cx) {
            const test::StageMapTile& tile = map.tiles.at(static_cast<std::size_t>((cz / 10) * map.width + cx / 10));
            const float height = static_cast<float>(tile.base + map.tile_types.at(tile.type).heights[0]);
            const std::optional<ScreenPoint> at = project(sim, 10.0f * static_cast<float>(cx) + 5.0f, height,
                                                          10.0f * static_cast<float>(cz) + 5.0f);
            if (!at || at->x < kMargin || at->y < kMargin || at->x >= static_cast<int>(frame.width) - kMargin ||
                at->y >= static_cast<int>(frame.height) - kMargin)
                continue;
            ++out.seen;
            const std::uint8_t ink = picture.at(cx, cz);
            if ((frame.pixels[static_cast<std::size_t>(at->y) * frame.width + static_cast<std::size_t>(at->x)] &
                 0xFFFFFFu) == rgb(ink)) {
                ++out.matched;
                ++out.matched_by_ink[ink];
            }
        }
    return out;
}

// The words the frame spells with the glyph atlas, row by row from the top and left to right: each
// glyph sprite's character is its atlas cell's, and a gap wider than two glyphs ends a word.
std::vector<std::string> atlas_words(const Gs2dLayer& layer) {
    std::map<std::pair<int, int>, char> glyphs;  // (y, x) of a sprite's top-left corner
    const std::string characters = test::kGlyphAtlasCharacters;
    for (const LayerPrim& prim : layer.prims) {
        if (prim.texture < 0 || !test::texture_is_glyph_atlas(layer.textures[static_cast<std::size_t>(prim.texture)])) continue;
        float u = prim.v[0].s, v = prim.v[0].t;
        int x = prim.v[0].x, y = prim.v[0].y;
        for (const GsVertex& c : prim.v) {
            u = std::min(u, c.s), v = std::min(v, c.t);
            x = std::min<int>(x, c.x), y = std::min<int>(y, c.y);
        }
        const int cell = static_cast<int>(u) / test::kGlyphAtlasCell + 4 * (static_cast<int>(v) / test::kGlyphAtlasCell);
        glyphs[{y / 16, x / 16}] = cell < static_cast<int>(characters.size()) ? characters[static_cast<std::size_t>(cell)] : '#';
    }
    std::vector<std::string> words;
    int row = -1, last_x = 0;
    for (const auto& [at, c] : glyphs) {
        if (at.first != row || at.second - last_x > 2 * test::kGlyphAtlasCell) words.emplace_back();
        row = at.first;
        last_x = at.second;
        words.back() += c;
    }
    for (std::string& w : words)
        while (!w.empty() && w.back() == ' ') w.pop_back();
    return words;
}

// Near a unit's feet on the screen: a window as wide as the box's face and as high as the box.
// (The camera stands close: a box a few units wide is a couple of hundred pixels on the screen.)
constexpr int kNearX = 120, kAbove = 320, kBelow = 16;
// How far a unit is put to be out of the view.
constexpr float kFarOff = 500.0f;

TEST(CampaignLooks, TheMapWindowShowsTheCheckerWithItsCompassRoseInDeploymentAndMission) {
    const test::IndexPicture map = test::campaign_map_picture(kMapCellsX, kMapCellsZ);
    // The picture is the one a person should see: both checker colours and the red north point
    // above the centre (north at the top), the centre itself white.
    EXPECT_EQ(map.at(0, 0), test::kMapCheckerA);
    EXPECT_EQ(map.at(test::kMapCheckerCell, 0), test::kMapCheckerB);
    EXPECT_EQ(map.at(kMapCellsX / 2, kMapCellsZ / 2 - 4), test::kMapNorth);
    EXPECT_NE(map.at(kMapCellsX / 2, kMapCellsZ / 2 + 4), test::kMapNorth);

    LooksRun run;
    EXPECT_TRUE(run.shows_within(map, 60)) << "the deployment's map";
    run.sortie_now();
    EXPECT_TRUE(run.shows_within(map, 30 * 30)) << "the mission's map window";
}

// The opening: while the squads drop in, the story camera looks down from behind and above the
// first squad at the ground, which shows the map picture cell for cell (the two checker greens, the
// compass rose's red north and white points) where each cell lies on the terrain. The camera's
// matrix stays finite through the whole opening (a zero shot distance made it NaN).
TEST(CampaignLooks, TheOpeningShowsTheCheckerAndTheCompassRoseOnTheGroundFromAbove) {
    LooksRun run;
    run.sortie_now();
    Simulation* sim = run.game->mission();
    ASSERT_TRUE(run.run_until([&] {
        sim = run.game->mission();
        EXPECT_TRUE(matrix_finite(*sim)) << "mission mode " << int{sim->mission_mode};
        return sim->mission_mode == 2 && sim->read_float(camera_ee::kCameraBlend) == 1.0f &&
               sim->read_float(camera_ee::kDistance) == test::kCampaignOpeningDistance;
    }));
    const RgbaImage frame = run.scene_frame();
    keep_frame(run, frame, "mission_opening.png");
    GroundCells cells = ground_cells(*sim, frame);
    EXPECT_GT(cells.seen, 300);
    EXPECT_GT(cells.matched, cells.seen * 9 / 10) << cells.seen << " cells in view";
    for (const std::uint8_t ink : {test::kMapCheckerA, test::kMapCheckerB, test::kMapNorth, test::ink::kWhite})
        EXPECT_GT(cells.matched_by_ink[ink], 0) << "ink " << int{ink};
    // Seen from above: the ground fills the frame's lower half.
    const int half = static_cast<int>(kFrameWidth * kFrameHeight / 2);
    const int lower = count_colour(frame, rgb(test::kMapCheckerA), 0, kFrameHeight / 2, kFrameWidth, kFrameHeight) +
                      count_colour(frame, rgb(test::kMapCheckerB), 0, kFrameHeight / 2, kFrameWidth, kFrameHeight);
    EXPECT_GT(lower, half * 3 / 4);

    // The camera stays finite into play.
    ASSERT_TRUE(run.run_until([&] {
        EXPECT_TRUE(matrix_finite(*run.game->mission())) << "mission mode " << int{run.game->mission()->mission_mode};
        return run.game->mission()->mission_mode == kLooksPlayMode;
    }));
}

// The first frame of play as a person sees it: the HUD's sprites of its sets A and B show their
// banks' shapes (no filler), the sky is behind the scene. After the win the results screen spells its title, its rows' labels, the time and the rank in
// the glyph atlas's letters: every glyph one of the atlas's characters (an upper-case letter in the
// screen's strings would draw the atlas's stand-in cell).
TEST(CampaignLooks, PlayShowsHudShapesAndTheSkyAndTheResultsScreenSpellsItsTitleRowsTimeAndRank) {
    LooksRun run;
    run.sortie_now();
    ASSERT_TRUE(run.run_until([&] { return run.game->mission()->mission_mode == kLooksPlayMode; }));
    // Every sprite the HUD draws from its sprite set B shows its bank's shape. Set A's colours are
    // the HUD's own, which may leave a bank clear for a while (a blink): its ink lies within its
    // bank's shape, and some of its sprites show the whole shape.
    struct SetBanks {
        std::uint16_t id;
        std::uint32_t banks;
    };
    int set_a = 0, set_a_whole = 0, set_b = 0;
    for (const LayerPrim& prim : run.layer.prims)
        for (const SetBanks set : {SetBanks{test::HudFixture::kSetAId, 4}, SetBanks{test::HudFixture::kSetBId, 14}}) {
            const std::uint32_t first = test::kHudImageBlocks + set.id - test::HudFixture::kGlyphsId;
            const auto block = static_cast<std::uint32_t>(prim.tex0 & 0x3FFF);
            if (prim.texture < 0 || block < first || block >= first + set.banks) continue;
            const DecodedTexture& t = run.layer.textures[static_cast<std::size_t>(prim.texture)];
            const test::IndexPicture shape = test::campaign_hud_picture(set.id, block - first);
            if (set.id == test::HudFixture::kSetBId) {
                ++set_b;
                EXPECT_TRUE(test::texture_has_shape(t, shape)) << "set B bank " << block - first;
                continue;
            }
            ++set_a;
            set_a_whole += test::texture_has_shape(t, shape) ? 1 : 0;
            for (int y = 0; y < shape.height; ++y)
                for (int x = 0; x < shape.width; ++x)
                    if (shape.at(x, y) == test::ink::kClear) {
                        ASSERT_EQ(t.pixels[static_cast<std::size_t>(y * t.width + x)] >> 24, 0u)
                            << "set A bank " << block - first << " at " << x << ", " << y;
                    }
        }
    EXPECT_GT(set_a, 20);
    EXPECT_GT(set_a_whole, 0);
    EXPECT_GT(set_b, 5);
    const RgbaImage play = run.whole_frame();
    keep_frame(run, play, "mission_first_play_frame.png");
    // Behind the scene the map background's bands show the sky's gradient (no filler): most of the
    // frame's upper half is of the sky palette's colours.
    const test::Palette sky = test::sky_palette();
    int sky_pixels = 0;
    for (std::uint8_t i = 1; i < sky.size(); ++i)
        sky_pixels += count_colour(play, sky[i] & 0xFFFFFFu, 0, 0, kFrameWidth, kFrameHeight / 2);
    EXPECT_GT(sky_pixels, static_cast<int>(kFrameWidth * kFrameHeight / 2) / 2);
    run.press(pad_button::kCircle);
    ASSERT_TRUE(run.run_until([&] { return run.game->mission() && run.game->mission()->mission_mode == 13; }));
    std::vector<std::string> words;
    ASSERT_TRUE(run.run_until(
        [&] {
            words = atlas_words(run.layer);
            return std::find(words.begin(), words.end(), "rank") != words.end();
        },
        pad_button::kCross));
    keep_frame(run, run.whole_frame(), "mission_results.png");
    std::string all;
    for (const std::string& w : words) all += "[" + w + "]";
    for (const std::string expected : {"results", "row 1", "row 2", "row 3", "row 4", "row 5", "time", "rank"})
        EXPECT_NE(std::find(words.begin(), words.end(), expected), words.end()) << expected << " in " << all;
    EXPECT_EQ(all.find('"'), std::string::npos) << all;
    EXPECT_EQ(all.find('#'), std::string::npos) << all;
}

}  // namespace
}  // namespace mr

namespace mr {
namespace {

// The first frame of play: the player's boxes in blue with their white letters and yellow wedges,
// each where the game projected its unit; the enemy's leader, put in view, a red box where the game
// projected it.
TEST(CampaignLooks, TheMissionFrameShowsBlueFriendlyAndRedEnemyBoxesWhereTheUnitsStand) {
    LooksRun run;
    run.sortie_now();
    ASSERT_TRUE(run.run_until([&] { return run.game->mission() && run.game->mission()->mission_mode == kLooksPlayMode; }));
    Simulation& sim = *run.game->mission();
    const std::uint32_t blue = rgb(test::kFriendInk), red = rgb(test::kEnemyInk);
    const std::uint32_t first_enemy = 3 * static_cast<std::uint32_t>(test::kCampaignEnemyGroup);

    RgbaImage frame = run.scene_frame();
    keep_frame(run, frame, "mission_play.png");
    EXPECT_GT(count_colour(frame, blue), 2000);
    EXPECT_GT(count_colour(frame, rgb(test::ink::kWhite)), 200);
    EXPECT_GT(count_colour(frame, rgb(test::ink::kYellow)), 100);
    int friends = 0;
    for (const DrawnUnit& u : drawn_units(*run.scene, sim)) {
        // Only units whose feet are on the screen: a unit drawn at the picture's edge shows part of
        // its box.
        if (u.unit >= first_enemy || u.x < 0 || u.x >= static_cast<int>(frame.width) || u.y < 0 ||
            u.y >= static_cast<int>(frame.height))
            continue;
        ++friends;
        EXPECT_GT(count_colour(frame, blue, u.x - kNearX, u.y - kAbove, u.x + kNearX, u.y + kBelow), 100)
            << "unit " << u.unit << " at " << u.x << ", " << u.y;
    }
    EXPECT_GT(friends, 0);

    // The enemy stands behind the camera at the start; put its leader where a drawn friendly unit
    // (not the focused one) stood and that unit far off, and the enemy's box is drawn in red there.
    const std::vector<DrawnUnit> before = drawn_units(*run.scene, sim);
    const auto moved = std::find_if(before.begin(), before.end(), [](const DrawnUnit& u) { return u.unit != 0; });
    ASSERT_NE(moved, before.end());
    World& world = sim.world();
    UnitRecord& enemy = world.units.at(first_enemy);
    UnitRecord& friendly = world.units.at(moved->unit);
    enemy.set<float>(unit_field::kX, friendly.f32(unit_field::kX));
    enemy.set<float>(unit_field::kZ, friendly.f32(unit_field::kZ));
    friendly.set<float>(unit_field::kX, friendly.f32(unit_field::kX) + kFarOff);
    bool enemy_drawn = false;
    for (int t = 0; t < 30 && !enemy_drawn; ++t) {
        run.tick();
        frame = run.scene_frame();
        for (const DrawnUnit& u : drawn_units(*run.scene, sim)) enemy_drawn = enemy_drawn || u.unit >= first_enemy;
    }
    ASSERT_TRUE(enemy_drawn);
    keep_frame(run, frame, "mission_enemy.png");
    for (const DrawnUnit& u : drawn_units(*run.scene, sim)) {
        if (u.unit < first_enemy) continue;
        EXPECT_GT(count_colour(frame, red, u.x - kNearX, u.y - kAbove, u.x + kNearX, u.y + kBelow), 100)
            << "unit " << u.unit << " at " << u.x << ", " << u.y;
    }
}

}  // namespace
}  // namespace mr
