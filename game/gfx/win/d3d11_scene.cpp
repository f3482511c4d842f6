// D3d11Renderer's scene drawing: the render pass's GS triangles converted in parallel chunks,
// uploaded once and drawn with depth in the pass's order, batched by texture, blending and GS
// environment; and the scene texture cache.

#include "game/gfx/win/d3d11_impl.hpp"

#include "common/parallel_for.hpp"
#include "game/gfx/gs_fields.hpp"
#include "game/gfx/win/d3d11_gs_draw.hpp"

namespace mr {

namespace {
}  // namespace

// Draws one pass of GS triangles. draw_scene puts its arguments in impl_->scene_input, sizes
// scene_vertices and has convert_scene_triangles fill them chunk by chunk; the chunks share both
// objects, so both must be set before the first one starts. After a single upload it walks the
// positions of the draw order and issues one Draw for each run of neighbours that agree in
// texture, blending and, when a draw order is given, environment. scene_texture supplies the view
// for each run, from the cache or by a new upload.
void D3d11Renderer::convert_scene_triangles(std::size_t chunk) {
    convert_scene_chunk(impl_->scene_input, chunk, impl_->scene_vertices);
}

void D3d11Renderer::draw_scene(std::span<const GsTriangle> triangles,
                               std::span<const DecodedTexture* const> textures, const GsContext& gs_context,
                               std::span<const std::uint32_t> draw_order) {
    Impl& m = *impl_;
    if (triangles.empty() || !m.context || !m.targets_ready()) return;
    SceneDrawInput& input = m.scene_input;
    input = SceneDrawInput{triangles, textures, draw_order, &gs_context, static_cast<float>(m.side_width)};
    const bool ordered = input.ordered();
    // Three vertices per triangle, zero-filled, so a position that no conversion writes stays a
    // degenerate triangle.
    m.scene_vertices.assign(triangles.size() * 3, VSIn{});
    parallel_for(scene_chunk_count(triangles.size()), 0,
                 [this](std::size_t chunk) { convert_scene_triangles(chunk); });
    const bool uploaded = m.upload_vertices(m.scene_vertices);
    // The input holds spans and the address of gs_context, all owned by the caller, so it is
    // emptied before any return that follows the conversion.
    input = SceneDrawInput{};
    if (!uploaded) return;
    m.write_frame(frame_constants(gs_context.fog_color, m.base_width, m.base_height));

    ID3D11DeviceContext* c = m.context.get();
    gs_draw::bind_pipeline(m);
    c->OMSetDepthStencilState(m.depth_write.get(), 0);

    auto texture_at = [&](std::size_t t) { return t < textures.size() ? textures[t] : nullptr; };
    // Maps a position in the draw order to a triangle index. Vertices lie in position order, so
    // the Draw below uses positions, while texture, prim and environment are read by index.
    auto triangle_at = [&](std::size_t p) -> std::size_t { return ordered ? draw_order[p] : p; };
    ID3D11ShaderResourceView* bound_view = nullptr;
    bool have_state = false;
    SceneBatchState last;
    const std::size_t n = triangles.size();
    std::size_t i = 0;
    while (i < n) {
        const std::size_t t = triangle_at(i);
        if (t >= n) {  // an order entry naming no triangle: its vertices are zero
            ++i;
            continue;
        }
        const DecodedTexture* texture = texture_at(t);
        const bool abe = (triangles[t].prim & kPrimAbe) != 0;
        const std::uint8_t environment = triangles[t].environment;
        std::size_t end = i + 1;
        while (end < n) {
            const std::size_t u = triangle_at(end);
            // Textures are compared by address, not by content. An invalid order entry ends the
            // run too, and the outer loop then steps over it.
            if (u >= n || texture_at(u) != texture || ((triangles[u].prim & kPrimAbe) != 0) != abe) break;
            if (ordered && triangles[u].environment != environment) break;
            ++end;
        }

        ID3D11ShaderResourceView* view = m.scene_texture(texture);
        if (view != bound_view) {
            c->PSSetShaderResources(0, 1, &view);
            bound_view = view;
        }
        const SceneBatchState state = scene_batch_state(gs_context, ordered, environment, abe);
        // have_state forces the first batch to set everything, since last holds no bound state
        // until then.
        if (!have_state || !(state == last)) {
            if (state.blend == SceneBatchState::Blend::equation) {
                const float factor[4] = {state.blend_factor, state.blend_factor, state.blend_factor,
                                         state.blend_factor};
                c->OMSetBlendState(m.blend_state_for_alpha(state.alpha), factor, 0xFFFFFFFFu);
            } else {
                ID3D11BlendState* blend = state.blend == SceneBatchState::Blend::standard ? m.alpha_blend.get()
                                                                                          : m.opaque_blend.get();
                c->OMSetBlendState(blend, nullptr, 0xFFFFFFFFu);
            }
            c->OMSetDepthStencilState(state.depth_write ? m.depth_write.get() : m.depth_test.get(), 0);
            ID3D11SamplerState* sampler = state.linear ? m.linear_wrap.get() : m.point_wrap.get();
            c->PSSetSamplers(0, 1, &sampler);
            last = state;
            have_state = true;
        }
        // With i = 4 and end = 7 this draws 9 vertices starting at vertex 12.
        c->Draw(static_cast<UINT>(3 * (end - i)), static_cast<UINT>(3 * i));
        i = end;
    }
    ID3D11ShaderResourceView* none = nullptr;
    c->PSSetShaderResources(0, 1, &none);
    ID3D11SamplerState* wrap = m.point_wrap.get();
    c->PSSetSamplers(0, 1, &wrap);
}

// The returned view is borrowed: the cache or white_view owns it. A failed upload gives white and
// is not stored, so the next call for that texture tries again.
ID3D11ShaderResourceView* D3d11Renderer::Impl::scene_texture(const DecodedTexture* texture) {
    if (texture == nullptr) return white_view.get();
    if (const auto* view = scene_textures.find(*texture)) return view->get();
    win::ComPtr<ID3D11Texture2D> made;
    win::ComPtr<ID3D11ShaderResourceView> view;
    if (!gs_draw::make_texture(*this, *texture, true, made, view)) return white_view.get();
    ++scene_uploads;
    return scene_textures.store(*texture, std::move(view)).get();
}

void D3d11Renderer::drop_scene_textures() { impl_->scene_textures.clear(); }

}  // namespace mr
