#pragma once
// The scene renderer: turns the 3D part of a running mission into frames of GS triangles. Once per
// game tick it collects a Frame from the bound Simulation (the VU1 programs the game uploaded, one
// ModelDraw per model instance with each bone's VU1 input, and the GS environment of the models);
// it keeps the current and the previous Frame, and each display frame renders the current one
// blended towards the previous one.
//
// What a reader must not miss: collecting runs the game's own draw-side code, which writes EE pages
// of the mission. `tick` and `collect_and_render` put the World's page map and terrain map header
// back afterwards, also when the collection throws, so drawing never changes the mission.
//
// <windows.h> defines `far` and `near` as empty macros (a leftover of 16-bit pointers), which would
// erase `ModelDraw::far`: this header sets them aside while it is read and gives a Windows source
// that included <windows.h> first its macros back at the end.
#pragma push_macro("far")
#pragma push_macro("near")
#undef far
#undef near

#include "game/gfx/model_file.hpp"
#include "game/gfx/texture.hpp"
#include "game/gfx/texture_bank.hpp"
#include "game/gfx/unit_list.hpp"
#include "game/gfx/vif1_vu1.hpp"
#include "game/machine/simulation.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace mr {

// The GS environment of a bone that names none (and of every bone of a frame without records).
inline constexpr std::uint8_t kDefaultEnvironment = 6;

class CdaArchive;
class EeRam;
class GsMemory;
struct RgbaImage;
struct World;

// The GS environment of the models.
struct GsContext {
    // One environment record: the six GS register values of context 2.
    struct Record {
        std::uint64_t test = 0x5000D;
        std::uint64_t alpha = 0x44;
        std::uint64_t tex1 = 0;
        std::uint64_t zbuf = 0x3200008C;
        std::uint64_t fba = 0;
        std::uint64_t clamp = 0;
        bool operator==(const Record&) const = default;
    };
    float offset_x = 1728.0f;  // 2048 - 320
    float offset_y = 1824.0f;  // 2048 - 224
    std::array<std::uint8_t, 3> fog_color = {139, 159, 173};
    std::uint32_t z_max = 0xFFFF;
    std::array<Record, 7> records{};
    std::uint8_t records_loaded = 0;  // all six EE environment packets were read
    // Filled by the render pass.
    std::uint8_t q_depth = 0;
    float q_scale = 0;
    std::int32_t z_threshold = 0;
};

// Statistics of one scene frame, in the order of their numbers (1..63). Times are milliseconds.
struct SceneStats {
    std::uint32_t units_with_parts = 0;             // 1
    std::uint32_t unit_parts_drawn = 0;             // 2
    std::uint32_t unit_part_bones = 0;              // 3
    std::uint32_t unit_parts_not_drawn = 0;         // 4
    std::uint32_t models_without_bank = 0;          // 5 (render)
    std::uint32_t parts_named = 0;                  // 6
    std::uint32_t parts_name_failed = 0;            // 7
    std::uint32_t list_draws_with_triangles = 0;    // 8 (render)
    std::uint32_t list_triangles = 0;               // 9 (render)
    std::uint32_t ee_banks = 0;                     // 10 (render)
    std::uint32_t bones_environment_over_6 = 0;     // 11
    std::uint32_t far_map_tiles_examined = 0;       // 12
    std::uint32_t far_map_tiles_culled = 0;         // 13
    std::uint32_t far_map_batches = 0;              // 14
    std::uint32_t far_map_draws_kept = 0;           // 15
    std::uint32_t far_draws_empty = 0;              // 16 (render)
    std::uint32_t far_triangles = 0;                // 17 (render)
    std::uint32_t far_units_with_parts = 0;         // 18
    std::uint32_t far_unit_passes = 0;              // 19
    std::uint32_t far_unit_models_created = 0;      // 20
    std::uint32_t far_unit_candidates = 0;          // 21
    std::uint32_t bones_interpolated = 0;           // 22
    std::uint32_t bones_not_interpolated = 0;       // 23
    std::uint32_t new_map_bones_moved = 0;          // 24
    std::uint32_t vanished_map_models_carried = 0;  // 25
    std::uint8_t camera_motion = 0;                 // 26
    std::array<std::uint32_t, 24> vu_stats{};       // 27..50 (render)
    std::array<std::uint32_t, 6> raster{};          // 51..56 (render)
    double program_load_ms = 0;                     // 57
    double gather_start_ms = 0;                     // 58
    double gather_ms = 0;                           // 59
    double vu_ms = 0;                               // 60 (render)
    double texture_ms = 0;                          // 61 (render)
    double raster_ms = 0;                           // 62 (render)
    double total_ms = 0;                            // 63 (render; render_once adds 57..59)
    bool operator==(const SceneStats&) const = default;
};

// A run of frame triangles with one GS environment and one sort value: the triangles first .. end - 1
// of the renderer's frame triangles, drawn with environment record `environment` (0..6).
struct DrawGroup {
    std::uint8_t environment = 0;
    std::int32_t value = 0;  // the bone's draw value, the sort key
    std::uint32_t first = 0;
    std::uint32_t end = 0;
    bool operator==(const DrawGroup&) const = default;
};

// The depth scale for near geometry at an extended draw distance: from every fifth triangle's
// vertices with 2048 <= Z <= 60000 and Q > 0, the median of Z / Q becomes `q_scale` and (divided by
// 450) `z_threshold`, and `q_depth` is set; with fewer than 16 samples, or at draw distance 1,
// `q_depth` stays 0.
void estimate_q_depth(const std::vector<GsTriangle>& triangles, std::int32_t draw_distance, GsContext& context);

// A model's texture bank uploaded at one pair of base blocks, and the textures decoded from it.
struct TextureSet {
    std::unique_ptr<GsMemory> gs;
    std::map<std::uint64_t, DecodedTexture> textures;
};

// A model file loaded for the scene and the texture bank chosen for it.
struct ModelCacheEntry {
    std::unique_ptr<ModelFile> model;
    std::string bank;  // archive path; empty: none
    // The render pass's textures, by (image base block, CLUT base block).
    std::map<std::pair<std::uint32_t, std::uint32_t>, TextureSet> texture_sets;
};

// An archive file that may be a model, for the content match.
struct ModelFileCandidate {
    std::string path;
    std::vector<std::uint8_t> bytes;
};

// One model instance to draw.
struct ModelDraw {
    std::uint32_t instance = 0;
    const ModelFile* model = nullptr;  // set for unit parts drawn from a model file
    std::vector<BoneDraw> bones;
    std::vector<std::uint32_t> chains;  // per bone its EE packet address (draws without a model file)
    std::vector<GsTriangle> triangles;  // the render pass's output
    std::vector<BoneDrawRecord> records;
    std::uint8_t flag = 0;
    std::uint8_t far = 0;
    std::uint64_t key = 0;
    std::int32_t draw_class = 0;
    std::uint8_t far_draw = 0;
    std::vector<std::uint8_t> environment;  // per bone number: GsContext record 0..6
    std::vector<std::int32_t> values;       // per bone number: draw value
    std::array<std::uint32_t, 24> vu_stats{};
    std::string error;
};

// A unit part drawn from a model file.
struct IdentifiedModel {
    std::uint32_t unit = 0;
    Simulation::DrawItem item;
    const ModelCacheEntry* entry = nullptr;
    std::string path;
};

// A far unit drawn in a borrowed model slot, with the slot's memory kept for the next ticks.
struct FarUnitEntry {
    std::int32_t slot = -1;
    std::int32_t pass = 0;
    bool valid = false;
    std::uint32_t appearance_key = 0;
    std::int32_t last_update_tick = -1;
    std::vector<Simulation::SlotRegion> regions;
    std::vector<std::vector<std::uint8_t>> saved;
    Simulation::UnitModelRefs refs;
};

// Reads one GS environment packet of the game (the EE entry's packet word at +4) into the record;
// false, leaving it unchanged, when the packet is not one V4-32 UNPACK of an A+D GIF packet.
bool read_gs_context_record(const MemSource& ee, std::uint32_t entry, GsContext::Record& record);

// Frame interpolation helpers. A bone block is a BoneDraw's 256 bytes of VU1 input; its first 32
// floats are two 4x4 matrices, the first of them the bone's transform.
using BoneBlock = std::array<std::uint32_t, 64>;
using Matrix4d = std::array<std::array<double, 4>, 4>;  // [row][column]
// The block between the previous tick (x = 0) and the current one (x >= 1): the two matrices are
// blended element by element; a float equal in both ticks or not finite in either keeps the
// current value, and the last 32 floats are the current ones.
BoneBlock lerp_bone_block(const BoneBlock& previous, const BoneBlock& current, float x);
// The block's first 16 floats, row by row.
Matrix4d block_matrix(const BoneBlock& block);
// a x b.
Matrix4d mul4x4(const Matrix4d& a, const Matrix4d& b);
// The inverse by Gauss-Jordan elimination with partial pivoting; none when a pivot is not above
// 1e-12 in size.
std::optional<Matrix4d> invert4x4(const Matrix4d& m);

class SceneRenderer {
public:
    struct Frame {
        Vif1Vu1 vu;
        std::vector<ModelDraw> draws;
        std::uint64_t list_draw_count = 0;
        std::vector<IdentifiedModel> identified;
        GsContext gs_context;
        SceneStats stats;
    };

    // EE addresses the collection reads.
    static constexpr std::uint32_t kProgramTable = 0x39AC60;  // 16 words: the VU1 programs' DMA tags
    static constexpr std::uint32_t kCameraOriginX = 0x3108F0;
    static constexpr std::uint32_t kCameraOriginZ = 0x3108F8;
    // Bones that a model image may have at most; draw records name bones below it.
    static constexpr std::int32_t kMaxBones = 512;

    explicit SceneRenderer(const CdaArchive& archive);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Binds the mission's EE image and the GS memory; a change of either resets first.
    void set_world(const EeRam* ee_ram, const GsMemory* gs_memory);
    // Forgets the Frames and everything keyed by EE addresses.
    void reset();

    // Once per game tick: rotates the Frames and collects a new current one.
    void tick(Simulation& sim, World& world, const std::vector<std::int32_t>& filter);
    std::unique_ptr<Frame> collect(Simulation& sim, World& world, const std::vector<std::int32_t>& filter);
    // A temporary Frame collected and rendered at factor 1; current and previous stay as they are.
    void collect_and_render(SceneStats& out, Simulation& sim, World& world, RgbaImage* target,
                            const std::vector<std::int32_t>& filter);
    void render_once_at_origin(SceneStats& out, Simulation& sim, World& world, RgbaImage* target,
                               const std::vector<std::int32_t>& filter);
    void render_once(SceneStats& out, Simulation& sim, World& world, RgbaImage* target,
                     const std::vector<std::int32_t>& filter);
    // Renders current against previous; all zero without a current Frame.
    void render_interpolated(SceneStats& out, float factor, RgbaImage* target);

    // The render pass: the Frame (blended towards `previous` below factor 1) becomes the frame
    // triangles, one texture per triangle, the draw groups and the draw order; on the software path
    // the triangles are drawn into `target` as well. Returns the Frame's statistics with the render
    // fields filled. A draw whose VU1 run failed raises its message after every draw has run.
    SceneStats render(const Frame& frame, const Frame* previous, float factor, RgbaImage* target);
    // Every draw's VU1 run, in parallel, each on a context equal to the Frame's; then the first
    // draw in list order with an error raises it.
    void run_draws(std::vector<ModelDraw>& draws, const Frame& frame);
    // One draw of render pass `pass` (a number new for each pass) on the calling thread's context.
    static void run_draw_copy(ModelDraw& draw, const Vif1Vu1& vu, std::span<const std::uint8_t> ee,
                              std::uint64_t pass);
    static void run_draw(ModelDraw& draw, Vif1Vu1& vu, std::span<const std::uint8_t> ee);
    // Groups the draw's triangles by runs of one bone, whose environment they take; the groups
    // index the frame triangles from their current end on.
    void group_triangles(ModelDraw& draw);
    void build_draw_order();
    void sort_pass(std::uint8_t environment, bool from_high);

    // A texture bank that the host uploaded into the bound GS memory at base blocks 0 during a
    // mission (a stage epilogue's): written into the renderer's copy too, and the decoded textures
    // that read the blocks it wrote are dropped (the render lists with them, as they point there).
    void apply_texture_bank(const TextureBank& bank);

    // Model and texture-bank identification.
    std::string identify_model(Simulation& sim, const Simulation::DrawItem& item, SceneStats& stats);
    std::string match_model_content(const MemSource& ee, std::uint32_t model);
    void gather_model_files();
    ModelCacheEntry& load_model(const std::string& path);
    bool bank_covers_model(const std::set<std::uint32_t>& clut_blocks, const std::string& path);

    // Blends the render pass's working copy of the current Frame's draws towards the previous
    // Frame by the factor x (0 previous tick .. 1 current tick), moving map models that appeared
    // or vanished with the camera when its motion can be estimated. Vanished map models are
    // inserted at the end of the list draws, and list_count grows by their number.
    static void interpolate(std::vector<ModelDraw>& draws, std::uint64_t& list_count, const Frame& previous,
                            float x, SceneStats& stats);

    // Display options pushed in each display frame.
    bool software_path = true;
    std::int32_t draw_distance = 1;
    bool fog_extended = false;
    std::int32_t extra_width = 0;
    // The view's camera origin.
    bool free_camera = false;
    bool map_view = false;
    float origin_x = 0;
    float origin_z = 0;
    // The switches copied into each Frame's VU1 context: native program 7, decoded programs,
    // translation, check mode.
    bool native_program7 = true;
    bool decoded_programs = true;
    bool translation = true;
    bool check_mode = false;
    // Learns and binds the translations of the programs the table carries no digest for; handed to
    // each Frame's VU1 context (none: the table's digests alone bind).
    std::shared_ptr<Vu1Binder> vu1_binder;
    // Where the identification's notes go (null: nowhere).
    std::FILE* diagnostics = stderr;
    // Threads of the render pass's VU1 runs, the caller's included; 0: one per core.
    std::uint32_t render_threads = 0;

    const CdaArchive& archive() const noexcept { return *archive_; }
    const Frame* current() const noexcept { return current_.get(); }
    const Frame* previous() const noexcept { return previous_.get(); }
    const EeRam* ee_ram() const noexcept { return ee_ram_; }
    const GsMemory* gs_memory() const noexcept { return gs_memory_; }
    const GsContext& gs_context() const noexcept { return gs_context_; }
    const std::map<std::int32_t, FarUnitEntry>& far_units() const noexcept { return far_units_; }
    const std::vector<ModelFileCandidate>& model_candidates() const noexcept { return model_candidates_; }
    const std::map<std::uint32_t, std::string>& name_cache() const noexcept { return name_cache_; }
    // The render pass's output, read by the back ends; the texture pointers stay valid until the
    // next render, reset or applied texture bank.
    const std::vector<GsTriangle>& frame_triangles() const noexcept { return frame_triangles_; }
    const std::vector<const DecodedTexture*>& triangle_textures() const noexcept { return triangle_textures_; }
    const std::vector<DrawGroup>& draw_groups() const noexcept { return draw_groups_; }
    const std::vector<std::uint32_t>& draw_order() const noexcept { return draw_order_; }
    const std::map<std::uint64_t, DecodedTexture>& ee_textures() const noexcept { return ee_textures_; }
    const GsMemory* ee_gs_memory() const noexcept { return ee_gs_memory_.get(); }
    std::uint32_t ee_bank_count() const noexcept { return ee_bank_count_; }
    const std::map<std::string, ModelCacheEntry>& model_cache() const noexcept { return model_cache_; }

private:
    struct Collection;
    struct Lap;
    void render_list_draws(std::vector<ModelDraw>& draws, std::size_t n_list, RgbaImage* target,
                           SceneStats& stats, Lap& lap);
    void render_unit_parts(const Frame& frame, std::vector<ModelDraw>& draws, std::size_t n_list,
                           RgbaImage* target, SceneStats& stats, Lap& lap);
    void clear_render_lists();
    void add_unit_parts(Collection& c, std::int32_t unit, bool far);
    void add_far_units(Collection& c);

    const CdaArchive* archive_;
    std::map<std::string, ModelCacheEntry> model_cache_;
    std::map<std::uint32_t, std::string> name_cache_;
    std::vector<ModelFileCandidate> model_candidates_;
    bool model_files_gathered_ = false;
    std::map<std::string, std::unique_ptr<TextureBank>> bank_cache_;
    std::unique_ptr<UnitList> unit_list_;
    bool unit_list_failed_ = false;
    std::set<std::uint32_t> named_models_;
    std::set<std::uint32_t> warned_records_;

    std::vector<GsTriangle> frame_triangles_;
    std::vector<DrawGroup> draw_groups_;
    std::vector<std::uint32_t> draw_order_;
    std::vector<const DecodedTexture*> triangle_textures_;

    std::map<std::int32_t, FarUnitEntry> far_units_;
    const Simulation* far_units_owner_ = nullptr;

    GsContext gs_context_;
    std::unique_ptr<Frame> current_;
    std::unique_ptr<Frame> previous_;

    const EeRam* ee_ram_ = nullptr;
    const GsMemory* gs_memory_ = nullptr;
    std::map<std::uint64_t, DecodedTexture> ee_textures_;
    std::unique_ptr<GsMemory> ee_gs_memory_;
    std::uint32_t ee_bank_count_ = 0;
};

}  // namespace mr

#pragma pop_macro("near")
#pragma pop_macro("far")
