// The display frame: the field-of-view factor and widening, the options pushed into the renderers,
// and the order in which a frame is drawn on both paths.
#include "game/frontend/route_view.hpp"
#include "game//host/display_frame.hpp"
#include "game/host/frame_task.hpp"
#include "tests/support/scene_draw_builder.hpp"
#include "tests/support/scene_ee_builder.hpp"
#include "tests/unit/display_frame/display_fixture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace mr {
namespace {

using test::DisplayRig;

constexpr double kPi = 3.14159265358979323846;

double degrees_tan(double degrees) { return std::tan(degrees * kPi / 180.0); }

// ---- fov_scale and the options ----

struct FovCase {
    int fov;
    std::uint8_t mode;
    bool d3d11;
    double expected;
};

TEST(FovScale, FollowsTheFieldOfViewOnlyInTheFieldModesWithDirect3D) {
    const FovCase cases[] = {
        {80, 5, true, degrees_tan(32) / degrees_tan(40)},  // about 0.745: a wider view
        {55, 5, true, degrees_tan(32) / degrees_tan(27.5)},
        {80, 3, true, degrees_tan(32) / degrees_tan(40)},   // first field mode
        {80, 19, true, degrees_tan(32) / degrees_tan(40)},  // last field mode
        {80, 2, true, 1.0},                                 // before the field
        {80, 20, true, 1.0},                                // after it
        {80, 5, false, 1.0},                                // software path
        {64, 5, true, 1.0},                                 // the console's own view
    };
    DisplayRig rig;
    Simulation& sim = rig.start();
    for (const FovCase& c : cases) {
        sim.mission_mode = c.mode;
        rig.app.fov = c.fov;
        if (c.d3d11)
            rig.direct3d();
        else
            rig.software();
        SCOPED_TRACE("fov " + std::to_string(c.fov) + " mode " + std::to_string(c.mode) +
                     (c.d3d11 ? " d3d11" : " software"));
        EXPECT_FLOAT_EQ(fov_scale(rig.app), static_cast<float>(c.expected));
    }
    DisplayRig front_end;  // no mission at all
    front_end.app.fov = 80;
    EXPECT_EQ(fov_scale(front_end.app), 1.0f);
    EXPECT_NEAR(degrees_tan(32) / degrees_tan(40), 0.745, 0.001);
}

struct OptionsCase {
    bool d3d11;
    bool wide;
    int fov;
    std::int32_t extra_width;
    std::int32_t margin;
};

TEST(PushDisplayOptions, WidensTheSceneForTheSideColumnsAndAWiderFieldOfView) {
    const OptionsCase cases[] = {
        {true, false, 64, 0, 0},    {true, false, 80, 1, 0}, {true, true, 64, 107, 107},
        {true, true, 80, 107, 107}, {false, true, 80, 0, 0}, {false, false, 55, 0, 0},
        {true, false, 55, 0, 0},  // a narrower view needs no widening
    };
    DisplayRig rig;
    Simulation& sim = rig.start();
    sim.mission_mode = 5;
    for (const OptionsCase& c : cases) {
        rig.app.aspect_16_9 = c.wide;
        rig.app.fov = c.fov;
        if (c.d3d11)
            rig.direct3d();
        else
            rig.software();
        push_display_options(rig.app);
        SCOPED_TRACE(std::string(c.d3d11 ? "d3d11" : "software") + (c.wide ? " 16:9" : " 4:3") + " fov " +
                     std::to_string(c.fov));
        EXPECT_EQ(rig.app.mission_scene->extra_width, c.extra_width);
        EXPECT_EQ(sim.widescreen_margin, c.margin);
    }
}

TEST(PushDisplayOptions, SnapsTheDrawDistanceAndKeepsTheRouteMapAtTheConsolesView) {
    const std::array<std::pair<int, int>, 6> snapped = {{{0, 1}, {1, 1}, {3, 2}, {7, 4}, {8, 8}, {100, 8}}};
    DisplayRig rig;
    rig.app.route_scene = std::make_unique<SceneRenderer>(rig.archive.archive);
    for (const auto& [given, expected] : snapped) {
        rig.app.route_scene->draw_distance = 8;
        rig.app.route_scene->fog_extended = true;
        rig.app.draw_distance = given;
        rig.app.fog_extended = given > 1;
        push_display_options(rig.app);
        EXPECT_EQ(rig.app.mission_scene->draw_distance, expected) << given;
        EXPECT_EQ(rig.app.mission_scene->fog_extended, given > 1);
        EXPECT_EQ(rig.app.route_scene->draw_distance, 1);
        EXPECT_FALSE(rig.app.route_scene->fog_extended);
    }
}

// ---- widen_fov ----

// A projection whose rows give distinct screen positions.
constexpr std::array<float, 16> kProjection = {
    400.0f,  10.0f,   1.0f, 0.5f,   //
    -20.0f,  300.0f,  2.0f, 0.25f,  //
    2048.0f, 2048.0f, 3.0f, 1.0f,   //
    1000.0f, -500.0f, 4.0f, 2.0f,
};

std::array<float, 16> read_matrix(const Simulation& sim) {
    std::array<float, 16> m{};
    for (std::uint32_t i = 0; i < 16; ++i) m[i] = sim.read_float(kEeViewProjection + 4 * i);
    return m;
}

struct WidenRig : DisplayRig {
    Simulation& sim;
    std::array<float, 16> during{};
    Simulation::SavedProjection saved_during;
    int ticks = 0;

    WidenRig() : sim(start_with_projection()) {
        draws.on_map_list = [this](Simulation& s) {
            ++ticks;
            during = read_matrix(s);
            saved_during = s.saved_projection;
        };
    }
    Simulation& start_with_projection() {
        for (std::uint32_t i = 0; i < 16; ++i)
            mission.image.put32(kEeViewProjection + 4 * i, std::bit_cast<std::uint32_t>(kProjection[i]));
        Simulation& s = start();
        s.mission_mode = 5;
        return s;
    }
};

TEST(WidenFov, TicksTheSceneUnderAWidenedProjectionAndPutsTheConsolesBack) {
    WidenRig rig;
    rig.app.fov = 80;
    const float a = fov_scale(rig.app);
    ASSERT_LT(a, 1.0f);
    widen_fov(rig.app);

    ASSERT_EQ(rig.ticks, 1);
    EXPECT_NE(rig.app.mission_scene->current(), nullptr);
    EXPECT_EQ(read_matrix(rig.sim), kProjection);
    // During the tick: every row's projected x and y are scaled by a about the screen centre, and
    // the record holds the console's matrix with its flag set.
    for (std::size_t row = 0; row < 4; ++row) {
        const float* before = &kProjection[4 * row];
        const float* widened = &rig.during[4 * row];
        SCOPED_TRACE(row);
        EXPECT_EQ(widened[2], before[2]);
        EXPECT_EQ(widened[3], before[3]);
        for (int axis = 0; axis < 2; ++axis) {
            const double screen = before[axis] / before[3] - 2048.0;
            EXPECT_NEAR(widened[axis] / widened[3] - 2048.0, a * screen, 1e-2);
        }
    }
    EXPECT_EQ(rig.saved_during.flag, 1u);
    EXPECT_EQ(rig.saved_during.matrix, kProjection);
    // After it: the record keeps the widened matrix with its flag clear.
    EXPECT_EQ(rig.sim.saved_projection.flag, 0u);
    EXPECT_EQ(rig.sim.saved_projection.matrix, rig.during);
}

TEST(WidenFov, AtTheConsolesViewTheProjectionIsNeitherReadNorWritten) {
    for (const bool software : {false, true}) {
        WidenRig rig;
        rig.app.fov = software ? 80 : 64;
        if (software) rig.software();
        const PageMap pages = rig.sim.world().pages;
        widen_fov(rig.app);
        EXPECT_EQ(rig.ticks, 1);
        EXPECT_EQ(rig.during, kProjection);
        EXPECT_EQ(rig.saved_during.flag, 0u);
        EXPECT_EQ(rig.sim.world().pages, pages) << "a page of the mission was written";
    }
}

// ---- render_display_frame ----

// The rig with a game frame layer of 5 items (2 under the scene) and a mission layer of 3.
struct FrameRig : DisplayRig {
    Simulation& sim;

    FrameRig() : sim(start_mission()) {
        app.game_layer->prims = test::layer_prims(5);
        app.game_layer->background_count = 2;
        app.mission_layer = std::make_unique<Gs2dLayer>(app.game->gs_memory());
        app.mission_layer->prims = test::layer_prims(3);
    }
    Simulation& start_mission() {
        mission.image.put32(route_view_ee::kFogColour, 0xAA302010);  // red 0x10, green 0x20, blue 0x30
        return start();
    }
};

TEST(RenderDisplayFrame, DrawsAMissionFrameInTheGivenOrder) {
    FrameRig rig;
    rig.app.presents_per_frame = 2;
    rig.app.sync_interval = 2;
    rig.device->client = {1280, 720};
    render_display_frame(rig.app, 0.5f);
    const std::vector<std::string> expected = {
        "begin_frame 0 1 in_game",
        "clear 16 32 48",
        "draw_layer 2 shifts first",
        "draw_scene 0",
        "draw_layer 3 mission",
        "draw_layer 3 shifts",
        "overlay 1280 720",
        "present 2",
        "present 2",
    };
    EXPECT_EQ(rig.log, expected);
    EXPECT_EQ(rig.app.gpu_millis, 2.5);
    EXPECT_GE(rig.app.cpu_millis, 0.0);
}

TEST(RenderDisplayFrame, AddsTheGlareOverTheSceneWhenTheMissionEnablesIt) {
    FrameRig rig;
    rig.sim.write32(0x3A8894, 1);
    rig.sim.write32(0x3A889C, std::bit_cast<std::uint32_t>(1.25f));
    rig.sim.write32(0x3A88A0, 0x00405060);  // red 0x60, green 0x50, blue 0x40
    rig.sim.write32(0x3A9438, std::bit_cast<std::uint32_t>(1.5f));
    rig.sim.write32(0x3A8898, 100);  // alpha 1.5 x 100
    render_display_frame(rig.app, 1.0f);
    ASSERT_EQ(rig.log.size(), 9u);
    EXPECT_EQ(rig.log[5], "draw_glare 1.250000 96 80 64 150");
    EXPECT_EQ(rig.log[6], "draw_layer 3 shifts");
}

TEST(GlareParams, TakesTheAlphaAsTheScaledLevelTruncatedToAByte) {
    struct Case {
        float scale;
        std::int32_t level;
        std::uint8_t alpha;
    };
    const Case cases[] = {{1.5f, 100, 150}, {0.99f, 1, 0}, {2.0f, 200, 144}, {0.5f, 255, 127}};
    DisplayRig rig;
    Simulation& sim = rig.start();
    EXPECT_FALSE(sim.glare_params().enabled);
    for (const Case& c : cases) {
        sim.write32(0x3A9438, std::bit_cast<std::uint32_t>(c.scale));
        sim.write32(0x3A8898, static_cast<std::uint32_t>(c.level));
        EXPECT_EQ(sim.glare_params().alpha, c.alpha) << c.scale << " x " << c.level;
    }
}

TEST(RenderDisplayFrame, AShownCapturedFrameReplacesTheSceneButKeepsBothSlices) {
    FrameRig rig;
    rig.sim.show_captured = 1;
    rig.sim.write32(0x3A8894, 1);  // glare on: still not drawn over the captured frame
    rig.device->captured_frame = true;
    render_display_frame(rig.app, 1.0f);
    const std::vector<std::string> drawn(rig.log.begin() + 2, rig.log.end() - 2);
    EXPECT_EQ(drawn, (std::vector<std::string>{"draw_layer 2 shifts first", "draw_captured",
                                               "draw_layer 3 shifts"}));

    // Nothing captured yet: the scene is drawn after all.
    rig.device->captured_frame = false;
    rig.log.clear();
    render_display_frame(rig.app, 1.0f);
    ASSERT_GE(rig.log.size(), 5u);
    EXPECT_EQ(rig.log[3], "draw_captured");
    EXPECT_EQ(rig.log[4], "draw_scene 0");
}

TEST(RenderDisplayFrame, CapturesAtMostOncePerTick) {
    FrameRig rig;
    rig.sim.capture = 1;
    const auto captures = [&] { return std::count(rig.log.begin(), rig.log.end(), "capture"); };
    rig.app.tick_count = 7;
    render_display_frame(rig.app, 0.25f);
    render_display_frame(rig.app, 0.75f);
    EXPECT_EQ(captures(), 1);
    EXPECT_EQ(rig.app.capture_tick, 7);
    rig.app.tick_count = 8;
    render_display_frame(rig.app, 0.25f);
    EXPECT_EQ(captures(), 2);
    // The capture follows the last 2D slice and comes before the overlay.
    const auto at = std::find(rig.log.rbegin(), rig.log.rend(), "capture");
    EXPECT_EQ(*(at + 1), "draw_layer 3 shifts");
    EXPECT_EQ((at - 1)->rfind("overlay", 0), 0u);
}

TEST(RenderDisplayFrame, DrawsTheFrontEndAsOneLayerOnBlack) {
    DisplayRig rig;
    rig.app.game_layer->prims = test::layer_prims(4);
    rig.app.game_layer->background_count = 1;
    rig.app.aspect_16_9 = true;
    rig.app.render_scale = 3;
    rig.device->client = {0, 0};  // minimised: the overlay still gets a size of 1 x 1
    render_display_frame(rig.app, 0.5f);
    const std::vector<std::string> expected = {"begin_frame 107 3", "clear 0 0 0", "draw_layer 4 shifts",
                                               "overlay 1 1", "present 0"};
    EXPECT_EQ(rig.log, expected);
    ASSERT_EQ(rig.app.frame_image.pixels.size(), 640u * 448u);
    EXPECT_EQ(rig.app.frame_image.pixels.front(), 0xFF000000u);
}

TEST(RenderDisplayFrame, TheSoftwarePathDrawsTheMissionsBackgroundIntoTheFrameImage) {
    FrameRig rig;
    rig.software();
    render_display_frame(rig.app, 0.5f);
    ASSERT_EQ(rig.app.frame_image.width, 640u);
    ASSERT_EQ(rig.app.frame_image.height, 448u);
    for (const std::uint32_t p : {rig.app.frame_image.pixels.front(), rig.app.frame_image.pixels.back()})
        EXPECT_EQ(p, 0xFF302010u);
    EXPECT_TRUE(rig.log.empty());

    // In the front end the software frame is black.
    DisplayRig front_end;
    front_end.software();
    render_display_frame(front_end.app, 0.5f);
    EXPECT_EQ(front_end.app.frame_image.pixels.at(1234), 0xFF000000u);
}

TEST(RenderDisplayFrame, CollectsTheFirstSceneThenInterpolatesTheTicksFrames) {
    FrameRig rig;
    render_display_frame(rig.app, 0.5f);
    EXPECT_EQ(rig.draws.count("map_model_list"), 1u) << "no tick yet: the frame collects for itself";
    EXPECT_EQ(rig.app.mission_scene->current(), nullptr);
    widen_fov(rig.app);
    render_display_frame(rig.app, 0.5f);
    render_display_frame(rig.app, 0.9f);
    EXPECT_EQ(rig.draws.count("map_model_list"), 2u) << "after a tick the frame only interpolates";
}

// A mission whose map shows one model: the kick program's triangle (tests/support/scene_draw_builder.hpp)
// with its left corners at x 10, moved right by its bone's x move, which the mission sets before each
// tick.
struct MovingModelRig : DisplayRig {
    static constexpr std::uint32_t kInstance = test::kSceneSpace, kBones = test::kSceneSpace + 0x1000,
                                   kArea = test::kSceneSpace + 0x2000, kChain = test::kSceneSpace + 0x3000,
                                   kProgram = test::kProgramSpace + 0x10000;
    static constexpr std::uint32_t kBoneMoveX = kArea + 24 + 4 * 12;  // the bone matrix's x move
    Simulation* sim = nullptr;

    MovingModelRig() {
        const std::vector<std::uint8_t> code = test::kick_program_code();
        std::vector<std::uint32_t> words(code.size() / 4);
        std::memcpy(words.data(), code.data(), code.size());
        test::put_program(mission.image, 0, kProgram,
                          test::mpg_code(static_cast<std::uint32_t>(code.size() / 8)), words);
        const test::GifQword chain[] = {
            test::dma_tag(test::kDmaCall, 0, kProgram),
            test::dma_tag(test::kDmaEnd, 0, 0, test::vif_code(0x14), 0)};  // MSCAL 0
        for (std::uint32_t q = 0; q < 2; ++q)
            for (std::uint32_t w = 0; w < 4; ++w) mission.image.put32(kChain + 16 * q + 4 * w, chain[q][w]);
        test::KickTriangle t;
        t.xy = {{{1738, 1834}, {1778, 1834}, {1738, 1874}}};
        const BoneDraw bone = test::kick_bone(0, t);
        for (std::uint32_t i = 0; i < 64; ++i) mission.image.put32(kArea + 24 + 4 * i, bone.data[i]);
        test::put_instance(mission.image, kInstance, kBones, {kChain});
        sim = &start();
        Simulation::DrawItem item;
        item.instance = kInstance;
        item.draw_key = 77;
        item.draw_class = 10;
        draws.map_items = {item};
        BoneDrawRecord record;
        record.bone = 0;
        record.address = kArea;
        draws.bones[kInstance] = {record};
    }

    // One game tick with the model moved `dx` pixels right.
    void tick(float dx) {
        sim->write32(kBoneMoveX, std::bit_cast<std::uint32_t>(dx));
        widen_fov(app);
    }

    // The x of the triangle's first corner in the last frame drawn, in pixels of the GS window.
    float drawn_x() const {
        const std::span<const GsTriangle> drawn =
            device ? std::span<const GsTriangle>(device->scene) : app.mission_scene->frame_triangles();
        EXPECT_EQ(drawn.size(), 1u);
        return drawn.empty() ? -1.0f : static_cast<float>(drawn[0].v[0].x) / 16.0f;
    }
};

// After ticks with the model at x 10 and at x 18, a display frame shows it between the two at the
// interpolation factor; with interpolation off, at the newest tick whatever the factor.
TEST(RenderDisplayFrame, InterpolatesBetweenTheLastTwoTicksOnlyWhenInterpolationIsOn) {
    struct Case {
        bool interpolation;
        bool software;
        float factor;
        float x;
    };
    const Case cases[] = {
        {true, false, 0.5f, 1742},  {true, false, 0.25f, 1740}, {true, false, 1.0f, 1746},
        {false, false, 0.5f, 1746}, {false, false, 0.0f, 1746}, {true, true, 0.25f, 1740},
        {false, true, 0.25f, 1746},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.interpolation ? "interpolation" : "no interpolation") +
                     (c.software ? ", software" : ", Direct3D 11") + ", factor " + std::to_string(c.factor));
        MovingModelRig rig;
        if (c.software) rig.software();
        rig.app.interpolation = c.interpolation;
        rig.tick(0);
        rig.tick(8);
        render_display_frame(rig.app, c.factor);
        EXPECT_EQ(rig.drawn_x(), c.x);
    }
}

// The frame-build task: joined before any layer is drawn and at the end of the frame on both paths.
// The task records "task built" through `record`: into the device's own record (which the frame
// writes at the same time) through the device, else into a log of its own.
void start_slow_task(test::DisplayRig& rig, std::function<void()> record) {
    rig.app.frame_task = std::async(std::launch::async, [record = std::move(record)] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        record();
    });
}

TEST(RenderDisplayFrame, JoinsTheFrameBuildTaskBeforeItDrawsALayer) {
    for (const bool mission : {true, false}) {
        DisplayRig rig;
        if (mission) rig.start();
        rig.app.game_layer->prims = test::layer_prims(1);
        start_slow_task(rig, [&rig] { rig.device->note("task built"); });
        render_display_frame(rig.app, 1.0f);
        const auto built = std::find(rig.log.begin(), rig.log.end(), "task built");
        const auto layer = std::find_if(rig.log.begin(), rig.log.end(),
                                        [](const std::string& s) { return s.rfind("draw_layer", 0) == 0; });
        ASSERT_NE(built, rig.log.end());
        EXPECT_LT(built, layer) << (mission ? "mission" : "front end");
    }
}

TEST(RenderDisplayFrame, TheSoftwarePathJoinsTheFrameBuildTaskByTheFramesEnd) {
    for (const bool mission : {true, false}) {
        DisplayRig rig;
        if (mission) {
            rig.start();
            widen_fov(rig.app);  // a current frame: the mission frame has no reason of its own to join
        }
        rig.software();
        std::vector<std::string> log;
        start_slow_task(rig, [&log] { log.push_back("task built"); });
        render_display_frame(rig.app, 1.0f);
        EXPECT_EQ(log, std::vector<std::string>{"task built"}) << (mission ? "mission" : "front end");
        EXPECT_FALSE(rig.app.frame_task.valid());
    }
}

TEST(RenderDisplayFrame, AnExceptionOfTheFrameBuildTaskSurfacesFromTheFrame) {
    DisplayRig rig;
    rig.software();
    rig.app.frame_task =
        std::async(std::launch::async, [] { throw std::runtime_error("layer build failed"); });
    EXPECT_THROW(render_display_frame(rig.app, 1.0f), std::runtime_error);
}

}  // namespace
}  // namespace mr
