#pragma once
// DisplayDevice: what the display frame and the window ask of the Direct3D 11 renderer. The
// game program holds the renderer through this interface (`AppState::d3d11`), so that the display
// frame's drawing order is the same code on both targets and runs under tests against a recording
// device; game/host/win/d3d11_display_win.hpp makes the real one.
//
// What a reader must not miss: a null device is the software path. Main thread only.

#include <cstdint>
#include <span>
#include <vector>

namespace mr {

struct DecodedTexture;
struct GsContext;
struct GsTriangle;
struct LayerPrim;
struct LineShiftRecord;
struct RgbaImage;

// A window's client area in pixels.
struct ClientSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

class DisplayDevice {
public:
    virtual ~DisplayDevice() = default;

    // The game window's client size.
    virtual ClientSize client_size() const = 0;

    // The renderer's frame operations (D3d11Renderer's of the same names).
    virtual void begin_frame(std::uint32_t side_width, int render_scale, bool in_game) = 0;
    virtual void clear(std::uint8_t r, std::uint8_t g, std::uint8_t b) = 0;
    virtual void draw_layer(std::span<const LayerPrim> prims, std::span<const DecodedTexture> textures,
                            const GsContext& context, bool mission_view,
                            const std::vector<LineShiftRecord>* line_shifts, bool first_slice) = 0;
    virtual void draw_scene(std::span<const GsTriangle> triangles,
                            std::span<const DecodedTexture* const> textures, const GsContext& context,
                            std::span<const std::uint32_t> draw_order) = 0;
    virtual bool draw_captured() = 0;
    virtual void draw_glare(float zoom, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                            std::uint8_t alpha) = 0;
    virtual void capture() = 0;
    virtual void present(int sync_interval) = 0;
    virtual double gpu_frame_millis() const = 0;

    // The window and the overlay.
    virtual void resize(std::uint32_t client_width, std::uint32_t client_height) = 0;
    virtual void set_overlay(const RgbaImage& image) = 0;
    // The PC menu overlay of what is open, for the coming present (client size, each at least 1).
    virtual void render_overlay(int client_width, int client_height) = 0;
    // One movie picture (32-bit pixels, red lowest) fitted at 4:3, presented.
    virtual void present_picture(const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height,
                                 int sync_interval) = 0;
    // Forgets the scene textures of a mission that is no longer bound.
    virtual void drop_scene_textures() = 0;

protected:
    DisplayDevice() = default;
    DisplayDevice(const DisplayDevice&) = default;
    DisplayDevice& operator=(const DisplayDevice&) = default;
};

}  // namespace mr
