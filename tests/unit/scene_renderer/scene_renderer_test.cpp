// The renderer's Frames across ticks, its binding, and what drawing leaves of the mission.
#include "tests/unit/scene_renderer/scene_fixture.hpp"

#include <gtest/gtest.h>

#include <bit>

namespace mr {
namespace {

using test::kSceneSpace;

// Unit and camera fields are put into the image as raw 32-bit words, so a float goes in by its bit
// pattern: 1.0f becomes 0x3F800000, where a numeric conversion would give 1.
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// The archive has to be declared before the renderer, whose constructor takes it; members are
// built in this order and destroyed in the reverse one.
struct Renderer : ::testing::Test {
    test::SceneArchive archive;
    test::SceneMission m;
    test::DrawStandIns q;
    SceneRenderer scene{archive.archive};

    // The mission starts first, because the two lines after it dereference its simulation and its
    // RAM. The renderer is then bound to that RAM and GS memory, which every tick below relies on.
    void start() {
        m.start();
        q.install(*m.sim);
        scene.set_world(&*m.ram, &m.gs);
    }
};

// The hook runs inside the tick and dirties both a page and the map header, so the equal copies
// afterwards show that the tick put them back. The same hook serves the failing tick, since it
// reads the flag by reference.
TEST_F(Renderer, TickRotatesFramesAndKeepsTheMissionsPages) {
    start();
    World& world = *m.world;
    m.sim->write32(kSceneSpace, 1);  // a page the mission wrote before
    const PageMap pages = world.pages;
    const std::vector<std::uint8_t> header = world.terrain.map_header;
    ASSERT_FALSE(header.empty());
    bool fail = false;
    q.on_map_list = [&](Simulation& sim) {
        sim.write32(kSceneSpace, 9);
        sim.write32(kSceneSpace + 0x10000, 5);
        // Flipping all the bits changes the byte whatever it held, so a header that was not put
        // back can't compare equal by chance.
        sim.world().terrain.map_header[0] ^= 0xFF;
        if (fail) throw std::out_of_range("EE read out of range");
    };
    scene.tick(*m.sim, world, {});
    EXPECT_EQ(world.pages, pages);
    EXPECT_EQ(world.terrain.map_header, header);
    const SceneRenderer::Frame* first = scene.current();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(scene.previous(), nullptr);
    scene.tick(*m.sim, world, {});
    // The pointer itself is compared: the frame moves from current to previous without changing
    // its address.
    EXPECT_EQ(scene.previous(), first);
    EXPECT_NE(scene.current(), nullptr);

    fail = true;
    // A tick that throws halfway still restores the pages and the header. It leaves no current
    // frame, so a half-gathered one can't be drawn, while a previous one stays.
    EXPECT_THROW(scene.tick(*m.sim, world, {}), std::out_of_range);
    EXPECT_EQ(world.pages, pages);
    EXPECT_EQ(world.terrain.map_header, header);
    EXPECT_EQ(scene.current(), nullptr);
    EXPECT_NE(scene.previous(), nullptr);
    EXPECT_EQ(m.sim->read32(kSceneSpace), 1u);
}

// Binding the same pair of memories again keeps the frames; changing just one of the two drops
// both.
TEST_F(Renderer, RebindingToOtherMemoriesDropsBothFrames) {
    start();
    scene.tick(*m.sim, *m.world, {});
    scene.tick(*m.sim, *m.world, {});
    scene.set_world(&*m.ram, &m.gs);
    EXPECT_NE(scene.current(), nullptr);
    EXPECT_NE(scene.previous(), nullptr);
    GsMemory other;
    scene.set_world(&*m.ram, &other);
    EXPECT_EQ(scene.current(), nullptr);
    EXPECT_EQ(scene.previous(), nullptr);
    EXPECT_EQ(scene.gs_memory(), &other);
    // A fresh tick, so that there is a current frame for the null RAM to drop; without it the
    // check below would pass on the state left by the previous binding.
    scene.tick(*m.sim, *m.world, {});
    scene.set_world(nullptr, &other);
    EXPECT_EQ(scene.current(), nullptr);
    EXPECT_EQ(scene.ee_ram(), nullptr);
}

TEST_F(Renderer, RenderingWithoutAFrameGivesZeroStatistics) {
    start();
    SceneStats out;
    // Nonzero values beforehand show that the render overwrites the whole structure, even when it
    // has nothing to draw.
    out.units_with_parts = 5;
    out.total_ms = 3;
    scene.render_interpolated(out, 0.5f, nullptr);
    EXPECT_EQ(out, SceneStats{});

    m.image.put32(0x310CA8, 0x00010203);
    scene.draw_distance = 2;
    q.far_candidates = {1};  // a far unit without parts still counts as a candidate
    scene.tick(*m.sim, *m.world, {});
    scene.render_interpolated(out, 0.5f, nullptr);
    EXPECT_EQ(out.far_unit_candidates, 1u);
    // The gathering was done by the tick, so a render from the kept frame reports no time for it,
    // while the candidate count comes along with the frame.
    EXPECT_EQ(out.program_load_ms, 0);
    EXPECT_EQ(out.gather_start_ms, 0);
    EXPECT_EQ(out.gather_ms, 0);
    EXPECT_EQ(scene.gs_context().fog_color, scene.current()->gs_context.fog_color);
}

// Collecting and rendering in one call gathers once, fills the statistics and restores the pages
// like a tick, but its frame is not kept for later interpolation.
TEST_F(Renderer, ADisplayFrameBeforeAnyTickKeepsNoFrame) {
    start();
    q.far_candidates = {1};
    scene.draw_distance = 2;
    const PageMap pages = m.world->pages;
    q.on_map_list = [](Simulation& sim) { sim.write32(kSceneSpace + 0x20000, 7); };
    SceneStats out;
    scene.collect_and_render(out, *m.sim, *m.world, nullptr, {});
    EXPECT_EQ(q.count("map_model_list"), 1u);
    EXPECT_EQ(out.far_unit_candidates, 1u);
    EXPECT_EQ(scene.current(), nullptr);
    EXPECT_EQ(scene.previous(), nullptr);
    EXPECT_EQ(m.world->pages, pages);
}

// Units are 512 bytes apart, with their position at +0 and +8 and the body address at +24. The
// hook samples memory while the frame is being collected; the reads after the call check that the
// mission gets its own values back.
TEST_F(Renderer, MapViewMovesUnitBodiesToTheMapCameraForTheFrameOnly) {
    // Units 0 and 2 have bodies; the others none.
    const std::uint32_t units = m.image.unit_array();
    for (std::uint32_t u = 0; u < 6; ++u) m.image.put32(units + 512 * u + 24, 0);
    const std::uint32_t body0 = kSceneSpace + 0x3000, body2 = kSceneSpace + 0x3400;
    m.image.put32(units + 24, body0).put32(units + 512 * 2 + 24, body2);
    m.image.put32(units + 0, bits(150.0f)).put32(units + 8, bits(260.0f));
    m.image.put32(units + 1024 + 0, bits(-50.0f)).put32(units + 1024 + 8, bits(20.0f));
    m.image.put32(body0, bits(1.0f))
        .put32(body0 + 8, bits(2.0f))
        .put32(body2, bits(3.0f))
        .put32(body2 + 8, bits(4.0f));
    m.image.put32(SceneRenderer::kCameraOriginX, bits(11.0f))
        .put32(SceneRenderer::kCameraOriginZ, bits(12.0f));
    start();
    // After the frame this 3.5 has to return, not the 3.0 of the image, so restoring must go back
    // to the written page.
    m.sim->write32(body2, bits(3.5f));  // a page written before the frame
    scene.free_camera = true;
    scene.map_view = true;
    scene.origin_x = 100.0f;
    scene.origin_z = 200.0f;
    std::vector<float> seen;
    q.on_map_list = [&](Simulation& sim) {
        for (const std::uint32_t a : {body0, body0 + 8, body2, body2 + 8, SceneRenderer::kCameraOriginX,
                                      SceneRenderer::kCameraOriginZ})
            seen.push_back(sim.read_float(a));
    };
    const PageMap pages = m.world->pages;
    SceneStats out;
    scene.collect_and_render(out, *m.sim, *m.world, nullptr, {});
    // Each body gets its unit's position minus the map origin: unit 0 gives 150 - 100 = 50 and 260
    // - 200 = 60, unit 2 gives -50 - 100 = -150 and 20 - 200 = -180. The bodies' former 1 to 4
    // play no part, and the camera origin reads as 100 and 200.
    EXPECT_EQ(seen, (std::vector<float>{50, 60, -150, -180, 100, 200}));
    EXPECT_EQ(m.world->pages, pages);
    EXPECT_EQ(m.sim->read_float(body0), 1.0f);
    EXPECT_EQ(m.sim->read_float(body2), 3.5f);
    EXPECT_EQ(m.sim->read_float(body2 + 8), 4.0f);
    EXPECT_EQ(m.sim->read_float(SceneRenderer::kCameraOriginX), 11.0f);
    EXPECT_EQ(m.sim->read_float(SceneRenderer::kCameraOriginZ), 12.0f);
    // Far units are not drawn from the map camera.
    scene.draw_distance = 2;
    scene.collect_and_render(out, *m.sim, *m.world, nullptr, {});
    EXPECT_EQ(q.count("far_unit_candidates 2 48"), 0u);
}

// Both caches are filled first, one entry each, so that finding them empty after the reset means
// something. The memory binding survives, so a reset needs no new call to bind the world.
TEST_F(Renderer, ResetForgetsWhatIsKeyedByEeAddresses) {
    start();
    scene.draw_distance = 2;
    q.far_candidates = {3};
    q.free_slots = {0};
    scene.tick(*m.sim, *m.world, {});
    EXPECT_EQ(scene.far_units().size(), 1u);
    scene.match_model_content(*m.sim, kSceneSpace);
    EXPECT_EQ(scene.name_cache().size(), 1u);
    scene.reset();
    EXPECT_TRUE(scene.far_units().empty());
    EXPECT_TRUE(scene.name_cache().empty());
    EXPECT_EQ(scene.current(), nullptr);
    EXPECT_EQ(scene.ee_ram(), &*m.ram);  // still bound
}

}  // namespace
}  // namespace mr
