#pragma once
// A 2D layer painted by the software rasterizer, for pictures a person looks at and for checks of
// what the frame shows where: each primitive a GS triangle with its decoded texture, in list order,
// at the layer's GS drawing offset.

#include "game/gfx/gs_2d_layer.hpp"
#include "game/gfx/software_rasterizer.hpp"

#include <functional>

namespace mr::test {

// Which of a game frame's primitives: those under a mission's 3D scene (the first
// background_count, as the display frame splits the layer), those over it, or all.
enum class LayerPart { kUnderScene, kOverScene, kAll };

// Paints the layer's primitives over `image` (which keeps what it holds where nothing is drawn;
// its depth is cleared first), but those `left_out` picks (to see what they add to the picture).
void paint_layer(const Gs2dLayer& layer, RgbaImage& image, LayerPart part = LayerPart::kAll,
                 const std::function<bool(const LayerPrim&)>& left_out = {});

}  // namespace mr::test
