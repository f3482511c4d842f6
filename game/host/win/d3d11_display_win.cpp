// The Direct3D 11 renderer behind the game program's display device.
// The game's headers come before any Windows header (<windows.h> defines `far` and `near` away).
#include "game/host/app_state.hpp"

#include "game/gfx/win/d3d11_renderer.hpp"
#include "game/host/win/d3d11_display_win.hpp"
#include "game/pc/win/overlay_win.hpp"

namespace mr {

namespace {

// Adapts the renderer to the display device interface: most overrides pass their arguments on
// unchanged, so the frame's state and order of steps stay in the renderer. The adapter itself adds
// the window size query and the building of the overlay, which is why it keeps the window handle
// and a reference to the application record. That record must outlive this object.
class D3d11Display final : public DisplayDevice {
public:
    D3d11Display(AppState& app, HWND window) : app_(app), window_(window) {}

    // Held by value and public: make_d3d11_display initialises it in place and d3d11_renderer_of
    // hands out a reference, which stays valid exactly as long as the device does.
    D3d11Renderer renderer;

    ClientSize client_size() const override {
        RECT rect{};
        // A failed query gives a default size instead of an error.
        if (!GetClientRect(window_, &rect)) return {};
        return {rect.right - rect.left, rect.bottom - rect.top};
    }
    void begin_frame(std::uint32_t side_width, int render_scale, bool in_game) override {
        renderer.begin_frame(side_width, render_scale, in_game);
    }
    void clear(std::uint8_t r, std::uint8_t g, std::uint8_t b) override { renderer.clear(r, g, b); }
    void draw_layer(std::span<const LayerPrim> prims, std::span<const DecodedTexture> textures,
                    const GsContext& context, bool mission_view,
                    const std::vector<LineShiftRecord>* line_shifts, bool first_slice) override {
        renderer.draw_layer(prims, textures, context, mission_view, line_shifts, first_slice);
    }
    void draw_scene(std::span<const GsTriangle> triangles, std::span<const DecodedTexture* const> textures,
                    const GsContext& context, std::span<const std::uint32_t> draw_order) override {
        renderer.draw_scene(triangles, textures, context, draw_order);
    }
    bool draw_captured() override { return renderer.draw_captured(); }
    void draw_glare(float zoom, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t alpha) override {
        renderer.draw_glare(zoom, r, g, b, alpha);
    }
    void capture() override { renderer.capture(); }
    void present(int sync_interval) override { renderer.present(sync_interval); }
    double gpu_frame_millis() const override { return renderer.gpu_frame_millis(); }
    void resize(std::uint32_t client_width, std::uint32_t client_height) override {
        renderer.resize(client_width, client_height);
    }
    void set_overlay(const RgbaImage& image) override { renderer.set_overlay(image); }
    void render_overlay(int client_width, int client_height) override {
        // The draw list is built from the application record on every call, while overlay_ carries
        // over from one call to the next. The callback is the path by which a new image gets to
        // the renderer.
        render_overlay_texture(overlay_, client_width, client_height, app_.dpi, build_overlay_draw_list(app_),
                               [this](const RgbaImage& image) { renderer.set_overlay(image); });
    }
    void present_picture(const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height,
                         int sync_interval) override {
        renderer.present_picture(pixels, width, height, sync_interval);
    }
    void drop_scene_textures() override { renderer.drop_scene_textures(); }

private:
    AppState& app_;
    HWND window_;
    OverlayTextureState overlay_;  // what the overlay texture shows
};

}  // namespace

std::unique_ptr<DisplayDevice> make_d3d11_display(AppState& app, HWND window, std::uint32_t width,
                                                  std::uint32_t height, std::string& error) {
    auto display = std::make_unique<D3d11Display>(app, window);
    // The error text has to be taken before returning, because the renderer that owns it is
    // destroyed together with `display` on the null return.
    if (!display->renderer.init(window, width, height)) {
        error = display->renderer.error();
        return nullptr;
    }
    return display;
}

D3d11Renderer& d3d11_renderer_of(DisplayDevice& device) {
    // The cast has no run-time check, so passing a device of another class is undefined behaviour.
    return static_cast<D3d11Display&>(device).renderer;
}

}  // namespace mr
