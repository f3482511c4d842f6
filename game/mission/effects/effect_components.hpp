#pragma once
// The components an effect object owns and the creation blocks they are made from: the spray, the
// shards, the beam cross, the burst and the sparks, and the kind-19 group and piece that the piece
// start fills. Each particle record keeps its fields in the game's order; the random draws that
// make them are part of their behaviour, so makers and steps take them in a fixed order.

#include <array>
#include <cstdint>
#include <vector>

namespace mr::fx {

using Vec4 = std::array<float, 4>;
using Mat4 = std::array<float, 16>;

// Camera-facing sprites thrown from the object: each starts after its delay and fades with its life.
struct SprayParticle {
    std::int16_t state = 0;  // 1 alive, 0 dead: the spray lives while the states sum to non-zero
    std::array<float, 3> offset{};
    std::array<float, 3> velocity{};
    Vec4 corner0{};
    Vec4 corner1{};
    std::int16_t life = 0;  // also the sprite's alpha
    std::uint8_t texture = 0;
    std::int32_t delay = 0;
};

struct SprayEmitter {
    std::vector<SprayParticle> particles;
    std::uint8_t blend = 0;  // 0 ordinary blending, else additive
    std::uint16_t level = 0;
};

struct SprayParams {
    std::uint16_t x_range = 0;
    std::uint8_t x_signed = 0;
    std::uint16_t y_range = 0;
    std::uint8_t y_signed = 0;  // 0: y is made non-positive
    std::uint16_t z_range = 0;
    std::uint8_t z_signed = 0;
    std::int32_t largest_delay = 0;
    std::uint8_t column = 0;
    std::uint8_t life_random = 0;
    std::uint8_t life_fixed = 0;
    std::uint16_t count = 0;
    float half_size = 0;
    std::uint8_t normalise = 0;
    float velocity_scale = 0;
    std::uint8_t blend = 0;
};

// A flat quad stepped through an eight-frame texture sequence.
struct Shard {
    std::array<Vec4, 4> corners{};
    std::int16_t frame = 0;
    std::int16_t alive = 0;
};

struct ShardEmitter {
    std::vector<Shard> shards;
    std::uint8_t texture_set = 0;
    std::uint8_t one_shot = 0;  // 1: a shard dies after frame 7 instead of wrapping
    std::uint8_t spin = 0;
    Vec4 offset{};
};

struct ShardParams {
    std::uint16_t x_range = 0;
    std::uint16_t z_range = 0;
    std::uint8_t selector = 0;
    std::uint16_t width_range = 0;
    float base_half_width = 0;
    std::uint16_t height_range = 0;
    float base_height = 0;
    std::uint16_t count = 0;
    float size_factor = 0;
    std::uint8_t spin = 0;
};

// Four quads in two planes crossing along the shaft. Far-end vertices: 0, 1, 4, 5, 8, 9, 12, 13.
struct BeamCross {
    std::array<Vec4, 16> vertices{};
    std::uint8_t table_flag = 0;
    std::uint8_t direct_flag = 0;  // 1: quads written with UV from the texture size
};

struct BurstParticle {
    Vec4 velocity{};
    Vec4 position{};
    std::uint8_t alive = 0;
    std::int16_t alpha = 0;
    std::int16_t delay = 0;
};

struct BurstEmitter {
    std::vector<BurstParticle> particles;
    std::uint8_t fade_rate = 1;
    std::uint16_t texture = 0;
    std::uint16_t segment_count = 2;
    float trail_length = 0;
    Vec4 corner0{};
    Vec4 corner1{};
};

struct BurstParams {
    std::uint16_t x_range = 0;
    std::uint8_t x_signed = 0;  // 0: made non-positive
    std::uint16_t y_range = 0;
    std::uint8_t y_signed = 0;
    std::uint16_t z_range = 0;
    std::uint8_t z_signed = 0;
    std::int16_t delay_modulus = 0;
    std::uint16_t segment_count = 0;
    float trail_factor = 0;
    std::uint16_t texture = 0;
    std::uint8_t alpha_random = 0;
    std::uint8_t alpha_fixed = 0;
    std::uint8_t fade_rate = 0;
    std::uint16_t count = 0;
    float half_size = 0;
    float scale = 0;
};

struct SparkParams {
    std::uint16_t spread_x = 0;
    std::uint8_t signed_x = 0;
    std::uint16_t spread_y = 0;
    std::uint8_t signed_y = 0;
    std::uint16_t spread_z = 0;
    std::uint8_t signed_z = 0;  // 0: the z velocity is negative or zero
    std::int32_t delay_period = 0;
    std::uint16_t texture_slot = 0;
    std::uint8_t alpha_spread = 0;
    std::uint8_t alpha_base = 0;
    std::uint8_t alpha_step = 0;
    std::uint8_t alpha_limit = 0;
    std::uint16_t count = 0;
    float head_size = 0;
    float glow_size = 0;
    std::uint8_t normalise = 0;
    float speed = 0;
};

struct SparkParticle {
    std::array<Vec4, 4> head{};
    std::array<Vec4, 4> glow{};
    Vec4 velocity{};
    Vec4 position{};
    Vec4 tail{};
    std::uint16_t alpha = 0;
    std::int32_t delay = 0;
    std::uint8_t alive = 0;
};

struct SparkEmitter {
    std::vector<SparkParticle> particles;
    std::uint16_t texture = 0;
    std::uint8_t alpha_step = 0;
    std::uint8_t alpha_limit = 0;
};

// A piece of a kind-19 group: rises from the group, grows and fades, then starts again.
struct Kind19Piece {
    std::int16_t state = 0;  // 0 brightening, 1 dimming, -1 idle
    Vec4 position{};
    Vec4 velocity{};
    Vec4 corner1{};
    Vec4 corner2{};
    std::int16_t counter = 0;
    std::int16_t limit = 0;
    std::uint8_t texture = 0;
    std::int32_t delay = 0;
};

struct Kind19Group {
    std::int16_t state = 0;
    float size = 0;
    float shrink_rate = 0;
    Vec4 position{};
    Vec4 corner1{};
    Vec4 corner2{};
    std::uint32_t alpha = 0;
    std::array<Kind19Piece, 16> pieces{};
};

// Work block of kind 29: the ten ribbons of both variants (two vertices per step, 25 steps), the
// pose the ribbons were last drawn at, the last 31 poses (newest first), the ticks in the current
// mode, the mode of the last update and whether the pose history holds anything yet.
struct Kind29Work {
    std::array<std::array<Vec4, 50>, 8> set_a{};  // ribbon 4 v + j of variant v
    std::array<std::array<Vec4, 50>, 8> set_b{};
    std::array<std::array<Vec4, 50>, 4> set_c{};  // ribbon 2 v + j
    Vec4 last_position{};
    Mat4 last_matrix{};
    std::array<Vec4, 31> history_positions{};
    std::array<Mat4, 31> history_matrices{};
    std::uint16_t counter = 0;
    std::uint32_t mode_seen = 0;
    std::uint8_t history_filled = 0;
};

// A fan of kind 11: up to 15 camera-facing puffs sent out together from `origin`.
struct PuffFan {
    std::uint8_t active = 0;
    Vec4 origin{};
    std::array<Vec4, 15> positions{};  // relative to the origin
    std::array<Vec4, 15> velocities{};
    std::int32_t age = 0;
};

// Work block of kind 11: the fans in flight, the sprite corners (scaled), the puffs per fan and the
// grey of every sprite.
struct PuffFanSet {
    std::array<PuffFan, 64> fans{};
    Vec4 corner1{};
    Vec4 corner2{};
    std::int32_t puffs_per_fan = 1;
    std::uint16_t level = 0;
};

}  // namespace mr::fx
