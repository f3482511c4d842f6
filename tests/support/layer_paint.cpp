#include "tests/support/layer_paint.hpp"

#include "game/gfx/layer_draw.hpp"

#include <algorithm>
#include <map>
#include <vector>

namespace mr::test {

void paint_layer(const Gs2dLayer& layer, RgbaImage& image, LayerPart part,
                 const std::function<bool(const LayerPrim&)>& left_out) {
    // Primitives are drawn in order; a run of primitives whose TEX0 names another decoded texture
    // than the run before is drawn on its own, so that each one samples its own texture.
    // The 2D layer is drawn over the scene as the display frame draws it, in list order: no depth
    // hides a primitive.
    std::fill(image.depth.begin(), image.depth.end(), 0.0f);
    GsContext context;
    context.offset_x = layer.offset_x;
    context.offset_y = layer.offset_y;
    std::vector<GsTriangle> run;
    std::map<std::uint64_t, DecodedTexture> textures;
    const auto flush = [&] {
        if (!run.empty()) software_rasterize(image, run, textures, context);
        run.clear();
        textures.clear();
    };
    const std::size_t split = static_cast<std::size_t>(std::min<std::uint64_t>(layer.background_count, layer.prims.size()));
    const std::size_t first = part == LayerPart::kOverScene ? split : 0;
    const std::size_t end = part == LayerPart::kUnderScene ? split : layer.prims.size();
    for (std::size_t i = first; i < end; ++i) {
        const LayerPrim& prim = layer.prims[i];
        if (left_out && left_out(prim)) continue;
        // A primitive that writes no colour (its frame mask, or an alpha test that never passes and
        // keeps the frame, as a depth clear draws) leaves the picture as it is.
        const bool alpha_never = (prim.test & 1) != 0 && ((prim.test >> 1) & 7) == 0;
        const std::uint64_t alpha_fail = (prim.test >> 12) & 3;  // 0 keep, 1 frame only, 2 depth only, 3 RGB
        if ((frame_write_channels(prim.fbmsk) & kWriteColour) == 0 || (alpha_never && (alpha_fail == 0 || alpha_fail == 2)))
            continue;
        GsTriangle t;
        t.tex0 = prim.tex0;
        t.prim = prim.prim;
        t.v = prim.v;
        for (GsVertex& v : t.v) v.z = 0;  // in list order, each over what is there
        if (prim.texture >= 0) {
            const DecodedTexture& texture = layer.textures.at(static_cast<std::size_t>(prim.texture));
            const auto found = textures.find(prim.tex0);
            if (found != textures.end() && found->second.id != texture.id) flush();
            textures[prim.tex0] = texture;
        } else {
            t.prim &= ~std::uint32_t{0x10};  // no texture to sample
        }
        run.push_back(t);
    }
    flush();
}

}  // namespace mr::test
