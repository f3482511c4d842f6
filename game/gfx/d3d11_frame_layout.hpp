// Where the Direct3D 11 renderer's frame goes: the render-scale rule and the 4:3 letterbox of the
// colour target (and of a movie picture) inside the window's client area. Pure arithmetic, so the
// rules are tested natively and the renderer only applies them.
//
// What a reader must not miss: the frame's aspect grows with the side columns (4:3 of the game
// width, stretched by base width / game width), while a movie picture is always fitted at 4:3.
#pragma once

#include <cstdint>

namespace mr {

// A viewport in client pixels.
struct ViewportRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

inline constexpr std::uint32_t kMinRenderScale = 1;
inline constexpr std::uint32_t kMaxRenderScale = 4;

// The render scale in force for a requested one: 0 (and below) becomes 1, above 4 becomes 4.
constexpr std::uint32_t clamp_render_scale(int scale) {
    if (scale < static_cast<int>(kMinRenderScale)) return kMinRenderScale;
    if (scale > static_cast<int>(kMaxRenderScale)) return kMaxRenderScale;
    return static_cast<std::uint32_t>(scale);
}

// The frame's aspect: 4/3 (the 32-bit float 1.3333334) times base width / game width.
float frame_aspect(std::uint32_t base_width, std::uint32_t game_width);

// The frame's viewport in a client of cw x ch: as wide as the client unless that would be too
// tall, centred, its corner at whole pixels (floor).
ViewportRect letterbox_viewport(std::uint32_t client_width, std::uint32_t client_height,
                                std::uint32_t base_width, std::uint32_t game_width);

// A movie picture's viewport: 4:3 whatever the picture's own size, centred, its corner truncated
// to whole pixels.
ViewportRect picture_viewport(std::uint32_t client_width, std::uint32_t client_height);

}  // namespace mr
