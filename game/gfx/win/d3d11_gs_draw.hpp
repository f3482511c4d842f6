// What the layer drawing and the scene drawing of D3d11Renderer share: the pipeline of the GS
// programs and the making of an RGBA8 texture from a decoded texture's pixels.
#pragma once

#include "game/gfx/win/d3d11_impl.hpp"

namespace mr::gs_draw {

// Viewport of the whole target, no scissor, the input layout and vertex buffer as a triangle list,
// `vs_main` / `ps_main` with `Frame`, the point-wrap sampler, the colour target with the depth
// buffer. The caller sets the depth-stencil state.
void bind_pipeline(D3d11Renderer::Impl& m);

// A width x height RGBA8 texture (default usage, or immutable) with the pixels as initial data,
// and its view; false, leaving both empty, when either cannot be made or the pixels are too few.
bool make_texture(D3d11Renderer::Impl& m, const DecodedTexture& texture, bool immutable,
                  win::ComPtr<ID3D11Texture2D>& out, win::ComPtr<ID3D11ShaderResourceView>& view);

}  // namespace mr::gs_draw
