// D3d11Renderer's layer drawing: a 2D layer's LayerPrims with their decoded textures, batched into
// as few draws as their GS state allows, with the frame-buffer copies, the line-shift copies through
// the scratch texture and the destination-alpha marks in the stencil buffer; and the layer texture
// cache.

#include "game/gfx/win/d3d11_impl.hpp"

#include "game/gfx/gs_2d_layer.hpp"
#include "game/gfx/gs_fields.hpp"
#include "game/gfx/wide_tiles.hpp"
#include "game/gfx/win/d3d11_gs_draw.hpp"

#include <algorithm>

namespace mr {

namespace {

LayerDrawSizes layer_sizes(const D3d11Renderer::Impl& m) {
    LayerDrawSizes s;
    s.game_width = m.game_width;
    s.base_width = m.base_width;
    s.base_height = m.base_height;
    s.side = m.side_width;
    s.scale = m.render_scale;
    s.in_game = m.in_game != 0;
    return s;
}

// The scratch target of the line-shift copies: target size, made on first use and cleared to
// transparent black. False when it cannot be made.
bool ensure_scratch(D3d11Renderer::Impl& m) {
    if (m.scratch_texture && m.scratch_view && m.scratch_rtv) return true;
    m.scratch_texture.reset();
    m.scratch_view.reset();
    m.scratch_rtv.reset();
    D3D11_TEXTURE2D_DESC d{};
    d.Width = m.target_width;
    d.Height = m.target_height;
    d.MipLevels = 1;
    d.ArraySize = 1;
    d.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    d.SampleDesc.Count = 1;
    d.Usage = D3D11_USAGE_DEFAULT;
    d.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
    if (FAILED(m.device->CreateTexture2D(&d, nullptr, m.scratch_texture.put())) ||
        FAILED(m.device->CreateShaderResourceView(m.scratch_texture.get(), nullptr, m.scratch_view.put())) ||
        FAILED(m.device->CreateRenderTargetView(m.scratch_texture.get(), nullptr, m.scratch_rtv.put()))) {
        m.scratch_texture.reset();
        m.scratch_view.reset();
        m.scratch_rtv.reset();
        return false;
    }
    const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    m.context->ClearRenderTargetView(m.scratch_rtv.get(), clear);
    return true;
}

// One line-shift marker: the image drawn so far, copied, its lines drawn shifted into the scratch
// texture, and the scratch texture drawn over the record's region.
void draw_line_shift(D3d11Renderer::Impl& m, const LineShiftDraw& draw) {
    if (!m.copy_texture || !ensure_scratch(m)) return;
    ID3D11DeviceContext* c = m.context.get();
    m.unbind_targets();
    c->CopyResource(m.copy_texture.get(), m.color_target.get());
    c->RSSetState(m.no_scissor.get());
    c->OMSetDepthStencilState(m.depth_off.get(), 0);
    c->OMSetBlendState(m.opaque_blend.get(), nullptr, 0xFFFFFFFFu);
    ID3D11SamplerState* clamp = m.point_clamp.get();
    c->PSSetSamplers(0, 1, &clamp);
    if (draw.sprite_count > 0) {
        ID3D11RenderTargetView* scratch = m.scratch_rtv.get();
        c->OMSetRenderTargets(1, &scratch, nullptr);
        ID3D11ShaderResourceView* copy = m.copy_view.get();
        c->PSSetShaderResources(0, 1, &copy);
        c->Draw(static_cast<UINT>(draw.sprite_count * 6), static_cast<UINT>(draw.first_sprite_vertex));
        ID3D11ShaderResourceView* none = nullptr;
        c->PSSetShaderResources(0, 1, &none);
    }
    m.bind_color_target(true);
    ID3D11ShaderResourceView* scratch_view = m.scratch_view.get();
    c->PSSetShaderResources(0, 1, &scratch_view);
    c->Draw(6, static_cast<UINT>(draw.quad_vertex));
    ID3D11ShaderResourceView* none = nullptr;
    c->PSSetShaderResources(0, 1, &none);
    ID3D11SamplerState* wrap = m.point_wrap.get();
    c->PSSetSamplers(0, 1, &wrap);
}

// The stencil inside a destination-alpha batch's box marked from the colour target itself: the box
// copied, then its quad drawn from the copy with the marking passes of the alpha-only primitives
// (0 over the box, then 1 where the copied alpha is GS 128 or more), writing no colour.
void mark_destination_alpha(D3d11Renderer::Impl& m, const DestinationAlphaMark& mark, const GsContext& gs_context) {
    if (!m.copy_texture) return;
    ID3D11DeviceContext* c = m.context.get();
    const D3D11_BOX b{static_cast<UINT>(mark.box.left),  static_cast<UINT>(mark.box.top),    0,
                      static_cast<UINT>(mark.box.right), static_cast<UINT>(mark.box.bottom), 1};
    c->CopySubresourceRegion(m.copy_texture.get(), 0, b.left, b.top, 0, m.color_target.get(), 0, &b);
    ID3D11ShaderResourceView* copy = m.copy_view.get();
    c->PSSetShaderResources(0, 1, &copy);
    ID3D11SamplerState* clamp = m.point_clamp.get();
    c->PSSetSamplers(0, 1, &clamp);
    c->RSSetState(m.no_scissor.get());
    c->OMSetBlendState(m.no_write_blend.get(), nullptr, 0xFFFFFFFFu);
    const auto quad = static_cast<UINT>(mark.quad_vertex);
    m.write_frame(frame_constants(gs_context.fog_color, m.base_width, m.base_height, 0.0f, 1.0f));
    c->OMSetDepthStencilState(m.stencil_mark.get(), 0);
    c->Draw(6, quad);
    m.write_frame(frame_constants(gs_context.fog_color, m.base_width, m.base_height, 1.0f, 1.0f));
    c->OMSetDepthStencilState(m.stencil_mark.get(), 1);
    c->Draw(6, quad);
    m.write_frame(frame_constants(gs_context.fog_color, m.base_width, m.base_height));
}

}  // namespace

void D3d11Renderer::draw_layer(std::span<const LayerPrim> given, std::span<const DecodedTexture> textures,
                               const GsContext& gs_context, bool mission_view,
                               const std::vector<LineShiftRecord>* line_shifts, bool first_slice) {
    Impl& m = *impl_;
    if (given.empty() || !m.context || !m.targets_ready()) return;
    // At 16:9 the game frame's tile backgrounds continue into the side columns.
    std::vector<LayerPrim> extended;
    if (m.side_width > 0 && !mission_view)
        extended =
            extend_wide_tiles(WideViewSizes{m.game_width, m.base_height, m.side_width}, given, gs_context);
    const std::span<const LayerPrim> prims = extended.empty() ? given : std::span<const LayerPrim>(extended);
    if (m.layer_swept_frame != m.frame_counter) {
        m.layer_textures.release_idle(m.frame_counter);
        m.layer_swept_frame = m.frame_counter;
    }
    const LayerDrawSizes sizes = layer_sizes(m);

    std::span<const LineShiftRecord> records;
    if (line_shifts != nullptr && !mission_view) records = *line_shifts;
    LayerVertices& lv = m.layer_vertices;
    build_layer_vertices(prims, textures, gs_context, sizes, LayerDrawMode{mission_view, first_slice},
                         records, lv);
    const std::vector<DestinationAlphaMark> marks =
        append_destination_alpha_marks(prims, lv.clamp, sizes, mission_view, lv.vertices);
    if (!m.upload_vertices(lv.vertices)) return;
    m.write_frame(frame_constants(gs_context.fog_color, m.base_width, m.base_height));

    ID3D11DeviceContext* c = m.context.get();
    gs_draw::bind_pipeline(m);
    c->OMSetDepthStencilState(m.depth_off.get(), 0);

    const std::size_t n = prims.size();
    std::size_t i = 0;
    std::size_t next_mark = 0;
    while (i < n) {
        const LayerPrim& p = prims[i];
        if (p.raster >= 0) {
            const auto r = static_cast<std::size_t>(p.raster);
            if (line_shifts != nullptr && r < lv.line_shifts.size()) draw_line_shift(m, lv.line_shifts[r]);
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < n &&
               layer_batch_continues(p, lv.clamp[i] != 0, prims[end], lv.clamp[end] != 0, mission_view))
            ++end;
        const UINT first_vertex = static_cast<UINT>(3 * i);
        const UINT vertex_count = static_cast<UINT>(3 * (end - i));

        if (next_mark < marks.size() && marks[next_mark].first_prim == i) {
            mark_destination_alpha(m, marks[next_mark], gs_context);
            ++next_mark;
        }

        ID3D11ShaderResourceView* view = m.white_view.get();
        if (p.texture >= 0 && static_cast<std::size_t>(p.texture) < textures.size()) {
            view = m.layer_texture(textures[static_cast<std::size_t>(p.texture)]);
        } else if (p.texture == kFrameBufferTexture && m.copy_texture) {
            const auto box = frame_copy_box(std::span<const VSIn>(lv.vertices).subspan(3 * i, 3 * (end - i)),
                                            m.target_width, m.target_height);
            if (box) {
                const D3D11_BOX b{static_cast<UINT>(box->left),  static_cast<UINT>(box->top),    0,
                                  static_cast<UINT>(box->right), static_cast<UINT>(box->bottom), 1};
                c->CopySubresourceRegion(m.copy_texture.get(), 0, b.left, b.top, 0, m.color_target.get(), 0,
                                         &b);
            }
            view = m.copy_view.get();
        }
        c->PSSetShaderResources(0, 1, &view);

        const PixelRect r = layer_scissor(p, lv.clamp[i] != 0, sizes);
        const D3D11_RECT rect{r.left, r.top, r.right, r.bottom};
        c->RSSetScissorRects(1, &rect);
        c->RSSetState(m.scissor.get());

        // The game frame's vertices lie at depth 0, so its primitives pass the depth test wherever
        // the pixel program keeps them: the test only leaves out the pixels the program drops.
        const bool date = (p.test & kTestDate) != 0;
        const UINT datm = (p.test & kTestDatm) != 0 ? 1 : 0;
        if (date)
            c->OMSetDepthStencilState(m.stencil_depth_test.get(), datm);
        else
            c->OMSetDepthStencilState(m.depth_test.get(), 0);
        if (mission_view) {
            ID3D11SamplerState* sampler =
                (p.tex1 & kTex1Mmag) != 0 ? m.linear_wrap.get() : m.point_wrap.get();
            c->PSSetSamplers(0, 1, &sampler);
        }

        if (p.fbmsk == kAlphaOnlyMask) {
            // Alpha only, the set-up of a later destination-alpha test: the stencil becomes 0 over the
            // whole primitive, then 1 where the written alpha has the GS bit 7. The marks ignore the
            // depth drawn so far (the program puts kept pixels at depth 0).
            c->OMSetBlendState(m.alpha_only_blend.get(), nullptr, 0xFFFFFFFFu);
            m.write_frame(frame_constants(gs_context.fog_color, m.base_width, m.base_height, 0.0f, 1.0f));
            c->OMSetDepthStencilState(m.stencil_mark.get(), 0);
            c->Draw(vertex_count, first_vertex);
            m.write_frame(frame_constants(gs_context.fog_color, m.base_width, m.base_height, 1.0f, 1.0f));
            c->OMSetDepthStencilState(m.stencil_mark.get(), 1);
            c->Draw(vertex_count, first_vertex);
            m.write_frame(frame_constants(gs_context.fog_color, m.base_width, m.base_height));
        } else {
            // A frame mask leaves out the channels whose eight bits it sets.
            const std::uint8_t write_mask = layer_write_mask(p.fbmsk);
            if (p.prim & kPrimAbe) {
                const float f = alpha_blend_factor(p.alpha);
                const float factor[4] = {f, f, f, f};
                c->OMSetBlendState(
                    m.blend_state_for_alpha(static_cast<std::uint8_t>(p.alpha & 0xFF), write_mask), factor,
                    0xFFFFFFFFu);
            } else {
                c->OMSetBlendState(m.opaque_blend_for(write_mask), nullptr, 0xFFFFFFFFu);
            }
            c->Draw(vertex_count, first_vertex);
        }
        i = end;
    }

    ID3D11ShaderResourceView* none = nullptr;
    c->PSSetShaderResources(0, 1, &none);
    if (mission_view) {
        ID3D11SamplerState* wrap = m.point_wrap.get();
        c->PSSetSamplers(0, 1, &wrap);
    }
    c->RSSetState(m.no_scissor.get());
    c->OMSetDepthStencilState(m.depth_off.get(), 0);
}

ID3D11ShaderResourceView* D3d11Renderer::Impl::layer_texture(const DecodedTexture& texture) {
    const std::uint64_t key = layer_texture_key(texture);
    if (auto* e = layer_textures.find(key, frame_counter)) return e->payload.view.get();
    const auto width = static_cast<std::uint32_t>(std::max(texture.width, 0));
    const auto height = static_cast<std::uint32_t>(std::max(texture.height, 0));
    if (texture.pixels.size() < static_cast<std::size_t>(width) * height) return white_view.get();
    if (auto* e = layer_textures.recycle(key, width, height, frame_counter)) {
        context->UpdateSubresource(e->payload.texture.get(), 0, nullptr, texture.pixels.data(), width * 4, 0);
        ++layer_uploads;
        return e->payload.view.get();
    }
    LayerTextureEntry entry;
    if (!gs_draw::make_texture(*this, texture, false, entry.texture, entry.view)) return white_view.get();
    ++layer_uploads;
    return layer_textures.add(key, width, height, frame_counter, std::move(entry)).payload.view.get();
}

}  // namespace mr
