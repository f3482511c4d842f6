// Collecting one Frame from a running mission: the game's VU1 programs, the model instances the
// Simulation's draw queries list with each bone's VU1 input, unit parts identified as model files,
// far units drawn in borrowed model slots, each bone's GS environment and the environment records.
#include "game/gfx/scene_renderer.hpp"

#include "game/machine/world.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

namespace mr {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds since the mark; the mark moves to now.
double lap(Clock::time_point& mark) {
    const Clock::time_point now = Clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - mark).count();
    mark = now;
    return ms;
}

constexpr std::uint32_t kInstanceBoneCount = 24;  // u32 of a ModelInstance
constexpr std::uint32_t kInstanceBones = 32;      // u32: the InstanceBone array
constexpr std::uint32_t kInstanceBoneSize = 288;
constexpr std::uint32_t kInstanceBonePacket = 4;  // u32 of an InstanceBone
constexpr std::uint32_t kBoneInput = 24;          // 256 bytes of VU1 input in a draw record's area
constexpr std::uint32_t kBoneExtra = 284;         // and 16 further bytes

constexpr std::uint32_t kVifMpg = 0x4A;
constexpr std::uint32_t kProgramCodeWord = 12;  // the MPG code in the program's 16-byte DMA tag
constexpr std::uint32_t kProgramCode = 16;

// The game's environment packets (EE table entries) and the GsContext records each one fills.
struct EnvironmentEntry {
    std::uint32_t entry;
    std::array<int, 2> records;  // -1: none
};
constexpr std::array<EnvironmentEntry, 6> kEnvironmentEntries = {{
    {0x23BBD0, {6, -1}},
    {0x23BC10, {3, -1}},
    {0x23BC50, {2, -1}},
    {0x23BC90, {0, -1}},
    {0x23BCD0, {5, 1}},
    {0x23BD10, {4, -1}},
}};

constexpr std::uint8_t kBelowThresholdEnvironment = 4;

// Sets a flag for the lifetime of the scope and clears it on every way out.
template <typename T>
class FlagScope {
public:
    FlagScope(T& flag, T on, T off) : flag_(flag), off_(off) { flag_ = on; }
    ~FlagScope() { flag_ = off_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    T& flag_;
    T off_;
};

// The Simulation's draw bracket: whatever draw-side code changes is undone when it closes. An
// exception inside also closes it, so that a failed frame does not leave the bracket open for the
// next one (whose save would then keep this frame's state and put it back later).
class DrawBracket {
public:
    explicit DrawBracket(Simulation& sim) : sim_(sim) { sim_.save_for_draw(); }
    ~DrawBracket() {
        if (open_) {
            try {
                sim_.restore_after_draw();
            } catch (...) {}
        }
    }
    void close() {
        open_ = false;
        sim_.restore_after_draw();
    }
    DrawBracket(const DrawBracket&) = delete;
    DrawBracket& operator=(const DrawBracket&) = delete;

private:
    Simulation& sim_;
    bool open_ = true;
};

// A draw record's bone: 256 bytes of VU1 input and 16 further bytes, with the record's patch.
BoneDraw read_bone(const MemSource& ee, const BoneDrawRecord& record) {
    BoneDraw bone;
    bone.bone = record.bone;
    ee.read_words(record.address + kBoneInput, bone.data.data(), bone.data.size());
    ee.read_words(record.address + kBoneExtra, bone.extra.data(), bone.extra.size());
    if (record.patch) {
        for (std::size_t k = 0; k < 3; ++k) {
            const std::int64_t o = std::int64_t{record.patch_offset} + 4 + 16 * std::int64_t(k);
            if (o >= 0 && o < 256) bone.data[static_cast<std::size_t>(o / 4)] = record.patch_values[k];
        }
    }
    return bone;
}

// Draw records name bones of the instance by an s32 of game data: one outside the instance's bones
// (or beyond the most a model can have) would size the per-bone tables without bound.
bool bone_in_range(const BoneDrawRecord& record, std::uint32_t instance_bones) {
    return record.bone >= 0 && record.bone < SceneRenderer::kMaxBones &&
           static_cast<std::uint32_t>(record.bone) < instance_bones;
}

}  // namespace

bool read_gs_context_record(const MemSource& ee, std::uint32_t entry, GsContext::Record& record) {
    const std::uint32_t p = ee.read32(entry + 4);
    if (p < 0x100000 || p > 0x1FFFFFF) return false;
    if ((ee.read32(p + 16) >> 24) != 0x6C) return false;  // VIF UNPACK V4-32
    const std::uint32_t nloop = ee.read32(p + 20) & 0x7FFF;
    if (nloop < 1 || nloop > 16) return false;
    if ((ee.read32(p + 24) >> 28) != 1) return false;    // NREG 1
    if ((ee.read32(p + 28) & 0xF) != 0xE) return false;  // REGS[0] A+D
    GsContext::Record read = record;
    for (std::uint32_t i = 0; i < nloop; ++i) {
        const std::uint32_t at = p + 36 + 16 * i;
        const std::uint64_t data = ee.read32(at) | std::uint64_t{ee.read32(at + 4)} << 32;
        switch (ee.read32(at + 8) & 0xFF) {
            case 0x48:
                read.test = data;
                break;
            case 0x43:
                read.alpha = data;
                break;
            case 0x15:
                read.tex1 = data;
                break;
            case 0x4F:
                read.zbuf = data;
                break;
            case 0x4B:
                read.fba = data;
                break;
            case 0x09:
                read.clamp = data;
                break;
            default:
                break;
        }
    }
    record = read;
    return true;
}

struct SceneRenderer::Collection {
    Simulation& sim;
    World& world;
    Frame& frame;
    const MemSource& ee;

    // One item of the Simulation's draw lists as a ModelDraw of the instance's own EE packets.
    ModelDraw list_draw(const Simulation::DrawItem& item, bool far) {
        ModelDraw draw;
        draw.instance = item.instance;
        draw.flag = item.flag;
        draw.key = item.draw_key;
        draw.draw_class = item.draw_class;
        draw.far = draw.far_draw = far ? 1 : 0;
        const std::uint32_t bones = ee.read32(item.instance + kInstanceBones);
        const std::uint32_t count = ee.read32(item.instance + kInstanceBoneCount);
        for (const BoneDrawRecord& record : sim.draw_bones(item.instance, item.table_kind)) {
            if (!bone_in_range(record, count)) continue;
            const std::uint32_t chain = ee.read32(
                bones + kInstanceBoneSize * static_cast<std::uint32_t>(record.bone) + kInstanceBonePacket);
            if (chain == 0) continue;
            draw.bones.push_back(read_bone(ee, record));
            draw.records.push_back(record);
            draw.chains.push_back(chain);
        }
        return draw;
    }

    bool has_bones(const Simulation::DrawItem& item) const {
        return ee.read32(item.instance + kInstanceBones) != 0 &&
               ee.read32(item.instance + kInstanceBoneCount) != 0;
    }
};

std::unique_ptr<SceneRenderer::Frame> SceneRenderer::collect(Simulation& sim, World& world,
                                                             const std::vector<std::int32_t>& /*filter*/) {
    auto frame = std::make_unique<Frame>();
    Clock::time_point mark = Clock::now();
    const MemSource& ee = sim;
    Collection c{sim, world, *frame, ee};

    // The game's 16 VU1 programs: each table word points at a DMA tag whose VIF code is an MPG to
    // micro address 0, followed by the code.
    Vif1Vu1::ProgramCode programs;
    std::vector<std::uint32_t> addresses;
    for (std::uint32_t i = 0; i < 16; ++i) {
        const std::uint32_t w = ee.read32(kProgramTable + 4 * i);
        addresses.push_back(w);
        std::vector<std::uint8_t> code;
        const std::uint32_t mpg = ee.read32(w + kProgramCodeWord);
        if ((mpg >> 24) == kVifMpg && (mpg & 0xFFFF) == 0) {
            const std::uint32_t num = (mpg >> 16) & 0xFF;
            std::vector<std::uint32_t> words(2 * std::size_t(num ? num : 256));
            ee.read_words(w + kProgramCode, words.data(), words.size());
            code.resize(4 * words.size());
            for (std::size_t k = 0; k < words.size(); ++k)
                for (std::size_t b = 0; b < 4; ++b)
                    code[4 * k + b] = static_cast<std::uint8_t>(words[k] >> (8 * b));
        }
        programs.push_back(std::move(code));
    }
    frame->vu.binder = vu1_binder;
    Vif1Vu1::load_programs(frame->vu, std::move(programs), std::move(addresses));
    frame->vu.native_program7 = native_program7;
    frame->vu.decoded = decoded_programs;
    frame->vu.translation = translation;
    frame->vu.check_mode = check_mode;

    // Fog colour: R, G, B in the low three bytes.
    const std::uint32_t fog_address =
        sim.fog_colour_address ? sim.fog_colour_address : sim.view_records[2] + 16;
    const std::uint32_t fog = ee.read32(fog_address);
    frame->gs_context.fog_color = {static_cast<std::uint8_t>(fog), static_cast<std::uint8_t>(fog >> 8),
                                   static_cast<std::uint8_t>(fog >> 16)};
    frame->stats.program_load_ms += lap(mark);

    sim.draw_distance_factor = static_cast<float>(draw_distance);
    sim.extended_fog = fog_extended ? 1 : 0;
    FlagScope<std::int32_t> widening(sim.extra_view_width, extra_width, 0);

    if (ee_ram_ && gs_memory_) {
        frame->stats.gather_start_ms += lap(mark);
        // A free camera outside the route map has written its origin into the camera words: the
        // map's window is placed again around it (the caller keeps the World's pages as they were).
        if (free_camera && !map_view) sim.routines.map_update(sim);
        std::vector<Simulation::DrawItem> items = sim.map_model_list();
        items.insert(items.end(), sim.view_record_draws.begin(), sim.view_record_draws.end());
        items.insert(items.end(), sim.effect_projectiles.begin(), sim.effect_projectiles.end());
        for (const Simulation::DrawItem& item : items)
            if (c.has_bones(item)) frame->draws.push_back(c.list_draw(item, false));

        if (draw_distance >= 2 || extra_width >= 1) {
            DrawBracket bracket(sim);
            const float radius = std::max(450.0f * static_cast<float>(draw_distance) + 100.0f, 1000.0f);
            const Simulation::FarMapStats far = sim.far_map_draws(
                draw_distance, radius,
                [&](const std::vector<Simulation::DrawItem>& batch) {
                    for (const Simulation::DrawItem& item : batch) {
                        if (!c.has_bones(item)) continue;
                        ModelDraw draw = c.list_draw(item, true);
                        if (draw.bones.empty()) continue;
                        frame->draws.push_back(std::move(draw));
                        ++frame->stats.far_map_draws_kept;
                    }
                },
                extra_width);
            bracket.close();
            frame->stats.far_map_tiles_examined = far.counters[0];
            frame->stats.far_map_tiles_culled = far.counters[1];
            frame->stats.far_map_batches = far.counters[3];
        }
        frame->list_draw_count = frame->draws.size();
    }

    for (std::int32_t unit = 0; unit < world.unit_count; ++unit) add_unit_parts(c, unit, false);

    if (draw_distance >= 2 && !free_camera)
        add_far_units(c);
    else if (draw_distance < 2)
        far_units_.clear();

    // Each bone's GS environment: below the threshold for flagged list draws 4, else the default 6
    // or the record's own.
    const std::int32_t threshold = sim.draw_item_threshold();
    for (std::size_t k = 0; k < frame->draws.size(); ++k) {
        ModelDraw& draw = frame->draws[k];
        const std::int32_t limit = (k < frame->list_draw_count && draw.flag) ? threshold : -1;
        std::int32_t largest = 0;
        for (const BoneDrawRecord& record : draw.records) largest = std::max(largest, record.bone);
        draw.environment.assign(static_cast<std::size_t>(largest) + 1, kDefaultEnvironment);
        draw.values.assign(static_cast<std::size_t>(largest) + 1, 0);
        for (const BoneDrawRecord& record : draw.records) {
            std::uint8_t environment = kDefaultEnvironment;
            if ((record.draw_flags & 0x80) == 0 && limit >= 0 && record.draw_value < limit) {
                environment = kBelowThresholdEnvironment;
            } else if (record.draw_flags & 1) {
                environment = static_cast<std::uint8_t>((record.draw_flags >> 1) & 0xF);
                if (environment >= 7) {
                    ++frame->stats.bones_environment_over_6;
                    environment = kDefaultEnvironment;
                }
            }
            draw.environment[static_cast<std::size_t>(record.bone)] = environment;
            draw.values[static_cast<std::size_t>(record.bone)] = record.draw_value;
        }
    }

    // The GS environment records, read one after another into one record.
    GsContext::Record record;
    bool all_read = true;
    for (const EnvironmentEntry& e : kEnvironmentEntries) {
        if (!read_gs_context_record(ee, e.entry, record)) all_read = false;
        for (const int r : e.records)
            if (r >= 0) frame->gs_context.records[static_cast<std::size_t>(r)] = record;
    }
    frame->gs_context.records_loaded = all_read ? 1 : 0;

    frame->stats.gather_ms += lap(mark);
    return frame;
}

void SceneRenderer::add_unit_parts(Collection& c, std::int32_t unit, bool far) {
    const std::vector<Simulation::DrawItem> parts = c.sim.unit_model_list(unit);
    if (parts.empty()) return;
    FlagScope<std::uint8_t> drawing(c.sim.unit_drawing, 1, 0);
    SceneStats& stats = c.frame.stats;
    ++stats.units_with_parts;
    if (far) ++stats.far_units_with_parts;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const Simulation::DrawItem& part = parts[k];
        const std::string path = identify_model(c.sim, part, stats);
        if (path.empty()) {
            ++stats.unit_parts_not_drawn;
            continue;
        }
        ModelCacheEntry& entry = load_model(path);
        const std::uint32_t count = c.ee.read32(part.instance + kInstanceBoneCount);
        if (count != entry.model->bone_count()) {
            ++stats.unit_parts_not_drawn;
            continue;
        }
        ModelDraw draw;
        draw.instance = part.instance;
        draw.model = entry.model.get();
        draw.flag = part.flag;
        for (const BoneDrawRecord& record : c.sim.draw_bones(part.instance, part.table_kind)) {
            if (!bone_in_range(record, count)) continue;
            draw.bones.push_back(read_bone(c.ee, record));
            draw.records.push_back(record);
        }
        if (draw.bones.empty()) continue;
        ++stats.unit_parts_drawn;
        stats.unit_part_bones += static_cast<std::uint32_t>(draw.bones.size());
        c.frame.identified.push_back({static_cast<std::uint32_t>(unit), part, &entry, path});
        draw.far = draw.far_draw = far ? 1 : 0;
        draw.key = (std::uint64_t{1} << 63) | (std::uint64_t(std::uint32_t(unit)) << 16) | k;
        draw.draw_class = 1;
        c.frame.draws.push_back(std::move(draw));
    }
}

void SceneRenderer::add_far_units(Collection& c) {
    Simulation& sim = c.sim;
    SceneStats& stats = c.frame.stats;
    if (far_units_owner_ != &sim) {
        far_units_.clear();
        far_units_owner_ = &sim;
    }
    DrawBracket bracket(sim);

    const std::vector<std::int32_t> candidates =
        sim.far_unit_candidates(static_cast<float>(draw_distance), 24 * draw_distance);
    const std::vector<std::int32_t> slots = sim.free_model_slots();
    auto contains = [](const std::vector<std::int32_t>& list, std::int32_t v) {
        return std::find(list.begin(), list.end(), v) != list.end();
    };
    std::erase_if(far_units_, [&](const auto& e) {
        return !contains(candidates, e.first) || !contains(slots, e.second.slot);
    });

    std::set<std::pair<std::int32_t, std::int32_t>> used;  // (pass, slot)
    std::int32_t passes = 0;
    for (const auto& [unit, e] : far_units_) {
        used.insert({e.pass, e.slot});
        passes = std::max(passes, e.pass + 1);
    }
    if (!slots.empty()) {
        for (const std::int32_t unit : candidates) {
            if (far_units_.count(unit)) continue;
            for (std::int32_t pass = 0;; ++pass) {
                const auto free = std::find_if(slots.begin(), slots.end(), [&](std::int32_t s) {
                    return !used.count({pass, s});
                });
                if (free == slots.end()) continue;
                used.insert({pass, *free});
                FarUnitEntry entry;
                entry.slot = *free;
                entry.pass = pass;
                far_units_[unit] = std::move(entry);
                passes = std::max(passes, pass + 1);
                break;
            }
        }
    }

    const std::int32_t tick = static_cast<std::int32_t>(sim.tick_counter());
    for (std::int32_t pass = 0; pass < passes; ++pass) {
        bool any = false;
        for (auto& [unit, e] : far_units_) {
            if (e.pass != pass) continue;
            any = true;
            if (e.valid && e.appearance_key == sim.unit_model_key(unit)) {
                for (std::size_t i = 0; i < e.regions.size(); ++i)
                    sim.write_ee_bytes(e.regions[i].address, e.saved[i].data(), e.saved[i].size());
                sim.set_unit_model_refs(unit, e.refs);
            } else {
                sim.create_unit_models(unit, e.slot);
                e.last_update_tick = -1;
                ++stats.far_unit_models_created;
            }
            if (e.last_update_tick != tick) {
                sim.update_model_slot(e.slot);
                e.last_update_tick = tick;
            }
        }
        for (auto& [unit, e] : far_units_)
            if (e.pass == pass) add_unit_parts(c, unit, true);
        for (auto& [unit, e] : far_units_) {
            if (e.pass != pass) continue;
            e.regions = sim.unit_slot_regions(e.slot);
            e.saved.assign(e.regions.size(), {});
            for (std::size_t i = 0; i < e.regions.size(); ++i)
                sim.read_ee_bytes(e.regions[i].address, e.regions[i].size, e.saved[i]);
            e.refs = sim.unit_model_refs(unit);
            e.appearance_key = sim.unit_model_key(unit);
            e.valid = true;
        }
        if (any) ++stats.far_unit_passes;
    }
    stats.far_unit_candidates = static_cast<std::uint32_t>(candidates.size());
    bracket.close();
}

}  // namespace mr
