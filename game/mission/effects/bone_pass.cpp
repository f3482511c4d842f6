// The bone pass: world rotation and position of every bone of an instance, parents first, from
// the local matrices and translations that animation wrote, and the matrix routines it uses.

#include "game/machine/ee_math.hpp"
#include "game/mission/effects/animation.hpp"
#include "game/mission/effects/model_instances.hpp"

#include <bit>
#include <stdexcept>

namespace mr {

namespace {

using namespace instance_field;
using namespace bone_field;
// The most bones a model has: a longer parent walk can only be a damaged chain.
constexpr int kParentLinkLimit = 256;

// Input for the instance's own rotation in pose_bones: rotating it yields a matrix that holds the
// three angles and nothing else.
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// p := p x m over four components, each sum ((t0 + t1) + t2) + t3.
void row_times(float p[4], const float m[16]) {
    // Each column sum reads all four old components, so the results stay in out until the last one
    // is done.
    float out[4];
    for (int j = 0; j < 4; ++j) out[j] = ((p[0] * m[j] + p[1] * m[4 + j]) + p[2] * m[8 + j]) + p[3] * m[12 + j];
    for (int j = 0; j < 4; ++j) p[j] = out[j];
}

// Called after each step up to a parent: 256 steps pass and the 257th throws, so a chain that
// loops ends in an exception instead of hanging.
void count_link(int& links) {
    if (++links > kParentLinkLimit) throw std::runtime_error("model bone chain does not terminate");
}

}  // namespace

// In the row-vector form of row_times, r takes (1, 0, 0) to (c, s, 0), turning x towards y.
float* matrix_rotate_z(float out[16], const float in[16], float angle) {
    float c = 0.0f, s = 0.0f;
    ee_sincos(angle, 1.0f, c, s);
    const float r[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    return mat4_mul(out, in, r);
}

// Order 1 applies x, y, z and order 2 applies x, z, y; any other value applies z, y, x. Only the
// first step reads in and only the last writes out, with a and b between them.
float* matrix_rotate_euler(float out[16], const float in[16], float x, float y, float z, std::int32_t order) {
    float a[16], b[16];
    if (order == 1) {
        mat4_rotate_x(a, in, x);
        mat4_rotate_y(b, a, y);
        return matrix_rotate_z(out, b, z);
    }
    if (order == 2) {
        mat4_rotate_x(a, in, x);
        matrix_rotate_z(b, a, z);
        return mat4_rotate_y(out, b, y);
    }
    matrix_rotate_z(a, in, z);
    mat4_rotate_y(b, a, y);
    return mat4_rotate_x(out, b, x);
}

// Compares bit patterns, not values, before writing back: memory is touched only when wrapping
// changed the word, and a change between -0 and +0 still counts.
float Animator::wrap_stored_angle(std::uint32_t address) {
    const float a = mem_.read_float(address);
    const float wrapped = wrap_angle(a);
    if (std::bit_cast<std::uint32_t>(wrapped) != std::bit_cast<std::uint32_t>(a)) mem_.write_float(address, wrapped);
    return wrapped;
}

std::array<float, 16> Animator::read_matrix(std::uint32_t address) {
    std::array<float, 16> m{};
    for (std::uint32_t k = 0; k < 16; ++k) m[k] = mem_.read_float(address + 4 * k);
    return m;
}

// An address of 0 leaves out the translation. Otherwise all four stored floats are added, w
// included.
void Animator::transform_point(float point[4], const float matrix[16], std::uint32_t address) {
    row_times(point, matrix);
    if (address == 0) return;
    for (std::uint32_t k = 0; k < 4; ++k) point[k] = point[k] + mem_.read_float(address + 4 * k);
}

void Animator::pose_bones(std::uint32_t inst, std::int32_t order, std::vector<PosedBone>* list) {
    const std::int32_t count = static_cast<std::int32_t>(mem_.read32(inst + kInstanceBoneCount));
    const std::uint32_t bones = mem_.read32(inst + kInstanceBones);
    // Both words are cleared for every bone before any is posed, so below a nonzero word means the
    // bone was posed in this pass, not an earlier one.
    for (std::int32_t b = 0; b < count; ++b) {
        const std::uint32_t bone = bones + static_cast<std::uint32_t>(b) * kBoneRecordSize;
        mem_.write32(bone + kWorldMatrix, 0);
        mem_.write32(bone + kWorldPosition, 0);
    }
    float angles[3];
    for (std::uint32_t k = 0; k < 3; ++k) angles[k] = wrap_stored_angle(inst + kAngles + 4 * k);
    float root[16];
    matrix_rotate_euler(root, kIdentity, angles[0], angles[1], angles[2], order);
    // The return comes after the angles were wrapped, so an instance without bones still gets its
    // stored angles normalised.
    if (count < 1) return;
    const std::uint32_t order_array = mem_.read32(inst + kOrder);
    const std::uint32_t matrices = mem_.read32(inst + kMatrices);
    const std::uint32_t positions = mem_.read32(inst + kPositions);
    // The first bone starts with w = 0 and each later one with the w its predecessor ended on. It
    // scales row 3 of the matrices on the way up and is handed out in the list.
    float carried_w = 0.0f;
    for (std::int32_t i = 0; i < count; ++i) {
        // The order array holds bone indices. With parents listed first, each walk below ends at
        // its first link; a child listed early climbs through the local matrices instead.
        const std::uint32_t b = mem_.read32(order_array + 4 * static_cast<std::uint32_t>(i));
        const std::uint32_t bone = bones + b * kBoneRecordSize;
        float p[4] = {mem_.read_float(bone + kTranslation), mem_.read_float(bone + kTranslation + 4),
                      mem_.read_float(bone + kTranslation + 8), carried_w};
        int links = 0;
        // The first word of a bone record is the address of its parent's record, and 0 means the
        // instance itself is the parent.
        for (std::uint32_t parent = mem_.read32(bone);; parent = mem_.read32(parent)) {
            if (parent == 0) {
                row_times(p, root);
                for (std::uint32_t k = 0; k < 3; ++k) p[k] = p[k] + mem_.read_float(inst + 4 * k);
                break;
            }
            const std::uint32_t posed = mem_.read32(parent + kWorldPosition);
            if (posed != 0) {
                const auto m = read_matrix(mem_.read32(parent + kWorldMatrix));
                transform_point(p, m.data(), posed);
                break;
            }
            const auto local = read_matrix(parent + kLocal);
            row_times(p, local.data());
            for (std::uint32_t k = 0; k < 4; ++k) p[k] = p[k] + mem_.read_float(parent + kTranslation + 4 * k);
            count_link(links);
        }
        carried_w = p[3];
        // A bone listed twice keeps the position of its first visit. Slots go by bone index, not
        // by visit: bone 3 writes at positions + 48.
        if (mem_.read32(bone + kWorldPosition) == 0) {
            const std::uint32_t slot = positions + 16 * b;
            for (std::uint32_t k = 0; k < 3; ++k) mem_.write_float(slot + 4 * k, p[k]);
            mem_.write_float(slot + 12, 0.0f);
            mem_.write32(bone + kWorldPosition, slot);
        }
        // The second walk gathers rotation alone: a starts as the local matrix and is multiplied
        // by each unposed ancestor until a posed one or the root finishes it in d.
        std::array<float, 16> a = read_matrix(bone + kLocal);
        std::array<float, 16> d{};
        links = 0;
        for (std::uint32_t parent = mem_.read32(bone);; parent = mem_.read32(parent)) {
            if (parent == 0) {
                matrix_rotate_euler(d.data(), a.data(), angles[0], angles[1], angles[2], order);
                break;
            }
            const std::uint32_t posed = mem_.read32(parent + kWorldMatrix);
            if (posed != 0) {
                const auto m = read_matrix(posed);
                mat4_mul(d.data(), a.data(), m.data());
                break;
            }
            const auto local = read_matrix(parent + kLocal);
            // The product goes to next because a is still an input of the multiplication.
            std::array<float, 16> next{};
            mat4_mul(next.data(), a.data(), local.data());
            a = next;
            count_link(links);
        }
        // The list receives d and w as computed, before the clean-up that the stored matrix gets
        // below.
        if (list != nullptr) list->push_back({static_cast<std::int32_t>(b), d, p[0], p[1], p[2], p[3]});
        if (mem_.read32(bone + kWorldMatrix) == 0) {
            const std::uint32_t slot = matrices + 64 * b;
            for (std::uint32_t k = 0; k < 16; ++k) {
                const bool row3 = k >= 12;
                // Only the 3x3 part of d is stored: k = 7 gives 0, k = 12 to 14 give 0 and k = 15
                // gives 1. Children therefore take rotation from here and translation only from
                // the position slot.
                const float v = row3 ? (k == 15 ? 1.0f : 0.0f) : (k % 4 == 3 ? 0.0f : d[k]);
                mem_.write_float(slot + 4 * k, v);
            }
            mem_.write32(bone + kWorldMatrix, slot);
        }
    }
}

}  // namespace mr
