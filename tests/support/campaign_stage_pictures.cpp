#include "tests/support/campaign_stage_pictures.hpp"

#include "tests/support/le_bytes.hpp"

#include <algorithm>
#include <stdexcept>

namespace mr::test {

IndexPicture campaign_map_picture(int width, int height) {
    if (width < 16 || height < 16) throw std::invalid_argument("campaign_map_picture: at least 16 x 16");
    IndexPicture p(width, height);
    p.checker(kMapCheckerCell, kMapCheckerA, kMapCheckerB);
    p.compass_rose(width / 2, height / 2, std::min(width, height) / 4, kMapNorth, ink::kWhite);
    return p;
}

std::vector<std::uint8_t> index8_clut(const Palette& palette) {
    std::vector<std::uint8_t> clut(1024, 0);
    for (std::uint32_t i = 0; i < palette.size(); ++i) {
        // CSM1 swaps bits 3 and 4 of the index.
        const std::uint32_t swapped = (i & ~0x18u) | (i & 8u) << 1 | (i & 16u) >> 1;
        put_le32(clut, 4 * i, palette[i]);
        put_le32(clut, 4 * swapped, palette[i]);
    }
    return clut;
}

void paint_campaign_map(StageMap& map) {
    const IndexPicture p = campaign_map_picture(10 * map.width, 10 * map.depth);
    auto& layer = map.layers.at(kMapPictureLayer);
    layer = p.index;
    map.layer_cluts.at(kMapPictureLayer) = index8_clut(standard_palette());
}


}  // namespace mr::test
