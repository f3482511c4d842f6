/*
 * Fits the frame or a movie picture into the client area at full width, or at full height when
 * that is too tall, then centres it.
 */
#include "game/gfx/d3d11_frame_layout.hpp"

#include <cmath>

namespace mr {

namespace {
constexpr float kFourThirds = 4.0f / 3.0f;  // 1.3333334f
}

float frame_aspect(std::uint32_t base_width, std::uint32_t game_width) {
    // A zero game width would divide by zero below, so it counts as unstretched.
    if (game_width == 0) return kFourThirds;
    return kFourThirds * static_cast<float>(base_width) / static_cast<float>(game_width);
}

ViewportRect letterbox_viewport(std::uint32_t client_width, std::uint32_t client_height,
                                std::uint32_t base_width, std::uint32_t game_width) {
    const float aspect = frame_aspect(base_width, game_width);
    const float cw = static_cast<float>(client_width), ch = static_cast<float>(client_height);
    float w = cw, h = cw / aspect;
    // A 1920 x 1080 client at aspect 4/3 gives h = 1440, too tall, so h becomes 1080, w 1440 and x
    // 240.
    if (h > ch) {
        h = ch;
        w = aspect * ch;
    }
    return {std::floor((cw - w) / 2.0f), std::floor((ch - h) / 2.0f), w, h};
}

ViewportRect picture_viewport(std::uint32_t client_width, std::uint32_t client_height) {
    const float cw = static_cast<float>(client_width), ch = static_cast<float>(client_height);
    float w = cw, h = cw * 3.0f / 4.0f;
    // A 1000 x 1000 client keeps h = 750, which puts y at 125.
    if (h > ch) {
        h = ch;
        w = ch * 4.0f / 3.0f;
    }
    return {std::trunc((cw - w) / 2.0f), std::trunc((ch - h) / 2.0f), w, h};
}

}  // namespace mr
