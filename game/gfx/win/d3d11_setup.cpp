// D3d11Renderer set-up: the device (hardware, else WARP), the targets, the programs, every pipeline
// state, the swap chain, and the blend-state cache of the GS ALPHA equations.

#include "game/gfx/win/d3d11_impl.hpp"

#include <d3dcompiler.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <string_view>

namespace mr {

namespace {

// Builds all the Direct3D objects the renderer draws with. init replaces the whole Impl, then
// makes the device, the targets, the shaders, the fixed states and, if there is a window, the swap
// chain; each step relies on the ones before it, and a checked failure ends it with false and a
// text in error_. The small make_ helpers fill one descriptor each and return the object. Blend
// states that depend on a GS ALPHA value or an unusual write mask are made later, on first use,
// and kept in blend_states under a packed key.
constexpr DXGI_FORMAT kColorFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
// Leaves out alpha, so draws with this mask keep the destination alpha already in the target. It
// is also the default mask, the one that adds nothing to a blend-state key.
constexpr UINT8 kWriteRgb =
    D3D11_COLOR_WRITE_ENABLE_RED | D3D11_COLOR_WRITE_ENABLE_GREEN | D3D11_COLOR_WRITE_ENABLE_BLUE;

win::ComPtr<ID3D11SamplerState> make_sampler(ID3D11Device* device, D3D11_FILTER filter,
                                             D3D11_TEXTURE_ADDRESS_MODE address) {
    D3D11_SAMPLER_DESC d{};
    d.Filter = filter;
    d.AddressU = d.AddressV = d.AddressW = address;
    d.MaxAnisotropy = 1;
    d.ComparisonFunc = D3D11_COMPARISON_NEVER;
    d.MinLOD = 0;
    d.MaxLOD = FLT_MAX;
    win::ComPtr<ID3D11SamplerState> s;
    device->CreateSamplerState(&d, s.put());
    return s;
}

// Only slot 0 is filled: IndependentBlendEnable stays false, so Direct3D applies that slot to
// every target. The alpha operation is always an addition, even when op subtracts the colours.
win::ComPtr<ID3D11BlendState> make_blend(ID3D11Device* device, bool enable, D3D11_BLEND source,
                                         D3D11_BLEND destination, D3D11_BLEND_OP op, D3D11_BLEND source_alpha,
                                         D3D11_BLEND destination_alpha, UINT8 write_mask) {
    D3D11_BLEND_DESC d{};
    D3D11_RENDER_TARGET_BLEND_DESC& t = d.RenderTarget[0];
    t.BlendEnable = enable;
    t.SrcBlend = source;
    t.DestBlend = destination;
    t.BlendOp = op;
    t.SrcBlendAlpha = source_alpha;
    t.DestBlendAlpha = destination_alpha;
    t.BlendOpAlpha = D3D11_BLEND_OP_ADD;
    t.RenderTargetWriteMask = write_mask;
    win::ComPtr<ID3D11BlendState> s;
    device->CreateBlendState(&d, s.put());
    return s;
}

// The initialiser follows the member order of the structure: stencil fail, depth fail, pass,
// function. Only a pixel that passes both the stencil and the depth test applies the pass
// operation; the others leave the stencil as it was.
D3D11_DEPTH_STENCILOP_DESC stencil_ops(D3D11_COMPARISON_FUNC func, D3D11_STENCIL_OP pass) {
    return {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, pass, func};
}

// The default LESS_EQUAL lets a later triangle of equal depth draw over an earlier one, which
// makes the draw order count. The stencil reference is not part of the state; it is given when the
// state is bound.
win::ComPtr<ID3D11DepthStencilState> make_depth(
    ID3D11Device* device, bool depth, bool depth_writes, bool stencil, UINT8 stencil_write_mask,
    D3D11_COMPARISON_FUNC stencil_func, D3D11_STENCIL_OP stencil_pass,
    D3D11_COMPARISON_FUNC depth_func = D3D11_COMPARISON_LESS_EQUAL) {
    D3D11_DEPTH_STENCIL_DESC d{};
    d.DepthEnable = depth;
    d.DepthWriteMask = depth_writes ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
    d.DepthFunc = depth_func;
    d.StencilEnable = stencil;
    d.StencilReadMask = 0xFF;
    d.StencilWriteMask = stencil_write_mask;
    // Culling is off, so triangles of both windings arrive here and both faces need the same
    // operations.
    d.FrontFace = d.BackFace = stencil_ops(stencil_func, stencil_pass);
    win::ComPtr<ID3D11DepthStencilState> s;
    device->CreateDepthStencilState(&d, s.put());
    return s;
}

// No winding is culled. With depth clipping off, geometry outside the depth range is not cut away
// at the near and far planes.
win::ComPtr<ID3D11RasterizerState> make_rasterizer(ID3D11Device* device, bool scissor) {
    D3D11_RASTERIZER_DESC d{};
    d.FillMode = D3D11_FILL_SOLID;
    d.CullMode = D3D11_CULL_NONE;
    d.DepthClipEnable = FALSE;
    d.ScissorEnable = scissor;
    win::ComPtr<ID3D11RasterizerState> s;
    device->CreateRasterizerState(&d, s.put());
    return s;
}

// Dynamic usage with CPU write access means the contents are replaced through Map. Direct3D 11
// wants the size to be a multiple of 16 bytes, so a structure passed by sizeof has to be padded to
// that.
win::ComPtr<ID3D11Buffer> make_constant_buffer(ID3D11Device* device, UINT bytes) {
    D3D11_BUFFER_DESC d{};
    d.ByteWidth = bytes;
    d.Usage = D3D11_USAGE_DYNAMIC;
    d.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    d.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    win::ComPtr<ID3D11Buffer> b;
    device->CreateBuffer(&d, nullptr, b.put());
    return b;
}

// Declared without a general body: the type of out selects one of the two specialisations below,
// and any other shader type would not link.
template <typename Shader>
void create_program(ID3D11Device* device, ID3DBlob* code, win::ComPtr<Shader>& out);

template <>
void create_program(ID3D11Device* device, ID3DBlob* code, win::ComPtr<ID3D11VertexShader>& out) {
    device->CreateVertexShader(code->GetBufferPointer(), code->GetBufferSize(), nullptr, out.put());
}

template <>
void create_program(ID3D11Device* device, ID3DBlob* code, win::ComPtr<ID3D11PixelShader>& out) {
    device->CreatePixelShader(code->GetBufferPointer(), code->GetBufferSize(), nullptr, out.put());
}

// Clears both pointers before the attempt and again after a failure, so a second call with another
// driver type starts from nothing and the caller never sees a device without its context.
bool create_device(D3D_DRIVER_TYPE type, D3d11Renderer::Impl& impl) {
    // Tried from the highest down. The lowest, 10_0, still runs the vs_4_0 and ps_4_0 profiles
    // that init compiles for.
    static const D3D_FEATURE_LEVEL kLevels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                                D3D_FEATURE_LEVEL_10_0};
    impl.context.reset();
    impl.device.reset();
    const HRESULT hr = D3D11CreateDevice(nullptr, type, nullptr, 0, kLevels, 3, D3D11_SDK_VERSION,
                                         impl.device.put(), nullptr, impl.context.put());
    if (SUCCEEDED(hr) && impl.device && impl.context) return true;
    impl.context.reset();
    impl.device.reset();
    return false;
}

}  // namespace

// A plain 2D texture with one mip level and no multisampling. Fields not set here stay zero, which
// means no CPU access and no special flags.
D3D11_TEXTURE2D_DESC texture_desc(std::uint32_t width, std::uint32_t height, DXGI_FORMAT format, UINT bind,
                                  D3D11_USAGE usage) {
    D3D11_TEXTURE2D_DESC d{};
    d.Width = width;
    d.Height = height;
    d.MipLevels = 1;
    d.ArraySize = 1;
    d.Format = format;
    d.SampleDesc.Count = 1;
    d.Usage = usage;
    d.BindFlags = bind;
    return d;
}

// Gives both the texture and its view or neither, so a caller can test either pointer. The texture
// is created without initial data and has to be filled before its content means anything.
bool make_view_texture(ID3D11Device* device, std::uint32_t width, std::uint32_t height,
                       win::ComPtr<ID3D11Texture2D>& texture, win::ComPtr<ID3D11ShaderResourceView>& view) {
    const D3D11_TEXTURE2D_DESC d = texture_desc(width, height, kColorFormat, D3D11_BIND_SHADER_RESOURCE);
    if (FAILED(device->CreateTexture2D(&d, nullptr, texture.put())) ||
        FAILED(device->CreateShaderResourceView(texture.get(), nullptr, view.put()))) {
        texture.reset();
        view.reset();
        return false;
    }
    return true;
}

D3D11_BLEND d3d11_blend_factor(GsBlendFactor factor) {
    switch (factor) {
        case GsBlendFactor::Zero:
            return D3D11_BLEND_ZERO;
        case GsBlendFactor::One:
            return D3D11_BLEND_ONE;
        case GsBlendFactor::SourceAlpha:
            return D3D11_BLEND_SRC_ALPHA;
        case GsBlendFactor::InverseSourceAlpha:
            return D3D11_BLEND_INV_SRC_ALPHA;
        case GsBlendFactor::DestAlpha:
            return D3D11_BLEND_DEST_ALPHA;
        case GsBlendFactor::InverseDestAlpha:
            return D3D11_BLEND_INV_DEST_ALPHA;
        case GsBlendFactor::BlendFactor:
            return D3D11_BLEND_BLEND_FACTOR;
        case GsBlendFactor::InverseBlendFactor:
            return D3D11_BLEND_INV_BLEND_FACTOR;
    }
    // Reached only by a value outside the enumerators handled above; it counts as a zero factor.
    return D3D11_BLEND_ZERO;
}

// ReverseSubtract computes destination x factor minus source x factor. Every other value of op
// becomes an addition.
D3D11_BLEND_OP d3d11_blend_op(GsBlendOp op) {
    return op == GsBlendOp::ReverseSubtract ? D3D11_BLEND_OP_REV_SUBTRACT : D3D11_BLEND_OP_ADD;
}

// Packs source factor, destination factor and operation into one byte each, leaving the top byte
// free for the callers. SRC_ALPHA (5), INV_SRC_ALPHA (6) and ADD (1) give 0x010605. The constant
// blend factor is not in the key because it is passed when the state is bound, so equations that
// differ only in that constant share a state.
std::uint32_t blend_state_key(const GsBlend& blend) {
    return static_cast<std::uint32_t>(d3d11_blend_factor(blend.source)) |
           static_cast<std::uint32_t>(d3d11_blend_factor(blend.destination)) << 8 |
           static_cast<std::uint32_t>(d3d11_blend_op(blend.op)) << 16;
}

ID3D11BlendState* D3d11Renderer::Impl::blend_state_for_alpha(std::uint8_t alpha) {
    return blend_state_for_alpha(alpha, kWriteRgb);
}

// Reduces the ALPHA byte to its blend equation first, so different bytes with the same equation
// find the same cached state. The cache keeps ownership of the returned pointer, which is null if
// there was no device to make the state with.
ID3D11BlendState* D3d11Renderer::Impl::blend_state_for_alpha(std::uint8_t alpha, std::uint8_t write_mask) {
    const GsBlend blend = gs_blend_for_alpha(alpha);
    // The default mask leaves the top byte at 0; any other mask sets it to 0x10 plus the mask.
    // Writing all four channels (0x0F) gives 0x1F there. A new kind of state in this map needs its
    // own marker bit to avoid meeting these keys.
    const std::uint32_t key = blend_state_key(blend) | (write_mask == kWriteRgb ? 0u : (0x10u | write_mask) << 24);
    auto it = blend_states.find(key);
    if (it == blend_states.end()) {
        // The colour blends by the equation; the destination alpha is kept (zero x source + one x
        // destination).
        win::ComPtr<ID3D11BlendState> state;
        if (device)
            state = make_blend(device.get(), true, d3d11_blend_factor(blend.source),
                               d3d11_blend_factor(blend.destination), d3d11_blend_op(blend.op),
                               D3D11_BLEND_ZERO, D3D11_BLEND_ONE, write_mask);
        it = blend_states.emplace(key, std::move(state)).first;
    }
    return it->second.get();
}

// Blending is disabled in these states, so only the write mask tells them apart. The marker 0x20
// in the top byte separates them from the equation states in the same map: mask 0x0F gives the key
// 0x2F000000.
ID3D11BlendState* D3d11Renderer::Impl::opaque_blend_for(std::uint8_t write_mask) {
    if (write_mask == kWriteRgb) return opaque_blend.get();
    const std::uint32_t key = (0x20u | write_mask) << 24;
    auto it = blend_states.find(key);
    if (it == blend_states.end()) {
        win::ComPtr<ID3D11BlendState> state;
        if (device)
            state = make_blend(device.get(), false, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD,
                               D3D11_BLEND_ONE, D3D11_BLEND_ZERO, write_mask);
        it = blend_states.emplace(key, std::move(state)).first;
    }
    return it->second.get();
}

namespace {

// D3DCompile of the whole program text for one entry point; the compiler's output (or "?") on
// failure.
bool compile_text(const char* entry, const char* profile, win::ComPtr<ID3DBlob>& code, std::string& output) {
    const std::string_view text = gs_shader_text();
    win::ComPtr<ID3DBlob> errors;
    // The length is passed explicitly, so the text needs no terminator. "gs" is only the source
    // name that the compiler puts in its messages.
    const HRESULT hr = D3DCompile(text.data(), text.size(), "gs", nullptr, nullptr, entry, profile,
                                  D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, code.put(), errors.put());
    if (SUCCEEDED(hr) && code) return true;
    code.reset();
    output.clear();
    // The message buffer can end in a terminator and line breaks. They are stripped so that the
    // text can be placed inside a one-line error string.
    if (errors && errors->GetBufferSize() > 0) {
        output.assign(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize());
        while (!output.empty() && (output.back() == '\0' || output.back() == '\n' || output.back() == '\r'))
            output.pop_back();
    }
    if (output.empty()) output = "?";
    return false;
}

}  // namespace

// Empties code first, so after a failure the caller holds no blob from an earlier compile. The
// failure goes into the renderer's error_ with the entry point's name, as in "shader vs_main: ?"
// when the compiler gave no text.
bool compile_shader(D3d11Renderer& renderer, const char* entry, const char* profile,
                    win::ComPtr<ID3DBlob>& code) {
    code.reset();
    std::string output;
    if (compile_text(entry, profile, code, output)) return true;
    renderer.error_ = std::string("shader ") + entry + ": " + output;
    return false;
}

// Needs the device, the base size and render_scale to be set already; a base of 512 by 448 at
// scale 2 gives targets of 1280 by 896 only if the base is 640 wide, since each side is simply
// multiplied. Views and contents of the earlier targets are lost, whether or not the call
// succeeds.
bool D3d11Renderer::Impl::create_targets(std::string& error) {
    target_width = render_scale * base_width;
    target_height = render_scale * base_height;

    // Everything that depends on the target size is released before anything new is made, so no
    // view of the old size can survive a failure further down.
    color_target.reset();
    color_rtv.reset();
    color_view.reset();
    depth_target.reset();
    depth_dsv.reset();
    copy_texture.reset();
    copy_view.reset();
    captured_texture.reset();
    captured_view.reset();
    // The count has to go back to zero together with the captured texture, whose content is gone.
    // The scratch objects below are only released here, not made again.
    captured = 0;
    scratch_texture.reset();
    scratch_view.reset();
    scratch_rtv.reset();

    ID3D11Device* dev = device.get();
    const D3D11_TEXTURE2D_DESC color = texture_desc(target_width, target_height, kColorFormat,
                                                    D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET);
    // The conditions run from left to right, so each view is made only once its texture exists. On
    // a failure all three are dropped together, so there is never a colour target with only part
    // of its views.
    if (!dev || FAILED(dev->CreateTexture2D(&color, nullptr, color_target.put())) ||
        FAILED(dev->CreateRenderTargetView(color_target.get(), nullptr, color_rtv.put())) ||
        FAILED(dev->CreateShaderResourceView(color_target.get(), nullptr, color_view.put()))) {
        color_target.reset();
        color_rtv.reset();
        color_view.reset();
        error = "render target";
        return false;
    }
    const D3D11_TEXTURE2D_DESC depth =
        texture_desc(target_width, target_height, DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_BIND_DEPTH_STENCIL);
    if (FAILED(dev->CreateTexture2D(&depth, nullptr, depth_target.put())) ||
        FAILED(dev->CreateDepthStencilView(depth_target.get(), nullptr, depth_dsv.put()))) {
        depth_target.reset();
        depth_dsv.reset();
        error = "depth buffer";
        return false;
    }
    // Without these, frame-buffer textures sample white and the glare and capture draw nothing.
    make_view_texture(dev, target_width, target_height, copy_texture, copy_view);
    make_view_texture(dev, target_width, target_height, captured_texture, captured_view);
    return true;
}

// Can be called again: the old Impl is destroyed, so pointers taken from it must not be kept. A
// null window is allowed and gives a renderer without a swap chain. After a false return the new
// Impl stays in place, built up to the point of failure.
bool D3d11Renderer::init(HWND window, std::uint32_t width, std::uint32_t height) {
    // A new device: everything made on an earlier one goes with it.
    if (impl_->context) impl_->context->ClearState();
    impl_ = std::make_unique<Impl>();
    error_.clear();
    Impl& m = *impl_;
    // create_targets reads the base size and the scale, so these have to be set before it runs.
    m.base_width = m.game_width = width;
    m.base_height = height;
    m.side_width = 0;
    m.render_scale = 1;

    if (!create_device(D3D_DRIVER_TYPE_HARDWARE, m) && !create_device(D3D_DRIVER_TYPE_WARP, m)) {
        error_ = "D3D11CreateDevice failed";
        return false;
    }
    ID3D11Device* dev = m.device.get();
    if (!m.create_targets(error_)) return false;

    win::ComPtr<ID3DBlob> vs_code, ov_vs_code, ps_code, ov_ps_code;
    if (!compile_shader(*this, "vs_main", "vs_4_0", vs_code) ||
        !compile_shader(*this, "ov_vs", "vs_4_0", ov_vs_code) ||
        !compile_shader(*this, "ps_main", "ps_4_0", ps_code) ||
        !compile_shader(*this, "ov_ps", "ps_4_0", ov_ps_code))
        return false;
    create_program(dev, vs_code.get(), m.vs_main);
    create_program(dev, ov_vs_code.get(), m.ov_vs);
    create_program(dev, ps_code.get(), m.ps_main);
    create_program(dev, ov_ps_code.get(), m.ov_ps);

    // The names and formats must agree with the shader's VSIn. The offsets come from the C++ VSIn
    // through offsetof, so reordering its members is harmless, but changing the type of one needs
    // a change here and in the HLSL.
    const D3D11_INPUT_ELEMENT_DESC layout[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, offsetof(VSIn, pos), D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"DEPTH", 0, DXGI_FORMAT_R32_FLOAT, 0, offsetof(VSIn, depth), D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, offsetof(VSIn, stq), D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, offsetof(VSIn, col), D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"FOG", 0, DXGI_FORMAT_R32_FLOAT, 0, offsetof(VSIn, fog), D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"FLAGS", 0, DXGI_FORMAT_R32_UINT, 0, offsetof(VSIn, flags), D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"BOX", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, offsetof(VSIn, box), D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    // Direct3D checks the layout against the input signature inside the compiled vertex shader,
    // which is why vs_code is kept until here.
    if (FAILED(dev->CreateInputLayout(layout, static_cast<UINT>(std::size(layout)),
                                      vs_code->GetBufferPointer(), vs_code->GetBufferSize(),
                                      m.input_layout.put()))) {
        error_ = "input layout";
        return false;
    }

    m.frame_buffer = make_constant_buffer(dev, sizeof(FrameConstants));
    m.point_wrap = make_sampler(dev, D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_WRAP);
    m.point_clamp = make_sampler(dev, D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP);
    m.linear_clamp = make_sampler(dev, D3D11_FILTER_MIN_MAG_MIP_LINEAR, D3D11_TEXTURE_ADDRESS_CLAMP);
    m.linear_wrap = make_sampler(dev, D3D11_FILTER_MIN_MAG_MIP_LINEAR, D3D11_TEXTURE_ADDRESS_WRAP);
    m.opaque_blend = make_blend(dev, false, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD,
                                D3D11_BLEND_ONE, D3D11_BLEND_ZERO, kWriteRgb);
    // Ordinary transparency: a source of 200 at alpha 0.5 over 100 gives 150. The alpha factors
    // have no effect, as the mask does not write alpha.
    m.alpha_blend = make_blend(dev, true, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA,
                               D3D11_BLEND_OP_ADD, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, kWriteRgb);
    const auto always = D3D11_COMPARISON_ALWAYS;
    const auto keep = D3D11_STENCIL_OP_KEEP;
    // Stencil is disabled in these three, so always and keep are mere fillers. Under depth_off no
    // depth test runs, so ps_main cannot drop a pixel through its depth there.
    m.depth_write = make_depth(dev, true, true, false, 0, always, keep);
    m.depth_test = make_depth(dev, true, false, false, 0, always, keep);
    m.depth_off = make_depth(dev, false, false, false, 0, always, keep);
    // The marks test depth too (without writing it): the pixel program leaves pixels out through it.
    m.stencil_mark =
        make_depth(dev, true, false, true, 0xFF, D3D11_COMPARISON_ALWAYS, D3D11_STENCIL_OP_REPLACE);
    // Draws only where the stencil equals the reference. A write mask of 0 together with keep
    // leaves the marks intact for further draws, and depth is tested but not written.
    m.stencil_depth_test = make_depth(dev, true, false, true, 0, D3D11_COMPARISON_EQUAL, keep);
    // A write mask of 0 leaves the colour target alone, so a draw with this state can change only
    // depth and stencil.
    m.no_write_blend = make_blend(dev, false, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD,
                                  D3D11_BLEND_ONE, D3D11_BLEND_ZERO, 0);
    // The reverse of kWriteRgb: the source alpha replaces the destination alpha and the colours
    // stay.
    m.alpha_only_blend = make_blend(dev, false, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD,
                                    D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_COLOR_WRITE_ENABLE_ALPHA);
    m.no_scissor = make_rasterizer(dev, false);
    m.scissor = make_rasterizer(dev, true);

    const std::uint32_t white = 0xFFFFFFFFu;
    const D3D11_TEXTURE2D_DESC white_desc =
        texture_desc(1, 1, kColorFormat, D3D11_BIND_SHADER_RESOURCE, D3D11_USAGE_IMMUTABLE);
    // An immutable texture must receive its content at creation. One pixel is 4 bytes, hence the
    // row pitch of 4.
    const D3D11_SUBRESOURCE_DATA white_data{&white, 4, 4};
    if (SUCCEEDED(dev->CreateTexture2D(&white_desc, &white_data, m.white_texture.put())))
        dev->CreateShaderResourceView(m.white_texture.get(), nullptr, m.white_view.put());

    win::ComPtr<ID3DBlob> gl_vs_code, gl_ps_code;
    if (!compile_shader(*this, "gl_vs", "vs_4_0", gl_vs_code) ||
        !compile_shader(*this, "gl_ps", "ps_4_0", gl_ps_code))
        return false;
    create_program(dev, gl_vs_code.get(), m.gl_vs);
    create_program(dev, gl_ps_code.get(), m.gl_ps);
    m.glare_buffer = make_constant_buffer(dev, sizeof(GlareConstants));
    // Adds source x alpha to the picture: 0.5 in the target plus 0.4 at alpha 0.5 gives 0.7, and
    // the target format caps the sum at 1.0. The destination alpha is kept.
    m.glare_blend = make_blend(dev, true, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_ONE, D3D11_BLEND_OP_ADD,
                               D3D11_BLEND_ZERO, D3D11_BLEND_ONE, kWriteRgb);

    if (window) {
        win::ComPtr<IDXGIDevice> dxgi_device;
        win::ComPtr<IDXGIAdapter> adapter;
        win::ComPtr<IDXGIFactory2> factory;
        // The factory is reached through the device's own adapter, because a swap chain has to
        // come from the factory that the device belongs to.
        if (FAILED(dev->QueryInterface(IID_PPV_ARGS(dxgi_device.put()))) ||
            FAILED(dxgi_device->GetAdapter(adapter.put())) ||
            FAILED(adapter->GetParent(IID_PPV_ARGS(factory.put())))) {
            error_ = "swap chain";
            return false;
        }
        RECT client{};
        GetClientRect(window, &client);
        // An empty client area, as a minimised window has, becomes 1 by 1. A size of 0 would make
        // DXGI choose the size itself, and client_width would no longer match the buffers.
        m.client_width = static_cast<std::uint32_t>(std::max<LONG>(1, client.right - client.left));
        m.client_height = static_cast<std::uint32_t>(std::max<LONG>(1, client.bottom - client.top));
        DXGI_SWAP_CHAIN_DESC1 d{};
        d.Width = m.client_width;
        d.Height = m.client_height;
        d.Format = kColorFormat;
        d.SampleDesc.Count = 1;
        d.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        // The flip model needs at least two buffers and does not allow multisampled ones.
        d.BufferCount = 2;
        d.Scaling = DXGI_SCALING_STRETCH;
        d.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
        d.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
        if (FAILED(factory->CreateSwapChainForHwnd(dev, window, &d, nullptr, nullptr, m.swap_chain.put()))) {
            // Where the flip model is refused, the older copying model is tried with the same
            // descriptor; one buffer is enough for it.
            d.BufferCount = 1;
            d.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
            if (FAILED(
                    factory->CreateSwapChainForHwnd(dev, window, &d, nullptr, nullptr, m.swap_chain.put()))) {
                m.swap_chain.reset();
                error_ = "swap chain";
                return false;
            }
        }
        // At most one frame may wait in the queue, which keeps the delay between input and picture
        // short. It is optional: without this interface init still succeeds.
        win::ComPtr<IDXGIDevice1> dxgi_device1;
        if (SUCCEEDED(dev->QueryInterface(IID_PPV_ARGS(dxgi_device1.put()))))
            dxgi_device1->SetMaximumFrameLatency(1);
    }
    return true;
}

}  // namespace mr
