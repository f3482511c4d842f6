#include "game/gfx/scene_renderer.hpp"

#include "game/machine/cda_archive.hpp"
#include "game/machine/gs_memory.hpp"
#include "game/machine/world.hpp"

#include <bit>
#include <utility>

namespace mr {

namespace {

// The World's page map and terrain map header as they were before drawing, put back when the
// scope ends, also when the collection throws: draw-side game code must not change the mission.
class WorldPagesKept {
public:
    explicit WorldPagesKept(World& world)
        : world_(world), pages_(world.pages), header_(world.terrain.map_header) {}
    ~WorldPagesKept() {
        world_.pages = std::move(pages_);
        world_.terrain.map_header = std::move(header_);
    }
    WorldPagesKept(const WorldPagesKept&) = delete;
    WorldPagesKept& operator=(const WorldPagesKept&) = delete;

private:
    World& world_;
    PageMap pages_;
    std::vector<std::uint8_t> header_;
};

constexpr std::uint32_t kUnitBodyInstance = 24;  // u32 of a unit record
constexpr std::uint32_t kUnitX = 0;              // f32 of a unit record
constexpr std::uint32_t kUnitZ = 8;

}  // namespace

SceneRenderer::SceneRenderer(const CdaArchive& archive) : archive_(&archive) {}

SceneRenderer::~SceneRenderer() = default;

void SceneRenderer::set_world(const EeRam* ee_ram, const GsMemory* gs_memory) {
    if (ee_ram != ee_ram_ || gs_memory != gs_memory_) reset();
    ee_ram_ = ee_ram;
    gs_memory_ = gs_memory;
}

void SceneRenderer::reset() {
    clear_render_lists();
    ee_gs_memory_.reset();
    ee_textures_.clear();
    ee_bank_count_ = 0;
    // The texture sets are keyed by base blocks that change from mission to mission, and each holds
    // a 4 MiB GS image.
    for (auto& [path, entry] : model_cache_) entry.texture_sets.clear();
    name_cache_.clear();
    named_models_.clear();
    warned_records_.clear();
    far_units_.clear();
    far_units_owner_ = nullptr;
    previous_.reset();
    current_.reset();
}

void SceneRenderer::apply_texture_bank(const TextureBank& bank) {
    if (ee_gs_memory_) bank.upload(*ee_gs_memory_, 0, 0);
    const GsBlockSet written = bank.written_blocks(0, 0);
    bool dropped = false;
    const auto drop_touched = [&](std::map<std::uint64_t, DecodedTexture>& textures) {
        for (auto it = textures.begin(); it != textures.end();) {
            if (tex0_reads_blocks(it->first, written)) {
                it = textures.erase(it);
                dropped = true;
            } else {
                ++it;
            }
        }
    };
    drop_touched(ee_textures_);
    // Models without a bank of their own decode from the renderer's copy or the bound memory.
    for (auto& [path, entry] : model_cache_)
        if (entry.bank.empty())
            for (auto& [bases, set] : entry.texture_sets) drop_touched(set.textures);
    if (dropped) clear_render_lists();
}

void SceneRenderer::tick(Simulation& sim, World& world, const std::vector<std::int32_t>& filter) {
    WorldPagesKept kept(world);
    previous_.reset();
    previous_ = std::move(current_);
    current_ = collect(sim, world, filter);
}

void SceneRenderer::collect_and_render(SceneStats& out, Simulation& sim, World& world, RgbaImage* target,
                                       const std::vector<std::int32_t>& filter) {
    WorldPagesKept kept(world);
    render_once_at_origin(out, sim, world, target, filter);
}

void SceneRenderer::render_once_at_origin(SceneStats& out, Simulation& sim, World& world, RgbaImage* target,
                                          const std::vector<std::int32_t>& filter) {
    if (!free_camera) {
        render_once(out, sim, world, target, filter);
        return;
    }
    // The route map's camera: every unit's body is placed relative to the map camera's origin for
    // this frame, then everything is put back as it was.
    const float camera_x = sim.read_float(kCameraOriginX);
    const float camera_z = sim.read_float(kCameraOriginZ);
    struct SavedPosition {
        std::uint32_t instance;
        float x, z;
    };
    std::vector<SavedPosition> saved;
    for (const UnitRecord& unit : world.units) {
        const std::uint32_t instance = unit.u32(kUnitBodyInstance);
        if (instance == 0) continue;
        saved.push_back({instance, sim.read_float(instance), sim.read_float(instance + 8)});
        sim.write32(instance, std::bit_cast<std::uint32_t>(unit.f32(kUnitX) - origin_x));
        sim.write32(instance + 8, std::bit_cast<std::uint32_t>(unit.f32(kUnitZ) - origin_z));
    }
    sim.write32(kCameraOriginX, std::bit_cast<std::uint32_t>(origin_x));
    sim.write32(kCameraOriginZ, std::bit_cast<std::uint32_t>(origin_z));
    render_once(out, sim, world, target, filter);
    sim.write32(kCameraOriginX, std::bit_cast<std::uint32_t>(camera_x));
    sim.write32(kCameraOriginZ, std::bit_cast<std::uint32_t>(camera_z));
    for (const SavedPosition& p : saved) {
        sim.write32(p.instance, std::bit_cast<std::uint32_t>(p.x));
        sim.write32(p.instance + 8, std::bit_cast<std::uint32_t>(p.z));
    }
}

void SceneRenderer::render_once(SceneStats& out, Simulation& sim, World& world, RgbaImage* target,
                                const std::vector<std::int32_t>& filter) {
    const std::unique_ptr<Frame> frame = collect(sim, world, filter);
    out = render(*frame, nullptr, 1.0f, target);
    out.total_ms += frame->stats.program_load_ms + frame->stats.gather_start_ms + frame->stats.gather_ms;
}

void SceneRenderer::render_interpolated(SceneStats& out, float factor, RgbaImage* target) {
    if (!current_) {
        out = SceneStats{};
        return;
    }
    out = render(*current_, previous_.get(), factor, target);
    out.program_load_ms = 0;
    out.gather_start_ms = 0;
    out.gather_ms = 0;
}

}  // namespace mr
