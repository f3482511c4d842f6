// The result message window: the mission flow opens a result message, whose text is laid out into
// the result TextField (one 4-bit picture per block, rasterized from the game's font, with its
// Sprite and upload packets); the squad AI stage then draws the window each tick (a translucent
// box, a cyan frame and the first block) until the message is cleared.
//
// The layout's memory is an arena in the World's run-time block (from B + 1024 to its end); the
// window's own packets lie at B + 0 (box) and B + 512 (frame), their tag slots at B + 1008 and
// B + 1016. A layout that fails leaves no packet or sprite address behind, so the window draws
// nothing of a half-built field.
#include "game/frontend/front_end.hpp"
#include "game/frontend/text_field_layout.hpp"
#include "game/frontend/ui_packets.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/hud/ui_systems.hpp"

namespace mr {

namespace {

namespace tfl = text_field_layout;

constexpr std::uint32_t kResultField = flow_ee::kResultBuffer + flow_ee::kResultBufferSize;
constexpr std::uint32_t kResultText = flow_ee::kResultBuffer;
constexpr std::uint32_t kShowFlag = flow_ee::kResultShown;      // u8
constexpr std::uint32_t kMessageIndex = flow_ee::kResultIndex;  // u8, shown below 14
constexpr std::uint32_t kWindowX = flow_ee::kResultX;           // f32 pixels, then y, width, height

constexpr std::uint32_t kArenaStart = 1024;
constexpr std::uint32_t kBoxPacket = 0, kFramePacket = 512, kBoxTag = 1008, kFrameTag = 1016;

constexpr tfl::TextFieldRules kMissionRules{51, true, tfl::mission_narrow, true};

// A layout's memory: 16-byte aligned pieces of the arena, in order; 0 when a piece does not fit.
struct ArenaBlocks {
    ResultArena& arena;
    std::optional<std::uint32_t> font_word(std::uint8_t size) const {
        if (size == 26) return tfl::kFontBank26Word;
        if (size == 22) return kFontBankWord;
        return std::nullopt;
    }
    std::uint32_t alloc(tfl::Block, std::uint64_t bytes) {
        const std::uint64_t at = (std::uint64_t{arena.next} + 15) & ~std::uint64_t{15};
        if (at + bytes > arena.end) return 0;
        arena.next = static_cast<std::uint32_t>(at + bytes);
        return static_cast<std::uint32_t>(at);
    }
    void work_done(std::uint32_t) {}
};

}  // namespace

std::uint8_t UiSystems::result_message_text() {
    const auto& block = world->run_time_block;
    if (block.address == 0) {
        sim->count_hit("FUN_001d8240 result message text (no run-time block: bare boot)");
        return 0;
    }
    ResultArena arena{static_cast<std::uint32_t>(block.address) + kArenaStart, static_cast<std::uint32_t>(block.end)};
    return result_message_layout(*this, arena, kResultField, 22, kResultText, 224, 255, 255, 1);
}

std::uint8_t result_message_layout(UiSystems& ui, ResultArena& arena, std::uint32_t field, std::uint8_t size,
                                   std::uint32_t text, std::uint32_t red, std::uint32_t green, std::uint32_t blue,
                                   std::uint8_t keep_alpha) {
    ArenaBlocks blocks{arena};
    if (ui.world->run_time_block.address != 0 &&
        tfl::layout(ui.mem, blocks, kMissionRules, field, size, text, red, green, blue, keep_alpha != 0))
        return 1;
    result_message_clear_field(ui, field);
    return 0;
}

std::uint32_t result_message_rasterize(UiSystems& ui, std::uint32_t destination, std::uint32_t font,
                                       std::uint32_t size, std::uint32_t count, const std::uint32_t* offsets,
                                       std::uint32_t width) {
    return tfl::blit_row(ui.mem, destination, font, size, count, offsets, width, tfl::mission_narrow);
}

void UiSystems::scale_palette_colours(float red, float green, float blue, std::uint32_t field, std::uint8_t keep_alpha) {
    tfl::scale_palette_colours(mem, red, green, blue, field, keep_alpha != 0);
}

void result_message_zero(UiSystems& ui, std::uint32_t address, std::uint32_t length) { tfl::zero(ui.mem, address, length); }

std::uint32_t result_window_line(UiSystems& ui, std::uint32_t at, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                                 std::int32_t y1) {
    return ui.put_line(at, static_cast<std::int16_t>(x0 * 16), static_cast<std::int16_t>(y0 * 16),
                       static_cast<std::int16_t>(x1 * 16), static_cast<std::int16_t>(y1 * 16), 0x7FFFFF, 0, 255, 255,
                       128);
}

void result_message_window_draw(UiSystems& ui) {
    SimMemory& m = ui.mem;
    const auto b = static_cast<std::uint32_t>(ui.world->run_time_block.address);
    if (m.read8(kShowFlag) == 0 || m.read8(kMessageIndex) >= 14 || b == 0) return;
    if (m.read32(kResultField + tfl::kPackets) == 0) return;

    const float x = m.read_float(kWindowX), y = m.read_float(kWindowX + 4);
    const float w = m.read_float(kWindowX + 8), h = m.read_float(kWindowX + 12);
    std::int16_t left = 0, right = 0, top = 0, bottom = 0;
    std::int32_t x16 = 0, y16 = 0;
    {
        EeFpuScope fpu;
        const std::int32_t xi = f2i_sat(x), yi = f2i_sat(y);
        left = static_cast<std::int16_t>(xi - 8);
        right = static_cast<std::int16_t>(f2i_sat(w) + xi + 8);
        top = static_cast<std::int16_t>(yi - 8);
        bottom = static_cast<std::int16_t>(f2i_sat(h) + yi + 8);
        x16 = f2i_sat(eefp::mulss(x, 16.0f));
        y16 = f2i_sat(eefp::mulss(y, 16.0f));
    }

    // The box.
    std::uint32_t at = ui.prim_packet_begin(b + kBoxTag, b + kBoxPacket, 0, ui_packets::kPrimRect, 1);
    at = ui_packets::put_rect(m, at, (left + 1) * 16, (top + 1) * 16, (right - 1) * 16, (bottom - 1) * 16,
                              static_cast<std::uint32_t>(ui.ui_depth()), ui_packets::colour_word(0, 0, 32, 104),
                              ui_packets::Words::kSigned);
    ui.prim_packet_end(b + kBoxPacket, at, m.read32(b + kBoxTag), 0xF551);
    ui.draw_queue_add(b + kBoxPacket, kDrawPackets, 1, kDrawPriorityNormal);

    // The frame.
    at = ui.prim_packet_begin(b + kFrameTag, b + kFramePacket, 0, ui_packets::kPrimLine, 1);
    at = result_window_line(ui, at, left + 1, top, right - 1, top);
    at = result_window_line(ui, at, left, top + 1, left, bottom - 1);
    at = result_window_line(ui, at, right, top + 1, right, bottom - 1);
    at = result_window_line(ui, at, left + 1, bottom, right - 1, bottom);
    ui.prim_packet_end(b + kFramePacket, at, m.read32(b + kFrameTag), 0x4141);
    ui.draw_queue_add(b + kFramePacket, kDrawPackets, 1, kDrawPriorityNormal);

    // The first block.
    const std::uint32_t sprites = m.read32(kResultField + tfl::kSprites);
    if (m.read16(kResultField + tfl::kDrawCount) == 0 || sprites == 0) return;
    ui.draw_queue_add(m.read32(kResultField + tfl::kPackets), kDrawPackets, 1, kDrawPriorityNormal);
    ui.sprite_rgba(sprites, 128, 128, 128, 128);
    m.write32(sprites + 24, 0xFFFFFFFF);
    ui.sprite_pos(sprites, static_cast<std::int16_t>(x16), static_cast<std::int16_t>(y16));
    ui.draw_queue_add(sprites, kDrawSprite, 1, kDrawPriorityNormal);
}

void result_message_clear_field(UiSystems& ui, std::uint32_t field) {
    ui.mem.write32(field + tfl::kPackets, 0);
    ui.mem.write32(field + tfl::kSprites, 0);
    ui.mem.write16(field + tfl::kDrawCount, 0);
}

void UiSystems::result_message_clear() { result_message_clear_field(*this, kResultField); }

}  // namespace mr
