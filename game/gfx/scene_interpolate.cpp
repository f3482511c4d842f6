// Blending a Frame towards the previous one for display frames between two game ticks: draws are
// paired by their draw key and their bones' matrices blended element by element; map models seen
// in only one of the two ticks are moved with the camera, whose motion is estimated from map
// models seen in both.
#include "game/gfx/scene_renderer.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_map>

namespace mr {

namespace {

constexpr std::size_t kMatrixFloats = 32;  // the block's two 4x4 matrices
constexpr std::size_t kMaxCameraPairs = 12;
constexpr std::size_t kCameraCandidates = 4;
constexpr double kPivotMin = 1e-12;
constexpr double kAgreement = 1e-4;

bool is_map_model(const ModelDraw& d) { return d.draw_class >= 10 && d.draw_class <= 13; }

// The block with its first matrix replaced by m.
BoneBlock with_matrix(const BoneBlock& block, const Matrix4d& m) {
    BoneBlock out = block;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[4 * r + c] = std::bit_cast<std::uint32_t>(static_cast<float>(m[r][c]));
    return out;
}

double largest_abs(const Matrix4d& m) {
    double largest = 0;
    for (const auto& row : m)
        for (double v : row) largest = std::max(largest, std::fabs(v));
    return largest;
}

// The first bone of d with this bone number, or none.
const BoneDraw* bone_numbered(const ModelDraw& d, std::int32_t bone) {
    for (const BoneDraw& b : d.bones)
        if (b.bone == bone) return &b;
    return nullptr;
}

// The current and previous transform of one map model seen in both ticks.
struct CameraPair {
    Matrix4d current;
    Matrix4d previous;
};

// The camera motion T with current x T = previous for every pair, taken from one of the first
// candidates whose T at least two other pairs agree with.
struct CameraMotion {
    Matrix4d to_previous;
    Matrix4d to_current;
};

std::optional<CameraMotion> estimate_camera(const std::vector<CameraPair>& pairs) {
    const std::size_t candidates = std::min(pairs.size(), kCameraCandidates);
    for (std::size_t i = 0; i < candidates; ++i) {
        const std::optional<Matrix4d> inverse = invert4x4(pairs[i].current);
        if (!inverse) continue;
        const Matrix4d t = mul4x4(*inverse, pairs[i].previous);
        std::size_t tested = 0;
        bool all_agree = true;
        for (std::size_t j = 0; j < pairs.size() && all_agree; ++j) {
            if (j == i) continue;
            const Matrix4d predicted = mul4x4(pairs[j].current, t);
            double error = 0;
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    error = std::max(error, std::fabs(predicted[r][c] - pairs[j].previous[r][c]));
            const double scale = std::max(1.0, largest_abs(pairs[j].previous));
            ++tested;
            // A NaN error is no agreement.
            all_agree = error / scale < kAgreement;
        }
        if (tested < 2 || !all_agree) continue;
        const std::optional<Matrix4d> back = invert4x4(t);
        if (back) return CameraMotion{t, *back};
    }
    return std::nullopt;
}

}  // namespace

BoneBlock lerp_bone_block(const BoneBlock& previous, const BoneBlock& current, float x) {
    // A NaN factor blends nothing, as the render pass treats it.
    if (!(x < 1.0f)) return current;
    BoneBlock out = current;
    const float keep = 1.0f - x;
    for (std::size_t i = 0; i < kMatrixFloats; ++i) {
        const float p = std::bit_cast<float>(previous[i]);
        const float c = std::bit_cast<float>(current[i]);
        if (p == c || !std::isfinite(p) || !std::isfinite(c)) continue;
        const float a = p * keep;
        const float b = c * x;
        out[i] = std::bit_cast<std::uint32_t>(a + b);
    }
    return out;
}

Matrix4d block_matrix(const BoneBlock& block) {
    Matrix4d m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m[r][c] = static_cast<double>(std::bit_cast<float>(block[4 * r + c]));
    return m;
}

Matrix4d mul4x4(const Matrix4d& a, const Matrix4d& b) {
    Matrix4d out;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[r][k] * b[k][c];
            out[r][c] = sum;
        }
    }
    return out;
}

std::optional<Matrix4d> invert4x4(const Matrix4d& m) {
    Matrix4d a = m;
    Matrix4d inv{};
    for (int i = 0; i < 4; ++i) inv[i][i] = 1.0;
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        // Also refuses a NaN pivot.
        if (!(std::fabs(a[pivot][col]) > kPivotMin)) return std::nullopt;
        std::swap(a[pivot], a[col]);
        std::swap(inv[pivot], inv[col]);
        const double d = a[col][col];
        for (int c = 0; c < 4; ++c) {
            a[col][c] /= d;
            inv[col][c] /= d;
        }
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            const double f = a[r][col];
            if (f == 0.0) continue;
            for (int c = 0; c < 4; ++c) {
                a[r][c] -= f * a[col][c];
                inv[r][c] -= f * inv[col][c];
            }
        }
    }
    return inv;
}

void SceneRenderer::interpolate(std::vector<ModelDraw>& draws, std::uint64_t& list_count,
                                const Frame& previous, float x, SceneStats& stats) {
    // Draw key -> index of the previous Frame's draw, -1 when the key is there more than once.
    std::unordered_map<std::uint64_t, std::int64_t> previous_index;
    previous_index.reserve(previous.draws.size());
    for (std::size_t i = 0; i < previous.draws.size(); ++i) {
        const std::uint64_t key = previous.draws[i].key;
        if (key == 0) continue;
        const auto [it, added] = previous_index.emplace(key, static_cast<std::int64_t>(i));
        if (!added) it->second = -1;
    }
    std::unordered_map<std::uint64_t, std::uint32_t> current_count;
    current_count.reserve(draws.size());
    for (const ModelDraw& d : draws)
        if (d.key != 0) ++current_count[d.key];

    std::vector<CameraPair> pairs;
    std::vector<std::size_t> newly_seen;
    for (std::size_t i = 0; i < draws.size(); ++i) {
        ModelDraw& draw = draws[i];
        const bool unique = draw.key != 0 && current_count[draw.key] == 1;
        const auto found = unique ? previous_index.find(draw.key) : previous_index.end();
        const ModelDraw* partner = nullptr;
        if (found != previous_index.end() && found->second >= 0) {
            const ModelDraw& p = previous.draws[static_cast<std::size_t>(found->second)];
            if (p.model == draw.model && p.chains == draw.chains) partner = &p;
        }
        if (!partner) {
            stats.bones_not_interpolated += static_cast<std::uint32_t>(draw.bones.size());
            if (i < list_count && is_map_model(draw) && unique && found == previous_index.end())
                newly_seen.push_back(i);
            continue;
        }
        for (std::size_t j = 0; j < draw.bones.size(); ++j) {
            BoneDraw& bone = draw.bones[j];
            const BoneDraw* before = j < partner->bones.size() && partner->bones[j].bone == bone.bone
                                         ? &partner->bones[j]
                                         : bone_numbered(*partner, bone.bone);
            if (!before) {
                ++stats.bones_not_interpolated;
                continue;
            }
            ++stats.bones_interpolated;
            if (j == 0 && pairs.size() < kMaxCameraPairs &&
                (draw.draw_class == 12 || draw.draw_class == 13) && draw.far_draw == 0)
                pairs.push_back({block_matrix(bone.data), block_matrix(before->data)});
            bone.data = lerp_bone_block(before->data, bone.data, x);
        }
    }

    const std::optional<CameraMotion> camera = pairs.empty() ? std::nullopt : estimate_camera(pairs);
    stats.camera_motion = camera ? 1 : 0;
    // Without a camera motion, newly seen map models are drawn as collected and vanished ones not.
    if (!camera) return;

    for (std::size_t i : newly_seen) {
        for (BoneDraw& bone : draws[i].bones) {
            const Matrix4d then = mul4x4(block_matrix(bone.data), camera->to_previous);
            bone.data = lerp_bone_block(with_matrix(bone.data, then), bone.data, x);
            ++stats.new_map_bones_moved;
        }
    }

    std::vector<ModelDraw> vanished;
    const std::size_t previous_list =
        std::min<std::uint64_t>(previous.list_draw_count, previous.draws.size());
    for (std::size_t i = 0; i < previous_list; ++i) {
        const ModelDraw& p = previous.draws[i];
        if (!is_map_model(p) || p.key == 0 || current_count.count(p.key) != 0) continue;
        if (previous_index.at(p.key) < 0) continue;
        ModelDraw copy = p;
        copy.triangles.clear();
        copy.vu_stats = {};
        copy.error.clear();
        for (BoneDraw& bone : copy.bones) {
            const Matrix4d now = mul4x4(block_matrix(bone.data), camera->to_current);
            bone.data = lerp_bone_block(bone.data, with_matrix(bone.data, now), x);
        }
        vanished.push_back(std::move(copy));
    }
    const std::size_t at = static_cast<std::size_t>(std::min<std::uint64_t>(list_count, draws.size()));
    draws.insert(draws.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(vanished.begin()),
                 std::make_move_iterator(vanished.end()));
    list_count += vanished.size();
    stats.vanished_map_models_carried = static_cast<std::uint32_t>(vanished.size());
}

}  // namespace mr
