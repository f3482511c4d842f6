#pragma once
// What the display frame's and the window's tests share: a recording display device, and an
// application record whose Game runs a booted mission bound to the renderers.

#include "game/gfx/gs_2d_layer.hpp"
#include "game/host/app_state.hpp"
#include "game/host/display_device.hpp"
#include "game/machine/simulation.hpp"
#include "tests/unit/game_host/game_fixture.hpp"
#include "tests/unit/scene_renderer/scene_fixture.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mr::test {

// Records each call as one line of text ("draw_layer 3 mission first", ...).
class RecordingDevice final : public DisplayDevice {
public:
    explicit RecordingDevice(std::vector<std::string>& log) : log_(log) {}

    ClientSize client = {960, 672};
    bool captured_frame = false;  // draw_captured has a frame to draw
    double gpu_millis = 2.5;
    std::vector<GsTriangle> scene;  // the triangles of the last draw_scene

    ClientSize client_size() const override { return client; }
    void begin_frame(std::uint32_t side, int scale, bool in_game) override {
        add("begin_frame " + std::to_string(side) + " " + std::to_string(scale) +
            (in_game ? " in_game" : ""));
    }
    void clear(std::uint8_t r, std::uint8_t g, std::uint8_t b) override {
        add("clear " + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b));
    }
    void draw_layer(std::span<const LayerPrim> prims, std::span<const DecodedTexture>, const GsContext&,
                    bool mission_view, const std::vector<LineShiftRecord>* shifts,
                    bool first_slice) override {
        add("draw_layer " + std::to_string(prims.size()) + (mission_view ? " mission" : "") +
            (shifts ? " shifts" : "") + (first_slice ? " first" : ""));
    }
    void draw_scene(std::span<const GsTriangle> triangles, std::span<const DecodedTexture* const>,
                    const GsContext&, std::span<const std::uint32_t>) override {
        scene.assign(triangles.begin(), triangles.end());
        add("draw_scene " + std::to_string(triangles.size()));
    }
    bool draw_captured() override {
        add("draw_captured");
        return captured_frame;
    }
    void draw_glare(float zoom, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t alpha) override {
        add("draw_glare " + std::to_string(zoom) + " " + std::to_string(r) + " " + std::to_string(g) + " " +
            std::to_string(b) + " " + std::to_string(alpha));
    }
    void capture() override { add("capture"); }
    void present(int sync_interval) override { add("present " + std::to_string(sync_interval)); }
    double gpu_frame_millis() const override { return gpu_millis; }
    void resize(std::uint32_t w, std::uint32_t h) override {
        add("resize " + std::to_string(w) + " " + std::to_string(h));
    }
    void set_overlay(const RgbaImage&) override { add("set_overlay"); }
    void render_overlay(int w, int h) override {
        add("overlay " + std::to_string(w) + " " + std::to_string(h));
    }
    void present_picture(const std::uint32_t*, std::uint32_t, std::uint32_t, int) override {
        add("present_picture");
    }
    void drop_scene_textures() override { add("drop_scene_textures"); }

    // A line from another thread (a frame-build task) into the same record.
    void note(std::string line) { add(std::move(line)); }

private:
    void add(std::string line) {
        const std::lock_guard<std::mutex> lock(mutex_);
        log_.push_back(std::move(line));
    }
    std::vector<std::string>& log_;
    std::mutex mutex_;
};

// An application record whose Game runs the mission of `mission` (prepare its image first, then
// call start), bound to the renderers as the main loop binds it; Direct3D 11 is a RecordingDevice
// until `software()`.
struct DisplayRig {
    SceneArchive archive;
    GameFixture game_fixture;
    SceneMission mission;
    DrawStandIns draws;
    std::vector<std::string> log;
    RecordingDevice* device = nullptr;
    AppState app;

    DisplayRig() {
        app.game = std::move(game_fixture.game);
        app.mission_scene = std::make_unique<SceneRenderer>(archive.archive);
        app.mission_scene->diagnostics = nullptr;
        app.mission_scene->render_threads = 1;
        app.game_layer = std::make_unique<Gs2dLayer>(app.game->gs_memory());
        direct3d();
    }

    // Direct3D 11 draws, through a new recording device.
    void direct3d() {
        auto device_owner = std::make_unique<RecordingDevice>(log);
        device = device_owner.get();
        app.d3d11 = std::move(device_owner);
        app.mission_scene->software_path = false;
    }

    // Boots the mission of `mission.image`, hands it to the Game and binds it.
    Simulation& start() {
        auto ram = std::make_unique<EeRam>(mission.image.ram());
        auto world = std::make_unique<World>(import_world(*ram));
        auto sim = std::make_unique<Simulation>(*world, *ram);
        draws.install(*sim);
        const EeRam* bound_ram = ram.get();
        app.mission_world = world.get();
        app.game->take_mission(std::move(ram), std::move(world), std::move(sim));
        app.mission_sim = app.game->mission();
        app.mission_scene->set_world(bound_ram, &mission.gs);
        return *app.mission_sim;
    }

    void software() {
        app.mission_scene->software_path = true;
        app.d3d11.reset();
        device = nullptr;
    }
};

// `n` untextured layer triangles.
inline std::vector<LayerPrim> layer_prims(std::size_t n) { return std::vector<LayerPrim>(n); }

}  // namespace mr::test
