#pragma once
// The PC overlay's two painters with GDI: the panel of text lines over what a device context shows
// (the software path's window), and the Direct3D 11 overlay picture painted into a 32-bit bitmap.
// The layout and the pixel rules are game/pc/overlay.hpp.

#include "game/pc/overlay.hpp"
#include "game/pc/pc_menu.hpp"

#include <functional>
#include <vector>

#include <windows.h>

namespace mr {

// Paints the draw list's lines, centred, in light grey with a transparent background over what
// `dc` shows (a client area of `width` x `height` at `dpi`) and returns the strips the panel
// covers; none for an empty list. The device context's font is selected again afterwards. The
// three Consolas fonts are made once per DPI.
std::vector<OverlayRect> paint_overlay(HDC dc, int width, int height, int dpi, const OverlayDrawList& list);

// The Direct3D 11 path, once per display frame (sizes at least 1): when the lines or the size
// changed since the last picture handed over, paints them into a bitmap, turns it into the
// overlay picture (a dark box with light text, transparent elsewhere) and hands it over.
void render_overlay_texture(OverlayTextureState& state, int width, int height, int dpi,
                            const OverlayDrawList& list,
                            const std::function<void(const RgbaImage&)>& hand_over);

}  // namespace mr
