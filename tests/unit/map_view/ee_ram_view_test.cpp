// The map code's view of the front end's EE RAM over a Game whose BootImage holds a built map.
#include "game/frontend/ee_ram_view.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/route_view.hpp"
#include "game/mission/boot/map_build.hpp"
#include "tests/unit/map_view/view_rig.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <stdexcept>
#include <string>

namespace mr {
namespace {

using test::ViewRig;

std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(EeRamView, OnlyA32MiBBufferIsViewed) {
    ViewRig r;
    for (const std::size_t size : {std::size_t{31} << 20, std::size_t{33} << 20}) {
        SCOPED_TRACE(size);
        r.boot().ee_ram.resize(size);
        EXPECT_EQ(error_of([&] { (void)EeRam::view(r.game()); }), "EeRam::view: the buffer must be 32 MiB");
    }
    r.boot().ee_ram.resize(std::size_t{32} << 20);
    EXPECT_EQ(error_of([&] { (void)EeRam::view(r.game()); }), "");
}

TEST(EeRamView, CameraFollowsTheRouteViewWhenThereIsOne) {
    ViewRig r;
    {
        SCOPED_TRACE("no route view: the mission's camera words");
        const EeRamView v = EeRam::view(r.game());
        ASSERT_TRUE(v.simulation);
        EXPECT_EQ(v.simulation->view_records, (std::array<std::uint32_t, 3>{0x310D70, 0x310CB0, 0x310C98}));
    }
    {
        SCOPED_TRACE("matrix block at A: the world-to-screen matrix at A + 256");
        r.boot().write32(route_view_ee::kMatrices, 0x4D0100);
        r.boot().write32(route_view_ee::kList, 0x4D0400);
        r.boot().write32(route_view_ee::kFog, 0x4D0500);
        const EeRamView v = EeRam::view(r.game());
        EXPECT_EQ(v.simulation->view_records, (std::array<std::uint32_t, 3>{0x4D0200, 0x4D0400, 0x4D0500}));
        EXPECT_EQ(v.simulation->fog_colour_address, 0u);
        // A route view set up after the build is followed by the per-frame step, which also
        // takes the fog colour from the route view's fog block again.
        r.boot().write32(route_view_ee::kMatrices, 0x4E0000);
        v.simulation->fog_colour_address = 0x310C98 + 16;
        follow_route_view(*v.simulation, *v.ee_ram);
        EXPECT_EQ(v.simulation->view_records[0], 0x4E0100u);
        EXPECT_EQ(v.simulation->fog_colour_address, 0u);
    }
}

TEST(EeRamView, EeRamIsLiveAndGsMemoryIsACopy) {
    ViewRig r;
    r.game().gs_memory().data()[100] = 0x5A;
    EeRamView v = EeRam::view(r.game());
    ASSERT_TRUE(v.ee_ram && v.world && v.simulation && v.gs_memory);
    EXPECT_TRUE(v.ee_ram->is_view());
    EXPECT_EQ(v.ee_ram->data(), r.boot().ee_ram.data());
    EXPECT_EQ(v.gs_memory->bytes().size(), r.game().gs_memory().bytes().size());
    EXPECT_EQ(v.gs_memory->data()[100], 0x5A);

    r.boot().write32(0x1F00000, 0xDEADBEEF);
    EXPECT_EQ(v.ee_ram->read32(0x1F00000), 0xDEADBEEFu);
    r.game().gs_memory().data()[100] = 0x11;
    EXPECT_EQ(v.gs_memory->data()[100], 0x5A);

    // The view is moved, never copied: the pointers go with it.
    const Simulation* sim = v.simulation.get();
    EeRamView w = std::move(v);
    EXPECT_EQ(w.simulation.get(), sim);
    EXPECT_FALSE(v.simulation);
}

TEST(EeRamView, TerrainImportErrorsPassThrough) {
    test::FrontEndGame plain;  // no map built
    const std::string error = error_of([&] { (void)EeRam::view(*plain.game); });
    EXPECT_EQ(error.rfind("snapshot is not an SLUS-90741 in-mission state: ", 0), 0u) << error;
}

}  // namespace
}  // namespace mr
