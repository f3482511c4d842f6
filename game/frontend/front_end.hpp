#pragma once
// The front end's context: the Game, its BootImage and that image's EE RAM, built on the stack and
// passed by value to every front-end routine. The routines work on the game's own structures in
// the flat EE RAM of the BootImage; nothing here owns memory.
//
// The draw queue lives here too: three layers of 8-byte entries at fixed EE addresses, filled by
// every screen in each frame and read by the 2D layer after the tick. A screen never draws; it
// queues the EE address of a finished item (kind 1: a 56-byte Sprite record, kind 2: a sealed DMA
// chain of GS packets) with a priority.

#include "game/host/boot_image.hpp"

#include <cstdint>
#include <vector>

namespace mr {

class Game;

// Draw-queue layout, shared with the in-mission code and the 2D layer. Layer q's entry array
// address is the u32 at kDrawQueueArrays + 4q (0 = no array), its capacity the s16 at
// kDrawQueueCapacities + 2q, its count the s16 at kDrawQueueCounts + 2q. Entry: +0 u32 address
// (0 once removed), +4 u16 priority, +6 u8 kind, +7 u8 0.
inline constexpr std::uint32_t kDrawQueueArrays = 0x267D38;
inline constexpr std::uint32_t kDrawQueueCapacities = 0x3A80F0;
inline constexpr std::uint32_t kDrawQueueCounts = 0x3A80F8;
inline constexpr std::uint32_t kDrawContextSelector = 0x3A9264;  // u8: 0 = GS drawing context 1
inline constexpr std::uint32_t kDrawQueueEntrySize = 8;

// Draw-queue entry kinds.
inline constexpr std::uint8_t kDrawRemoved = 0;
inline constexpr std::uint8_t kDrawSprite = 1;
inline constexpr std::uint8_t kDrawPackets = 2;
inline constexpr std::uint16_t kDrawPriorityNormal = 0x8000;

// Screen words of the console game's data (s32 unless said).
inline constexpr std::uint32_t kScreenWidth = 0x3A7FC8;
inline constexpr std::uint32_t kScreenLines = 0x3A7FCC;
inline constexpr std::uint32_t kPrimOffsetX = 0x3A7FD8;  // 1/16 pixel
inline constexpr std::uint32_t kPrimOffsetY = 0x3A7FDC;
inline constexpr std::uint32_t kScreenMarginX = 0x3A7FE4;
inline constexpr std::uint32_t kScreenMarginY = 0x3A7FE8;
inline constexpr std::uint32_t kFrameCounter = 0x3A805C;

struct DrawQueueEntry {
    std::uint32_t address = 0;
    std::uint16_t priority = 0;
    std::uint8_t kind = 0;
};

// One layer of the draw queue read back out of EE memory, for tests and the 2D layer.
struct DrawQueue {
    static constexpr int kLayers = 3;
    // The first `count` entries of layer q, in queue order.
    static std::vector<DrawQueueEntry> read_layer(const BootImage& boot, int q);
    // The order in which the 2D layer draws layer q: the entries that draw (address not 0, kind 1
    // or 2) by priority ascending, equal priorities in queue order.
    static std::vector<DrawQueueEntry> draw_order(const BootImage& boot, int q);
};

// Removes an item from every layer of the draw queue (see FrontEnd::draw_queue_remove); for the
// routines that have only the BootImage.
void draw_queue_remove(BootImage& boot, std::uint32_t address);
// Appends an entry to a layer (see FrontEnd::draw_queue_add).
void draw_queue_add(BootImage& boot, std::uint32_t address, std::uint8_t kind, std::uint8_t layer,
                    std::uint16_t priority);

struct FrontEnd {
    Game* game = nullptr;  // null while the library runs without a Game
    BootImage* boot = nullptr;
    EeView ee = EeView::over(nullptr);  // the BootImage's EE RAM

    // Where FrontEnd::emit_bytes writes: the HUD build's index array and its running cursor.
    struct EmitCursor {
        std::uint32_t base = 0;
        std::uint32_t offset = 0;
    };
    EmitCursor emit_cursor;

    static FrontEnd over(BootImage& image, Game* game = nullptr) {
        return FrontEnd{game, &image, image.ee(), {}};
    }

    // The game's frame step (EE 0x3A8048) and the rate words derived from it.
    void set_frame_step(std::int32_t value) const;
    // One frame of a running line transition of kind 1..8.
    int transition_lines_step(std::int32_t kind) const;

    // Sound and pad forwarders to the Game (std::logic_error without one).
    // Game::fe_sound_play: the effect's handle.
    std::uint32_t sound_play(std::int32_t effect) const;
    void sound_stop(std::uint32_t handle) const;
    // Game::fe_stream with the music enable word.
    bool stream_start(std::int32_t entry, std::uint32_t argument) const;
    std::int32_t stream_status(std::int32_t entry) const;  // -1 for all
    bool stream_stop(std::int32_t entry) const;            // fade 0
    void stream_stop_all() const;                          // fade argument 1
    // Pad 0's buttons newly pressed in this frame (u16 at EE 0x26630A).
    std::uint16_t pad_buttons() const;

    // Draw queue. Every front-end caller queues on layer 1.
    // Zeroes each layer's entries up to its capacity (layers with an array and a positive
    // capacity), sets every count to 0 and the context selector byte to 0.
    void draw_queue_clear() const;
    // Appends {address, priority, kind, 0}; silently drops the entry when the layer has no array
    // or its count has reached its capacity.
    void draw_queue_add(std::uint32_t address, std::uint8_t kind, std::uint8_t layer,
                        std::uint16_t priority) const {
        mr::draw_queue_add(*boot, address, kind, layer, priority);
    }
    // Layer 1, kind 2, priority 0x8000.
    void draw_queue_add_default(std::uint32_t address) const {
        draw_queue_add(address, kDrawPackets, 1, kDrawPriorityNormal);
    }
    // Blanks (address 0, kind 0) every entry among the first count of each layer whose address
    // equals the given one; counts stay and no entry moves.
    void draw_queue_remove(std::uint32_t address) const { mr::draw_queue_remove(*boot, address); }

    // Texture bank CLUTs in EE memory.
    // Copies the bank's 16 CLUT entries (64 bytes) to the destination.
    void bank_clut_copy(std::uint32_t bank, std::uint32_t destination) const;
    // Moves CLUT entry `entry` to place `position` (each clamped to 0..15); with entry > position
    // the entries between shift up by one, else place `position` only takes the entry's value.
    void bank_clut_move(std::uint32_t bank, std::int32_t position, std::int32_t entry) const;

    // Sprite sets: queueing, placement and appearance (sprite n of a set is array + 56n; the
    // operations that take a set and an index do nothing when that address is 0).
    void sprite_set_queue(std::uint32_t set, std::uint16_t priority, bool upload) const;
    void sprite_queue(std::uint32_t set, std::int32_t n, std::uint16_t priority) const;
    void sprite_set_apply_layout(std::uint32_t set, std::uint32_t table, std::int32_t type) const;
    void sprite_move(std::uint32_t set, std::int32_t n, std::int32_t x, std::int32_t y) const;
    void sprite_place(std::uint32_t sprite, std::int16_t x, std::int16_t y, std::uint32_t depth) const;
    void sprite_scale(std::uint32_t set, std::int32_t n, float x_scale, float y_scale) const;
    void sprite_rgba(std::uint32_t set, std::int32_t n, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                     std::uint8_t a) const;
    void sprite_rgba_at(std::uint32_t sprite, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                        std::uint8_t a) const;
    std::int32_t frame_counter() const;
    // Removes the sprites and the upload chain from the draw queue and frees them; the set record
    // and its bank chain stay. A released set frees nothing again.
    void sprite_set_release(std::uint32_t set) const;

    // Mission HUD elements.
    // Sets a Sprite up over the fixed map-texture area of GS memory (image 0x1180, CLUT 0x1A20).
    void init_prim_header(std::uint32_t sprite, std::uint16_t width, std::uint16_t height,
                          std::uint8_t log2_width, std::uint8_t log2_height) const;
    // Writes the byte `count` times at emit_cursor.base + emit_cursor.offset, advancing the offset.
    void emit_bytes(std::uint8_t value, std::int32_t count);
    // Fills the three row tables of the OPTIONS objects from the campaign's item arrays; each table
    // takes at most 20 entries.
    void clear_window_rows() const;
    // Places the HUD sprites of sets A and B at their points of the 608 x 416 layout.
    void hud_layout_positions() const;
    // Rebuilds the three squads' item tables from their pilots' items.
    void reset_squad_item_table() const;
    // Prepares a text record for a font code: font, glyph buffer, sprites, flags and palette.
    void text_record_setup(std::uint32_t field, std::uint32_t glyphs_per_entry, std::uint32_t entry_count,
                           std::uint8_t font_code) const;
    // The UI's base palette with red, green and blue scaled; alpha kept for entries above 4 or when
    // asked, else 0.
    void scale_palette_colours(float red, float green, float blue, std::uint32_t destination,
                               bool keep_alpha) const;
};

}  // namespace mr
