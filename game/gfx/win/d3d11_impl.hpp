// The device state of D3d11Renderer, shared by its device code (d3d11_renderer.cpp, this folder)
// and its drawing code (layer and scene drawing) and read by the Windows tests.
//
// What a reader must not miss: every COM interface here is an owned reference (`win::ComPtr`),
// released on replacement and at destruction. A target view may be null after a failed target
// recreation: code that binds the colour or depth target must check `targets_ready()` first.
#pragma once

// The game's headers come before any Windows header: <windows.h> defines `far` and `near` away.
#include "game/gfx/d3d11_vertex.hpp"
#include "game/gfx/gs_blend.hpp"
#include "game/gfx/layer_draw.hpp"
#include "game/gfx/scene_draw.hpp"
#include "game/gfx/texture_caches.hpp"
#include "game/gfx/win/d3d11_renderer.hpp"

#include "common/win/com_ptr.hpp"

#include <d3d11.h>
#include <d3dcommon.h>
#include <dxgi1_2.h>

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mr {

// The far end of the depth that `vs_main` draws (depths are drawn at half their value), and the
// depth buffer's clear value. The range above it is left to the pixels that the pixel program
// drops: their depth 1.0 fails every less-or-equal test.
inline constexpr float kFarDepth = 0.5f;

// A cached texture of the 2D layer (its size, key and last use are kept by LayerTextureCache).
struct LayerTextureEntry {
    win::ComPtr<ID3D11Texture2D> texture;
    win::ComPtr<ID3D11ShaderResourceView> view;
};

// One of the four GPU frame timers, polled without waiting.
struct GpuTimerSlot {
    win::ComPtr<ID3D11Query> disjoint;
    win::ComPtr<ID3D11Query> begin;
    win::ComPtr<ID3D11Query> end;
    bool pending = false;
};

struct D3d11Renderer::Impl {
    // 1. Sizes: target = render scale x base; base width = game width + 2 x side.
    std::uint32_t target_width = 640;
    std::uint32_t target_height = 448;
    std::uint32_t base_width = 640;
    std::uint32_t base_height = 448;
    std::uint32_t game_width = 640;
    std::uint32_t side_width = 0;  // 0 or 107
    std::uint32_t render_scale = 1;
    std::uint8_t in_game = 0;

    // 2. Device.
    win::ComPtr<ID3D11Device> device;
    win::ComPtr<ID3D11DeviceContext> context;
    win::ComPtr<IDXGISwapChain1> swap_chain;

    // 3. Colour target and depth-stencil textures, the colour target's view, linear-clamp sampler.
    win::ComPtr<ID3D11Texture2D> color_target;
    win::ComPtr<ID3D11Texture2D> depth_target;
    win::ComPtr<ID3D11ShaderResourceView> color_view;
    win::ComPtr<ID3D11SamplerState> linear_clamp;

    // 4. PC menu overlay and the window's client size (each at least 1).
    win::ComPtr<ID3D11Texture2D> overlay_texture;
    win::ComPtr<ID3D11ShaderResourceView> overlay_view;
    std::uint32_t overlay_width = 0;
    std::uint32_t overlay_height = 0;
    std::uint32_t client_width = 1;
    std::uint32_t client_height = 1;
    std::uint8_t overlay_present = 0;

    // 5. Target views.
    win::ComPtr<ID3D11RenderTargetView> color_rtv;
    win::ComPtr<ID3D11DepthStencilView> depth_dsv;

    // 6. GS programs, full-target copy programs, input layout, vertex and `Frame` buffers.
    win::ComPtr<ID3D11VertexShader> vs_main;
    win::ComPtr<ID3D11VertexShader> ov_vs;
    win::ComPtr<ID3D11PixelShader> ps_main;
    win::ComPtr<ID3D11PixelShader> ov_ps;
    win::ComPtr<ID3D11InputLayout> input_layout;
    win::ComPtr<ID3D11Buffer> vertex_buffer;
    win::ComPtr<ID3D11Buffer> frame_buffer;
    std::uint32_t vertex_capacity = 0;  // bytes

    // 7. Samplers and states.
    win::ComPtr<ID3D11SamplerState> point_wrap;
    win::ComPtr<ID3D11SamplerState> point_clamp;
    win::ComPtr<ID3D11SamplerState> linear_wrap;
    win::ComPtr<ID3D11DepthStencilState> depth_test;  // less-or-equal, no writes
    win::ComPtr<ID3D11BlendState> opaque_blend;       // writes red, green, blue
    win::ComPtr<ID3D11BlendState> alpha_blend;        // source alpha / inverse source alpha
    win::ComPtr<ID3D11DepthStencilState> depth_write;
    win::ComPtr<ID3D11DepthStencilState> depth_off;
    win::ComPtr<ID3D11RasterizerState> no_scissor;
    win::ComPtr<ID3D11RasterizerState> scissor;
    win::ComPtr<ID3D11BlendState> alpha_only_blend;  // writes alpha only
    win::ComPtr<ID3D11BlendState> no_write_blend;    // writes nothing (the stencil marks from a copy)
    // The stencil states test depth less-or-equal without writing it, as `depth_test` does: the
    // pixel program leaves pixels out by failing that test (see the program text).
    win::ComPtr<ID3D11DepthStencilState> stencil_mark;
    win::ComPtr<ID3D11DepthStencilState> stencil_depth_test;

    // 8. Copy of the colour target (frame-buffer textures, line shifts, glare); captured frame.
    win::ComPtr<ID3D11Texture2D> copy_texture;
    win::ComPtr<ID3D11ShaderResourceView> copy_view;
    win::ComPtr<ID3D11Texture2D> captured_texture;
    win::ComPtr<ID3D11ShaderResourceView> captured_view;
    std::uint8_t captured = 0;

    // 9. Movie picture.
    win::ComPtr<ID3D11Texture2D> picture_texture;
    win::ComPtr<ID3D11ShaderResourceView> picture_view;
    std::uint32_t picture_width = 0;
    std::uint32_t picture_height = 0;

    // 10. Effect scratch texture (made on first use by the layer drawing).
    win::ComPtr<ID3D11Texture2D> scratch_texture;
    win::ComPtr<ID3D11ShaderResourceView> scratch_view;
    win::ComPtr<ID3D11RenderTargetView> scratch_rtv;

    // 11. Glare programs, `Glare` buffer and blend.
    win::ComPtr<ID3D11VertexShader> gl_vs;
    win::ComPtr<ID3D11PixelShader> gl_ps;
    win::ComPtr<ID3D11Buffer> glare_buffer;
    win::ComPtr<ID3D11BlendState> glare_blend;

    // 12. Scene texture cache: texture id -> view and the pixel buffer it was made from.
    SceneTextureCache<win::ComPtr<ID3D11ShaderResourceView>> scene_textures;

    // 13. A 1 x 1 opaque white texture, bound wherever a draw has no texture.
    win::ComPtr<ID3D11Texture2D> white_texture;
    win::ComPtr<ID3D11ShaderResourceView> white_view;

    // 14. GPU frame timing.
    std::array<GpuTimerSlot, 4> gpu_slots{};
    int gpu_next_slot = 0;
    int gpu_active_slot = -1;
    double gpu_millis = 0.0;

    // 15. 2D-layer texture cache: entries and content key -> entry index.
    LayerTextureCache<LayerTextureEntry> layer_textures;

    // 16. Frame counter, increased by every clear.
    std::uint32_t frame_counter = 0;

    // 17. Blend states by key (source factor | destination factor << 8 | operation << 16).
    std::map<std::uint32_t, win::ComPtr<ID3D11BlendState>> blend_states;

    // Drawing state kept from call to call: the vertex lists, the scene conversion's input (read
    // by `convert_scene_triangles`), the frame whose idle layer textures were last released, and
    // how many textures each cache has uploaded.
    LayerVertices layer_vertices;
    std::vector<VSIn> scene_vertices;
    SceneDrawInput scene_input;
    std::uint32_t layer_swept_frame = 0;
    std::uint64_t layer_uploads = 0;
    std::uint64_t scene_uploads = 0;

    // ---- operations ----

    // Remakes the colour target, the depth buffer, the copy and captured-frame textures for the
    // current sizes (dropping the captured frame and the scratch texture). On failure `error` is
    // "render target" or "depth buffer" and the targets stay missing.
    bool create_targets(std::string& error);
    // True when the colour target and the depth buffer with their views exist.
    bool targets_ready() const { return color_rtv && depth_dsv && color_view; }
    // Unbinds the render targets and the pixel program's texture.
    void unbind_targets();
    // Binds the colour target, with or without the depth buffer (nothing when targets are missing).
    void bind_color_target(bool with_depth);
    // Viewport at 0,0 of the target size, depth 0..1.
    void set_target_viewport();

    // The vertices into the dynamic vertex buffer (grown to max(1 MiB, their size) when too
    // small) with a discarding map; false when the buffer could not be made or mapped.
    bool upload_vertices(std::span<const VSIn> vertices);
    // Writes `Frame` with a discarding map (the old contents stay when the map fails).
    void write_frame(const FrameConstants& frame);

    // The blend state of the low byte of a GS ALPHA register, from the cache (made on first use;
    // a failed creation caches null, which Direct3D draws as the default blend).
    ID3D11BlendState* blend_state_for_alpha(std::uint8_t alpha);
    // The same writing only the channels of `write_mask` (Direct3D's bits; the colour channels of a
    // GS frame mask), and the opaque state with that mask.
    ID3D11BlendState* blend_state_for_alpha(std::uint8_t alpha, std::uint8_t write_mask);
    ID3D11BlendState* opaque_blend_for(std::uint8_t write_mask);

    // What `present` shows, drawn into back buffer 0 without presenting: black, the colour target
    // letterboxed (when it exists), the overlay at the client size. False when there is no swap
    // chain or its back buffer could not be had.
    bool compose_back_buffer();
    // The movie picture uploaded and fitted at 4:3 into back buffer 0, without presenting; false
    // when nothing was drawn.
    bool compose_picture(const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height);

    void gpu_timer_begin();
    void gpu_timer_end();

    // Layer drawing (d3d11_layer.cpp) and scene drawing (d3d11_scene.cpp) caches.
    ID3D11ShaderResourceView* layer_texture(const DecodedTexture& texture);
    ID3D11ShaderResourceView* scene_texture(const DecodedTexture* texture);
};

// The HLSL text of the six entry points and `mark_ps` (gs_shader_text.cpp).
std::string_view gs_shader_text();

// The description of a one-mip, one-sample texture.
D3D11_TEXTURE2D_DESC texture_desc(std::uint32_t width, std::uint32_t height, DXGI_FORMAT format, UINT bind,
                                  D3D11_USAGE usage = D3D11_USAGE_DEFAULT);
// A width x height RGBA8 texture (default usage, shader resource) and its view; false, with both
// released, when either creation fails.
bool make_view_texture(ID3D11Device* device, std::uint32_t width, std::uint32_t height,
                       win::ComPtr<ID3D11Texture2D>& texture, win::ComPtr<ID3D11ShaderResourceView>& view);

// The Direct3D values of a blend description and its cache key.
D3D11_BLEND d3d11_blend_factor(GsBlendFactor factor);
D3D11_BLEND_OP d3d11_blend_op(GsBlendOp op);
std::uint32_t blend_state_key(const GsBlend& blend);

}  // namespace mr
