#pragma once
// Drawing one line of a TextField (the text of a message or a window, pre-rendered into one sprite
// and one 320-byte GS packet per line), over either memory: the front end's
// `FrontEnd::text_field_draw_line` and the mission's `UiSystems::put_window_sprite` are this routine
// with their own draw queue.
//
// TextField words read here: +76 u32 the Sprite array (one 56-byte Sprite per line), +96 u32 the
// line packets, +114 u16 the line count.

#include "game/frontend/text.hpp"
#include "game/frontend/ui_sprites.hpp"

#include <cstdint>

namespace mr::ui_text_field {

inline constexpr std::uint32_t kSprites = 76;
inline constexpr std::uint32_t kPackets = 96;
inline constexpr std::uint32_t kLineCount = 114;

// Queues line n's packet, gives its Sprite full colour, depth -1 and the position (x16, y16) in
// 1/16 pixel, and queues the Sprite. Nothing for field 0, a line outside the count, or a field
// without its packets or sprites.
template <class Q, class M>
void draw_line(Q& queue, M& m, std::int32_t x16, std::int32_t y16, std::uint32_t field, std::int32_t n,
               std::uint16_t priority) {
    if (field == 0 || n < 0) return;
    if (n >= static_cast<std::int16_t>(m.read16(field + kLineCount))) return;
    const std::uint32_t packets = m.read32(field + kPackets);
    const std::uint32_t sprites = m.read32(field + kSprites);
    if (packets == 0 || sprites == 0) return;
    const auto line = static_cast<std::uint32_t>(n);
    queue.draw_queue_add(packets + kTextFieldPacketBytes * line, 2, 1, priority);
    const std::uint32_t sprite = sprites + kSpriteSize * line;
    ui_sprites::sprite_rgba(m, sprite, 128, 128, 128, 128);
    m.write16(sprite + 20, static_cast<std::uint32_t>(x16));
    m.write16(sprite + 22, static_cast<std::uint32_t>(y16));
    m.write32(sprite + 24, 0xFFFFFFFF);
    queue.draw_queue_add(sprite, 1, 1, priority);
}

}  // namespace mr::ui_text_field
