#pragma once
// EffectSystems: the context, built on the stack from a Simulation for one call, through which all
// effect code works (it owns nothing). Object life, handles, kind dispatch, the effect stage, the
// draw-state blocks and the primitive writers.

#include "game/machine/sim_memory.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/effects/bone_draws.hpp"
#include "game/mission/effects/fx_state.hpp"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <xmmintrin.h>

namespace mr {

class Simulation;
struct World;
class EeRam;

// v * M (row vector): each component the w product plus the sum of the first three.
fx::Vec4 vec4_mul_mat4(const fx::Mat4& m, const fx::Vec4& v);
// A point of the object's frame in the world: point x matrix + position, all four components.
fx::Vec4 placed_point(const fx::EffectObject& object, const fx::Vec4& p);

// Rotations as the effect code turns points held as the rows of a matrix (row vectors), with the
// cosine and sine of ee_sincos(angle, 1): about z (cs, sn, 0, 0), (-sn, cs, 0, 0); about y
// (cs, 0, -sn, 0), (0, 1, 0, 0), (sn, 0, cs, 0); about x (1, 0, 0, 0), (0, cs, sn, 0), (0, -sn, cs, 0).
fx::Mat4 rotation_z(float angle);
fx::Mat4 rotation_y(float angle);
fx::Mat4 rotation_x(float angle);
// The product a x b (mat4_mul).
fx::Mat4 mat4_product(const fx::Mat4& a, const fx::Mat4& b);
// The four points of a quad (rows) times m, the rows of mat4_product's result, four columns at
// once; for points that are only projected (see row_times in effect_draw.cpp).
std::array<fx::Vec4, 4> drawn_quad_times(const std::array<fx::Vec4, 4>& quad, const fx::Mat4& m);

// Sets the third component of the beam's far-end vertices to -length.
void beam_set_far_end(float length, fx::BeamCross& beam);

// The reciprocals 1 / w[k] of a batch, each rounded to nearest as the EE divider rounds; a zero w
// gives the largest float of its sign.
void reciprocals_nearest(const float* w, float* r, std::size_t n);
// The quotients a[k] / b of a batch, each rounded to nearest as ee_div rounds it.
void quotients_nearest(const float* a, float b, float* r, std::size_t n);
// The quotients a[k] / b[k] of a batch, each rounded to nearest as ee_div rounds it.
void quotients_nearest(const float* a, const float* b, float* r, std::size_t n);

// A projected vertex: screen x, y in 12.4 fixed point, depth z and w.
using Projected = std::array<std::int32_t, 4>;

// A routine's working storage of type T, one per thread, kept from call to call so that a routine
// that has seen its largest input allocates nothing more.
template <class T>
T& thread_scratch() {
    thread_local T scratch;
    return scratch;
}

// The words of an A+D state block of n / 2 (data, register) pairs: its tag, then the pairs.
inline void state_block_words(std::uint64_t* out, const std::uint64_t* pairs, std::size_t n) {
    out[0] = ((n / 2) & 0x7FFF) | (1ULL << 60);
    out[1] = fx::kAddressData;
    for (std::size_t k = 0; k < n; ++k) out[2 + k] = pairs[k];
}
inline void state_block_words(std::uint64_t* out, std::initializer_list<std::uint64_t> pairs) {
    state_block_words(out, pairs.begin(), pairs.size());
}
// The words of put_strip_quad's strip (its vertices' Q in qv[0..3]) and of put_streak's streak (the
// tail's Q in qv[0], the four quad points' in qv[1..4]), for writers that check the room once.
inline constexpr std::size_t kStripQuadPrimitiveWords = 18;
inline constexpr std::size_t kStreakPrimitiveWords = 22;
void strip_quad_words(std::uint64_t* out, const Projected& q0, const Projected& q1, const Projected& q2,
                      const Projected& q3, const float* qv);
void streak_words(std::uint64_t* out, const Projected& q0, const Projected& q1, const Projected& q2,
                  const Projected& q3, const Projected& tail, const float* qv);

// Bits of project_points' result.
inline constexpr std::uint8_t kProjectDepthOut = 0x01;
inline constexpr std::uint8_t kProjectScreenOut = 0xC0;

// The game's model effect tables by kind 0..37 (image).
namespace model_effect_ee {
inline constexpr std::uint32_t kClass = 0x30FAF8;   // s16
inline constexpr std::uint32_t kWord = 0x30FD10;    // i32, its low byte the object kind
inline constexpr std::uint32_t kAmount = 0x30FDA8;  // i32
inline constexpr std::uint32_t kScale = 0x30FE40;   // f32
inline constexpr std::uint32_t kByte = 0x30FED8;    // u8
inline constexpr std::uint32_t kTimer = 0x30FF00;   // s16
inline constexpr std::uint32_t kYawBase = 0x3A74D4;  // f32 taken off the root yaw
}  // namespace model_effect_ee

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
    // The same for points that each have their own matrix, with the flags of every point in `each`:
    // what several projections of the same far limit give, in one pass.
    std::uint8_t project_points_each(std::span<const fx::Mat4* const> matrices, std::span<const fx::Vec4> points,
                                     std::span<Projected> out, std::uint8_t far_third,
                                     std::span<std::uint8_t> each) const;
    // The same with point k's matrix billboard_matrix(places[k]) (x, y and z of the place).
    std::uint8_t project_billboarded(std::span<const fx::Vec4> places, std::span<const fx::Vec4> points,
                                     std::span<Projected> out, std::uint8_t far_third,
                                     std::span<std::uint8_t> each) const;

    // Draw-state blocks.
    void open_state_block();
    void close_state_block();
    void add_pair(std::uint64_t data, std::uint64_t reg);
    // A whole block of (data, register) pairs, written at once.
    void put_state_block(std::initializer_list<std::uint64_t> pairs);
    void draw_state(std::uint32_t blend, std::uint32_t filter, std::uint64_t test);
    void texture_state_fixed(std::uint32_t texture, std::uint32_t alpha);
    void texture_state(std::uint32_t texture, std::uint32_t alpha, std::uint32_t alpha_ref);
    void additive_state(std::uint32_t alpha_ref, std::uint32_t filter);
    std::uint8_t texture_alpha_ref(std::uint32_t texture) const;
    fx::Mat4 billboard_matrix(float x, float y, float z) const;
    std::uint16_t view_colour_level();
    // The nine view colour values summed in their order.
    float view_colour_sum();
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
    // The same with the four colour words (R, G, B, A) of the RGBAQ quadword given.
    void put_textured_quad(std::uint32_t texture, const Projected& q0, const Projected& q1, const Projected& q2,
                           const Projected& q3, const std::array<std::uint32_t, 4>& colour);
    void put_sprite(std::uint32_t texture, const Projected& c1, const Projected& c2,
                    const std::array<std::uint32_t, 4>& colour);

    // The 16-point effect mesh: drawn only when every point is visible.
    void draw_mesh16(std::int16_t texture, std::uint32_t points, const fx::Mat4& m);
    void mesh_state(std::int16_t texture);
    void put_mesh_strips(std::span<const Projected, 16> points, std::uint32_t table);

    // Reads of the mission's read-only image, the address masked to 25 bits; a word past the image
    // throws "EE read out of range".
    std::uint32_t image_word(std::uint32_t address) const;
    float image_float(std::uint32_t address) const;
    fx::Vec4 image_vector(std::uint32_t address) const;
    std::uint16_t image_half(std::uint32_t address) const;
    double image_double(std::uint32_t address) const;
    // The effect texture table's entry of a texture: its TEX0, then width and height halfwords.
    std::uint32_t texture_entry(std::uint32_t texture);

    // The effect generator's draws: a random below n (n taken as at least 1), and a signed one whose
    // magnitude is the first draw as a signed halfword and whose sign is bit 16 of the second seed.
    std::uint32_t random_below(std::uint32_t n);
    std::int32_t signed_random_below(std::uint32_t n);

    // Spray emitter and kinds 1, 15 and 18.
    std::unique_ptr<fx::SprayEmitter> make_spray(const fx::SprayParams& params);
    void spray_step(const fx::EffectObject& object, fx::SprayEmitter& emitter);
    void create_spray_kind(fx::EffectObject& object);
    // Shard emitter and kind 33.
    std::unique_ptr<fx::ShardEmitter> make_shards(const fx::ShardParams& params);
    void shards_step(const fx::EffectObject& object, fx::ShardEmitter& emitter);
    void update_kind33(fx::EffectObject& object);
    // Beam cross and kind 14.
    std::unique_ptr<fx::BeamCross> make_beam(float width, float length, float offset, std::uint8_t table_flag,
                                             std::uint8_t axis_flag, std::uint8_t direct_flag);
    void draw_beam(const fx::EffectObject& object, const fx::BeamCross& beam, std::uint32_t texture,
                   std::uint32_t alpha);
    void update_kind14(fx::EffectObject& object);
    // Burst emitter, axis quad and the kind-19 piece start.
    std::unique_ptr<fx::BurstEmitter> make_burst(const fx::BurstParams& params);
    void burst_step(const fx::EffectObject& object, fx::BurstEmitter& emitter, const fx::Vec4& offset);
    void put_axis_quad(const fx::EffectObject& object, float a, float b, float c, std::uint32_t texture,
                       std::uint32_t alpha, std::uint32_t plane);
    void start_kind19_piece(const fx::EffectObject& object, const fx::Kind19Group& group, fx::Kind19Piece& piece);
    // Haze trail and kind 26: one tick of the trail (sort, move, draw, link neighbours, emit), the
    // two-pass displaced redraw between two pieces' projected corners, and kind 26's update.
    void haze_step(fx::EffectObject& object, fx::HazeTrail& trail, float factor, std::uint32_t corner_table);
    void haze_link(const fx::HazePiece& piece, const std::array<Projected, 4>& corners,
                   const std::array<Projected, 4>& next);
    void update_kind26(fx::EffectObject& object);
    // Kind 28: creation, the tick after its haze trail, one ring and the double quad.
    void make_kind28(fx::EffectObject& object);
    void update_kind28(fx::EffectObject& object);
    void kind28_step(fx::EffectObject& object);
    void draw_ring(const fx::EffectObject& object, float radius, std::uint32_t alpha);
    void draw_quad_pair(const fx::EffectObject& object, std::uint32_t texture);
    // Kind 29: ribbons smeared between two poses and the displacement sheet through the pose history.
    bool make_kind29(fx::EffectObject& object);
    void kind29_step(fx::EffectObject& object);
    void kind29_ribbons(fx::EffectObject& object, float factor, std::uint8_t smear, std::uint32_t variant);
    void kind29_sheet(fx::EffectObject& object);
    // Kind 19: groups of sprite clusters in its big pieces.
    void make_kind19(fx::EffectObject& object);
    void kind19_step(fx::EffectObject& object);
    void kind19_group_step(fx::EffectObject& object, fx::Kind19Group& group, std::int32_t index);
    // Kind 21: flash, rising sprites (pieces), streaks (words B, 72 per record) and balls (words C,
    // 124 per record).
    void make_kind21(fx::EffectObject& object);
    void kind21_step(fx::EffectObject& object);
    void kind21_streak_step(fx::EffectObject& object, std::size_t record);
    void kind21_ball_step(fx::EffectObject& object, std::size_t record);
    // Kind 10: a trail of sprites in words A (200 records of 12 words) and the beam variant.
    void create_kind10(fx::EffectObject& object);
    void update_kind10(fx::EffectObject& object);
    // Kind 12: three meshes of quads (a multiple of 4 points, at most 16) drawn whole or not at all.
    void kind12_mesh(const fx::Mat4& m, std::uint32_t address, std::uint32_t n, std::uint32_t texture, bool random);
    void update_kind12(fx::EffectObject& object);
    // Kinds 16 and 17: a flip-book of sprites from an EE frame table (entries of texture, alpha word
    // and size factor), sprite positions, two corners and an R, G, B colour.
    struct TableSprites {
        std::uint32_t frame_table, frames, entries, positions, corners, colour;
    };
    void table_sprites_step(fx::EffectObject& object, const TableSprites& table);
    // Kind 11: fans of puffs (work block 11).
    bool create_kind11(fx::EffectObject& object);
    void update_kind11(fx::EffectObject& object);
    // Spark emitter and kinds 0 and 4.
    std::unique_ptr<fx::SparkEmitter> make_sparks(const fx::SparkParams& params);
    void sparks_step(const fx::EffectObject& object, fx::SparkEmitter& emitter);
    void create_kind0(fx::EffectObject& object);
    void update_kind0(fx::EffectObject& object);
    void kind0_flash(const fx::EffectObject& object);
    void create_kind4(fx::EffectObject& object);
    void update_kind4(fx::EffectObject& object);
    // Kinds 30 and 31.
    bool create_kind30(fx::EffectObject& object);
    bool create_kind31(fx::EffectObject& object);
    void update_kind30(fx::EffectObject& object);
    void update_kind31(fx::EffectObject& object);
    void kind30_shell(std::array<fx::Vec4, 32>& out) const;
    void kind31_shell(std::array<fx::Vec4, 12>& out) const;
    // Kinds 3, 5, 34, 35 and 36.
    bool create_kind3(fx::EffectObject& object);
    void create_kind5(fx::EffectObject& object);
    void update_kind3(fx::EffectObject& object);
    void update_kind5(fx::EffectObject& object);
    void update_kind34(fx::EffectObject& object);
    void update_kind35(fx::EffectObject& object);
    void update_kind36(fx::EffectObject& object);
    // Kind 2: a turning piece thrown off, bouncing once, drawn as a trail of six quads.
    void create_kind2(fx::EffectObject& object);
    void update_kind2(fx::EffectObject& object);
    void kind2_step(fx::EffectObject& object, std::vector<std::uint32_t>& words);
    // Kinds 8 and 9: puff clouds (kind 9 refused at a tick step of 4 or more).
    bool create_kind8(fx::EffectObject& object);
    void update_kind8(fx::EffectObject& object);
    bool create_kind9(fx::EffectObject& object);
    void update_kind9(fx::EffectObject& object);

    // Effect slots and unit effects: a unit effect of a type 1..56 (its slot index when the slot
    // is linked to its object, else -1), the bone a slot reads, its light, its following of the
    // bone, and the body of effects_slots.
    std::int32_t start_unit_effect(std::int32_t unit, std::int32_t type, const std::int32_t* variants);
    void bind_slot_to_bone(std::int32_t slot, std::uint32_t instance, std::int32_t bone);
    void slot_light(std::int32_t slot, float r, float g, float b, float age, float rate);
    bool slot_follow(std::int32_t slot);
    void slots_step();
    // A unit's type and weapon entries (348 bytes each), its bone entry k, and the bone its weapon
    // smokes from (entry 18 for weapon class 2, entry 4 for the others; -1 for no weapon, class 4
    // or a negative entry).
    std::uint32_t unit_type_entry_address(std::int32_t unit) const;
    std::uint32_t unit_weapon_entry(std::int32_t unit) const;
    std::int16_t unit_bone_entry(std::int32_t unit, std::int32_t k) const;
    std::int16_t unit_weapon_bone(std::int32_t unit) const;

    // Model effects: a record of kind 0..37 (its index, or -1), their step into the effect-model
    // draw list, and the part models of the machines kept current each tick.
    std::int32_t spawn_model_effect(std::uint32_t kind, std::int32_t owner, float x, float y, float z, float ax,
                                    float ay, float az);
    void model_effects_step(std::vector<Simulation::DrawItem>& list);
    void unit_part_models(std::int32_t unit);

    // Projectile models: the hooks their posing answers (no random draw there: reported, 0), the
    // view test of a shot (and its squared ground distance to the camera when visible), a channel's
    // model given back with its attached effects asked to stop, and the three tables' models.
    using PoseHooks = DrawHooks;
    bool projectile_visible(float x, float y, float z, float& distance);
    void release_shot_model(std::uint32_t table, std::int32_t channel, std::int32_t owner);
    void projectile_effects(std::vector<Simulation::DrawItem>& list);

private:
    float far_depth_third() const;
    mutable float third_of_far_ = 0;
    mutable std::uint32_t third_key_ = 0;
    mutable bool third_valid_ = false;
    // billboard_matrix's first three rows, and the view, screen matrix and MXCSR mode they were
    // made under.
    mutable fx::Mat4 billboard_rows_{};
    mutable fx::Mat4 billboard_view_{};
    mutable fx::Mat4 billboard_screen_{};
    mutable std::uint32_t billboard_mode_ = 0;
    mutable bool billboard_valid_ = false;
    // The last row of billboard_matrix(x, y, z): (x, y, z, 1) times the screen matrix.
    __m128 billboard_place_row(float x, float y, float z) const;
    std::uint64_t texture_tex0(std::uint32_t texture);
    bool turning_quad(const fx::EffectObject& object);
    void shell_draw(const fx::EffectObject& object, std::span<fx::Vec4> shell, std::uint32_t texture);
    void flash_sprite(const fx::EffectObject& object, std::uint32_t corners, std::uint32_t colour, std::int32_t v);
    void put_vertex(float s, float t, const Projected& q);
    void put_vertex(float s, float t, const Projected& q, float qv);
};

// The flip-books of kinds 16 (58 frames of 5 sprites) and 17 (35 frames of 4): frame table,
// frames, entries per frame, positions, corners and colour (image).
inline constexpr EffectSystems::TableSprites kKind16Sprites = {0x39DD80, 58, 5, 0x338E20, 0x338E70, 0x338E90};
inline constexpr EffectSystems::TableSprites kKind17Sprites = {0x39EB18, 35, 4, 0x338EA0, 0x338EE0, 0x338F00};

// Kind 29's ribbon step weights: w(0) = 0, w(24) = 1, w(k) = 0.85 to the power 24 - k, one factor
// at a time.
const std::array<float, 25>& kind29_weights();
// x, y and z of each point times `factor` (w kept).
void scale_points(float factor, std::span<fx::Vec4, 50> points);
// Point i of `points` moved to int(other * t + points * (1 - t)) per component, t = (49 - i) / 50.
void smear_points(std::span<Projected, 50> points, std::span<const Projected, 50> other);
// Kind 29's pose history shifted by one (newest first); entry 0 the object's pose when `take`, else
// a copy of entry 1. An empty history is first filled with the object's pose.
void kind29_history_step(fx::EffectObject& object, bool take);

// A spray with no particle, or whose particles' states (their first field) sum to 0.
bool spray_spent(const fx::SprayEmitter* spray);

// The text counted when a kind the system does not have is created (kinds 0..37).
const char* kind_not_translated_text(std::uint8_t kind);
inline constexpr const char* kKindOutOfRangeText = "FUN_001b7720 effect kind out of range";

}  // namespace mr
