#pragma once
// A Game on the campaign fixture's folder (`mr_fixture campaign-folder`), ticked with pad input,
// each tick's frame built by the 2D layer; and the checks that a fixture picture reaches the
// frame whole, texel for texel, and that a text field's line reads as its text. Successive runs on
// one folder and one save folder stand for successive starts of the program. The road through the
// campaign's screens is written once over any driver of a Game (`campaign_run_until`,
// `campaign_to_deployment_menu`): CampaignRun drives a Game of its own, the campaign benchmark the
// program's, through the host's tick.

#include "game/frontend/campaign.hpp"
#include "game/frontend/deployment_ee.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/title.hpp"
#include "game/frontend/ui_lists.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/gfx/gs_2d_layer.hpp"
#include "game/gfx/software_rasterizer.hpp"
#include "game/host/display_frame.hpp"
#include "game/mission/boot/stage_routes.hpp"
#include "tests/support/campaign_folder.hpp"
#include "tests/support/campaign_menu_pictures.hpp"
#include "tests/support/front_end_run.hpp"
#include "tests/support/layer_paint.hpp"
#include "tests/support/png_writer.hpp"
#include "tests/support/temp_dir.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mr::test {

inline constexpr int kCampaignTickLimit = 5000;
// A mission's exit code of a win, and the campaign state that waits for the mission's end.
inline constexpr std::int32_t kCampaignWonExitCode = 4;
inline constexpr std::int32_t kCampaignMissionEndState = 8;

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

// Whether some triangle of the frame draws the picture (in the fixture's standard palette).
inline bool frame_draws(const Gs2dLayer& layer, const IndexPicture& p) {
    const Palette palette = standard_palette();
    for (const LayerPrim& prim : layer.prims)
        if (prim.texture >= 0 &&
            texture_shows(layer.textures[static_cast<std::size_t>(prim.texture)], p, palette))
            return true;
    return false;
}

// Whether some triangle of the frame draws the picture (as frame_draws) turned upside down: its
// texture's first row at the triangle's bottom (a sprite mirrored in y).
inline bool frame_draws_upside_down(const Gs2dLayer& layer, const IndexPicture& p) {
    const Palette palette = standard_palette();
    for (const LayerPrim& prim : layer.prims) {
        if (prim.texture < 0 || !texture_shows(layer.textures[static_cast<std::size_t>(prim.texture)], p, palette))
            continue;
        // The texture row of each corner (texel units, or ST over Q).
        const auto row = [&prim](const GsVertex& v) {
            return (prim.prim & 0x100u) != 0 || v.q == 0.0f ? v.t : v.t / v.q;
        };
        const GsVertex* top = &prim.v[0];
        const GsVertex* bottom = &prim.v[0];
        for (const GsVertex& v : prim.v) {
            if (v.y < top->y) top = &v;
            if (v.y > bottom->y) bottom = &v;
        }
        if (top->y < bottom->y && row(*top) > row(*bottom)) return true;
    }
    return false;
}

// The triangle's bounding box in screen pixels of the layer's 640 x 448 picture: x0, y0, x1, y1.
inline std::array<float, 4> prim_screen_box(const Gs2dLayer& layer, const LayerPrim& prim) {
    std::array<float, 4> box{1e9f, 1e9f, -1e9f, -1e9f};
    for (const GsVertex& v : prim.v) {
        const float x = static_cast<float>(v.x) / 16.0f - layer.offset_x;
        const float y = static_cast<float>(v.y) / 16.0f - layer.offset_y;
        box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
    }
    return box;
}

// Whether the triangle has an area and its bounding box, clipped to the screen, spans at least
// width x height pixels (or the whole screen, for a picture larger than it); and whether its
// vertex colours leave something to see (not all black, not all clear).
inline bool prim_covers(const Gs2dLayer& layer, const LayerPrim& prim, int width, int height) {
    bool lit = false, opaque = false;
    for (const GsVertex& v : prim.v) {
        lit = lit || v.r != 0 || v.g != 0 || v.b != 0;
        opaque = opaque || v.a != 0;
    }
    const auto& v = prim.v;
    const float area = static_cast<float>(v[1].x - v[0].x) * static_cast<float>(v[2].y - v[0].y) -
                       static_cast<float>(v[2].x - v[0].x) * static_cast<float>(v[1].y - v[0].y);
    const std::array<float, 4> b = prim_screen_box(layer, prim);
    const float x0 = std::max(b[0], 0.0f), y0 = std::max(b[1], 0.0f);
    const float x1 = std::min(b[2], layer.display_width), y1 = std::min(b[3], layer.display_height);
    return area != 0.0f && lit && opaque &&
           x1 - x0 >= std::min(static_cast<float>(width), layer.display_width) - 0.5f &&
           y1 - y0 >= std::min(static_cast<float>(height), layer.display_height) - 0.5f;
}

// Whether the screen shows the picture: some triangle whose texture holds it covers, inside the
// screen, at least the picture's own size times `scale` (frame_draws asks only for the texture,
// wherever and however small it is drawn).
inline bool frame_shows(const Gs2dLayer& layer, const IndexPicture& p, float scale = 1.0f) {
    const Palette palette = standard_palette();
    const int width = static_cast<int>(static_cast<float>(p.width) * scale);
    const int height = static_cast<int>(static_cast<float>(p.height) * scale);
    for (const LayerPrim& prim : layer.prims)
        if (prim.texture >= 0 && prim_covers(layer, prim, width, height) &&
            texture_shows(layer.textures[static_cast<std::size_t>(prim.texture)], p, palette))
            return true;
    return false;
}

// Where the frame draws the picture, for a failure's message: each triangle whose texture holds it,
// as its screen bounding box and first vertex colour.
inline std::string frame_places(const Gs2dLayer& layer, const IndexPicture& p) {
    const Palette palette = standard_palette();
    std::string out;
    for (const LayerPrim& prim : layer.prims) {
        if (prim.texture < 0 || !texture_shows(layer.textures[static_cast<std::size_t>(prim.texture)], p, palette))
            continue;
        const std::array<float, 4> b = prim_screen_box(layer, prim);
        const GsVertex& v = prim.v[0];
        out += "(" + std::to_string(b[0]) + ", " + std::to_string(b[1]) + ")..(" + std::to_string(b[2]) + ", " +
               std::to_string(b[3]) + ") rgba " + std::to_string(v.r) + " " + std::to_string(v.g) + " " +
               std::to_string(v.b) + " " + std::to_string(v.a) + "; ";
    }
    return out.empty() ? "not drawn" : out;
}

// Whether the texture's first row of text reads `text` in the letter font: each letter whole, in
// order from the left, with nothing but clear texels in the letters' band before and between them.
inline bool texture_reads(const DecodedTexture& t, const std::string& text) {
    const int w = kLetterFontScale * kGlyphWidth, h = kLetterFontScale * kGlyphHeight, top = kLetterFontTop;
    if (t.height < top + h) return false;
    const auto ink = [&](int x, int y) {
        return (t.pixels[static_cast<std::size_t>(y * t.width + x)] >> 24) != 0;
    };
    int x = 0;
    for (const char c : text) {
        if (c == ' ') continue;
        IndexPicture letter(w, h);
        letter.text(0, 0, std::string(1, c), kLetterFontScale, ink::kWhite);
        const auto letter_at = [&](int left) {
            for (int y = 0; y < h; ++y)
                for (int k = 0; k < w; ++k)
                    if ((letter.at(k, y) != ink::kClear) != ink(left + k, top + y)) return false;
            return true;
        };
        const auto column_inked = [&](int column) {
            for (int y = 0; y < h; ++y)
                if (ink(column, top + y)) return true;
            return false;
        };
        for (;; ++x) {
            if (x + w > t.width) return false;
            if (letter_at(x)) break;
            if (column_inked(x)) return false;
        }
        x += w;
    }
    return true;
}

// Whether some triangle of the frame draws a texture that reads `text`.
inline bool frame_reads(const Gs2dLayer& layer, const std::string& text) {
    for (const LayerPrim& prim : layer.prims)
        if (prim.texture >= 0 && texture_reads(layer.textures[static_cast<std::size_t>(prim.texture)], text))
            return true;
    return false;
}

// Whether the texture has the picture's shape in its top-left corner: ink exactly where the picture
// has ink (for pictures that a screen colours itself or whose palette it cycles).
inline bool texture_has_shape(const DecodedTexture& t, const IndexPicture& p) {
    if (t.width < p.width || t.height < p.height) return false;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if ((p.at(x, y) != ink::kClear) != ((t.pixels[static_cast<std::size_t>(y * t.width + x)] >> 24) != 0))
                return false;
    return true;
}

// Whether the texture is the lettered glyph atlas of the text objects: the atlas picture's size and
// shape (its colours are the text object's own).
inline bool texture_is_glyph_atlas(const DecodedTexture& t) {
    static const IndexPicture atlas = glyph_atlas_picture();
    return t.width == atlas.width && t.height == atlas.height && texture_has_shape(t, atlas);
}

// How bright the frame draws the picture: the largest vertex red of the triangles whose texture
// holds it and that cover its size (a menu draws its chosen item at 128, the others dimmer); -1
// when none does.
inline int frame_brightness(const Gs2dLayer& layer, const IndexPicture& p) {
    const Palette palette = standard_palette();
    int most = -1;
    for (const LayerPrim& prim : layer.prims)
        if (prim.texture >= 0 && prim_covers(layer, prim, p.width, p.height) &&
            texture_shows(layer.textures[static_cast<std::size_t>(prim.texture)], p, palette))
            for (const GsVertex& v : prim.v) most = std::max(most, static_cast<int>(v.r));
    return most;
}

// The words the frame spells with the glyph atlas, row by row from the top and left to right: each
// glyph sprite's character is its atlas cell's, and a gap wider than two glyphs ends a word.
inline std::vector<std::string> atlas_words(const Gs2dLayer& layer) {
    std::map<std::pair<int, int>, char> glyphs;  // (y, x) of a sprite's top-left corner
    const std::string characters = kGlyphAtlasCharacters;
    for (const LayerPrim& prim : layer.prims) {
        if (prim.texture < 0 || !texture_is_glyph_atlas(layer.textures[static_cast<std::size_t>(prim.texture)])) continue;
        float u = prim.v[0].s, v = prim.v[0].t;
        int x = prim.v[0].x, y = prim.v[0].y;
        for (const GsVertex& c : prim.v) {
            u = std::min(u, c.s), v = std::min(v, c.t);
            x = std::min<int>(x, c.x), y = std::min<int>(y, c.y);
        }
        const int cell = static_cast<int>(u) / kGlyphAtlasCell + 4 * (static_cast<int>(v) / kGlyphAtlasCell);
        glyphs[{y / 16, x / 16}] = cell < static_cast<int>(characters.size()) ? characters[static_cast<std::size_t>(cell)] : '#';
    }
    std::vector<std::string> words;
    int row = -1, last_x = 0;
    for (const auto& [at, c] : glyphs) {
        if (at.first != row || at.second - last_x > 2 * kGlyphAtlasCell) words.emplace_back();
        row = at.first;
        last_x = at.second;
        words.back() += c;
    }
    for (std::string& w : words)
        while (!w.empty() && w.back() == ' ') w.pop_back();
    return words;
}

// How many pixels of the painted frame the primitives `picked` chooses give their colour: the layer
// painted over black with them against the same without them (a primitive that others paint over
// whole, or one drawn clear, gives none).
template <typename Pick>
int pixels_seen(const Gs2dLayer& layer, Pick picked) {
    RgbaImage with, without;
    make_rgba_image(with, kFrameWidth, kFrameHeight, 0xFF000000u);
    make_rgba_image(without, kFrameWidth, kFrameHeight, 0xFF000000u);
    paint_layer(layer, with);
    paint_layer(layer, without, LayerPart::kAll, [&](const LayerPrim& prim) { return picked(prim); });
    int n = 0;
    for (std::size_t i = 0; i < with.pixels.size(); ++i) n += (with.pixels[i] & 0xFFFFFFu) != (without.pixels[i] & 0xFFFFFFu);
    return n;
}

// The title screen's state word.
inline std::int16_t campaign_title_state(const Game& game) {
    return static_cast<std::int16_t>(game.boot().read16(titleee::kState));
}

// The road's steps over a driver: `driver.game` points at the Game and `driver.tick(held)` runs one
// tick with the PS2 buttons `held`.
//
// Ticks (pressing the button every eighth tick, when one is given) until `until` holds; false at
// the limit.
template <typename Driver, typename Until>
bool campaign_run_until(Driver& driver, Until until, std::uint16_t button = 0) {
    for (int i = 0; i < kCampaignTickLimit; ++i) {
        if (until()) return true;
        driver.tick(i % 8 == 0 ? button : 0);
    }
    return until();
}

// From the title (START, then cross on NEW GAME and on the briefing's title card) into the first
// mission's deployment menu, once its opening is over; false at a step's limit.
template <typename Driver>
bool campaign_to_deployment_menu(Driver& driver) {
    const Game& game = *driver.game;
    return campaign_run_until(driver, [&] { return campaign_title_state(game) == 3; }, pad_button::kStart) &&
           campaign_run_until(driver, [&] { return game.campaign_state() == 7; }, pad_button::kCross) &&
           campaign_run_until(driver, [&] { return game.boot().read8(deploy_ee::kTopState) == 1; });
}

struct CampaignRun {
    std::unique_ptr<TempDir> own_dir;  // the folders of a run that writes its own
    PremissionServices services;          // what the program gives the front end
    std::unique_ptr<Game> game;
    Gs2dLayer layer{GsMemory{}};
    bool drawing = true;  // each tick's frame built by the 2D layer

    // A Game on a campaign folder of its own, saving beside it.
    CampaignRun() : own_dir(std::make_unique<TempDir>("campaign_folder")) {
        write_campaign_folder(own_dir->path() / "disc");
        start(own_dir->path() / "disc", own_dir->path() / "saves");
    }
    // A Game on `disc` (written by write_campaign_folder) saving into `saves`.
    CampaignRun(const std::filesystem::path& disc, const std::filesystem::path& saves) { start(disc, saves); }
    void start(const std::filesystem::path& disc, const std::filesystem::path& saves) {
        GameOptions options = front_end_options();
        options.save_dir = saves;
        game = std::make_unique<Game>(disc, std::move(options));
        serve_stage_unit_data_load(services);
        game->services = &services;
    }
    // The sticks' bytes each tick (left x, left y, right x, right y; 0x80 at rest).
    std::array<std::uint8_t, 4> sticks{0x80, 0x80, 0x80, 0x80};
    void tick(std::uint16_t held = 0) {
        if (game->pending_movie()) game->movie_done(" not played: no MPEG-2 decoder");
        game->set_pad(0, make_pad_report(held, sticks[0], sticks[1], sticks[2], sticks[3]));
        game->tick();
        if (drawing) layer.build_frame(*game);
    }
    bool has_message(const std::string& text) const {
        const auto& m = game->messages();
        return std::find(m.begin(), m.end(), text) != m.end();
    }
    // campaign_run_until on this run.
    template <typename Until>
    bool run_until(Until until, std::uint16_t button = 0) {
        return campaign_run_until(*this, until, button);
    }
    // One press of the button (held for hold_ticks ticks, as a player's press lasts several
    // frames), then `release` ticks without it.
    void press(std::uint16_t button, int release = 6) {
        for (int i = 0; i < hold_ticks; ++i) tick(button);
        for (int i = 0; i < release; ++i) tick();
    }
    int hold_ticks = 2;  // how long press holds its button
    FrontEnd fe() const { return FrontEnd::over(game->boot(), game.get()); }
    std::int16_t title_state() const { return campaign_title_state(*game); }
    // campaign_to_deployment_menu on this run.
    bool to_deployment_menu() { return campaign_to_deployment_menu(*this); }
    // The deployment menu as a player works it.
    static constexpr std::uint8_t kSortieItem = 0;    // the menu's first item
    static constexpr std::uint8_t kModeConfirm = 12;  // the menu's mode while SORTIE's question asks
    std::uint8_t u8(std::uint32_t a) const { return game->boot().read8(a); }
    std::uint32_t main_list() const { return game->boot().read32(deploy_ee::kMenuLists); }
    std::uint32_t confirm_list() const { return main_list() + deploy_ee::kConfirmList; }
    std::uint8_t menu_cursor() const { return u8(main_list() + ui_lists::kCursor); }
    bool in_menu_main() const {
        return u8(deploy_ee::kMenuState) == 0 && u8(deploy_ee::kTopState) == 1 &&
               u8(deploy_ee::kTopMode) == 0;
    }
    // Moves the menu's cursor down to item k and chooses it with cross.
    bool choose(std::uint8_t k) {
        return run_until([&] { return menu_cursor() == k; }, pad_button::kDown) &&
               run_until([&] { return !in_menu_main(); }, pad_button::kCross);
    }
    // The memory-card screens (LOAD, SAVE): the card step of the one that runs and its slot list's
    // cursor, the slot 0..14.
    std::int8_t card_step() const {
        const BootImage& b = game->boot();
        return static_cast<std::int8_t>(b.read8(b.read32(kCardUiBlockWord) + CardUiBlock::kStep));
    }
    std::uint8_t slot_cursor() const {
        const BootImage& b = game->boot();
        return b.read8(b.read32(b.read32(kCardUiBlockWord) + CardUiBlock::kMenu) + kMenuListCursor);
    }
    // Presses the button once the card window has grown (its animation counter at 10), when it
    // takes answers, as a player answers what the window shows; false when it never grows.
    bool card_answer(std::uint16_t button) {
        const auto grown = [&] {
            const BootImage& b = game->boot();
            return b.read16(b.read32(kCardUiBlockWord) + CardUiBlock::kAnimation) == 10;
        };
        if (!run_until(grown)) return false;
        press(button);
        return true;
    }
    // SORTIE, until its confirmation asks.
    bool open_confirmation() {
        return choose(kSortieItem) && run_until([&] { return u8(deploy_ee::kTopMode) == kModeConfirm; });
    }
    // Up to YES and cross, until the campaign leaves the deployment.
    bool answer_yes() {
        return run_until([&] { return u8(confirm_list() + ui_lists::kCursor) == 0; }, pad_button::kUp) &&
               run_until([&] { return game->campaign_state() != 7; }, pad_button::kCross);
    }
    // From the deployment menu, SORTIE and YES pressed, then ticks into the mission; false when
    // none starts.
    bool sortie_by_menu() {
        return run_until([&] { return in_menu_main(); }) && open_confirmation() && answer_yes() &&
               run_until([&] { return game->mission() != nullptr; });
    }
    // The campaign as the first mission's win leaves it: NEW GAME through the briefing into the
    // first mission's deployment, whose menu opens (the road drawn without frames, faster); then the
    // stage's scene torn down to the image before its set-up, the win's exit code waiting and the
    // campaign state waiting for the mission's end, so that the next ticks go on to mission 2. False
    // when a step of the road stops at its limit.
    bool win_first_mission() {
        drawing = false;
        const bool deployed = to_deployment_menu() && game->current_mission() == 1;
        drawing = true;
        if (!deployed) return false;
        game->scene_teardown(0);
        game->set_ended_exit_code(kCampaignWonExitCode);
        game->set_campaign_state(kCampaignMissionEndState);
        game->boot().write32(kEeCampaignEntered, 0);
        return true;
    }
    // The deployment menu answered with SORTIE through its service (sortie_by_menu presses the
    // menu's own road), then ticks into the mission; false when none starts.
    bool sortie_by_service() {
        services.deployment_menu = [](const FrontEnd&) { return 1; };
        game->services = &services;
        return run_until([&] { return game->mission() != nullptr; });
    }
};

// Where a test keeps the pictures it renders for a person: MR_TEST_PICTURES when set, else the
// run's own folder.
inline std::filesystem::path kept_pictures_folder(const CampaignRun& run) {
    const char* folder = std::getenv("MR_TEST_PICTURES");
    return folder ? std::filesystem::path(folder) : run.own_dir ? run.own_dir->path() : std::filesystem::temp_directory_path();
}

// The front end's frame as a person sees it: the 2D layer painted over black, kept as a PNG file
// named `name` there.
inline void keep_front_frame(const CampaignRun& run, const std::string& name) {
    RgbaImage image;
    make_rgba_image(image, kFrameWidth, kFrameHeight, 0xFF000000u);
    paint_layer(run.layer, image);
    write_png(kept_pictures_folder(run) / name, image.width, image.height, image.pixels);
}

// A campaign folder and a save folder in one temporary folder, and the runs on them.
struct CampaignFolderRig {
    TempDir dir{"campaign_folder"};
    std::filesystem::path disc = dir.path() / "disc";
    std::filesystem::path saves = dir.path() / "saves";

    CampaignFolderRig() { write_campaign_folder(disc); }
    // A new start of the program on the folder.
    std::unique_ptr<CampaignRun> start() const { return std::make_unique<CampaignRun>(disc, saves); }
};

}  // namespace mr::test
