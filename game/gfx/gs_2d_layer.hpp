#pragma once
// Gs2dLayer: a small GS emulator for the game's 2D traffic. It reads the three draw queues (or one
// list of GIF quadwords) through a MemSource, walks each queued DMA chain, interprets the GIF
// packets against a register file of its own, applies image transfers to its own copy of GS memory
// and produces LayerPrim triangles with decoded textures for the renderers.
//
// What a reader must not miss: the layer keeps its register file, GS memory, decoded textures and
// block stamps across builds; everything else describes one build. Nothing in a build allocates per
// primitive once the vectors have grown to the frame's size.

#include "game/gfx/texture.hpp"
#include "game/gfx/vif1_vu1.hpp"
#include "game/machine/ee_ram.hpp"
#include "game/machine/gs_memory.hpp"
#include "game/machine/mem_source.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mr {

// A LayerPrim's texture that samples the image drawn so far, and the frame-buffer mask that
// writes only alpha.
inline constexpr std::int32_t kFrameBufferTexture = -3;
inline constexpr std::uint32_t kAlphaOnlyMask = 0xFFFFFF;

// One triangle of the 2D layer: a snapshot of the GS state it needs. Its head is laid out as a
// GsTriangle, so both kinds of triangle share one vertex path in the renderer.
struct LayerPrim {
    std::uint64_t tex0 = 0;
    std::uint64_t head_high = 0;  // unused head words of the GsTriangle layout
    std::uint32_t head_low = 0;
    std::uint32_t prim = 0;  // effective PRIM; bit 9 chose the context
    std::array<GsVertex, 3> v{};
    std::int32_t head_bone = -1;
    std::uint8_t head_environment = 255;
    std::uint64_t alpha = 0;
    std::uint64_t test = 0;
    std::uint64_t scissor = 0;
    std::uint32_t fbmsk = 0;
    std::int32_t texture = -1;  // index into textures; -1 untextured; kFrameBufferTexture
    std::uint64_t tex1 = 0;
    std::int32_t raster = -1;  // index into raster_records for a raster marker
    std::uint8_t placed = 0;
    std::int16_t shift_x = 0;
    std::uint8_t box_valid = 0;
    std::array<std::int16_t, 4> box{};  // x0, y0, x1, y1 (exclusive) in display pixels
    std::uint8_t hint = 0;
};
static_assert(sizeof(LayerPrim) == 184);
static_assert(offsetof(LayerPrim, prim) == offsetof(GsTriangle, prim));
static_assert(offsetof(LayerPrim, v) == offsetof(GsTriangle, v));
static_assert(offsetof(LayerPrim, head_bone) == offsetof(GsTriangle, bone));
static_assert(offsetof(LayerPrim, head_environment) == offsetof(GsTriangle, environment));

// Per-line shift of the image drawn so far: one i16 per screen line in each vector.
struct LineShiftRecord {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::int16_t> source_x;
    std::vector<std::int16_t> source_line;  // -1 = leave the line
    std::vector<std::int16_t> destination_x;
    std::vector<std::int16_t> line_width;
};

// What one draw-queue entry of a pass produced: prims [first, end).
struct PassEntry {
    std::uint32_t address = 0;
    std::uint32_t kind = 0;
    std::uint64_t first = 0;
    std::uint64_t end = 0;
};

// A wide hint item: a Sprite drawn at half size centred on (x, y) (1/16 pixel) with its own colour.
struct WideHintItem {
    std::uint32_t sprite = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint32_t rgba = 0;
};

// A GIF quadword: low and high 64 bits.
using GifQuadword = std::array<std::uint64_t, 2>;

// Fixed texts of the notes.
inline constexpr std::string_view kNoteVifCode = "VIF code in a 2D packet";
inline constexpr std::string_view kNoteVifData = "VIF data outside DIRECT in a 2D packet";
inline constexpr std::string_view kNoteLocalTransfer = "GS local->host / local->local transfer";
inline constexpr std::string_view kNotePoints = "GS points";
inline constexpr std::string_view kNoteFrameBuffer = "texture from the frame buffer (capture / blur)";

class Gs2dLayer {
public:
    struct Stats {
        std::uint32_t unchanged_uploads = 0;
        std::uint32_t sprites = 0;
        std::uint32_t chains = 0;
        std::uint32_t uploads = 0;
        std::uint32_t fades = 0;
    };
    struct TextureVariant {
        std::int32_t index = 0;
        std::uint64_t hash = 0;
    };
    struct alignas(32) BlockStamps {
        std::array<std::uint64_t, GsMemory::kBlockCount> stamp{};
    };
    struct alignas(32) UploadedBlocks {
        std::array<std::uint8_t, GsMemory::kBlockCount> flag{};
    };
    struct OpaqueBox {
        std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };

    explicit Gs2dLayer(const GsMemory& gs);

    void build_frame(const MemSource& source);
    void build_from_list(std::span<const GifQuadword> packets);
    void run_queue(int q);
    void walk_dma_chain(std::uint32_t address);
    void run_gif(std::span<const GifQuadword> quadwords);
    void write_register(std::uint32_t reg, std::uint64_t value);

    void vertex_kick(std::uint64_t xyz, bool kick);
    void emit_triangle(const GsVertex& a, const GsVertex& b, const GsVertex& c);
    void draw_sprite(std::uint32_t address, const WideHintItem* item, std::int32_t shift);
    void draw_fade(int q);
    void draw_raster_effect(int q);

    void upload_image();
    std::int32_t texture_for(std::uint64_t tex0);

    void set_wide_hints(std::vector<std::pair<std::uint32_t, std::int32_t>> pairs,
                        std::vector<WideHintItem> items, std::uint32_t start, std::uint32_t end);
    void place_hud(std::span<const PassEntry> entries, int pass);
    void scale_prim(LayerPrim& prim, float cx, float cy, float sx, float sy, bool mark) const;
    void apply_fov_scale(float f);

    // ---- state (read by the renderers and by tests) ----
    GsMemory gs;
    std::vector<LayerPrim> prims;
    std::vector<DecodedTexture> textures;
    std::unordered_map<std::uint64_t, std::int32_t> texture_index;
    std::unordered_map<std::uint64_t, std::vector<TextureVariant>> texture_variants;
    std::unique_ptr<BlockStamps> block_stamps;
    std::uint64_t stamp_serial = 0;
    bool draw_points = false;
    std::array<std::uint32_t, 2> texture_extent{};
    Stats stats;
    std::map<std::string_view, std::uint32_t> notes;
    const MemSource* source = nullptr;
    std::uint64_t background_count = 0;
    std::array<std::uint16_t, 2> raster_modes{};
    std::vector<LineShiftRecord> raster_records;
    const std::vector<std::uint32_t>* raster_table = nullptr;
    std::unique_ptr<UploadedBlocks> uploaded_blocks;

    // Register file.
    struct Registers {
        std::uint64_t prim = 0;
        std::uint64_t prmodecont = 1;
        std::uint64_t prmode = 0;
        std::uint64_t rgbaq = 0x3F80000080808080ull;
        std::uint64_t uv = 0;
        std::uint64_t st = 0;
        std::uint32_t q = 0x3F800000u;  // Q taken over by PACKED RGBAQ, float bits
        std::array<std::uint64_t, 2> tex0{}, tex1{}, clamp{}, test{}, frame{};
        std::array<std::uint64_t, 2> alpha{0x44, 0x44};
        std::array<std::uint64_t, 2> scissor{kDefaultScissor, kDefaultScissor};
        std::uint64_t bitbltbuf = 0, trxpos = 0, trxreg = 0;
    } regs;
    static constexpr std::uint64_t kDefaultScissor = std::uint64_t{639} << 16 | std::uint64_t{447} << 48;

    std::array<GsVertex, 3> vertex_queue{};
    std::uint32_t vertex_count = 0;

    std::vector<std::uint8_t> image_data;
    std::uint64_t image_expected = 0;

    // GIF state.
    std::uint64_t gif_tag = 0;
    std::uint64_t gif_regs = 0;
    std::uint64_t gif_pending = 0;
    std::uint64_t gif_writes = 0;
    std::uint32_t gif_flg = 0;
    std::uint32_t gif_nreg = 16;
    std::uint32_t gif_index = 0;

    // Wide hints and placement inputs.
    std::vector<std::pair<std::uint32_t, std::int32_t>> hint_pairs;
    std::vector<WideHintItem> hint_items;
    std::uint32_t hint_start = 0;
    std::uint32_t hint_end = 0;
    std::int32_t wide_margin = 0;
    bool frontend_wide = false;

    float hud_scale = 1.0f;
    float fov_scale = 1.0f;
    float offset_x = 1728.0f;
    float offset_y = 1824.0f;
    float display_width = 640.0f;
    float display_height = 448.0f;

    std::unordered_map<std::uint64_t, OpaqueBox> opaque_bounds;

    // Upper bound of DMA data one chain may pass to the GIF.
    static constexpr std::uint64_t kChainDataLimit = 32ull * 1024 * 1024;

private:
    void start_build();
    void note(std::string_view text) { ++notes[text]; }
    std::uint32_t context() const;
    std::uint64_t effective_prim() const;
    void line_quad(const GsVertex& a, const GsVertex& b);
    void sprite_rect(const GsVertex& a, const GsVertex& b);
    void run_tag(std::uint64_t lo, std::uint64_t hi);
    void context_reset(std::uint32_t ctx);
    void full_screen_sprite(std::uint64_t prim, std::uint64_t rgbaq);

    // Placement helpers (gs_2d_placement.cpp).
    struct SpriteArray {
        std::uint32_t base = 0;
        std::uint32_t count = 0;
        bool world = false;
    };
    void collect_sprite_owner(std::uint32_t owner, bool world, std::vector<std::uint32_t>& world_list,
                              std::vector<SpriteArray>& arrays) const;
    std::optional<OpaqueBox> opaque_box(const LayerPrim& p);

    // The FNV-1a digests of recent transfers' bytes: the 2D layer sends the same images frame
    // after frame, and comparing bytes is many times faster than digesting them again.
    struct UploadDigest {
        std::vector<std::uint8_t> bytes;
        std::uint64_t digest = 0;
    };
    std::uint64_t upload_digest();
    std::unordered_multimap<std::uint64_t, UploadDigest> upload_digests_;
    std::size_t upload_digest_bytes_ = 0;

    std::vector<GifQuadword> dma_scratch_;
    std::vector<PassEntry> pass_entries_;
    std::vector<std::uint32_t> sort_words_;
    std::vector<std::uint64_t> sort_keys_;
    std::uint64_t chain_data_ = 0;
};

}  // namespace mr
