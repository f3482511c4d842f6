/*
 * Binds the Direct3D state that GS draws have in common, and turns decoded pixels into a sampled
 * texture. The first function only binds objects the renderer state already holds; the second
 * creates new ones, which the caller's two references then own.
 */
#include "game/gfx/win/d3d11_gs_draw.hpp"

namespace mr::gs_draw {

void bind_pipeline(D3d11Renderer::Impl& m) {
    ID3D11DeviceContext* c = m.context.get();
    m.set_target_viewport();
    c->RSSetState(m.no_scissor.get());
    c->IASetInputLayout(m.input_layout.get());
    c->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    ID3D11Buffer* buffer = m.vertex_buffer.get();
    const UINT stride = sizeof(VSIn), offset = 0;
    // This binds the buffer held at this moment, so a later upload that has to replace it with a
    // larger one needs a new bind.
    c->IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
    ID3D11Buffer* frame = m.frame_buffer.get();
    c->VSSetShader(m.vs_main.get(), nullptr, 0);
    c->VSSetConstantBuffers(0, 1, &frame);
    c->PSSetShader(m.ps_main.get(), nullptr, 0);
    c->PSSetConstantBuffers(0, 1, &frame);
    ID3D11SamplerState* sampler = m.point_wrap.get();
    c->PSSetSamplers(0, 1, &sampler);
    m.bind_color_target(true);
}

bool make_texture(D3d11Renderer::Impl& m, const DecodedTexture& texture, bool immutable,
                  win::ComPtr<ID3D11Texture2D>& out, win::ComPtr<ID3D11ShaderResourceView>& view) {
    out.reset();
    view.reset();
    // The signs are tested first, since a negative size cast to size_t would become huge; casting
    // before multiplying avoids int overflow.
    if (!m.device || texture.width <= 0 || texture.height <= 0 ||
        texture.pixels.size() < static_cast<std::size_t>(texture.width) * static_cast<std::size_t>(texture.height))
        return false;
    D3D11_TEXTURE2D_DESC d{};
    d.Width = static_cast<UINT>(texture.width);
    d.Height = static_cast<UINT>(texture.height);
    d.MipLevels = 1;
    d.ArraySize = 1;
    d.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    d.SampleDesc.Count = 1;
    d.Usage = immutable ? D3D11_USAGE_IMMUTABLE : D3D11_USAGE_DEFAULT;
    d.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    // Rows are tightly packed at 4 bytes a pixel, so a width of 640 gives a pitch of 2560.
    const D3D11_SUBRESOURCE_DATA data{texture.pixels.data(), d.Width * 4, 0};
    if (FAILED(m.device->CreateTexture2D(&d, &data, out.put())) ||
        FAILED(m.device->CreateShaderResourceView(out.get(), nullptr, view.put()))) {
        // The texture may already exist when only its view failed, so both are dropped together.
        out.reset();
        view.reset();
        return false;
    }
    return true;
}

}  // namespace mr::gs_draw
