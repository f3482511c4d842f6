#pragma once
// Reading a message-script instruction's operands, for the player's instruction handlers. An
// instruction is 32-bit little-endian words at the EE address of its opcode word; unless a handler
// says otherwise it takes the low 16 bits of an operand word as a signed halfword.

#include "game/frontend/msg_work_area.hpp"
#include "game/frontend/ui_sprites.hpp"

#include <cstdint>

namespace mr::msgop_detail {

// Operand i (1 = the word after the opcode) as a signed halfword.
template <class M>
std::int32_t operand(M& ee, std::uint32_t op, std::uint32_t i) {
    return static_cast<std::int16_t>(ee.read16(op + 4 * i));
}

// Whether a slot, row or object number lies in 0 .. count - 1. Handlers refuse operands outside
// their tables, so that no write leaves the work area's arrays or a message object's records.
inline bool in_range(std::int32_t v, std::int32_t count) { return v >= 0 && v < count; }
inline bool is_slot(std::int32_t v) { return in_range(v, static_cast<std::int32_t>(msgwa::kSlots)); }

// Whether sprite n lies in the sprite array of the SpriteSet at `set` (its s32 count at +44).
template <class M>
bool in_set(M& ee, std::uint32_t set, std::int32_t n) {
    return ui_sprites::sprite_in_set(ee, set, n);
}

}  // namespace mr::msgop_detail
