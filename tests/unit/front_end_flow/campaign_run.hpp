#pragma once
// A Game on the campaign fixture's folder (`mr_fixture campaign-folder`), ticked with pad input,
// each tick's frame built by the 2D layer; and whether a frame draws a fixture picture whole.

#include "game/frontend/game.hpp"
#include "game/gfx/gs_2d_layer.hpp"
#include "tests/support/campaign_folder.hpp"
#include "tests/support/front_end_run.hpp"
#include "tests/support/temp_dir.hpp"

#include <memory>
#include <string>

namespace mr::test {

inline constexpr int kCampaignTickLimit = 5000;

// Whether the texture holds the picture in its top-left corner: each texel the palette colour of
// the picture's index, clear where the colour is clear.
inline bool texture_shows(const DecodedTexture& t, const IndexPicture& p, const Palette& palette) {
    if (t.width < p.width || t.height < p.height) return false;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const std::uint32_t want = palette[p.at(x, y)];
            const std::uint32_t got = t.pixels[static_cast<std::size_t>(y * t.width + x)];
            if ((got & 0xFFFFFFu) != (want & 0xFFFFFFu) || ((got >> 24) == 0) != ((want >> 24) == 0))
                return false;
        }
    return true;
}

// Whether some triangle of the frame draws the picture.
inline bool frame_draws(const Gs2dLayer& layer, const IndexPicture& p) {
    const Palette palette = standard_palette();
    for (const LayerPrim& prim : layer.prims)
        if (prim.texture >= 0 &&
            texture_shows(layer.textures[static_cast<std::size_t>(prim.texture)], p, palette))
            return true;
    return false;
}

struct CampaignRun {
    TempDir dir{"campaign_folder"};
    std::unique_ptr<Game> game;
    Gs2dLayer layer{GsMemory{}};
    bool drawing = true;  // each tick's frame built by the 2D layer

    CampaignRun() {
        write_campaign_folder(dir.path() / "disc");
        GameOptions options = front_end_options();
        options.save_dir = dir.path() / "saves";
        game = std::make_unique<Game>(dir.path() / "disc", std::move(options));
    }
    void tick(std::uint16_t held = 0) {
        if (game->pending_movie()) game->movie_done(" not played: no MPEG-2 decoder");
        game->set_pad(0, make_pad_report(held, 0x80, 0x80, 0x80, 0x80));
        game->tick();
        if (drawing) layer.build_frame(*game);
    }
    bool has_message(const std::string& text) const {
        for (const std::string& m : game->messages())
            if (m == text) return true;
        return false;
    }
    // Ticks (pressing the button every eighth tick, when one is given) until `until` holds; false
    // at the limit.
    template <typename Until>
    bool run_until(Until until, std::uint16_t button = 0) {
        for (int i = 0; i < kCampaignTickLimit; ++i) {
            if (until()) return true;
            tick(i % 8 == 0 ? button : 0);
        }
        return until();
    }
    std::int16_t title_state() const {
        return static_cast<std::int16_t>(game->boot().read16(titleee::kState));
    }
};

}  // namespace mr::test
