// The scene render pass: a collected Frame becomes the frame triangles, their textures, the draw
// groups and the draw order the back ends read; on the software path it is also rasterized here.
#include "game/gfx/scene_renderer.hpp"

#include "common/parallel_for.hpp"
#include "game/gfx/software_rasterizer.hpp"
#include "game/machine/ee_ram.hpp"
#include "game/machine/gs_memory.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace mr {

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Environments outside the sorted passes: drawn first, in list order.
constexpr std::uint8_t kNoEnvironment = 255;
// 512 buckets of 16 values cover 0 to 8191, so the top value lands in bucket 8191 / 16 = 511.
// sort_pass indexes with the clamped value unchecked, so the bucket count, the maximum and the
// divisor must change together.
constexpr std::size_t kSortBuckets = 512;
constexpr std::int32_t kSortValueMax = 8191;

void add_raster_stats(SceneStats& stats, const RasterStats& raster) {
    for (std::size_t k = 0; k < raster.size(); ++k) stats.raster[k] += raster[k];
}

// The CLUT base block of a TEX0 value.
std::uint32_t tex0_clut_block(std::uint64_t tex0) {
    // Shifts out the low 37 bits and keeps 14, so the result is at most 0x3FFF.
    return static_cast<std::uint32_t>((tex0 >> 37) & 0x3FFF);
}

// A texture that cannot be decoded: its TEX0, no pixels, a fresh id.
DecodedTexture undecodable(std::uint64_t tex0) {
    DecodedTexture t;
    t.tex0 = tex0;
    t.id = next_texture_id();
    return t;
}

// A failed decode costs only its own texture: the empty result is stored in the caller's map like
// any other, so the same TEX0 is not tried again while its entry lives.
DecodedTexture decode_or_empty(const GsMemory* gs, std::uint64_t tex0) {
    if (gs) {
        try {
            return decode_tex0(*gs, tex0);
        } catch (const std::exception&) {}
    }
    return undecodable(tex0);
}

// Points into a std::map node, which later insertions do not move. Erasing the entry does
// invalidate it, which is why apply_texture_bank clears the render lists after dropping textures.
const DecodedTexture* texture_pointer(const DecodedTexture& t) { return t.pixels.empty() ? nullptr : &t; }

}  // namespace

// Milliseconds since the previous mark, added to a statistics field.
struct SceneRenderer::Lap {
    // Each call of into() ends one interval and starts the next from the same time point, so no
    // time is counted twice or lost between marks.
    Clock::time_point mark = Clock::now();
    void into(double& field) {
        const Clock::time_point now = Clock::now();
        field += milliseconds(now - mark);
        mark = now;
    }
};

// Takes the median of Z / Q over every fifth triangle as the scale from Q to Z, so a few odd
// vertices do not shift it. Q-depth is switched off first, and each early return leaves it off.
void estimate_q_depth(const std::vector<GsTriangle>& triangles, std::int32_t draw_distance,
                      GsContext& context) {
    context.q_depth = 0;
    if (draw_distance <= 1) return;
    std::vector<float> samples;
    samples.reserve(triangles.size() / 5 * 3 + 3);
    for (std::size_t k = 0; k < triangles.size(); k += 5)
        for (const GsVertex& v : triangles[k].v)
            if (v.z >= 2048 && v.z <= 60000 && v.q > 0.0f) samples.push_back(static_cast<float>(v.z) / v.q);
    // Five sampled triangles give at most 15 values, so at least six are needed, which means a
    // frame of 26 triangles or more.
    if (samples.size() < 16) return;
    const auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
    // Only the middle element has to be in place, so no full sort is done. With 16 samples the
    // middle is index 8, the ninth smallest.
    std::nth_element(samples.begin(), middle, samples.end());
    const float r = *middle;
    context.q_scale = r;
    // A tiny Q makes the median huge: the threshold saturates instead of overflowing.
    const float threshold = r / 450.0f;
    // 2147483520 is the largest float below 2^31; converting anything larger to int32 would be
    // undefined.
    context.z_threshold = threshold >= 2147483520.0f ? INT_MAX : static_cast<std::int32_t>(threshold);
    context.q_depth = 1;
}

// The four lists go together: groups and order hold indices into the frame triangles, and the
// textures run parallel to them.
void SceneRenderer::clear_render_lists() {
    frame_triangles_.clear();
    triangle_textures_.clear();
    draw_groups_.clear();
    draw_order_.clear();
}

SceneStats SceneRenderer::render(const Frame& frame, const Frame* previous, float factor, RgbaImage* target) {
    const Clock::time_point start = Clock::now();
    Lap lap;
    SceneStats stats = frame.stats;
    clear_render_lists();
    gs_context_ = frame.gs_context;

    // A copy, because interpolation and the VU1 run write into the draws, while the Frame must
    // stay as collected to be rendered again with another factor.
    std::vector<ModelDraw> draws = frame.draws;
    std::uint64_t list_count = std::min<std::uint64_t>(frame.list_draw_count, draws.size());
    // A NaN factor draws the current tick as it is, as does a factor of 1 or more.
    if (previous && factor < 1.0f) interpolate(draws, list_count, *previous, std::max(factor, 0.0f), stats);
    // List draws come first and unit parts follow. Interpolation inserts vanished map models at
    // the end of the list part and raises the count: with 6 list draws of 10 and 2 inserted, the
    // unit parts start at 8 instead of 6.
    const auto n_list = static_cast<std::size_t>(std::min<std::uint64_t>(list_count, draws.size()));

    run_draws(draws, frame);
    for (const ModelDraw& draw : draws)
        for (std::size_t k = 0; k < draw.vu_stats.size(); ++k) stats.vu_stats[k] += draw.vu_stats[k];
    lap.into(stats.vu_ms);

    // Must run before the unit parts: it assigns textures to everything in frame_triangles_, which
    // may hold only list triangles at that point, and it creates the GS copy that unit parts
    // without a bank decode from.
    if (ee_ram_ && gs_memory_) render_list_draws(draws, n_list, target, stats, lap);
    render_unit_parts(frame, draws, n_list, target, stats, lap);

    estimate_q_depth(frame_triangles_, draw_distance, gs_context_);
    build_draw_order();
    stats.total_ms = milliseconds(Clock::now() - start);
    return stats;
}

void SceneRenderer::render_list_draws(std::vector<ModelDraw>& draws, std::size_t n_list, RgbaImage* target,
                                      SceneStats& stats, Lap& lap) {
    for (std::size_t k = 0; k < n_list; ++k) {
        ModelDraw& draw = draws[k];
        const auto count = static_cast<std::uint32_t>(draw.triangles.size());
        if (draw.far) {
            if (count == 0) ++stats.far_draws_empty;
            stats.far_triangles += count;
        }
        if (count == 0) continue;
        ++stats.list_draws_with_triangles;
        stats.list_triangles += count;
        // Grouping comes before the insert: it takes the current size of frame_triangles_ as the
        // base index and writes the environment into the triangles that are then copied.
        group_triangles(draw);
        frame_triangles_.insert(frame_triangles_.end(), draw.triangles.begin(), draw.triangles.end());
    }

    // The banks the game keeps in EE memory are searched once per binding, for the CLUT blocks of
    // the first frame's list draws.
    if (!ee_gs_memory_) {
        std::set<std::uint32_t> clut_blocks;
        for (const GsTriangle& t : frame_triangles_) clut_blocks.insert(tex0_clut_block(t.tex0));
        // The banks are uploaded into a copy, so the bound GS memory keeps its contents. The copy
        // lasts until reset() drops it.
        ee_gs_memory_ = std::make_unique<GsMemory>(*gs_memory_);
        ee_bank_count_ = EeRam::upload_texture_banks(*ee_ram_, clut_blocks, *ee_gs_memory_);
    }

    triangle_textures_.reserve(frame_triangles_.size());
    const DecodedTexture* last = nullptr;
    for (const GsTriangle& t : frame_triangles_) {
        // Neighbouring triangles often share a TEX0, so the map is searched only when it changes.
        if (!last || last->tex0 != t.tex0) {
            auto found = ee_textures_.find(t.tex0);
            if (found == ee_textures_.end())
                found = ee_textures_.emplace(t.tex0, decode_or_empty(ee_gs_memory_.get(), t.tex0)).first;
            last = &found->second;
        }
        triangle_textures_.push_back(texture_pointer(*last));
    }
    lap.into(stats.texture_ms);

    if (software_path && target)
        add_raster_stats(stats, software_rasterize(*target, frame_triangles_, ee_textures_, gs_context_));
    stats.ee_banks = ee_bank_count_;
    lap.into(stats.raster_ms);
}

void SceneRenderer::render_unit_parts(const Frame& frame, std::vector<ModelDraw>& draws, std::size_t n_list,
                                      RgbaImage* target, SceneStats& stats, Lap& lap) {
    // Identified part i belongs to draw n_list + i; the loop ends at the shorter of the two lists.
    for (std::size_t i = 0; i < frame.identified.size() && n_list + i < draws.size(); ++i) {
        ModelDraw& draw = draws[n_list + i];
        // The Frame points at the entry; the renderer's model cache holds it under its path.
        const auto cached_entry = model_cache_.find(frame.identified[i].path);
        // Without a cache entry the part's triangles do not enter the frame at all, so triangles
        // and textures stay the same length.
        if (cached_entry == model_cache_.end()) continue;
        ModelCacheEntry& entry = cached_entry->second;
        std::uint32_t image_base = 0, clut_base = 0;
        if (!draw.bones.empty()) {
            image_base = draw.bones[0].extra[0] & 0x3FFF;
            clut_base = (draw.bones[0].extra[1] >> 5) & 0x3FFF;
        }
        const TextureBank* bank = nullptr;
        if (!entry.bank.empty()) {
            const auto cached = bank_cache_.find(entry.bank);
            if (cached != bank_cache_.end()) bank = cached->second.get();
        }
        // The bank is uploaded only when this pair of base blocks is new to the model; later draws
        // with the same pair reuse the GS image and its decoded textures.
        auto [set_at, made] = entry.texture_sets.try_emplace({image_base, clut_base});
        TextureSet& set = set_at->second;
        if (made) {
            set.gs = std::make_unique<GsMemory>();
            if (bank) bank->upload(*set.gs, image_base, clut_base);
        }
        if (entry.bank.empty()) ++stats.models_without_bank;

        // A named bank that is not loaded leaves the set untextured rather than sampling zeros.
        const GsMemory* source = !entry.bank.empty() ? (bank ? set.gs.get() : nullptr)
                                 : ee_gs_memory_     ? ee_gs_memory_.get()
                                                     : gs_memory_;
        for (const GsTriangle& t : draw.triangles)
            if (set.textures.find(t.tex0) == set.textures.end())
                set.textures.emplace(t.tex0, decode_or_empty(source, t.tex0));

        group_triangles(draw);
        frame_triangles_.insert(frame_triangles_.end(), draw.triangles.begin(), draw.triangles.end());
        for (const GsTriangle& t : draw.triangles)
            triangle_textures_.push_back(texture_pointer(set.textures[t.tex0]));
        lap.into(stats.texture_ms);

        // Rasterized per part with its own set, since the same TEX0 can stand for different pixels
        // in two sets.
        if (software_path && target)
            add_raster_stats(stats, software_rasterize(*target, draw.triangles, set.textures, gs_context_));
        lap.into(stats.raster_ms);
    }
}

void SceneRenderer::run_draws(std::vector<ModelDraw>& draws, const Frame& frame) {
    const std::span<const std::uint8_t> ee =
        ee_ram_ ? std::span<const std::uint8_t>(ee_ram_->data(), EeRam::size())
                : std::span<const std::uint8_t>();
    static std::atomic<std::uint64_t> passes{0};
    // The counter is shared by all renderers, so a thread's context left from another pass is
    // recognised as stale. The first pass is 1, which never equals a new Worker's 0.
    const std::uint64_t pass = ++passes;
    parallel_for(draws.size(), render_threads, [&](std::size_t k) { run_draw_copy(draws[k], frame.vu, ee, pass); });
    // Errors are raised only after all tasks have ended, and the first in draw order wins,
    // whichever thread failed first.
    for (const ModelDraw& draw : draws)
        if (!draw.error.empty()) throw std::runtime_error(draw.error);
}

void SceneRenderer::run_draw_copy(ModelDraw& draw, const Vif1Vu1& vu, std::span<const std::uint8_t> ee,
                                  std::uint64_t pass) {
    // Each thread keeps one context: copied whole from the Frame's at the first record of a pass,
    // then brought back to it before each further record by copying only what the last one wrote.
    struct Worker {
        std::unique_ptr<Vif1Vu1> vu;
        std::uint64_t pass = 0;
    };
    thread_local Worker worker;
    if (!worker.vu || worker.pass != pass) {
        worker.vu = std::make_unique<Vif1Vu1>(vu);
        // The marks copied from the Frame's context are cleared, so that they cover only what this
        // thread's records write.
        worker.vu->data_written.fill(0);
        worker.vu->micro_written = 0;
        worker.pass = pass;
    } else {
        worker.vu->restore_from(vu);
    }
    run_draw(draw, *worker.vu, ee);
    static_assert(sizeof(Vif1Vu1::Stats) == sizeof(draw.vu_stats));
    std::memcpy(draw.vu_stats.data(), &worker.vu->stats, sizeof draw.vu_stats);
}

// Fills draw.triangles either from the decoded model or, without one, by running one EE chain per
// bone. Exceptions become draw.error here, so none leaves a parallel task.
void SceneRenderer::run_draw(ModelDraw& draw, Vif1Vu1& vu, std::span<const std::uint8_t> ee) {
    try {
        if (draw.model) {
            draw_model_vu1(vu, *draw.model, draw.bones, draw.triangles);
            return;
        }
        for (std::size_t i = 0; i < draw.bones.size(); ++i) {
            Vif1Vu1::load_bone(vu, draw.bones[i]);
            const std::uint32_t chain = i < draw.chains.size() ? draw.chains[i] : 0;
            Vif1Vu1::run_ee_chain(vu, ee, chain, draw.bones[i].bone, draw.triangles);
        }
    } catch (const std::exception& e) {
        draw.error = e.what();
    }
}

// Splits the triangles into runs of equal bone number, one group each with a half-open index
// range. With base 100 and bones 3, 3, 5 the groups are [100, 102) and [102, 103). A bone number
// outside the tables gets the default environment or the value 0.
void SceneRenderer::group_triangles(ModelDraw& draw) {
    const auto base = static_cast<std::uint32_t>(frame_triangles_.size());
    std::vector<GsTriangle>& t = draw.triangles;
    for (std::size_t start = 0; start < t.size();) {
        const std::int32_t b = t[start].bone;
        std::size_t end = start + 1;
        while (end < t.size() && t[end].bone == b) ++end;
        const bool known = b >= 0 && static_cast<std::size_t>(b) < draw.environment.size();
        const std::uint8_t e = known ? draw.environment[static_cast<std::size_t>(b)] : kDefaultEnvironment;
        const bool valued = b >= 0 && static_cast<std::size_t>(b) < draw.values.size();
        const std::int32_t v = valued ? draw.values[static_cast<std::size_t>(b)] : 0;
        for (std::size_t k = start; k < end; ++k) t[k].environment = e;
        draw_groups_.push_back(
            {e, v, base + static_cast<std::uint32_t>(start), base + static_cast<std::uint32_t>(end)});
        start = end;
    }
}

// Environment 3 follows the unsorted groups, then come the sorted passes 2, 0, 5, 1 and 4. A group
// whose environment no pass takes stays out, which leaves the order shorter than the triangle
// list, so SceneDrawInput::ordered() turns false.
void SceneRenderer::build_draw_order() {
    draw_order_.clear();
    draw_order_.reserve(frame_triangles_.size());
    const auto append = [this](const DrawGroup& g) {
        for (std::uint32_t k = g.first; k < g.end; ++k) draw_order_.push_back(k);
    };
    for (const DrawGroup& g : draw_groups_)
        if (g.environment == kDefaultEnvironment || g.environment == kNoEnvironment) append(g);
    for (const DrawGroup& g : draw_groups_)
        if (g.environment == 3) append(g);
    sort_pass(2, true);
    sort_pass(0, true);
    sort_pass(5, true);
    sort_pass(1, false);
    sort_pass(4, true);
}

void SceneRenderer::sort_pass(std::uint8_t environment, bool from_high) {
    // Buckets of 16 values; inside a bucket environments 0 and 2 run by descending value (the later
    // group first among equals), the others by ascending value (the earlier first).
    std::vector<std::vector<const DrawGroup*>> buckets(kSortBuckets);
    const bool descending = environment == 0 || environment == 2;
    for (const DrawGroup& g : draw_groups_) {
        if (g.environment != environment) continue;
        // Only the bucket choice is clamped: -5 goes to bucket 0 and 9000 to bucket 511, while the
        // comparison inside the bucket uses the full value.
        const std::int32_t k = std::clamp(g.value, 0, kSortValueMax);
        std::vector<const DrawGroup*>& bucket = buckets[static_cast<std::size_t>(k / 16)];
        // Groups with values 40, 35, 40 share bucket 2. Descending, the second 40 goes before the
        // first, giving 40, 40, 35; ascending, it goes after it, giving 35, 40, 40.
        const auto at = std::find_if(bucket.begin(), bucket.end(), [&](const DrawGroup* other) {
            return descending ? other->value <= g.value : other->value > g.value;
        });
        bucket.insert(at, &g);
    }
    const auto append = [this](const std::vector<const DrawGroup*>& bucket) {
        for (const DrawGroup* g : bucket)
            for (std::uint32_t k = g->first; k < g->end; ++k) draw_order_.push_back(k);
    };
    // Bucket order and order inside a bucket are independent. Environments 4 and 5 run from the
    // high bucket down but ascend within each, so 40, 35, 20 is drawn as 35, 40, 20.
    if (from_high)
        for (std::size_t b = kSortBuckets; b-- > 0;) append(buckets[b]);
    else
        for (const auto& bucket : buckets) append(bucket);
}

}  // namespace mr
