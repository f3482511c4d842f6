#pragma once
// EffectSystems: the context, built on the stack from a Simulation for one call, through which all
// effect code works (it owns nothing). Object life, handles, kind dispatch, the effect stage, the
// draw-state blocks and the primitive writers.

#include "game/machine/sim_memory.hpp"
#include "game/mission/effects/fx_state.hpp"

#include <cstdint>
#include <functional>
#include <span>

namespace mr {

class Simulation;
struct World;
class EeRam;

// v * M (row vector): each component the w product plus the sum of the first three.
fx::Vec4 vec4_mul_mat4(const fx::Mat4& m, const fx::Vec4& v);

// A projected vertex: screen x, y in 12.4 fixed point, depth z and w.
using Projected = std::array<std::int32_t, 4>;

// Bits of project_points' result.
inline constexpr std::uint8_t kProjectDepthOut = 0x01;
inline constexpr std::uint8_t kProjectScreenOut = 0xC0;

struct EffectSystems {
    explicit EffectSystems(Simulation& sim);

    Simulation* simulation;
    fx::State* state;  // may be null for the queries that check
    World* world;
    const EeRam* image;
    SimMemory memory;
    std::int32_t tick_delta;
    float tick_delta_f;
    fx::Mat4 view_matrix{};
    fx::Mat4 screen_matrix{};
    float near_depth = 0;
    float far_depth = 0;
    std::vector<std::uint64_t>* packets;
    std::size_t open_tag = 0;

    // Objects and handles.
    std::int32_t spawn_object(float scale, std::uint8_t source_kind, std::int32_t source_index,
                              std::uint32_t source_position, std::uint32_t source_matrix, const fx::Vec4& position,
                              const fx::Mat4& matrix, std::uint8_t kind, std::uint8_t follow, std::uint32_t amount,
                              std::int32_t parameter_word, std::uint8_t parameter_byte);
    void release_object(std::int32_t n);
    void stop_effect(std::int32_t owner, std::int32_t n);
    bool handle_alive(std::int32_t owner, std::int32_t n) const;
    fx::Vec4 read_vector(std::uint32_t address);
    fx::Mat4 read_matrix(std::uint32_t address);

    // Kind dispatch and the stage.
    bool create_by_kind(fx::EffectObject& object);
    void update_by_kind(fx::EffectObject& object);
    // The body of effects_stage. `update` stands in for update_by_kind when given (a test's probe).
    using ObjectUpdate = std::function<void(EffectSystems&, fx::EffectObject&)>;
    void objects_step(const ObjectUpdate& update = {});
    std::uint8_t project_points(const fx::Mat4& m, std::span<const fx::Vec4> points, std::span<Projected> out,
                                std::uint8_t far_third) const;

    // Draw-state blocks.
    void open_state_block();
    void close_state_block();
    void add_pair(std::uint64_t data, std::uint64_t reg);
    void draw_state(std::uint32_t blend, std::uint32_t filter, std::uint64_t test);
    void texture_state_fixed(std::uint32_t texture, std::uint32_t alpha);
    void texture_state(std::uint32_t texture, std::uint32_t alpha, std::uint32_t alpha_ref);
    void additive_state(std::uint32_t alpha_ref, std::uint32_t filter);
    std::uint8_t texture_alpha_ref(std::uint32_t texture) const;
    fx::Mat4 billboard_matrix(float x, float y, float z) const;
    std::uint16_t view_colour_level();
    void sprite_between(const fx::EffectObject& object, std::uint32_t address, std::uint32_t texture);
    void sprite_at_object(const fx::EffectObject& object, float h, std::uint32_t texture, std::uint32_t alpha);

    // Object end, screen matrices and primitive writers.
    void end_object(fx::EffectObject& object);
    fx::Mat4 object_screen_matrix(const fx::Mat4& m, const fx::Vec4& p) const;
    fx::Mat4 offset_screen_matrix(const fx::Vec4& o, const fx::Vec4& v, const fx::Mat4& m) const;
    void put_strip_quad(const Projected& q0, const Projected& q1, const Projected& q2, const Projected& q3);
    void put_streak(const Projected& q0, const Projected& q1, const Projected& q2, const Projected& q3,
                    const Projected& tail);
    void put_textured_quad(std::uint32_t texture, const Projected& q0, const Projected& q1, const Projected& q2,
                           const Projected& q3, std::uint32_t alpha);
    void put_sprite(std::uint32_t texture, const Projected& c1, const Projected& c2,
                    const std::array<std::uint32_t, 4>& colour);

    // The 16-point effect mesh: drawn only when every point is visible.
    void draw_mesh16(std::int16_t texture, std::uint32_t points, const fx::Mat4& m);
    void mesh_state(std::int16_t texture);
    void put_mesh_strips(std::span<const Projected, 16> points, std::uint32_t table);

private:
    std::uint64_t texture_tex0(std::uint32_t texture);
    void put_vertex(float s, float t, const Projected& q);
};

// The text counted when a kind the system does not have is created (kinds 0..37).
const char* kind_not_translated_text(std::uint8_t kind);
inline constexpr const char* kKindOutOfRangeText = "FUN_001b7720 effect kind out of range";

}  // namespace mr
