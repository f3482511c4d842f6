// D3d11Renderer's frame: begin, clear, present with the 4:3 letterbox, movie pictures, resizing,
// the PC menu overlay, the captured frame, the impact glare and GPU frame timing.

#include "game/gfx/win/d3d11_impl.hpp"

#include "game/gfx/d3d11_frame_layout.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

namespace mr {

namespace {

// A floor of 1 MiB (1,048,576 bytes) for the vertex buffer, so that small uploads of varying size
// share one buffer instead of each recreating it.
constexpr UINT kMinVertexBufferBytes = 1u << 20;

// The rectangle is in target pixels and may have fractional edges. The depth range is the full 0
// to 1, so depths pass through unscaled.
void set_viewport(ID3D11DeviceContext* context, const ViewportRect& r) {
    const D3D11_VIEWPORT v{r.x, r.y, r.width, r.height, 0.0f, 1.0f};
    context->RSSetViewports(1, &v);
}

// Draws `view` over the bound target's viewport with `ov_vs` / `ov_ps` (one triangle, no vertex
// buffer).
void draw_full_view(D3d11Renderer::Impl& m, ID3D11ShaderResourceView* view, ID3D11SamplerState* sampler,
                    ID3D11BlendState* blend) {
    // This replaces the rasterizer, depth, blend, input layout, program and sampler state and
    // restores none of it, so GS drawing that follows must bind its own pipeline again, as
    // `draw_layer` does through `gs_draw::bind_pipeline`. The target and the viewport are the
    // caller's to set first.
    ID3D11DeviceContext* c = m.context.get();
    c->RSSetState(m.no_scissor.get());
    c->OMSetDepthStencilState(m.depth_off.get(), 0);
    c->OMSetBlendState(blend, nullptr, 0xFFFFFFFFu);
    // With no input layout the vertex program gets no vertex data and has to derive its three
    // corners from the vertex index.
    c->IASetInputLayout(nullptr);
    c->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    c->VSSetShader(m.ov_vs.get(), nullptr, 0);
    c->PSSetShader(m.ov_ps.get(), nullptr, 0);
    c->PSSetShaderResources(0, 1, &view);
    ID3D11SamplerState* samplers[] = {sampler};
    c->PSSetSamplers(0, 1, samplers);
    // `view` is still bound to pixel slot 0 after the draw. Callers clear the slot, since Direct3D
    // 11 does not let a texture be read there while it is also a render target.
    c->Draw(3, 0);
}

// Back buffer 0 of the swap chain cleared to opaque black and bound as the only target; null
// (nothing bound) when the buffer or its view cannot be had.
win::ComPtr<ID3D11RenderTargetView> bind_black_back_buffer(D3d11Renderer::Impl& m) {
    // The texture reference is dropped on return, and the view keeps the buffer alive. Callers
    // hold the view just for one composition, because `ResizeBuffers` fails while references to
    // the back buffers remain.
    win::ComPtr<ID3D11Texture2D> back;
    win::ComPtr<ID3D11RenderTargetView> view;
    if (FAILED(m.swap_chain->GetBuffer(0, IID_PPV_ARGS(back.put()))) ||
        FAILED(m.device->CreateRenderTargetView(back.get(), nullptr, view.put()))) {
        view.reset();
        return view;
    }
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    m.context->ClearRenderTargetView(view.get(), black);
    ID3D11RenderTargetView* rtv = view.get();
    m.context->OMSetRenderTargets(1, &rtv, nullptr);
    return view;
}

// T must be plain bytes laid out as the program's constant buffer expects, and `buffer` must be
// dynamic and at least sizeof(T) long. Discarding on map gives fresh storage, so draws already
// queued keep the values they were issued with. A null buffer or a failed map writes nothing and
// returns false.
template <typename T>
bool write_dynamic(ID3D11DeviceContext* context, ID3D11Buffer* buffer, const T& value) {
    if (!buffer) return false;
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (FAILED(context->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) return false;
    std::memcpy(mapped.pData, &value, sizeof(T));
    context->Unmap(buffer, 0);
    return true;
}

}  // namespace

D3d11Renderer::D3d11Renderer() : impl_(std::make_unique<Impl>()) {}

D3d11Renderer::~D3d11Renderer() {
    // The context holds references to whatever is still bound. Clearing its state first lets those
    // objects go when Impl's members are released after this body.
    if (impl_ && impl_->context) impl_->context->ClearState();
}

// ---- Impl helpers ----

void D3d11Renderer::Impl::unbind_targets() {
    // Clears pixel slot 0 and all render targets, so the colour target can next be copied, sampled
    // or recreated without still being bound for output. Other texture slots are left alone.
    if (!context) return;
    ID3D11ShaderResourceView* none = nullptr;
    context->PSSetShaderResources(0, 1, &none);
    context->OMSetRenderTargets(0, nullptr, nullptr);
}

// Does nothing while the targets are missing, so the previous binding stays. Without depth, the
// depth-stencil buffer is unbound and no depth or stencil test can reject a pixel.
void D3d11Renderer::Impl::bind_color_target(bool with_depth) {
    if (!context || !targets_ready()) return;
    ID3D11RenderTargetView* rtv = color_rtv.get();
    context->OMSetRenderTargets(1, &rtv, with_depth ? depth_dsv.get() : nullptr);
}

void D3d11Renderer::Impl::set_target_viewport() {
    if (!context) return;
    set_viewport(context.get(), {0.0f, 0.0f, float(target_width), float(target_height)});
}

// Each upload replaces the previous contents, so a caller's draws index its own vertices from 0.
// Growing makes a new buffer object, which is why the vertex buffer has to be bound after this
// call and not before. False means that nothing may be drawn from it.
bool D3d11Renderer::Impl::upload_vertices(std::span<const VSIn> vertices) {
    if (!device || !context) return false;
    const std::size_t bytes = vertices.size_bytes();
    // Buffer sizes are 32-bit in Direct3D 11; a larger byte count would be cut short by the cast
    // below.
    if (bytes > std::numeric_limits<UINT>::max()) return false;
    if (vertex_capacity < bytes || !vertex_buffer) {
        vertex_buffer.reset();
        // Zeroed before the attempt, so a failed creation leaves no stale capacity and the next
        // upload tries again.
        vertex_capacity = 0;
        D3D11_BUFFER_DESC d{};
        // The buffer grows and does not shrink: 300 KB makes a 1 MiB buffer, a later 3 MiB upload
        // replaces it with one of 3 MiB, and smaller uploads then reuse that.
        d.ByteWidth = std::max<UINT>(kMinVertexBufferBytes, static_cast<UINT>(bytes));
        d.Usage = D3D11_USAGE_DYNAMIC;
        d.BindFlags = D3D11_BIND_VERTEX_BUFFER;
        d.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        if (FAILED(device->CreateBuffer(&d, nullptr, vertex_buffer.put()))) return false;
        vertex_capacity = d.ByteWidth;
    }
    // An empty upload counts as success, with the buffer made but not mapped.
    if (bytes == 0) return true;
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (FAILED(context->Map(vertex_buffer.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) return false;
    std::memcpy(mapped.pData, vertices.data(), bytes);
    context->Unmap(vertex_buffer.get(), 0);
    return true;
}

void D3d11Renderer::Impl::write_frame(const FrameConstants& frame) {
    // May be called between draws of one frame: each draw sees the constants last written before
    // it. A failed write is ignored and the earlier constants stay in force.
    if (context) write_dynamic(context.get(), frame_buffer.get(), frame);
}

// The slots form a ring, because the GPU finishes a frame some time after the CPU has issued it.
// Each slot holds one frame's disjoint query and its two timestamps, and stays pending until
// `gpu_timer_end` has read all three.
void D3d11Renderer::Impl::gpu_timer_begin() {
    if (!device || !context) return;
    GpuTimerSlot& slot = gpu_slots[static_cast<std::size_t>(gpu_next_slot)];
    // Queries are made on a slot's first use, and those that failed are tried again when the slot
    // comes round.
    if (!slot.disjoint || !slot.begin || !slot.end) {
        D3D11_QUERY_DESC d{D3D11_QUERY_TIMESTAMP_DISJOINT, 0};
        if (!slot.disjoint) device->CreateQuery(&d, slot.disjoint.put());
        d.Query = D3D11_QUERY_TIMESTAMP;
        if (!slot.begin) device->CreateQuery(&d, slot.begin.put());
        if (!slot.end) device->CreateQuery(&d, slot.end.put());
    }
    // When the ring has caught up with an unread slot, this frame goes untimed. `gpu_next_slot`
    // does not advance, so the next frame tries the same slot again.
    if (slot.pending || !slot.disjoint || !slot.begin || !slot.end) {
        gpu_active_slot = -1;
        return;
    }
    context->Begin(slot.disjoint.get());
    // A timestamp query has no Begin; its End records the moment. Both timestamps must lie inside
    // the disjoint query's Begin and End for its frequency to apply to them.
    context->End(slot.begin.get());
    gpu_active_slot = gpu_next_slot;
    gpu_next_slot = (gpu_next_slot + 1) % static_cast<int>(gpu_slots.size());
}

void D3d11Renderer::Impl::gpu_timer_end() {
    if (!context) return;
    if (gpu_active_slot >= 0) {
        GpuTimerSlot& slot = gpu_slots[static_cast<std::size_t>(gpu_active_slot)];
        context->End(slot.end.get());
        context->End(slot.disjoint.get());
        slot.pending = true;
        gpu_active_slot = -1;
    }
    // Collects results from any earlier frame as well as this one, without waiting for the GPU.
    for (GpuTimerSlot& slot : gpu_slots) {
        if (!slot.pending) continue;
        D3D11_QUERY_DATA_TIMESTAMP_DISJOINT disjoint{};
        UINT64 begin = 0, end = 0;
        // DONOTFLUSH keeps polling from submitting commands early. If one of the three results is
        // not ready, the slot stays pending and is asked again next frame.
        if (context->GetData(slot.disjoint.get(), &disjoint, sizeof(disjoint),
                             D3D11_ASYNC_GETDATA_DONOTFLUSH) != S_OK ||
            context->GetData(slot.begin.get(), &begin, sizeof(begin), D3D11_ASYNC_GETDATA_DONOTFLUSH) !=
                S_OK ||
            context->GetData(slot.end.get(), &end, sizeof(end), D3D11_ASYNC_GETDATA_DONOTFLUSH) != S_OK)
            continue;
        slot.pending = false;
        // A disjoint interval means the clock was interrupted or changed rate, so its ticks are
        // discarded and the previous time is kept. Otherwise 50,000 ticks at 10,000,000 per second
        // give 5 ms.
        if (!disjoint.Disjoint && disjoint.Frequency != 0)
            gpu_millis = static_cast<double>(end - begin) * 1000.0 / static_cast<double>(disjoint.Frequency);
    }
}

// ---- the frame ----

bool D3d11Renderer::begin_frame(std::uint32_t side_width, int render_scale, bool in_game) {
    Impl& m = *impl_;
    // Stored ahead of the early return, so a change of this flag alone takes effect without
    // recreating the targets.
    m.in_game = in_game ? 1 : 0;
    // The comparison below uses the clamped value: asking for 9 while already at 4 changes
    // nothing.
    const std::uint32_t scale = clamp_render_scale(render_scale);
    // Unchanged settings recreate nothing; a frame whose targets are missing (an earlier
    // recreation failed) still says so.
    if (side_width == m.side_width && scale == m.render_scale) return m.targets_ready();
    // The old targets must be off the pipeline, and the queued commands that use them submitted,
    // before they are replaced.
    m.unbind_targets();
    if (m.context) m.context->Flush();
    m.side_width = side_width;
    m.render_scale = scale;
    // Side columns are added on both sides, in unscaled pixels: a game width of 640 with columns
    // of 100 gives 840.
    m.base_width = m.game_width + 2 * side_width;
    return m.create_targets(error_);
}

void D3d11Renderer::clear(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    Impl& m = *impl_;
    // This counter is the clock of the layer texture cache: `draw_layer` releases idle textures
    // once per new value. It advances even when there is no context to clear.
    ++m.frame_counter;
    if (!m.context) return;
    if (m.targets_ready()) {
        const float color[4] = {r / 255.0f, g / 255.0f, b / 255.0f, 1.0f};
        m.context->ClearRenderTargetView(m.color_rtv.get(), color);
    }
    m.gpu_timer_begin();
    if (m.targets_ready())
        m.context->ClearDepthStencilView(m.depth_dsv.get(), D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL,
                                         kFarDepth, 0);
}

// Builds the window's image without presenting it: black first, then the letterboxed frame, then
// the overlay on top. The black shows wherever the frame's viewport does not reach.
bool D3d11Renderer::Impl::compose_back_buffer() {
    if (!swap_chain || !context) return false;
    const win::ComPtr<ID3D11RenderTargetView> back = bind_black_back_buffer(*this);
    if (!back) return false;
    ID3D11DeviceContext* c = context.get();
    // Missing targets (a failed recreation) leave the frame black.
    if (targets_ready()) {
        set_viewport(c, letterbox_viewport(client_width, client_height, base_width, game_width));
        draw_full_view(*this, color_view.get(), linear_clamp.get(), opaque_blend.get());
    }
    // The overlay must match the client size exactly, so that point sampling puts one texel on
    // each pixel. After a resize the old overlay is left out until one of the new size is set.
    if (overlay_present && overlay_view && overlay_width == client_width && overlay_height == client_height) {
        set_viewport(c, {0.0f, 0.0f, float(client_width), float(client_height)});
        draw_full_view(*this, overlay_view.get(), point_clamp.get(), alpha_blend.get());
    }
    // Takes the back buffer off the pipeline, so that the context keeps no reference to it when
    // the swap chain is next resized.
    unbind_targets();
    return true;
}

void D3d11Renderer::present(int sync_interval) {
    Impl& m = *impl_;
    if (!m.swap_chain) return;
    m.compose_back_buffer();
    // Timing ends after composition and before Present, so the measured time covers the letterbox
    // and overlay draws too.
    m.gpu_timer_end();
    m.swap_chain->Present(static_cast<UINT>(std::max(0, sync_interval)), 0);
}

// The picture goes straight to the back buffer, leaving the colour target, the overlay and the
// frame timing untouched. False means that nothing should be presented.
bool D3d11Renderer::Impl::compose_picture(const std::uint32_t* pixels, std::uint32_t width,
                                          std::uint32_t height) {
    if (!swap_chain || !context || !pixels || width == 0 || height == 0) return false;
    if (!picture_texture || width != picture_width || height != picture_height) {
        if (!make_view_texture(device.get(), width, height, picture_texture, picture_view)) {
            // With the stored size zeroed, the next picture cannot match it and the texture is
            // made anew.
            picture_width = picture_height = 0;
            return false;
        }
        picture_width = width;
        picture_height = height;
    }
    context->UpdateSubresource(picture_texture.get(), 0, nullptr, pixels, width * 4, 0);
    const win::ComPtr<ID3D11RenderTargetView> back = bind_black_back_buffer(*this);
    if (!back) return false;
    ID3D11DeviceContext* c = context.get();
    set_viewport(c, picture_viewport(client_width, client_height));
    draw_full_view(*this, picture_view.get(), linear_clamp.get(), opaque_blend.get());
    unbind_targets();
    return true;
}

void D3d11Renderer::present_picture(const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height,
                                    int sync_interval) {
    Impl& m = *impl_;
    if (m.compose_picture(pixels, width, height))
        m.swap_chain->Present(static_cast<UINT>(std::max(0, sync_interval)), 0);
}

void D3d11Renderer::resize(std::uint32_t client_width, std::uint32_t client_height) {
    Impl& m = *impl_;
    // A minimised window reports a zero client size; the buffers then keep their last size.
    if (!m.swap_chain || client_width == 0 || client_height == 0) return;
    if (client_width == m.client_width && client_height == m.client_height) return;
    m.unbind_targets();
    m.context->Flush();
    // A count of 0 and an unknown format keep the buffers' present count and format. The stored
    // size changes on success alone, so a failed resize is tried again at the next call.
    if (SUCCEEDED(m.swap_chain->ResizeBuffers(0, client_width, client_height, DXGI_FORMAT_UNKNOWN, 0))) {
        m.client_width = client_width;
        m.client_height = client_height;
    }
}

void D3d11Renderer::set_overlay(const RgbaImage& image) {
    Impl& m = *impl_;
    // An image whose pixel list is shorter than its size would be read past its end: hidden.
    const std::uint64_t count = std::uint64_t(image.width) * image.height;
    if (image.pixels.empty() || count == 0 || image.pixels.size() < count || !m.device || !m.context) {
        m.overlay_present = 0;
        return;
    }
    m.overlay_present = 1;
    // The texture is reused while the size stays the same, including after the overlay has been
    // hidden. The upload below replaces its whole contents.
    if (!m.overlay_texture || image.width != m.overlay_width || image.height != m.overlay_height) {
        if (!make_view_texture(m.device.get(), image.width, image.height, m.overlay_texture,
                               m.overlay_view)) {
            m.overlay_present = 0;
            return;
        }
        m.overlay_width = image.width;
        m.overlay_height = image.height;
    }
    m.context->UpdateSubresource(m.overlay_texture.get(), 0, nullptr, image.pixels.data(), image.width * 4,
                                 0);
}

void D3d11Renderer::capture() {
    Impl& m = *impl_;
    if (!m.captured_texture || !m.color_target || !m.context) return;
    // Leaves no target bound; whatever draws next has to bind the colour target again.
    m.unbind_targets();
    m.context->CopyResource(m.captured_texture.get(), m.color_target.get());
    m.captured = 1;
}

bool D3d11Renderer::draw_captured() {
    Impl& m = *impl_;
    if (!m.captured || !m.captured_view || !m.targets_ready()) return false;
    m.set_target_viewport();
    // Bound without depth, so the depth and stencil contents stay as they were. Drawing that needs
    // them must bind the target again with depth.
    m.bind_color_target(false);
    draw_full_view(m, m.captured_view.get(), m.point_clamp.get(), m.opaque_blend.get());
    ID3D11ShaderResourceView* none = nullptr;
    m.context->PSSetShaderResources(0, 1, &none);
    return true;
}

void D3d11Renderer::draw_glare(float zoom, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                               std::uint8_t alpha) {
    Impl& m = *impl_;
    if (!m.copy_texture || !m.copy_view || alpha == 0 || !m.targets_ready()) return;
    ID3D11DeviceContext* c = m.context.get();
    m.unbind_targets();
    // The glare reads the frame while adding to it, and a texture cannot be both source and target
    // of one draw, so it samples this copy.
    c->CopyResource(m.copy_texture.get(), m.color_target.get());
    write_dynamic(c, m.glare_buffer.get(), glare_constants(zoom, r, g, b, alpha));
    m.set_target_viewport();
    c->RSSetState(m.no_scissor.get());
    m.bind_color_target(true);
    c->OMSetDepthStencilState(m.depth_off.get(), 0);
    c->OMSetBlendState(m.glare_blend.get(), nullptr, 0xFFFFFFFFu);
    c->IASetInputLayout(nullptr);
    // The four corners of a strip, again without vertex data: the vertex program places them from
    // the vertex index and the glare constants.
    c->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    c->VSSetShader(m.gl_vs.get(), nullptr, 0);
    c->PSSetShader(m.gl_ps.get(), nullptr, 0);
    ID3D11Buffer* glare = m.glare_buffer.get();
    // Slot 1 in both stages, so a buffer bound to slot 0 stays bound.
    c->VSSetConstantBuffers(1, 1, &glare);
    c->PSSetConstantBuffers(1, 1, &glare);
    ID3D11ShaderResourceView* view = m.copy_view.get();
    c->PSSetShaderResources(0, 1, &view);
    ID3D11SamplerState* sampler = m.linear_clamp.get();
    c->PSSetSamplers(0, 1, &sampler);
    c->Draw(4, 0);
    ID3D11ShaderResourceView* none = nullptr;
    c->PSSetShaderResources(0, 1, &none);
}

// The value lags behind the frame being drawn, since `gpu_timer_end` stores it once the GPU has
// finished, and it stays unchanged over untimed frames.
double D3d11Renderer::gpu_frame_millis() const { return impl_->gpu_millis; }

}  // namespace mr
