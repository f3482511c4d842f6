// What a person sees of the campaign fixture's first mission: the HUD's map window shows the
// stage's map picture (a checker of two greens with a compass rose, north at the top: the map's
// layer holds it south edge first and the window mirrors it) in the deployment and in the mission; the opening looks down on the same picture lying on the terrain;
// the mission's 3D frame, rendered by the scene renderer on the software path, shows the player's
// units as blue boxes and the enemy's as red ones, each face carrying its side's letter and wedge;
// the whole frame (the 2D layer around the scene) has the sky behind and the HUD's sprites in
// their shapes; the results screen spells its texts in letters. The boxes are drawn by a
// microprogram of the program table: its bound translation and the interpreter draw the same
// pixels, and both the same triangles as the native program 7 would.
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
#include "game/gfx/model_file.hpp"
#include "game/gfx/vif1_vu1.hpp"
#include "game/gfx/vu1_programs/vu1_binder.hpp"
#include "game/gfx/vu1_programs/vu1_program_table.hpp"
#include "game/machine/cda_archive.hpp"
#include "game/machine/host_paths.hpp"
#include "tests/support/campaign_run.hpp"
#include "tests/support/campaign_stage.hpp"
#include "tests/support/campaign_stage_pictures.hpp"
#include "tests/support/hud_fixture.hpp"
#include "tests/support/layer_paint.hpp"
#include "tests/support/png_writer.hpp"
#include "tests/support/scene_vu1_stats.hpp"
#include "tests/support/stage_fixture.hpp"
#include "tests/support/vu1_reference_programs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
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
    // Answers the deployment menu with SORTIE (through its service, or pressed on the menu) and
    // ticks into the mission; binds a scene renderer to it as the program does.
    void sortie_now(bool by_menu = false) {
        if (!(by_menu ? sortie_by_menu() : sortie_by_service())) throw std::runtime_error("no mission");
        const std::filesystem::path disc = own_dir->path() / "disc";
        archive = std::make_unique<CdaArchive>(boot_executable_path(disc), archive_path(disc));
        scene = new_scene();
    }
    // A scene renderer on the software path bound to the mission, as the program binds one.
    std::unique_ptr<SceneRenderer> new_scene() const {
        auto r = std::make_unique<SceneRenderer>(*archive);
        r->diagnostics = nullptr;
        r->render_threads = 1;
        r->software_path = true;
        r->set_world(&game->mission()->ram(), &game->gs_memory());
        return r;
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
        SceneStats stats;
        return scene_frame(*scene, stats, layer_behind);
    }
    // The same by the renderer `r`, with the render's statistics.
    RgbaImage scene_frame(SceneRenderer& r, SceneStats& stats, bool layer_behind = false) {
        Simulation& sim = *game->mission();
        RgbaImage image;
        const std::uint32_t background = sim.read32(route_view_ee::kFogColour) & 0xFFFFFFu;
        make_rgba_image(image, kFrameWidth, kFrameHeight, background | 0xFF000000u);
        if (layer_behind) {
            test::paint_layer(layer, image, test::LayerPart::kUnderScene);
            std::fill(image.depth.begin(), image.depth.end(), 0.0f);
        }
        r.origin_x = sim.read_float(SceneRenderer::kCameraOriginX);
        r.origin_z = sim.read_float(SceneRenderer::kCameraOriginZ);
        r.tick(sim, sim.world(), {});
        r.render_interpolated(stats, 1.0f, &image);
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
    const test::IndexPicture picture = test::campaign_map_layer(kMapCellsX, kMapCellsZ);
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
    // The map's layer holds it from the south edge: the north point in the rows of higher z.
    const test::IndexPicture layer = test::campaign_map_layer(kMapCellsX, kMapCellsZ);
    EXPECT_EQ(layer.at(kMapCellsX / 2, kMapCellsZ / 2 + 4), test::kMapNorth);
    EXPECT_NE(layer.at(kMapCellsX / 2, kMapCellsZ / 2 - 4), test::kMapNorth);

    // The windows draw the layer mirrored: north at the top.
    LooksRun run;
    const auto north_up = [&run, &layer](int ticks) {
        for (int t = 0; t < ticks; ++t) {
            if (test::frame_draws_upside_down(run.layer, layer)) return true;
            run.tick();
        }
        return test::frame_draws_upside_down(run.layer, layer);
    };
    EXPECT_TRUE(north_up(60)) << "the deployment's map: " << test::frame_places(run.layer, layer);
    run.sortie_now();
    EXPECT_TRUE(north_up(30 * 30)) << "the mission's map window: " << test::frame_places(run.layer, layer);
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
            words = test::atlas_words(run.layer);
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
    int enemies = 0;
    for (const DrawnUnit& u : drawn_units(*run.scene, sim)) {
        // The moved leader; its squad's others may be drawn beyond the picture's edge.
        if (u.unit < first_enemy || u.x < 0 || u.x >= static_cast<int>(frame.width) || u.y < 0 ||
            u.y >= static_cast<int>(frame.height))
            continue;
        ++enemies;
        EXPECT_GT(count_colour(frame, red, u.x - kNearX, u.y - kAbove, u.x + kNearX, u.y + kBelow), 100)
            << "unit " << u.unit << " at " << u.x << ", " << u.y;
    }
    EXPECT_GT(enemies, 0);
}

// The units' boxes run the microprogram that the program table carries for them. With the
// translations on, as the program runs, the binder learns the program on the first frames' calls
// and binds the translation of its row (its code size's, the lit textured triangles with a normal
// per vertex), which from the next frame takes every box's call, the interpreter running no pair;
// with them off, the interpreter runs every call. The two draw the same pixels frame for frame, the
// learning frames too.
TEST(CampaignLooks, TheBoxesMicroprogramBindsItsTranslationAndItDrawsAsTheInterpreter) {
    LooksRun run;
    run.sortie_now();
    std::vector<std::string> logged;
    run.scene->vu1_binder = std::make_shared<Vu1Binder>(
        translated_vu1_programs(),
        Vu1Binder::Options{.file = {},
                           .learning_calls = 8,
                           .log = [&](const std::string& line) { logged.push_back(line); }});
    std::unique_ptr<SceneRenderer> interpreted = run.new_scene();
    interpreted->translation = false;
    ASSERT_TRUE(run.run_until(
        [&] { return run.game->mission() && run.game->mission()->mission_mode == kLooksPlayMode; }));

    constexpr int kFrames = 12;
    const std::uint32_t blue = rgb(test::kFriendInk);
    int bound_at = -1;  // the frame in whose render the binding came
    for (int f = 0; f < kFrames; ++f) {
        if (f > 0) run.tick();
        SceneStats translated_stats, interpreted_stats;
        const RgbaImage translated = run.scene_frame(*run.scene, translated_stats);
        const RgbaImage reference = run.scene_frame(*interpreted, interpreted_stats);
        ASSERT_EQ(translated.pixels.size(), reference.pixels.size());
        std::size_t differ = 0;
        for (std::size_t k = 0; k < reference.pixels.size(); ++k)
            differ += translated.pixels[k] != reference.pixels[k];
        EXPECT_EQ(differ, 0u) << "frame " << f;
        EXPECT_GT(count_colour(reference, blue), 2000) << "frame " << f;

        const Vif1Vu1::Stats t = test::vu1_stats(translated_stats), i = test::vu1_stats(interpreted_stats);
        // Each box a call, and nothing else calls the program.
        std::uint32_t boxes = 0;
        for (const ModelDraw& d : interpreted->current()->draws) boxes += d.model != nullptr;
        EXPECT_GT(boxes, 0u) << "frame " << f;
        EXPECT_EQ(i.program_mscal[test::kUnitProgram], boxes) << "frame " << f;
        EXPECT_EQ(t.program_mscal[test::kUnitProgram], boxes) << "frame " << f;
        EXPECT_EQ(t.triangles, i.triangles) << "frame " << f;
        // Who ran the pairs: with the switch off the interpreter, every one.
        const test::Vu1FrameWork off = test::vu1_frame_work(*interpreted, *interpreted->current());
        EXPECT_GT(off.interpreted_pairs, 0u) << "frame " << f;
        EXPECT_EQ(off.translated_calls, 0u) << "frame " << f;
        if (bound_at >= 0) {
            // Every box through the translation, standing for the interpreter's pairs; none left to it.
            const test::Vu1FrameWork on = test::vu1_frame_work(*run.scene, *run.scene->current());
            EXPECT_EQ(on.translated_calls, boxes) << "frame " << f << ", bound in frame " << bound_at;
            EXPECT_EQ(on.interpreted_pairs, 0u) << "frame " << f << ", bound in frame " << bound_at;
            EXPECT_EQ(on.translated_pairs, off.interpreted_pairs) << "frame " << f;
        } else if (!run.scene->vu1_binder->recorded().empty()) {
            bound_at = f;
        }
    }
    ASSERT_GE(bound_at, 0) << "nothing bound in " << kFrames << " frames"
                           << (logged.empty() ? std::string() : ": " + logged.front());
    EXPECT_LT(bound_at, kFrames - 2);
    EXPECT_TRUE(interpreted->vu1_binder == nullptr);
    // What was bound: the program's code as the frame collected it from the table (the reference's
    // steps), to the row of its size, the lit textured triangles'.
    const std::vector<std::uint8_t>& code = run.scene->current()->vu.program_code->at(test::kUnitProgram);
    const std::vector<std::uint8_t> steps = test::program07_reference().bytes();
    ASSERT_GE(code.size(), steps.size());
    EXPECT_TRUE(std::equal(steps.begin(), steps.end(), code.begin()));
    const std::vector<LearnedVu1Digest> recorded = run.scene->vu1_binder->recorded();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].row, test::kUnitTranslationRow);
    EXPECT_EQ(recorded[0].code_size, code.size());
    EXPECT_EQ(recorded[0].digest, vu1_program_digest(code));
    EXPECT_TRUE(logged.empty()) << logged.front();
}

// The boxes' microprogram draws each unit's box as the native program 7 draws the same batch: in
// the first frame of play, every unit model of the frame run through the program table's
// microprogram (by the interpreter) and the same model calling program 7 kick the same triangles,
// bit for bit, so the boxes look as they did when the native program drew them.
TEST(CampaignLooks, TheBoxesMicroprogramKicksTheTrianglesOfTheNativeProgram7) {
    LooksRun run;
    run.sortie_now();
    ASSERT_TRUE(run.run_until(
        [&] { return run.game->mission() && run.game->mission()->mission_mode == kLooksPlayMode; }));
    run.scene_frame();
    const SceneRenderer::Frame& frame = *run.scene->current();
    constexpr std::uint16_t kNativeProgram7 = 7;  // the slot the native program takes
    const std::vector<std::uint8_t> native_bytes =
        test::campaign_unit_model(test::kUnitHalfWidth, test::kUnitHeight, kNativeProgram7);
    const ModelFile native(native_bytes);
    int models = 0;
    std::size_t kicked = 0;
    for (const ModelDraw& d : frame.draws) {
        if (d.model == nullptr) continue;
        ++models;
        Vif1Vu1 micro = frame.vu, p7 = frame.vu;
        micro.translation = false;
        const Vif1Vu1::Stats micro_before = micro.stats, p7_before = p7.stats;
        std::vector<GsTriangle> a, b;
        draw_model_vu1(micro, *d.model, d.bones, a);
        draw_model_vu1(p7, native, d.bones, b);
        EXPECT_EQ(
            micro.stats.program_mscal[test::kUnitProgram] - micro_before.program_mscal[test::kUnitProgram],
            1u);
        EXPECT_GT(micro.stats.micro_instructions, micro_before.micro_instructions);
        EXPECT_GT(p7.stats.p7_read, p7_before.p7_read);
        ASSERT_EQ(a.size(), b.size()) << "model " << models;
        for (std::size_t k = 0; k < a.size(); ++k) {
            EXPECT_EQ(a[k].tex0, b[k].tex0) << "model " << models << " triangle " << k;
            EXPECT_EQ(a[k].prim, b[k].prim) << "model " << models << " triangle " << k;
            EXPECT_EQ(a[k].tag_high, b[k].tag_high) << "model " << models << " triangle " << k;
            EXPECT_EQ(std::memcmp(&a[k].v, &b[k].v, sizeof a[k].v), 0)
                << "model " << models << " triangle " << k;
        }
        kicked += a.size();
    }
    EXPECT_GT(models, 0);
    EXPECT_GT(kicked, 0u);
}

}  // namespace
}  // namespace mr

namespace mr {
namespace {

// The drop-in as a person sees it on the menu road (SORTIE and YES pressed): while the story
// camera's first shot looks down on the first squad from 150 away, each of the three units that
// drop in is drawn, a blue box at its feet. (The units' view test once found every unit beyond 40
// of the camera outside the view: the squads stayed unseen until the camera came down to them.)
// Near a unit's feet on the screen while the camera is 150 away: its box is about ten pixels wide.
constexpr int kDropNear = 40, kDropAbove = 80;

TEST(CampaignRoad, TheOpeningShowsTheSquadDroppingIn) {
    LooksRun run;
    run.sortie_now(true);
    Simulation* sim = run.game->mission();
    ASSERT_TRUE(run.run_until([&] {
        sim = run.game->mission();
        return sim->mission_mode == 2 && sim->read_float(camera_ee::kCameraBlend) == 1.0f &&
               sim->read_float(camera_ee::kDistance) == test::kCampaignOpeningDistance;
    }));
    const RgbaImage frame = run.scene_frame();
    keep_frame(run, frame, "mission_drop_in.png");
    const std::uint32_t blue = rgb(test::kFriendInk);
    std::vector<std::uint32_t> seen;
    for (const DrawnUnit& u : drawn_units(*run.scene, *sim)) {
        if (u.unit > 2) continue;
        seen.push_back(u.unit);
        EXPECT_GT(count_colour(frame, blue, u.x - kDropNear, u.y - kDropAbove, u.x + kDropNear, u.y + kBelow),
                  25)
            << "unit " << u.unit << " at " << u.x << ", " << u.y;
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{0, 1, 2}));
}

}  // namespace
}  // namespace mr

namespace mr {
namespace {

// The map cells about a point on the ground as the frame shows them: each cell whose centre lies
// within `radius` of (x, z), projected at height y, that falls inside the frame; whether the pixel
// there has the map picture's colour of that cell, or a box's colour (a unit stands over it).
struct CellsAbout {
    int seen = 0, ground = 0, boxes = 0;
    std::string missing;  // the cells that show neither, for a failure's message
};
CellsAbout cells_about(Simulation& sim, const RgbaImage& frame, float x, float y, float z, float radius) {
    const test::IndexPicture picture = test::campaign_map_layer(kMapCellsX, kMapCellsZ);
    CellsAbout out;
    for (int cz = 0; cz < kMapCellsZ; ++cz)
        for (int cx = 0; cx < kMapCellsX; ++cx) {
            const float px = 10.0f * static_cast<float>(cx) + 5.0f,
                        pz = 10.0f * static_cast<float>(cz) + 5.0f;
            if ((px - x) * (px - x) + (pz - z) * (pz - z) > radius * radius) continue;
            const std::optional<ScreenPoint> at = project(sim, px, y, pz);
            if (!at || at->x < 0 || at->y < 0 || at->x >= static_cast<int>(frame.width) ||
                at->y >= static_cast<int>(frame.height))
                continue;
            ++out.seen;
            const std::size_t pixel =
                static_cast<std::size_t>(at->y) * frame.width + static_cast<std::size_t>(at->x);
            const std::uint32_t c = frame.pixels[pixel] & 0xFFFFFFu;
            if (c == rgb(picture.at(cx, cz))) {
                ++out.ground;
            } else if (c == rgb(test::kFriendInk) || c == rgb(test::kEnemyInk) ||
                       c == rgb(test::ink::kWhite) || c == rgb(test::ink::kYellow)) {
                ++out.boxes;
            } else {
                out.missing += "(" + std::to_string(cx) + ", " + std::to_string(cz) + ") ";
            }
        }
    return out;
}

// Play's first frame on the menu road: every unit of the player's squads stands on the ground the
// frame shows. About each unit in view, every map cell within 30 units whose centre, taken at the
// unit's own height, falls in the frame shows its map colour there or a box in front of it: the
// ground is drawn under the squads at their height (a ground 5 units off, half a cell, moves the
// cells' centres off their colours at these distances). The ground under the camera once went
// undrawn (each tile one square, which the lit textured program drops whole once a corner is
// behind the camera), and the squads stood below the far ground's edge.
TEST(CampaignRoad, PlayShowsTheSquadsStandingOnTheDrawnGround) {
    LooksRun run;
    run.sortie_now(true);
    ASSERT_TRUE(run.run_until([&] { return run.game->mission()->mission_mode == kLooksPlayMode; }));
    Simulation& sim = *run.game->mission();
    const RgbaImage frame = run.scene_frame();
    keep_frame(run, frame, "mission_play_menu_road.png");
    int units = 0;
    for (std::uint32_t u = 0; u < 6; ++u) {
        const UnitRecord& r = sim.world().units.at(u);
        if (r.s16(unit_field::kState) < 1) continue;
        const float x = r.f32(unit_field::kX), y = r.f32(unit_field::kY), z = r.f32(unit_field::kZ);
        // The game puts it on its ground (the stage's level ground, 0, within a hundredth).
        EXPECT_NEAR(y, sim.ground_height(x, z), 0.01f) << "unit " << u;
        const CellsAbout c = cells_about(sim, frame, x, y, z, 30.0f);
        if (c.seen == 0) continue;
        ++units;
        EXPECT_EQ(c.ground + c.boxes, c.seen) << "unit " << u << ": cells not drawn " << c.missing;
        EXPECT_GT(c.ground, 0) << "unit " << u;
    }
    EXPECT_GE(units, 3);
}

}  // namespace
}  // namespace mr
