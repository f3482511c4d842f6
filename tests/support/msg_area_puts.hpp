#pragma once
// A loaded message scene laid out at fixed addresses through UiPuts (ui_layer_fixture.hpp), so
// that one table of cases plays it over either memory: the front end's `MsgPlayer` on a
// FrontUiRig and the mission's `MsgPlayerSim` on a MissionUiRig. An area takes 0x10000 bytes from
// its base: the MsgWorkArea with a loaded scene's defaults, the script database, the message
// objects (sprite sets in mode 0; their upload chains are addresses only), the choice MenuList, the state and scissor
// packets and an optional TextField. The face sets and the prompt-marker set are shared by the
// areas, as the game has them.

#include "game/frontend/msg_work_area.hpp"
#include "tests/support/ui_layer_fixture.hpp"

#include <cstdint>
#include <vector>

namespace mr::test {

inline constexpr std::uint32_t kMsgArea0 = 0x1C20000;  // the radio scene (slot 0) in the mission tests
inline constexpr std::uint32_t kMsgArea1 = 0x1C30000;  // the HUD script (slot 1)
inline constexpr std::uint32_t kMsgFaces = 0x1C40000;

struct MsgAreaSpec {
    std::uint32_t base = kMsgArea0;
    std::uint8_t kind = msgkind::kRadio;
    std::vector<std::uint8_t> script;  // the database (MsgScriptBuilder); empty: {15, 0}
    std::int32_t sets = 3;             // message objects of `sprites` sprites each (at most 36)
    std::int32_t sprites = 8;
    std::int32_t text_lines = 0;       // lines of the TextField; 0: none
    std::uint32_t flags = 0;           // the work area's flags word (low byte: outside a mission)
};

struct MsgArea {
    std::uint32_t area = 0;  // the MsgWorkArea
    std::uint32_t script = 0;
    std::uint32_t sets = 0;  // set s at sets + 48 s; its sprite n at sprite(s, n)
    std::uint32_t menu = 0;
    std::uint32_t packet = 0;
    std::uint32_t scissor_reset = 0;
    std::uint32_t scissor = 0;
    std::uint32_t text = 0;  // 0 without lines

    std::uint32_t set(std::int32_t s) const { return sets + 48 * static_cast<std::uint32_t>(s); }
    // The address a set's upload chain stands at (queued, never read).
    std::uint32_t upload(std::int32_t s) const { return area + 0xA800 + 0x40 * static_cast<std::uint32_t>(s); }
    std::uint32_t sprite(std::int32_t s, std::int32_t n) const {
        return area + 0xB000 + 0x800 * static_cast<std::uint32_t>(s) + 56 * static_cast<std::uint32_t>(n);
    }
    std::uint32_t text_sprite(std::int32_t line) const { return area + 0xD100 + 56 * static_cast<std::uint32_t>(line); }
    std::uint32_t text_packet(std::int32_t line) const { return area + 0xE000 + 320 * static_cast<std::uint32_t>(line); }
};

// The three face sets of 90 sprites (panel frames, portraits, second portraits) at EE 0x3A8D80's
// word, their layout (row i at (100 + i, 200 + 2i), scale 1.0) at 0x3A8D84's, and the two-sprite
// prompt-marker set at 0x3A8EF8's; sound effects on (200 of them), as the scenes' sounds need.
struct MsgFaces {
    static constexpr std::int32_t kSprites = 90;
    std::uint32_t sets = kMsgFaces;
    std::uint32_t layout = kMsgFaces + 0x7000;
    std::uint32_t marker = kMsgFaces + 0x8000;
    std::uint32_t set(std::int32_t k) const { return sets + 48 * static_cast<std::uint32_t>(k); }
    std::uint32_t upload(std::int32_t k) const { return sets + 0x200 + 0x40 * static_cast<std::uint32_t>(k); }
    std::uint32_t sprite(std::int32_t k, std::int32_t n) const {
        return sets + 0x1000 + 0x2000 * static_cast<std::uint32_t>(k) + 56 * static_cast<std::uint32_t>(n);
    }
    std::uint32_t marker_sprite(std::int32_t n) const { return marker + 0x100 + 56 * static_cast<std::uint32_t>(n); }
};

MsgArea msg_area(UiPuts& puts, const MsgAreaSpec& spec);
MsgFaces msg_faces(UiPuts& puts);
// Voice streams on and a sound directory of `entries` one-channel voice entries (the stream queue
// itself is set up on the built memory: stream_queue_setup).
void msg_voices(UiPuts& puts, std::uint32_t entries = 16);

}  // namespace mr::test
