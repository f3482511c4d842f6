// D3d11Renderer: the Direct3D 11 back end of the display. It owns the device, a swap chain on the
// game window, an internal colour target of the console's frame size (widened by the side columns
// at 16:9 and multiplied by the render scale) with a depth-stencil buffer, the GS-emulating
// programs and every pipeline state the 2D layer and the 3D scene are drawn with.
//
// What a reader must not miss: the frame is drawn into the internal colour target and reaches the
// window only through `present`, letterboxed to the frame's aspect. Set-up steps return a flag and
// leave their message in `error()`; a frame whose targets could not be made draws nothing and
// presents black. Main thread only.
#pragma once

// The game's headers come before any Windows header (<windows.h> defines `far` and `near` away):
// include this header before <windows.h>.
#include "game/gfx/gs_2d_layer.hpp"
#include "game/gfx/scene_renderer.hpp"
#include "game/gfx/software_rasterizer.hpp"
#include "game/gfx/texture.hpp"
#include "game/gfx/vif1_vu1.hpp"

#include "common/win/com_ptr.hpp"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct ID3D10Blob;

namespace mr {

class D3d11Renderer {
public:
    struct Impl;

    // Builds the state with its defaults (640 x 448, no side columns, scale 1); no device yet.
    D3d11Renderer();
    ~D3d11Renderer();
    D3d11Renderer(const D3d11Renderer&) = delete;
    D3d11Renderer& operator=(const D3d11Renderer&) = delete;

    // Makes the device (hardware, else WARP), the targets, the programs, the states and, with a
    // window, the swap chain. False with `error()` set: "D3D11CreateDevice failed", "render
    // target", "depth buffer", "shader <entry>: <compiler output>", "input layout", "swap chain".
    // A null window makes no swap chain, and the call then succeeds without one.
    bool init(HWND window, std::uint32_t width, std::uint32_t height);

    // Stores the in-game flag, clamps the scale to 1..4 and, when the side width or the scale
    // changed, recreates the targets (false with "render target" or "depth buffer" in `error()`;
    // the new settings stay stored, and the frame draws nothing until a recreation succeeds).
    bool begin_frame(std::uint32_t side_width, int render_scale, bool in_game);
    // Counts the frame, clears colour to (r, g, b, 255), depth to 1 and stencil to 0, and starts
    // the frame's GPU timing.
    void clear(std::uint8_t r, std::uint8_t g, std::uint8_t b);
    // Shows the colour target letterboxed in the window, with the overlay when it has the client's
    // size, and presents (a negative interval as 0). Nothing without a swap chain.
    void present(int sync_interval);
    // Shows one movie picture (32-bit pixels, red lowest, rows of width x 4 bytes) fitted at 4:3
    // and presents. Nothing without a swap chain, pixels, or with a zero width or height.
    void present_picture(const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height,
                         int sync_interval);
    // Resizes the swap chain's buffers to a new, non-zero client size.
    void resize(std::uint32_t client_width, std::uint32_t client_height);
    // The PC menu overlay drawn over the frame by `present`; an image with no pixels hides it.
    void set_overlay(const RgbaImage& image);
    // Copies the colour target into the captured frame.
    void capture();
    // Draws the captured frame over the whole colour target; false when nothing is captured.
    bool draw_captured();
    // Adds the impact glare: the frame scaled by `zoom` about its centre, times colour/128,
    // weighted by alpha/128. Nothing when alpha is 0.
    void draw_glare(float zoom, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t alpha);
    // The last measured GPU frame time in milliseconds; 0 until a measurement has come back.
    double gpu_frame_millis() const;

    // The 2D layer's primitives with their decoded textures (layer drawing, d3d11_layer.cpp).
    // `line_shifts` is the layer's list of per-line shift records, or null.
    void draw_layer(std::span<const LayerPrim> prims, std::span<const DecodedTexture> textures,
                    const GsContext& context, bool mission_view,
                    const std::vector<LineShiftRecord>* line_shifts, bool first_slice);
    // The 3D scene's GS triangles, one texture (or null) per triangle, drawn in `draw_order` when it
    // has one entry per triangle (scene drawing, d3d11_scene.cpp).
    void draw_scene(std::span<const GsTriangle> triangles, std::span<const DecodedTexture* const> textures,
                    const GsContext& context, std::span<const std::uint32_t> draw_order);
    // The body of `draw_scene`'s parallel conversion for one chunk of 4096 draw positions.
    void convert_scene_triangles(std::size_t chunk);
    // Drops the scene texture cache. Called when the mission's scene renderer is reset for a new
    // mission: its textures' ids are never met again, and their textures would stay for good.
    void drop_scene_textures();

    // The message of the last failed set-up step, empty until one fails.
    const std::string& error() const { return error_; }

    // The device state, for the drawing code and the Windows tests.
    Impl& impl() { return *impl_; }
    const Impl& impl() const { return *impl_; }

private:
    friend bool compile_shader(D3d11Renderer& renderer, const char* entry, const char* profile,
                               win::ComPtr<ID3D10Blob>& code);

    std::unique_ptr<Impl> impl_;
    std::string error_;
};

// Compiles one entry point of the GS program text for "vs_4_0" or "ps_4_0" into `code` (releasing
// what it held). On failure the renderer's error becomes "shader <entry>: " and the compiler's
// output ("?" when it gave none), and the result is false.
bool compile_shader(D3d11Renderer& renderer, const char* entry, const char* profile,
                    win::ComPtr<ID3D10Blob>& code);

}  // namespace mr
