// Windows test helpers for the Direct3D 11 renderer: a window of a given client size to present
// into, and the read-back of any RGBA8 texture (the colour target, the captured frame, a swap
// chain's back buffer) as an RgbaImage.
//
// Include after the renderer's headers (<windows.h> defines `far` and `near` away).
#pragma once

#include "game/gfx/software_rasterizer.hpp"

#include "common/win/com_ptr.hpp"

#include <d3d11.h>
#include <windows.h>

#include <cstdint>
#include <cstring>

namespace mr::test {

// A plain top-level window whose client area is width x height; destroyed with the object.
class TestWindow {
public:
    TestWindow(int width, int height) {
        static const wchar_t* kClass = L"mr_test_d3d11_window";
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kClass;
        RegisterClassW(&wc);  // a second registration fails harmlessly
        RECT r{0, 0, width, height};
        AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
        hwnd_ = CreateWindowW(kClass, L"d3d11 test", WS_OVERLAPPEDWINDOW, 0, 0, r.right - r.left,
                              r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
        if (hwnd_) ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
    }
    ~TestWindow() {
        if (hwnd_) DestroyWindow(hwnd_);
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;
    HWND get() const { return hwnd_; }

private:
    HWND hwnd_ = nullptr;
};

// The texture's first mip copied through a staging texture; an empty image when the texture is
// missing, not RGBA8, or the copy cannot be made.
inline RgbaImage read_texture(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Texture2D* texture) {
    RgbaImage image;
    if (!device || !context || !texture) return image;
    D3D11_TEXTURE2D_DESC d{};
    texture->GetDesc(&d);
    if (d.Format != DXGI_FORMAT_R8G8B8A8_UNORM) return image;
    d.MipLevels = 1;
    d.ArraySize = 1;
    d.Usage = D3D11_USAGE_STAGING;
    d.BindFlags = 0;
    d.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    d.MiscFlags = 0;
    win::ComPtr<ID3D11Texture2D> staging;
    if (FAILED(device->CreateTexture2D(&d, nullptr, staging.put()))) return image;
    context->CopySubresourceRegion(staging.get(), 0, 0, 0, 0, texture, 0, nullptr);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (FAILED(context->Map(staging.get(), 0, D3D11_MAP_READ, 0, &mapped))) return image;
    image.width = d.Width;
    image.height = d.Height;
    image.pixels.resize(std::size_t(d.Width) * d.Height);
    image.depth.assign(image.pixels.size(), 0.0f);
    for (std::uint32_t y = 0; y < d.Height; ++y)
        std::memcpy(&image.pixels[std::size_t(y) * d.Width],
                    static_cast<const std::uint8_t*>(mapped.pData) + y * mapped.RowPitch,
                    std::size_t(d.Width) * 4);
    context->Unmap(staging.get(), 0);
    return image;
}

// Back buffer 0 of a swap chain, read back.
inline RgbaImage read_back_buffer(ID3D11Device* device, ID3D11DeviceContext* context,
                                  IDXGISwapChain* swap_chain) {
    win::ComPtr<ID3D11Texture2D> back;
    if (!swap_chain || FAILED(swap_chain->GetBuffer(0, IID_PPV_ARGS(back.put())))) return {};
    return read_texture(device, context, back.get());
}

inline std::uint32_t rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    return std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16 | std::uint32_t(a) << 24;
}

inline std::uint32_t pixel_at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
    return image.pixels.at(std::size_t(y) * image.width + x);
}

}  // namespace mr::test
