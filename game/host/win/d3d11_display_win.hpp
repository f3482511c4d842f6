#pragma once
// The Direct3D 11 renderer as the game program's display device (game/host/display_device.hpp).

#include "game/host/display_device.hpp"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

namespace mr {

class D3d11Renderer;
struct AppState;

// Makes the renderer and initialises it for `window` with a `width` x `height` target; null with
// the renderer's error text in `error` when that fails. Its overlay is the PC overlay of `app`.
std::unique_ptr<DisplayDevice> make_d3d11_display(AppState& app, HWND window, std::uint32_t width,
                                                  std::uint32_t height, std::string& error);

// The renderer behind a device that make_d3d11_display made (for the Windows tests).
D3d11Renderer& d3d11_renderer_of(DisplayDevice& device);

}  // namespace mr
